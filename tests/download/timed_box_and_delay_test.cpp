// Timed message box, window lookup and the event-pumping delay.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "download/delay_pumping.h"
#include "download/timed_message_box.h"
#include "fakes/fake_gui_runtime.h"
#include "platform/kernel/pending_events.h"

namespace tavrimo {
namespace {

using testing::FakeWindowSystem;
constexpr auto kOwn = FakeWindowSystem::kOwnProcess;

TEST(FindProcessWindow, FiltersAndVisibility) {
  FakeWindowSystem windows;
  windows.AddWindow({true, 99, "TavrimoV1.0", "QWidget"});         // another process
  windows.AddWindow({false, kOwn, "hidden", "QWidget"});           // invisible
  WindowHandle main = windows.AddWindow({true, kOwn, "TavrimoV1.0", "MainWindow"});
  WindowHandle about = windows.AddWindow({true, kOwn, "关于", "AboutWindow"});

  struct Case {
    std::optional<Text> title, className;
    WindowHandle expected;
  };
  const Case cases[] = {
      {{}, {}, main},                        // no filter: the first visible window of the process
      {Text("关于"), {}, main},              // one filter left out: every visible window is accepted
      {{}, Text("About"), main},
      {Text("关于"), Text("nothing"), about},  // both given: either one matching accepts
      {Text("nothing"), Text("About"), about},
      {Text("Tavrimo"), Text("About"), main},
      {Text(""), Text("zzz"), main},         // an empty filter matches every window
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindProcessWindow(windows, kOwn, c.title, c.className, 200), c.expected)
        << c.title.value_or("-") << " / " << c.className.value_or("-");
  }
  EXPECT_EQ(FindProcessWindow(windows, kOwn, Text("nothing"), Text("nothing"), 50), 0u);
  EXPECT_EQ(FindProcessWindow(windows, 7, {}, {}, 50), 0u);
}

TEST(FindProcessWindow, NoWindowEndsAtTheLimitAndKeepsEventsFlowing) {
  static std::atomic<int> pumped{0};
  SetPendingEventsHook([] { ++pumped; });
  FakeWindowSystem windows;
  windows.AddWindow({false, kOwn, "hidden", "X"});
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FindProcessWindow(windows, kOwn, {}, {}, 120), 0u);
  auto elapsed = std::chrono::steady_clock::now() - start;
  SetPendingEventsHook(nullptr);
  EXPECT_GE(elapsed, std::chrono::milliseconds(110));  // the tick count has millisecond steps
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_GT(pumped.load(), 0);
}

TEST(WindowClassText, CutAtFortyNineBytesOnACharacterBoundary) {
  FakeWindowSystem windows;
  WindowHandle w = windows.AddWindow({true, kOwn, "t", Text(60, 'c')});
  WindowHandle wide = windows.AddWindow({true, kOwn, "t", Text(48, 'c') + "类"});
  EXPECT_EQ(WindowClassText(windows, w), Text(49, 'c'));
  EXPECT_EQ(WindowClassText(windows, wide), Text(48, 'c'));
  EXPECT_EQ(WindowTitleText(windows, w), "t");
  EXPECT_EQ(WindowProcessId(windows, w), kOwn);
}

TEST(TimedMessageBox, DefaultsAndResults) {
  FakeWindowSystem windows;
  windows.AddWindow({false, kOwn, "hidden", "X"});
  WindowHandle main = windows.AddWindow({true, kOwn, "TavrimoV1.0", "MainWindow"});

  EXPECT_EQ(TimedMessageBox(windows, "线程创建失败，请重试！"), 0);  // OK (1) minus 1
  windows.SetBoxResult(WindowSystem::kMessageBoxTimedOut);
  EXPECT_EQ(TimedMessageBox(windows, "下载完成,一共下载了3个视频.", 0u, Text("下载完成")),
            WindowSystem::kMessageBoxTimedOut - 1);
  windows.SetBoxResult(0);  // could not be shown
  EXPECT_EQ(TimedMessageBox(windows, "x", 4u, Text("t"), WindowHandle{0}, 10), -1);
  windows.SetBoxResult(7);  // No
  EXPECT_EQ(TimedMessageBox(windows, "x", 4u, {}, {}, -1), 6);

  auto boxes = windows.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].owner, main);
  EXPECT_EQ(boxes[0].title, "友情提醒");
  EXPECT_EQ(boxes[0].flags, 0u);
  EXPECT_EQ(boxes[0].timeoutMs, 5000u);
  EXPECT_EQ(boxes[1].title, "下载完成");
  EXPECT_EQ(boxes[1].text, "下载完成,一共下载了3个视频.");
  EXPECT_EQ(boxes[2].owner, 0u);  // an owner given as null stays null
  EXPECT_EQ(boxes[2].timeoutMs, 10u);
  EXPECT_EQ(boxes[3].timeoutMs, 0xFFFFFFFFu);
}

TEST(DelayPumping, DueTimes) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::optional<int> amount, unit;
    std::int64_t due;
  };
  const Case cases[] = {
      {50, {}, -500000},
      {50, 0, -500000},
      {2, 1, -20000000},
      {1, 2, -600000000},
      {1, 3, -36000000000},
      {3, 10, -300000},     // any other unit is that many milliseconds
      {0, {}, 0},
      {{}, 1, 0},           // amount left out with a non-zero unit: at once
      {-5, {}, 50000},      // a positive due time is an absolute time long past
      {3, -10, 300000},
      {{}, {}, -3240000000000000000},  // as long as the program runs
      {{}, 0, -3240000000000000000},
      {std::numeric_limits<int>::max(), 3, kMin},  // beyond the 64-bit range: clamped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DelayPumpingDueTime(c.amount, c.unit), c.due) << c.amount.value_or(-999) << " " << c.unit.value_or(-999);
  }
}

TEST(DelayPumping, WaitsAboutTheDelay) {
  using namespace std::chrono;
  struct Case {
    std::optional<int> amount, unit;
    milliseconds atLeast, below;
  };
  const Case cases[] = {
      {50, {}, milliseconds(50), seconds(3)},
      {3, 10, milliseconds(30), seconds(3)},
      {0, {}, milliseconds(0), milliseconds(500)},
      {-50, {}, milliseconds(0), milliseconds(500)},
      {{}, 1, milliseconds(0), milliseconds(500)},
  };
  for (const auto& c : cases) {
    auto start = steady_clock::now();
    EXPECT_TRUE(DelayPumping(c.amount, c.unit));
    auto elapsed = steady_clock::now() - start;
    EXPECT_GE(elapsed, c.atLeast);
    EXPECT_LT(elapsed, c.below);
  }
}

TEST(DelayPumping, LetsWindowEventsThroughWhileWaiting) {
  // The installed wait hook stands for the GUI's event loop: it returns early, as when events arrive.
  static std::atomic<int> wakeups{0};
  SetWaitWithEventsHook([](std::chrono::steady_clock::time_point deadline) {
    ++wakeups;
    std::this_thread::sleep_until(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
  });
  auto start = std::chrono::steady_clock::now();
  DelayPumping(60);
  SetWaitWithEventsHook(nullptr);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  EXPECT_GT(wakeups.load(), 1);
}

}  // namespace
}  // namespace tavrimo
