// Video preview.
#include "download/preview.h"

#include <atomic>
#include <cstdint>
#include <memory>

#include "download/quality_choice.h"
#include "download/redirect_lookup.h"
#include "util/web_address.h"

namespace tavrimo {
namespace {

// The number of the latest "视频预览" choice (GUI thread only): a lookup's result opens the player only while the
// choice it answers is still the latest one.
std::uint64_t g_latestChoice = 0;
// Set to break off the lookup of the latest choice once a newer one makes it moot (GUI thread only).
std::shared_ptr<std::atomic<bool>> g_latestLookupMoot;

void OpenPlayer(GuiRuntime& gui, Text& previewAddress, Text& previewTitle, const Text& address, const Text& title) {
  // The player opens any address it is given, local files included: only an http(s) address is handed on.
  previewAddress = IsWebAddress(address) ? address : Text();
  previewTitle = title;
  gui.LoadPlayerWindowModal();
}

}  // namespace

void OnPreviewChosen(GuiRuntime& gui, Text& previewAddress, Text& previewTitle, VideoQuality quality) {
  const std::uint64_t choice = ++g_latestChoice;
  if (g_latestLookupMoot) g_latestLookupMoot->store(true);
  g_latestLookupMoot.reset();
  VideoListView& list = gui.VideoList();
  const int row = list.SelectedRow();
  const Text rowAddress = list.CellText(row, kAddressColumn);
  const PostMedia media = list.RowMedia(row);
  const Text title = list.CellText(row, kTitleColumn);
  // The quality a download would save.
  const std::vector<Text> candidates = VideoAddressCandidates(media, rowAddress, quality);
  if (candidates.empty()) return OpenPlayer(gui, previewAddress, previewTitle, Text(), title);
  const Text headers = MediaRequestHeaders(gui.BrowserPageAddress(), gui.BrowserUserAgent());
  auto moot = std::make_shared<std::atomic<bool>>(false);
  g_latestLookupMoot = moot;
  // The lookup reads only the headers, but a silent server holds it for its whole time-out: it runs on a worker and
  // the window goes on meanwhile. The preview texts are the process's own and the runtime outlives its workers'
  // results.
  gui.StartDetachedThread([&gui, &previewAddress, &previewTitle, choice, media, rowAddress,
                           candidate = candidates.front(), headers, title, moot] {
    const Text address = VideoAddressOf(media, rowAddress, candidate, headers, moot.get());
    gui.RunOnGuiThread([&gui, &previewAddress, &previewTitle, choice, address, title] {
      if (choice != g_latestChoice) return;  // a newer choice has its own lookup
      OpenPlayer(gui, previewAddress, previewTitle, address, title);
    });
  });
}

void OnPlayerWindowCreated(GuiRuntime& gui, const Text& previewAddress, const Text& previewTitle) {
  gui.SetPlayerUrl(previewAddress);
  gui.SetPlayerCaption(previewTitle);
}

}  // namespace tavrimo
