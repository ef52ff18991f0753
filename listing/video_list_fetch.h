// Capture of the page's signed list request and retrieval of the video list into the list view.
#pragma once

#include "runtime/gui_runtime.h"

namespace tavrimo {

inline constexpr char kSignatureMarker[] = "_signature=";
inline constexpr char kDefaultPageTitle[] = "抖音-原创音乐短视频社区";
inline constexpr char kBlankTitleNote[] = "标题为空白,请自己手动修改标题";
inline constexpr char kParseFailedMessage[] = "解析失败!";

// Handler of the browser's resource-request event (GUI thread): every address containing "_signature=" (exact case)
// is fetched again and read into the list. The browser's own request is neither changed nor held up.
void OnBrowserRequest(GuiRuntime& gui, const Text& address);

// Fetches address, parses the JSON answer and appends one row per element of "aweme_list": the row count as
// number, the share description as title (blank-title rule), the second play address. "解析失败!" when the answer
// is not JSON.
void FetchVideoList(GuiRuntime& gui, const Text& address);

}  // namespace tavrimo
