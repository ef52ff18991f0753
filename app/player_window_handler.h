// The created handler of the player window, which reads the preview texts among the process-wide variables.
#pragma once

namespace tavrimo {

class GuiRuntime;

// Created event of PlayerWindow: sets the player's URL to PreviewAddress and the window's caption to PreviewTitle.
void OnPlayerWindowCreated(GuiRuntime& runtime);

}  // namespace tavrimo
