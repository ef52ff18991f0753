// Video preview.
#include "download/preview.h"

#include "download/redirect_lookup.h"

namespace tavrimo {

void OnPreviewChosen(GuiRuntime& gui, Text& previewAddress, Text& previewTitle) {
  VideoListView& list = gui.VideoList();
  previewAddress = LookUpLocation(list.CellText(list.SelectedRow(), 2));
  previewTitle = list.CellText(list.SelectedRow(), 1);
  gui.LoadPlayerWindowModal();
}

void OnPlayerWindowCreated(GuiRuntime& gui, const Text& previewAddress, const Text& previewTitle) {
  gui.SetPlayerUrl(previewAddress);
  gui.SetPlayerCaption(previewTitle);
}

}  // namespace tavrimo
