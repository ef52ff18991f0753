// Homepage link resolution.
#include "listing/link_resolution.h"

#include "listing/listing_session.h"
#include "net/request_object_fetch.h"
#include "util/text_utils.h"

namespace tavrimo {

void OnStartClicked(GuiRuntime& gui) {
  BeginListing(gui);
  gui.VideoList().DeleteAllRows();
  const Text link = gui.HomepageLinkText();
  if (TextBefore(link, ":") == "http") {
    RequestObjectFetchOptions options;
    options.noRedirect = true;
    const Text page = TextFromBytes(RequestObjectFetch(link, options));
    gui.OpenInBrowser(TextBetween(page, "<a href=\"", "\""));
    return;
  }
  gui.OpenInBrowser(link);
}

}  // namespace tavrimo
