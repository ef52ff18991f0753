// Homepage link resolution.
#include "listing/link_resolution.h"

#include "runtime/timed_message_box.h"
#include "listing/pasted_link.h"
#include "listing/listing_session.h"
#include "net/fetch.h"
#include "util/program_texts.h"
#include "util/text_utils.h"

namespace tavrimo {
namespace {

constexpr char kNoHomepageLinkMessage[] = "未找到主页链接";
// Replaces whatever page was open, so that no earlier homepage can still add rows.
constexpr char kBlankPage[] = "about:blank";

// The first anchor address of a short link's redirect page, asked without following the redirect; "" when the
// link cannot be reached or the anchor is not an http(s) address (a page script or a local file must never open).
Text ResolveShortLink(const Text& link) {
  FetchRequest request;
  request.address = link;
  request.followRedirects = false;
  const FetchedBody answer = Fetch(request);
  if (answer.status == 0) return Text();
  const Text anchor = TextBetween(answer.body, "<a href=\"", "\"");
  return IsWebAddress(anchor) ? anchor : Text();
}

void RefuseLink(GuiRuntime& gui) {
  gui.OpenInBrowser(kBlankPage);
  TimedMessageBox(gui.Windows(), kNoHomepageLinkMessage, {}, Text(kProgramCaption));
}

}  // namespace

void OnStartClicked(GuiRuntime& gui, ListingSession& listing) {
  // Preview, download and About work without a browser; only listing needs one.
  if (!gui.BrowserAvailable()) return gui.ShowMessageBox(kNoBrowserMessage);
  listing.Begin();
  gui.VideoList().DeleteAllRows();
  const Text link = FindWebLink(gui.HomepageLinkText());
  if (link.empty()) return RefuseLink(gui);
  gui.SetHomepageLinkText(link);
  if (!IsShortLink(link)) return listing.Open(link);
  // The lookup runs on a worker, so that the window never waits on the network; a newer click wins. The listing
  // lives as long as the program, which outlives the worker's result.
  const std::uint64_t generation = listing.Generation();
  gui.StartDetachedThread([&gui, &listing, link, generation] {
    const Text address = ResolveShortLink(link);
    gui.RunOnGuiThread([&gui, &listing, address, generation] {
      if (listing.Generation() != generation) return;
      if (address.empty()) return RefuseLink(gui);
      listing.Open(address);
    });
  });
}

}  // namespace tavrimo
