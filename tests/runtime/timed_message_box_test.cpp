// The timed message box and the lookup of the window that owns it.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "runtime/timed_message_box.h"
#include "fakes/fake_host.h"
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
  EXPECT_EQ(TimedMessageBox(windows, "下载完成,一共下载了3个视频.", {}, Text("下载完成")),
            WindowSystem::kMessageBoxTimedOut - 1);
  windows.SetBoxResult(0);  // could not be shown
  const MessageBoxStyle yesNo{MessageBoxButtons::kYesNo, MessageBoxIcon::kQuestion};
  EXPECT_EQ(TimedMessageBox(windows, "x", yesNo, Text("t"), WindowHandle{0}, 10), -1);
  windows.SetBoxResult(7);  // No
  EXPECT_EQ(TimedMessageBox(windows, "x", yesNo, {}, {}, -1), 6);

  auto boxes = windows.Boxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].owner, main);
  EXPECT_EQ(boxes[0].title, "友情提醒");
  EXPECT_EQ(boxes[0].style.buttons, MessageBoxButtons::kOk);  // one OK button, no icon
  EXPECT_EQ(boxes[0].style.icon, MessageBoxIcon::kNone);
  EXPECT_EQ(boxes[0].timeoutMs, 5000u);
  EXPECT_EQ(boxes[1].title, "下载完成");
  EXPECT_EQ(boxes[1].text, "下载完成,一共下载了3个视频.");
  EXPECT_EQ(boxes[2].owner, 0u);  // an owner given as null stays null
  EXPECT_EQ(boxes[2].style, yesNo);  // the style reaches the window system as given
  EXPECT_EQ(boxes[2].timeoutMs, 10u);
  EXPECT_EQ(boxes[3].timeoutMs, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tavrimo
