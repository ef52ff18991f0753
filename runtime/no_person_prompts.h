// Prompts where no person is there: a run without any window.
#pragma once

#include <mutex>
#include <vector>

#include "runtime/prompts.h"

namespace tavrimo {

// Every message is kept, in the order it came, and nobody answers: a timed box reads as closed by itself, the check
// and the login wall cannot be shown, the login window opens nothing. Any thread.
class NoPersonPrompts final : public Prompts {
 public:
  void ShowMessage(const Text& text) override;
  // Returns the result of a box that closed by itself.
  int ShowTimedMessage(const Text& text, const Text& title = kDefaultBoxTitle, MessageBoxStyle style = {},
                       int timeoutMs = kDefaultBoxTimeoutMs) override;
  bool ShowCheck() override { return false; }
  void HideCheck() override {}
  bool ShowLoginWall() override { return false; }
  void HideLoginWall() override {}
  void ShowLoginWindow() override {}

  // Every message so far, the timed ones included, oldest first.
  std::vector<Text> Messages() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Text> messages_;
};

}  // namespace tavrimo
