// "视频预览": the selected row's video played in the player window.
#pragma once

#include "settings/download_settings.h"
#include "runtime/executor.h"
#include "runtime/page.h"
#include "runtime/player.h"
#include "runtime/video_list_view.h"

namespace tavrimo {

// What the preview works with; each must outlive the lookups it starts.
struct PreviewPorts {
  VideoListView& list;
  PageIdentity& page;
  Player& player;
  Executor& executor;
};

// Menu handler (the executor's thread): takes the address a download of the selected row would try first for quality
// and looks it up on a worker (a play address is resolved to its "Location: " target, or itself when it answers
// 2xx), then returns at once. The lookup's result comes back as an event of that thread, which stores the address in
// previewAddress and the row's title in previewTitle (the process-wide preview texts, which keep their last values)
// and loads the player window modally; a newer choice makes an older lookup's result moot, and it opens nothing.
// With no row selected the empty player opens at once.
void OnPreviewChosen(PreviewPorts ports, Text& previewAddress, Text& previewTitle,
                     VideoQuality quality = VideoQuality::kBestH264);

// Created handler of the player window: the player's address and the window caption from the preview texts.
void OnPlayerWindowCreated(Player& player, const Text& previewAddress, const Text& previewTitle);

}  // namespace tavrimo
