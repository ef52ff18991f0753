// Capture of the page's list requests and retrieval of the posts into the list view.
#pragma once

#include "listing/list_answer.h"
#include "listing/listing_session.h"
#include "runtime/gui_runtime.h"

namespace tavrimo {

// Handler of the browser's resource-request event (GUI thread). A list request carrying "_signature=" (exact case)
// is fetched again and read into the list; if that answer holds no list, the page's own answer to it is used
// before "解析失败!" is shown. The other list requests (IsListRequest) are single-use: their rows come from the
// page's own answers (OnPageAnswer). The browser's own request is neither changed nor held up.
void OnBrowserRequest(GuiRuntime& gui, const Text& address);

}  // namespace tavrimo
