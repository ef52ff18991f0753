// Video preview.
#include "download/preview.h"

#include "download/redirect_lookup.h"
#include "util/web_address.h"

namespace tavrimo {

void OnPreviewChosen(GuiRuntime& gui, Text& previewAddress, Text& previewTitle) {
  VideoListView& list = gui.VideoList();
  // Only the headers are read: the GUI thread never waits for a body.
  previewAddress = LookUpVideoAddress(list.CellText(list.SelectedRow(), kAddressColumn),
                                      MediaRequestHeaders(gui.BrowserPageAddress(), gui.BrowserUserAgent()));
  // The player opens any address it is given, local files included: only an http(s) address is handed on.
  if (!IsWebAddress(previewAddress)) previewAddress.clear();
  previewTitle = list.CellText(list.SelectedRow(), kTitleColumn);
  gui.LoadPlayerWindowModal();
}

void OnPlayerWindowCreated(GuiRuntime& gui, const Text& previewAddress, const Text& previewTitle) {
  gui.SetPlayerUrl(previewAddress);
  gui.SetPlayerCaption(previewTitle);
}

}  // namespace tavrimo
