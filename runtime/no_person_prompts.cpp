// Prompts with no person to answer them.
#include "runtime/no_person_prompts.h"

namespace tavrimo {

void NoPersonPrompts::ShowMessage(const Text& text) {
  std::lock_guard lock(mutex_);
  messages_.push_back(text);
}

int NoPersonPrompts::ShowTimedMessage(const Text& text, const Text& /*title*/, MessageBoxStyle /*style*/,
                                      int /*timeoutMs*/) {
  ShowMessage(text);
  return WindowSystem::kMessageBoxTimedOut - 1;
}

std::vector<Text> NoPersonPrompts::Messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace tavrimo
