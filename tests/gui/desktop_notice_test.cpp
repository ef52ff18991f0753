// The notification after a sync on a real session bus (a dbus-daemon of the test's own): what the notification
// service receives, and the fallback on a desktop without the service or with one that refuses.
#include <gtest/gtest.h>

#include "app/desktop_notice.h"
#include "fixtures/notification_bus.h"
#include "gui_test_support.h"

namespace tavrimo {
namespace {

using testing::ProcessEventsUntil;

class DesktopNoticeTest : public ::testing::Test {
 protected:
  // One bus for the process: Qt connects to the session bus once, on first use, at the address set then.
  static void SetUpTestSuite() {
    bus = new testing::NotificationBus();
    started = bus->Start();
  }
  static void TearDownTestSuite() {
    delete bus;
    bus = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started.isEmpty()) << started.toStdString(); }

  static inline testing::NotificationBus* bus = nullptr;
  static inline QString started;
};

// Ordered in one test: the bus first has no service, then the test's, then the test's refusing.
TEST_F(DesktopNoticeTest, TheServiceGetsTheTextAndTheFallbackRunsOnlyWithoutIt) {
  int fallbacks = 0;
  NotifyDesktop(QStringLiteral("TavrimoV1.0"), QStringLiteral("同步完成：1个主页共2个新作品"), [&] { ++fallbacks; });
  ASSERT_TRUE(ProcessEventsUntil([&] { return fallbacks == 1; }, std::chrono::seconds(10)))
      << "no notification service: the tray's balloon instead";

  ASSERT_EQ(bus->Serve(), QString());
  const QString text = QStringLiteral("同步完成：3个主页共12个新作品");
  NotifyDesktop(QStringLiteral("TavrimoV1.0"), text, [&] { ++fallbacks; });
  ASSERT_TRUE(ProcessEventsUntil([&] { return bus->Seen().size() == 1; }, std::chrono::seconds(10)));
  const testing::SeenNotice seen = bus->Seen()[0];
  EXPECT_EQ(seen.appName, QStringLiteral("Tavrimo"));
  EXPECT_EQ(seen.summary, QStringLiteral("TavrimoV1.0"));
  EXPECT_EQ(seen.body, text);
  EXPECT_GT(seen.expireMs, 0);
  // The answer has come back too: no fallback follows a shown notification.
  ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(fallbacks, 1);

  bus->SetRefusing(true);
  NotifyDesktop(QStringLiteral("TavrimoV1.0"), text, [&] { ++fallbacks; });
  ASSERT_TRUE(ProcessEventsUntil([&] { return fallbacks == 2; }, std::chrono::seconds(10)))
      << "a refusing service: the balloon instead";
  EXPECT_EQ(bus->Seen().size(), 2u);
}

}  // namespace
}  // namespace tavrimo
