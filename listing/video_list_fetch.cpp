// Signed-request capture and video list retrieval.
#include "listing/video_list_fetch.h"

#include <string>

#include "net/win_http_session.h"
#include "script/json_document.h"

namespace tavrimo {

void OnBrowserRequest(GuiRuntime& gui, const Text& address) {
  if (address.find(kSignatureMarker) != Text::npos) FetchVideoList(gui, address);
}

void FetchVideoList(GuiRuntime& gui, const Text& address) {
  JsonDocument document;
  const Text answer = WinHttpSession(address);
  if (!document.Parse(answer)) {
    gui.ShowMessageBox(kParseFailedMessage);
    return;
  }
  VideoListView& list = gui.VideoList();
  const int videos = document.Count("aweme_list");
  for (int k = 0; k < videos; ++k) {
    const Text index = std::to_string(k);
    const int row = list.AppendRow();
    list.SetCellText(row, 0, std::to_string(list.RowCount()));
    Text title = document.GetValue("['aweme_list'][" + index + "]['share_info']['share_desc']");
    if (title == kDefaultPageTitle) title += kBlankTitleNote + index;
    list.SetCellText(row, 1, title);
    list.SetCellText(row, 2, document.GetValue("['aweme_list'][" + index + "].video['play_addr']['url_list'][1]"));
  }
}

}  // namespace tavrimo
