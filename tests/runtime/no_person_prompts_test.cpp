// Prompts with nobody there: every message kept in order, from any thread; nothing a person would act in is shown.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "runtime/no_person_prompts.h"

namespace tavrimo {
namespace {

// Sends prompts to a NoPersonPrompts, first from one thread and then from several, and compares
// Messages() with what was sent. Plain and timed messages go into one list by their text alone,
// without the box title, while the check, login wall and login window calls add nothing to it.
TEST(NoPersonPrompts, KeepsEveryMessageInOrderAndShowsNothingToActIn) {
  NoPersonPrompts prompts;
  prompts.ShowMessage("解析失败!");
  EXPECT_EQ(prompts.ShowTimedMessage("下载完成,一共下载了2个视频.", "下载完成"),
            WindowSystem::kMessageBoxTimedOut - 1)
      << "a timed box nobody answers closes by itself";
  prompts.ShowMessage("未找到主页链接");
  EXPECT_FALSE(prompts.ShowCheck());
  EXPECT_FALSE(prompts.ShowLoginWall());
  prompts.HideCheck();
  prompts.HideLoginWall();
  prompts.ShowLoginWindow();
  EXPECT_EQ(prompts.Messages(), (std::vector<Text>{"解析失败!", "下载完成,一共下载了2个视频.", "未找到主页链接"}));
}

TEST(NoPersonPrompts, MessagesFromManyThreadsAreAllKeptEachThreadsInOrder) {
  constexpr int kThreads = 4, kEach = 200;
  NoPersonPrompts prompts;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&prompts, t] {
      for (int k = 0; k < kEach; ++k) prompts.ShowTimedMessage(std::to_string(t) + ":" + std::to_string(k));
    });
  }
  // Joined before the list is read, so all 4 * 200 = 800 messages must be there.
  for (std::thread& sender : senders) sender.join();
  const std::vector<Text> messages = prompts.Messages();
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(kThreads * kEach));
  // next[t] is the k expected next from thread t: "2:0", "0:0", "2:1" passes, "2:1" before "2:0"
  // fails.
  std::vector<int> next(kThreads, 0);
  for (const Text& message : messages) {
    const int t = std::stoi(message.substr(0, message.find(':')));
    ASSERT_EQ(message, std::to_string(t) + ":" + std::to_string(next[t])) << "out of order";
    ++next[t];
  }
}

}  // namespace
}  // namespace tavrimo
