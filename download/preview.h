// "视频预览": the selected row's video played in the player window.
#pragma once

#include "runtime/gui_runtime.h"

namespace tavrimo {

// The media address and title handed from the menu handler to the player window's created handler; they keep
// their last values after the window has closed.
struct PreviewTexts {
  Text address;
  Text title;
};

// Menu handler: resolves the selected row's address to its "Location: " target, stores it and the row's title, and
// loads the player window modally (returns when it is closed).
void OnPreviewChosen(GuiRuntime& gui, PreviewTexts& preview);

// Created handler of the player window: the player's address and the window caption.
void OnPlayerWindowCreated(GuiRuntime& gui, const PreviewTexts& preview);

}  // namespace tavrimo
