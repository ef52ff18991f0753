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

void OpenPlayer(Player& player, Text& previewAddress, Text& previewTitle, const Text& address, const Text& title) {
  // The player opens any address it is given, local files included: only an http(s) address is handed on.
  previewAddress = IsWebAddress(address) ? address : Text();
  previewTitle = title;
  player.LoadModal();
}

}  // namespace

void OnPreviewChosen(PreviewPorts ports, Text& previewAddress, Text& previewTitle, VideoQuality quality) {
  const std::uint64_t choice = ++g_latestChoice;
  if (g_latestLookupMoot) g_latestLookupMoot->store(true);
  g_latestLookupMoot.reset();
  VideoListView& list = ports.list;
  const int row = list.SelectedRow();
  const Text rowAddress = list.CellText(row, kAddressColumn);
  const PostMedia media = list.RowMedia(row);
  const Text title = list.CellText(row, kTitleColumn);
  // The quality a download would save.
  const std::vector<Text> candidates = VideoAddressCandidates(media, rowAddress, quality);
  if (candidates.empty()) return OpenPlayer(ports.player, previewAddress, previewTitle, Text(), title);
  const Text headers = MediaRequestHeaders(ports.page.Address(), ports.page.UserAgent());
  auto moot = std::make_shared<std::atomic<bool>>(false);
  g_latestLookupMoot = moot;
  // The lookup reads only the headers, but a silent server holds it for its whole time-out: it runs on a worker and
  // the window goes on meanwhile. The preview texts are the process's own and the ports outlive the workers'
  // results.
  ports.executor.StartDetached([ports, &previewAddress, &previewTitle, choice, media, rowAddress,
                           candidate = candidates.front(), headers, title, moot] {
    const Text address = VideoAddressOf(media, rowAddress, candidate, headers, moot.get());
    ports.executor.Post([ports, &previewAddress, &previewTitle, choice, address, title] {
      if (choice != g_latestChoice) return;  // a newer choice has its own lookup
      OpenPlayer(ports.player, previewAddress, previewTitle, address, title);
    });
  });
}

void OnPlayerWindowCreated(Player& player, const Text& previewAddress, const Text& previewTitle) {
  player.SetUrl(previewAddress);
  player.SetCaption(previewTitle);
}

}  // namespace tavrimo
