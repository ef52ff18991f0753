// The choice of a video's addresses by quality.
#include "download/quality_choice.h"

#include <algorithm>

namespace tavrimo {
namespace {

// The quality the setting asks for; nullptr when the post lists none that fits.
const VideoVariant* ChosenVariant(const std::vector<VideoVariant>& variants, VideoQuality quality) {
  if (quality == VideoQuality::kStandard) return nullptr;
  const VideoVariant* best = nullptr;
  for (const VideoVariant& variant : variants) {
    const bool usable = std::any_of(variant.addresses.begin(), variant.addresses.end(),
                                    [](const Text& address) { return !address.empty(); });
    // Not every player takes H.265: kBestH264 keeps to the qualities that play everywhere.
    if (!usable || (quality == VideoQuality::kBestH264 && variant.h265)) continue;
    if (best == nullptr || variant.bitRate > best->bitRate) best = &variant;
  }
  return best;
}

void AddOnce(std::vector<Text>& candidates, const Text& address) {
  if (!address.empty() && std::find(candidates.begin(), candidates.end(), address) == candidates.end())
    candidates.push_back(address);
}

}  // namespace

std::vector<Text> VideoAddressCandidates(const PostMedia& media, const Text& rowAddress, VideoQuality quality) {
  std::vector<Text> candidates;
  if (const VideoVariant* chosen = ChosenVariant(media.variants, quality)) {
    for (const Text& address : chosen->addresses) AddOnce(candidates, address);
  }
  // The play addresses stand in when the quality's own fail: the row's first, as the list shows it.
  AddOnce(candidates, rowAddress);
  for (const Text& address : media.playAddresses) AddOnce(candidates, address);
  return candidates;
}

}  // namespace tavrimo
