// Signed-request capture.
#include "listing/video_list_fetch.h"

namespace tavrimo {

void OnBrowserRequest(GuiRuntime& gui, const Text& address) { ListingOf(gui).OnRequest(address); }

}  // namespace tavrimo
