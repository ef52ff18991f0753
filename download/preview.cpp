// Video preview.
#include "download/preview.h"

#include "download/redirect_lookup.h"

namespace tavrimo {

void OnPreviewChosen(GuiRuntime& gui, PreviewTexts& preview) {
  VideoListView& list = gui.VideoList();
  preview.address = LookUpLocation(list.CellText(list.SelectedRow(), 2));
  preview.title = list.CellText(list.SelectedRow(), 1);
  gui.LoadPlayerWindowModal();
}

void OnPlayerWindowCreated(GuiRuntime& gui, const PreviewTexts& preview) {
  gui.SetPlayerUrl(preview.address);
  gui.SetPlayerCaption(preview.title);
}

}  // namespace tavrimo
