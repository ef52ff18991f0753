// Video preview.
#include "download/preview.h"

#include "download/redirect_lookup.h"
#include "util/text_utils.h"

namespace tavrimo {

namespace {

// The player opens any address it is given, local files included; a redirect target from the service is handed on
// only when it is an absolute http or https address.
bool IsWebAddress(const Text& address) {
  return FindText(address, "http://", 1, true) == 1 || FindText(address, "https://", 1, true) == 1;
}

}  // namespace

void OnPreviewChosen(GuiRuntime& gui, Text& previewAddress, Text& previewTitle) {
  VideoListView& list = gui.VideoList();
  // Only the headers are read: the GUI thread never waits for a body.
  previewAddress = LookUpVideoAddress(list.CellText(list.SelectedRow(), 2),
                                      MediaRequestHeaders(gui.BrowserPageAddress(), gui.BrowserUserAgent()));
  if (!IsWebAddress(previewAddress)) previewAddress.clear();
  previewTitle = list.CellText(list.SelectedRow(), 1);
  gui.LoadPlayerWindowModal();
}

void OnPlayerWindowCreated(GuiRuntime& gui, const Text& previewAddress, const Text& previewTitle) {
  gui.SetPlayerUrl(previewAddress);
  gui.SetPlayerCaption(previewTitle);
}

}  // namespace tavrimo
