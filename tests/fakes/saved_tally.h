// What the completion box counts of a run that saved every one of the given posts: videos, and the images of the
// image posts apart.
#pragma once

#include <vector>

#include "download/download_all.h"
#include "fake_service/fake_video_service.h"

namespace tavrimo::testing {

inline RunTally TallyOfSaved(const std::vector<fake::FakeVideo>& saved, int skipped = 0) {
  RunTally tally;
  for (const fake::FakeVideo& post : saved) {
    if (post.imageCount > 0) {
      tally.images += post.imageCount;
    } else {
      ++tally.videos;
    }
  }
  tally.skipped = skipped;
  return tally;
}

}  // namespace tavrimo::testing
