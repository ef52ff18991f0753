// Which of a video's addresses a download tries, and in what order, for the quality a person chose.
#pragma once

#include <vector>

#include "listing/post.h"
#include "settings/download_settings.h"
#include "util/types.h"

namespace tavrimo {

// The addresses to try for a video, in order: for kBestH264 the addresses of the highest bit rate that is not
// H.265, for kBestAny those of the highest of all (the first listed among equals; a quality without an address
// does not count); then the play addresses, rowAddress first and the post's others in the answer's order. kStandard,
// or a post without qualities: the play addresses only. No address twice, none empty.
std::vector<Text> VideoAddressCandidates(const PostMedia& media, const Text& rowAddress, VideoQuality quality);

}  // namespace tavrimo
