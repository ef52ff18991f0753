// Video preview.
#include "download/preview.h"

#include "download/quality_choice.h"
#include "download/redirect_lookup.h"
#include "util/web_address.h"

namespace tavrimo {

void OnPreviewChosen(GuiRuntime& gui, Text& previewAddress, Text& previewTitle, VideoQuality quality) {
  VideoListView& list = gui.VideoList();
  const int row = list.SelectedRow();
  const Text rowAddress = list.CellText(row, kAddressColumn);
  const PostMedia media = list.RowMedia(row);
  // The quality a download would save; only the headers are read: the GUI thread never waits for a body.
  const std::vector<Text> candidates = VideoAddressCandidates(media, rowAddress, quality);
  previewAddress = candidates.empty() ? Text()
                                      : VideoAddressOf(media, rowAddress, candidates.front(),
                                                       MediaRequestHeaders(gui.BrowserPageAddress(),
                                                                           gui.BrowserUserAgent()));
  // The player opens any address it is given, local files included: only an http(s) address is handed on.
  if (!IsWebAddress(previewAddress)) previewAddress.clear();
  previewTitle = list.CellText(row, kTitleColumn);
  gui.LoadPlayerWindowModal();
}

void OnPlayerWindowCreated(GuiRuntime& gui, const Text& previewAddress, const Text& previewTitle) {
  gui.SetPlayerUrl(previewAddress);
  gui.SetPlayerCaption(previewTitle);
}

}  // namespace tavrimo
