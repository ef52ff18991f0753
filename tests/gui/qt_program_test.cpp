// The program's parts on Qt: the list model fed from many threads, the window walk, timed message boxes from worker
// threads, the link box, the page, the prompts and the executor, and the pending-event hooks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QThread>
#include <QLineEdit>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "app/app_shell.h"
#include "app/globals.h"
#include "app/core_bindings.h"
#include "app/qt_program.h"
#include "download/download_all.h"
#include "platform/browser/chromium_browser.h"
#include "app/qt_window_system.h"
#include "runtime/timed_message_box.h"
#include "listing/link_resolution.h"
#include "gui_test_support.h"
#include "platform/kernel/pending_events.h"
#include "ui/main_window.h"
#include "util/local_time.h"
#include "ui/video_list_model.h"

namespace tavrimo {
namespace {

using namespace std::chrono_literals;
using testing::ProcessEventsUntil;
using testing::VisibleTopLevel;
using Clock = std::chrono::steady_clock;

// Runs work on a new thread while the GUI thread keeps processing events; returns work's result.
template <typename Work>
auto OnWorkerThread(Work work) {
  auto future = std::async(std::launch::async, std::move(work));
  ProcessEventsUntil([&] { return future.wait_for(0ms) == std::future_status::ready; }, 60s);
  return future.get();
}

// Qt's model checker reports through warnings; count its failures.
std::atomic<int> g_modelFailures{0};
void CountModelFailures(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && message.contains(QStringLiteral("FAIL"))) g_modelFailures.fetch_add(1);
}

TEST(VideoListModel, FollowsRowsWrittenFromManyThreadsAndStaysConsistent) {
  VideoListStore store;
  VideoListModel model(store);
  g_modelFailures = 0;
  QtMessageHandler previous = qInstallMessageHandler(&CountModelFailures);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  std::atomic<int> wrongThread{0};
  QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] {
    if (QThread::currentThread() != model.thread()) wrongThread.fetch_add(1);
  });

  constexpr int kThreads = 4, kRowsEach = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&store, t] {
      for (int i = 0; i < kRowsEach; ++i) {
        int row = store.AppendRow();
        store.SetCellText(row, 0, std::to_string(row + 1));
        store.SetCellText(row, 1, "标题" + std::to_string(t) + "-" + std::to_string(i));
        store.SetCellText(row, 3, "下载成功!");
      }
    });
  }
  // The GUI thread keeps reading the model while the writers run.
  ProcessEventsUntil([&] {
    for (int r = 0; r < model.rowCount(); ++r) (void)model.data(model.index(r, 1));
    return model.rowCount() == kThreads * kRowsEach;
  });
  for (std::thread& writer : writers) writer.join();
  ProcessEventsUntil([&] { return model.rowCount() == store.RowCount(); });
  QApplication::processEvents();

  ASSERT_EQ(model.rowCount(), kThreads * kRowsEach);
  for (int r = 0; r < model.rowCount(); ++r) {
    EXPECT_EQ(model.data(model.index(r, 1)).toString().toStdString(), store.CellText(r, 1)) << r;
    EXPECT_EQ(model.data(model.index(r, 3)).toString().toStdString(), "下载成功!") << r;
  }

  std::thread([&store] { store.DeleteAllRows(); }).join();
  ASSERT_TRUE(ProcessEventsUntil([&] { return model.rowCount() == 0; }));
  qInstallMessageHandler(previous);
  EXPECT_EQ(g_modelFailures.load(), 0);
  EXPECT_EQ(wrongThread.load(), 0);
}

TEST(VideoListModel, AnEndedDownloadBringsItsRowIntoView) {
  VideoListStore store;
  VideoListModel model(store);
  for (int i = 0; i < 3; ++i) store.AppendRow();
  std::vector<int> ended;
  QObject::connect(&model, &VideoListModel::RowEnded, [&](int row) { ended.push_back(row); });
  std::thread([&store] {
    store.RowDownloadEnded(2);
    store.RowDownloadEnded(7);  // no such row
  }).join();
  ProcessEventsUntil([&] { return !ended.empty(); }, 5s);
  QApplication::processEvents();
  EXPECT_EQ(ended, std::vector<int>{2});
}

// Workers may outlive the window: once its model is gone, their writes still land in the store and nothing is
// posted to the deleted model.
TEST(VideoListModel, WritersGoOnSafelyAfterTheModelIsDeleted) {
  VideoListStore store;
  auto* model = new VideoListModel(store);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop.load()) store.SetCellText(store.AppendRow(), 3, "正在下载!");
  });
  ProcessEventsUntil([&] { return model->rowCount() > 10; }, 5s);
  delete model;
  // The writer goes on after the model is gone, and the notes still queued for it are dropped when they come.
  const int atDeletion = store.RowCount();
  EXPECT_TRUE(ProcessEventsUntil([&] { return store.RowCount() > atDeletion + 1000; }, 10s));
  QApplication::processEvents();
  stop.store(true);
  writer.join();
  // Every row is whole, and a new model sees exactly what the store holds.
  const int rows = store.RowCount();
  for (int row = 0; row < rows; ++row) ASSERT_EQ(store.CellText(row, 3), "正在下载!") << row;
  VideoListModel fresh(store);
  EXPECT_EQ(fresh.rowCount(), rows);
  EXPECT_EQ(fresh.data(fresh.index(rows - 1, 3)).toString().toStdString(), "正在下载!");
}

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main.show();
    other.setWindowTitle(QStringLiteral("Other"));
    other.setGeometry(700, 50, 200, 100);
    other.show();
    hidden.setWindowTitle(QStringLiteral("Hidden"));
  }

  QtWindowSystem windows;
  VideoListStore store;
  MainWindow main{store};
  QWidget other;
  QWidget hidden;
  const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
};

TEST_F(WindowSystemTest, DescribesTopLevelWidgetsFromAnyThread) {
  WindowHandle mainHandle = QtWindowSystem::HandleOf(&main);
  WindowHandle hiddenHandle = QtWindowSystem::HandleOf(&hidden);
  WindowHandle gone = 0;
  {
    QWidget temporary;
    gone = QtWindowSystem::HandleOf(&temporary);
  }
  WindowHandle child = QtWindowSystem::HandleOf(main.StartButton());
  for (bool fromWorker : {false, true}) {
    auto check = [&] {
      std::vector<WindowHandle> all = windows.TopLevelWindows();
      EXPECT_NE(std::find(all.begin(), all.end(), mainHandle), all.end());
      EXPECT_NE(std::find(all.begin(), all.end(), hiddenHandle), all.end());
      EXPECT_EQ(std::find(all.begin(), all.end(), gone), all.end());
      EXPECT_TRUE(windows.IsWindow(mainHandle));
      EXPECT_FALSE(windows.IsWindow(gone));
      EXPECT_FALSE(windows.IsWindow(child));
      EXPECT_FALSE(windows.IsWindow(0));
      EXPECT_TRUE(windows.IsWindowVisible(mainHandle));
      EXPECT_FALSE(windows.IsWindowVisible(hiddenHandle));
      EXPECT_EQ(windows.WindowTitle(mainHandle), "TavrimoV1.0");
      EXPECT_EQ(windows.WindowTitle(gone), "");
      EXPECT_EQ(windows.WindowClassName(mainHandle), "tavrimo::MainWindow");
      EXPECT_EQ(windows.WindowClassName(QtWindowSystem::HandleOf(&other)), "QWidget");
      EXPECT_EQ(windows.WindowProcessId(mainHandle), pid);
      EXPECT_EQ(windows.WindowProcessId(gone), 0u);
      EXPECT_EQ(windows.CurrentProcessId(), pid);
      return true;
    };
    SCOPED_TRACE(fromWorker ? "worker thread" : "GUI thread");
    EXPECT_TRUE(fromWorker ? OnWorkerThread(check) : check());
  }
}

// The window lookup of the timed message box walks these windows from a worker thread.
TEST_F(WindowSystemTest, WindowWalkAcceptsByTitleOrClassOrWithoutFilters) {
  WindowHandle mainHandle = QtWindowSystem::HandleOf(&main);
  WindowHandle otherHandle = QtWindowSystem::HandleOf(&other);
  const struct {
    std::optional<Text> title, className;
    std::set<WindowHandle> accepted;  // any of these
  } cases[] = {
      {std::nullopt, std::nullopt, {mainHandle, otherHandle}},
      {Text("NoSuchTitle"), std::nullopt, {mainHandle, otherHandle}},  // one filter left out: every window
      {Text("Other"), Text("NoSuchClass"), {otherHandle}},
      {Text("NoSuchTitle"), Text("MainWindow"), {mainHandle}},
      {Text("Tavrimo"), Text("NoSuchClass"), {mainHandle}},
  };
  for (const auto& c : cases) {
    WindowHandle found =
        OnWorkerThread([&] { return FindProcessWindow(windows, pid, c.title, c.className, 5000); });
    EXPECT_TRUE(c.accepted.count(found)) << c.title.value_or("-") << " / " << c.className.value_or("-");
  }
  auto start = Clock::now();
  EXPECT_EQ(OnWorkerThread([&] { return FindProcessWindow(windows, pid, Text("x"), Text("y"), 300); }), 0u);
  EXPECT_EQ(OnWorkerThread([&] { return FindProcessWindow(windows, pid + 1, std::nullopt, std::nullopt, 300); }),
            0u);
  EXPECT_GE(Clock::now() - start, 550ms);
  EXPECT_TRUE(hidden.isHidden());
}

// Watches for the first timed message box to appear (by a timer, so it also runs inside the box's own modal loop),
// records its title, owner and icon, and clicks its button with buttonText when there is one.
struct BoxClicker {
  explicit BoxClicker(QString text) : buttonText(std::move(text)) {
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [this] { Look(); });
    timer.start();
  }
  void Look() {
    QMessageBox* box = VisibleTopLevel<QMessageBox>();
    if (box == nullptr) return;
    timer.stop();
    seenTitle = box->windowTitle();
    seenOwner = box->parentWidget();
    seenIcon = box->icon();
    seenOnGuiThread = QThread::currentThread() == QApplication::instance()->thread();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text().remove(QLatin1Char('&')) == buttonText) button->click();
    }
  }
  QString buttonText;
  QTimer timer;
  QString seenTitle;
  QWidget* seenOwner = nullptr;
  QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
  bool seenOnGuiThread = false;
};

TEST_F(WindowSystemTest, MessageBoxFromAWorkerAnswersTheButtonChosen) {
  using B = MessageBoxButtons;
  using I = MessageBoxIcon;
  const struct {
    MessageBoxStyle style;
    const char* button;
    int result;
    QMessageBox::Icon icon;
  } cases[] = {
      {{B::kOk, I::kNone}, "OK", 1, QMessageBox::NoIcon},
      {{B::kOkCancel, I::kNone}, "Cancel", 2, QMessageBox::NoIcon},
      {{B::kAbortRetryIgnore, I::kWarning}, "Ignore", 5, QMessageBox::Warning},
      {{B::kYesNoCancel, I::kQuestion}, "Yes", 6, QMessageBox::Question},
      {{B::kYesNo, I::kNone}, "No", 7, QMessageBox::NoIcon},
      {{B::kRetryCancel, I::kError}, "Retry", 4, QMessageBox::Critical},
      {{B::kCancelTryContinue, I::kNone}, "Retry", 10, QMessageBox::NoIcon},  // Qt's Retry stands for Try Again
      {{B::kOk, I::kInformation}, "OK", 1, QMessageBox::Information},
      {{B::kOk, static_cast<I>(9)}, "OK", 1, QMessageBox::NoIcon},  // an icon outside the set shows none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "buttons " << static_cast<int>(c.style.buttons) << " icon "
                                      << static_cast<int>(c.style.icon) << " clicking " << c.button);
    BoxClicker clicker(QString::fromLatin1(c.button));
    int result = OnWorkerThread([&] {
      return windows.MessageBoxTimeout(QtWindowSystem::HandleOf(&main), "内容", "标题", c.style, 20000);
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(clicker.seenIcon, c.icon);
    EXPECT_EQ(clicker.seenTitle.toStdString(), "标题");
    EXPECT_EQ(clicker.seenOwner, &main);
    EXPECT_TRUE(clicker.seenOnGuiThread);
  }
}

TEST_F(WindowSystemTest, MessageBoxClosesByItselfAfterItsTimeOut) {
  for (bool fromWorker : {true, false}) {
    SCOPED_TRACE(fromWorker ? "worker thread" : "GUI thread");
    auto start = Clock::now();
    auto show = [&] { return windows.MessageBoxTimeout(0, "会自己关闭", "友情提醒", {}, 300); };
    int result = fromWorker ? OnWorkerThread(show) : show();
    auto elapsed = Clock::now() - start;
    EXPECT_EQ(result, WindowSystem::kMessageBoxTimedOut);
    EXPECT_GE(elapsed, 290ms);
    EXPECT_LT(elapsed, 10s);
    EXPECT_EQ(VisibleTopLevel<QMessageBox>(), nullptr);
  }
}

// The whole road of the download-all messages: owner found by the window walk, box shown for the worker, closed by
// its time-out, result counted from 0.
TEST_F(WindowSystemTest, TimedMessageBoxFromAWorkerFindsItsOwnerAndTimesOut) {
  BoxClicker watcher(QStringLiteral("no button clicked"));
  int result = OnWorkerThread([&] {
    return TimedMessageBox(windows, "下载完成,一共下载了0个视频.", {}, Text("下载完成"), std::nullopt, 300);
  });
  EXPECT_EQ(result, WindowSystem::kMessageBoxTimedOut - 1);
  EXPECT_EQ(watcher.seenTitle.toStdString(), "下载完成");
  EXPECT_TRUE(watcher.seenOwner == &main || watcher.seenOwner == &other);
}

TEST_F(WindowSystemTest, AnUnknownButtonSetCannotBeShown) {
  const MessageBoxStyle unknown{static_cast<MessageBoxButtons>(7)};
  EXPECT_EQ(OnWorkerThread([&] { return windows.MessageBoxTimeout(0, "x", "y", unknown, 1000); }), 0);
  EXPECT_EQ(TimedMessageBox(windows, "x", MessageBoxStyle{static_cast<MessageBoxButtons>(15)}, std::nullopt,
                            WindowHandle{0}, 1000),
            -1);
}

TEST(QtProgram, ReachesTheMainWindowsControlsFromAnyThread) {
  VideoListStore store;
  QtProgram program(store);
  EXPECT_EQ(program.HomepageLinkText(), "");  // no main window yet
  MainWindow window(store);
  program.AttachMainWindow(&window);
  window.show();
  EXPECT_EQ(&program.VideoList(), &store);
  EXPECT_EQ(program.HomepageLinkText(), MainWindow::kSampleLink);
  window.HomepageLinkEdit()->setText(QStringLiteral("http://127.0.0.1:9/short/"));
  EXPECT_EQ(OnWorkerThread([&] { return program.HomepageLinkText(); }), "http://127.0.0.1:9/short/");
  // The browser: an address a worker has opened through the GUI thread's executor leaves as the page's first
  // request, reported on the GUI thread.
  std::vector<Text> requested;
  bool allOnGuiThread = true;
  program.Browser().onRequest = [&](const Text& address) {
    allOnGuiThread = allOnGuiThread && QThread::currentThread() == window.thread();
    requested.push_back(address);
  };
  program.StartBrowser(ProgramDataDirectory());
  OnWorkerThread([&] {
    program.Executor().Post([&] { program.Page().Open("http://127.0.0.1:9/share/user/1?share_type=link"); });
    return 0;
  });
  EXPECT_TRUE(ProcessEventsUntil([&] { return !requested.empty(); }, 60s));
  ASSERT_FALSE(requested.empty());
  EXPECT_EQ(requested.front(), "http://127.0.0.1:9/share/user/1?share_type=link");
  EXPECT_TRUE(allOnGuiThread);

  // The modal box: the main window's caption as title, one OK button, returns when it is closed.
  QString seenTitle, seenText;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QMessageBox* box = VisibleTopLevel<QMessageBox>()) {
      seenTitle = box->windowTitle();
      seenText = box->text();
      EXPECT_EQ(box->buttons().size(), 1);
      box->buttons().front()->click();
    }
  });
  poll.start(20);
  program.Prompts().ShowMessage("解析失败!");
  poll.stop();
  EXPECT_EQ(seenTitle.toStdString(), "TavrimoV1.0");
  EXPECT_EQ(seenText.toStdString(), "解析失败!");
}

// "开始获取" without a usable browser says so in a box, whether the program is missing or starts and dies at once.
TEST(QtProgram, AMissingOrBrokenBrowserIsSaidWhenStartIsClicked) {
  struct Case {
    const char* name;
    const char* browser;
  } cases[] = {{"missing", "/nonexistent/chromium"}, {"not a browser", "/bin/true"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("TAVRIMO_BROWSER", c.browser);
    VideoListStore store;
    QtProgram program(store);
    MainWindow window(store);
    program.AttachMainWindow(&window);
    window.show();
    // Typed with the scheme in capitals: opened as it stands, with no short-link lookup.
    window.HomepageLinkEdit()->setText(QStringLiteral("HTTP://127.0.0.1:9/user/1"));
    program.StartBrowser(ProgramDataDirectory());
    std::vector<std::pair<std::string, std::string>> seen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (QMessageBox* box = VisibleTopLevel<QMessageBox>()) {
        seen.emplace_back(box->windowTitle().toStdString(), box->text().toStdString());
        box->buttons().front()->click();
      }
    });
    poll.start(20);
    ListingSession listing(program.Listing());
    ListFromPastedText(program.Listing(), listing, program.HomepageLinkText());
    EXPECT_TRUE(ProcessEventsUntil([&] { return !seen.empty(); }, 30s));
    poll.stop();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "TavrimoV1.0");
    EXPECT_EQ(seen[0].second, "未找到Chromium浏览器，请先安装chromium");
    EXPECT_NE(program.Browser().CurrentState(), ChromiumBrowser::State::kReady);
    program.CloseBrowser();
  }
  qunsetenv("TAVRIMO_BROWSER");
}

// The downloads as the program binds them: coordinators on detached threads, the program's directory as the base
// folder and the local time for the day folder.
TEST(QtProgram, StartsDetachedThreadsAndGivesTheDownloadsItsDirectoryAndTime) {
  CreateGlobals();
  VideoListStore store;
  QtProgram program(store);
  MainWindow window(store);
  program.AttachMainWindow(&window);
  BindCoreHandlers(window, program);
  DownloadContext& context = ProgramDownloadContext();
  EXPECT_EQ(&context.executor, &program.Executor());
  std::promise<std::thread::id> ran;
  context.executor.StartDetached([&ran] { ran.set_value(std::this_thread::get_id()); });
  auto future = ran.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());

  Text directory = BaseFolder(context, DownloadSettings{});
  EXPECT_EQ(directory, QCoreApplication::applicationDirPath().toStdString());
  EXPECT_NE(directory.back(), '/');
  ASSERT_TRUE(context.now);
  EXPECT_NEAR(context.now(), CurrentLocalDateTime(), 10.0 / 86400);
}

TEST(PendingEventHooks, WaitOnTheGuiThreadRunsEventsUntilTheDeadline) {
  bool ran = false;
  QTimer::singleShot(20, [&] { ran = true; });
  auto start = Clock::now();
  WaitWithEventsUntil(start + 200ms);
  auto elapsed = Clock::now() - start;
  EXPECT_TRUE(ran);
  EXPECT_GE(elapsed, 195ms);
  EXPECT_LT(elapsed, 5s);

  bool queued = false;
  QMetaObject::invokeMethod(qApp, [&] { queued = true; }, Qt::QueuedConnection);
  ProcessPendingEvents();
  EXPECT_TRUE(queued);

  start = Clock::now();
  WaitWithEventsUntil(start - 1s);  // a deadline already passed returns at once
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST(PendingEventHooks, OnOtherThreadsAWaitSleepsAndProcessingTouchesNoWindowEvents) {
  bool guiEventRan = false;
  QMetaObject::invokeMethod(qApp, [&] { guiEventRan = true; }, Qt::QueuedConnection);
  auto elapsed = std::async(std::launch::async, [] {
                   auto start = Clock::now();
                   ProcessPendingEvents();
                   WaitWithEventsUntil(start + 100ms);
                   return Clock::now() - start;
                 }).get();
  EXPECT_GE(elapsed, 95ms);
  EXPECT_FALSE(guiEventRan);  // still waiting for the GUI thread
  QApplication::processEvents();
  EXPECT_TRUE(guiEventRan);
}

}  // namespace
}  // namespace tavrimo
