// The program inside the test process, and the helpers that drive it through its window.
#include "e2e_app.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDate>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "app/core_bindings.h"
#include "app/follow_program.h"
#include "app/settings_store.h"
#include "fixtures/file_contents.h"
#include "app/globals.h"
#include "app/qt_program.h"
#include "listing/listing_session.h"
#include "app/app_shell.h"
#include "platform/browser/chromium_browser.h"
#include "platform/gui/player_control.h"
#include "ui/main_window.h"
#include "ui/player_window.h"
#include "ui/video_list_model.h"
#include "ui/video_list_proxy.h"
#include "ui/window_handlers.h"
#include "ui/window_loading.h"

namespace tavrimo::e2e {
namespace {

// Stays null until the constructor has returned, so nothing that runs during the browser wait in
// there may call Get(). It is a raw pointer, so no static destructor touches the program at exit;
// only Destroy frees it.
AppUnderTest* g_app = nullptr;

}  // namespace

// The store comes first because the program parts hold a reference to it, and the window needs
// both. The browser starts last, once the handlers are bound.
AppUnderTest::AppUnderTest() {
  // The start sequence of the program, without its message loop: the test's waits run the events.
  CreateGlobals();
  store_ = std::make_unique<VideoListStore>();
  program_ = std::make_unique<QtProgram>(*store_);
  // The callback works on `created`, since window_ gets its value only when LoadMainWindow
  // returns.
  window_ = LoadMainWindow(*store_, [this](MainWindow& created) {
    program_->AttachMainWindow(&created);
    BindWindowHandlers(created);
    BindCoreHandlers(created, *program_);
    BindFollowHandlers(created, *program_);
    OnMainWindowCreated();
  });
  QElapsedTimer clock;
  clock.start();
  program_->StartBrowser(ProgramDataDirectory());
  // The wait ends on any state other than kStarting and its result is not checked, so
  // browserStartMs_ holds the time spent here even when the 60 s ran out.
  ProcessEventsUntil([this] { return program_->Browser().CurrentState() != ChromiumBrowser::State::kStarting; }, 60s);
  browserStartMs_ = clock.elapsed();
}

AppUnderTest& AppUnderTest::Get() {
  if (g_app == nullptr) g_app = new AppUnderTest();
  return *g_app;
}

void AppUnderTest::Destroy() {
  if (g_app == nullptr) return;
  // Download workers reach the program parts and the list: with a run still going, everything stays allocated.
  ProcessEventsUntil([] { return DownloadPool->State() == kStopped; }, 30s);
  if (DownloadPool->State() != kStopped) return;
  // The window goes first, while the program and the list it was bound to still exist; the program
  // goes before the store it refers to. If the pool is still running, the early return above
  // leaves g_app set and Get() keeps handing out the same instance.
  delete g_app->window_;
  g_app->program_.reset();
  g_app->store_.reset();
  delete g_app;
  g_app = nullptr;
}

// done() is asked before any event is processed, so a condition that already holds returns at
// once. The limit is looked at only between two rounds of events: a handler that runs its own
// modal loop can hold the call past it.
bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer timer;
  timer.start();
  // The GUI thread sleeps until an event comes instead of spinning a core the browser and the tests beside this one
  // need; the tick wakes it every few milliseconds for conditions that other threads (the fake's, the workers')
  // change without an event.
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  // Besides polling, the tick bounds the sleep: with no other event coming, processEvents would
  // otherwise wait on and the limit would never be looked at.
  tick.start(5);
  while (!done()) {
    // Asks done() one last time, so a condition that came true just as the time ran out still
    // counts.
    if (timer.elapsed() >= limit.count()) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Takes a copy, so the caller's order survives the sort. For 40, 10, 30, 20 the sorted list is 10,
// 20, 30, 40 and index 4 / 2 = 2 gives 30.
qint64 MedianOf(std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string JoinedValues(const std::vector<qint64>& values) {
  std::string text;
  for (qint64 value : values) text += (text.empty() ? "" : ", ") + std::to_string(value);
  return text;
}

BoxWatcher::BoxWatcher() {
  closeIt_ = [](const SeenBox&) { return true; };
  clock_.start();
  timer_.setInterval(10);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start();
}

// The QPointer turns null when a box is deleted elsewhere, so only boxes that still exist and show
// are ended. done(0) also ends a modal loop the box may be running.
BoxWatcher::~BoxWatcher() {
  for (Tracked& tracked : boxes_) {
    if (tracked.box && tracked.box->isVisible()) tracked.box->done(0);
  }
}

// One pass records boxes that are new, a second marks the vanished ones and asks the policy about
// the rest. Times are therefore those of ticks: with ticks at 20 and 30 ms, a box opened at 12 ms
// gets shownMs 20, is clicked at 20, and gets goneMs 30.
void BoxWatcher::Tick() {
  const qint64 now = clock_.elapsed();
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box == nullptr || !box->isVisible()) continue;
    // Only a record that is still open makes a box known. A box object shown a second time after
    // it was seen gone gets a record of its own.
    bool known = std::any_of(boxes_.begin(), boxes_.end(),
                             [box](const Tracked& tracked) { return tracked.box == box && tracked.seen.goneMs < 0; });
    if (!known) {
      Tracked tracked;
      tracked.box = box;
      tracked.seen.title = box->windowTitle().toStdString();
      tracked.seen.text = box->text().toStdString();
      tracked.seen.shownMs = now;
      boxes_.push_back(tracked);
    }
  }
  for (Tracked& tracked : boxes_) {
    if (tracked.seen.goneMs >= 0) continue;
    if (!tracked.box || !tracked.box->isVisible()) {
      tracked.seen.goneMs = now;
      continue;
    }
    // The policy is asked again on each tick until it says yes, so it can hold a box open for a
    // while by looking at the time. An empty policy closes nothing.
    if (!tracked.closing && closeIt_ && closeIt_(tracked.seen)) {
      // Set before the click, so that a box still visible on a later tick is not clicked twice.
      tracked.closing = true;
      // Clicking OK takes the same path as a user's click, so the program sees that button as the
      // answer. A box without an OK button is ended with result 0.
      if (QAbstractButton* ok = tracked.box->button(QMessageBox::Ok)) {
        ok->click();
      } else {
        tracked.box->done(0);
      }
    }
  }
}

// Records are only ever appended, in the order the boxes were first seen. DownloadAllAndWait
// relies on this when it uses the count as a mark.
std::vector<SeenBox> BoxWatcher::Seen() const {
  std::vector<SeenBox> seen;
  for (const Tracked& tracked : boxes_) seen.push_back(tracked.seen);
  return seen;
}

std::vector<SeenBox> BoxWatcher::WithText(const std::string& text) const {
  std::vector<SeenBox> seen;
  for (const Tracked& tracked : boxes_) {
    if (tracked.seen.text == text) seen.push_back(tracked.seen);
  }
  return seen;
}

std::vector<SeenBox> BoxWatcher::WithPrefix(const std::string& prefix) const {
  std::vector<SeenBox> seen;
  for (const Tracked& tracked : boxes_) {
    if (tracked.seen.text.rfind(prefix, 0) == 0) seen.push_back(tracked.seen);
  }
  return seen;
}

// Answers from the records as of the last tick, not from the widgets, so a box just closed counts
// as open until the next tick.
bool BoxWatcher::AnyOpen() const {
  return std::any_of(boxes_.begin(), boxes_.end(), [](const Tracked& tracked) { return tracked.seen.goneMs < 0; });
}

// Replaces the policy for good and ticks at once instead of waiting for the timer. The boxes
// clicked here are marked gone by a later tick, so callers that need them gone must wait for
// AnyOpen() to turn false.
void BoxWatcher::CloseAll() {
  closeIt_ = [](const SeenBox&) { return true; };
  Tick();
}

// The date is read on each call, so the name changes at midnight.
std::string DayFolder() {
  return QCoreApplication::applicationDirPath().toStdString() + "/" +
         QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString();
}

void RemoveDayFolder() {
  std::error_code ignored;
  // The error code keeps this from throwing. A folder that does not exist is no error, which lets
  // SetUp call it unconditionally for a test that uses the folder.
  fs::remove_all(DayFolder(), ignored);
}

std::map<std::string, std::string> DayFiles() {
  std::map<std::string, std::string> files;
  std::error_code error;
  // With no folder for today the iterator starts at its end, and the result is an empty map rather
  // than an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(DayFolder(), error)) {
    files[entry.path().filename().string()] = fixtures::FileContents(entry.path());
  }
  return files;
}

std::map<std::string, std::string> DayTreeFiles() {
  std::map<std::string, std::string> files;
  std::error_code error;
  // Stepping with increment(error) instead of ++ keeps the walk from throwing; on an error it
  // stops and returns what it has so far. A file x in subfolder a is keyed by its relative path, a
  // and x joined by the platform's separator.
  for (fs::recursive_directory_iterator it(DayFolder(), error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files[fs::relative(it->path(), DayFolder()).string()] = fixtures::FileContents(it->path());
  }
  return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& entry : files) names.push_back(entry.first);
  return names;
}

std::set<std::string> DayNames() {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(DayFolder(), error), end; !error && it != end; it.increment(error)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

// A missing title gives an empty cell, and the blank title gets the note plus the video's index.
// That index counts from 0 within the user's own videos and is not the row number.
std::string ExpectedTitle(const fake::FakeVideo& video, int index) {
  if (!video.title) return "";
  if (*video.title == kBlankTitle) return *video.title + kBlankTitleNote + std::to_string(index);
  return *video.title;
}

std::vector<VideoRow> ExpectedRows(const fake::FakeUser& user, const fake::FakeVideoService& service,
                                   int firstNumber) {
  std::vector<VideoRow> rows;
  for (std::size_t i = 0; i < user.videos.size(); ++i) {
    const fake::FakeVideo& video = user.videos[i];
    VideoRow row;
    // With firstNumber 5, the third video (i = 2) is row "7", while a blank title there would end
    // in "2".
    row.number = std::to_string(firstNumber + static_cast<int>(i));
    row.title = ExpectedTitle(video, static_cast<int>(i));
    // A video without any play address is still listed, with an empty address cell. The status
    // keeps its default.
    row.downloadAddress = video.playAddressCount >= 1 ? service.PlayAddress(video.id) : "";
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::vector<std::string>> Cells(const std::vector<VideoRow>& rows) {
  std::vector<std::vector<std::string>> cells;
  for (const VideoRow& row : rows) cells.push_back({row.number, row.title, row.downloadAddress, row.status});
  return cells;
}

std::string TypedHomepageLink(const fake::FakeVideoService& service, const std::string& userId) {
  return TypedLink(service.HomepageLink(userId));
}

std::string TypedLink(const std::string& address) { return "HTTP" + address.substr(4); }

ListingLimits ShortListingLimits() {
  ListingLimits limits;
  limits.verificationMs = 3000;
  limits.ownAnswerWaitMs = 2000;
  return limits;
}

ClientTimeouts ShortClientTimeouts() {
  return {.session = std::chrono::milliseconds(3000), .requestObject = std::chrono::milliseconds(3000)};
}

// Reads listingLimits, clientTimeouts and usesDayFolder, which is why a fixture sets them in its
// constructor: the test body runs too late for them.
void E2eTest::SetUp() {
  AppUnderTest::Get();
  ProgramListing().SetLimits(listingLimits);
  // Before this test's first request; the previous test's run has ended, so no worker reads them meanwhile.
  SetClientTimeouts(clientTimeouts);
  // Made before the assertion below. GoogleTest runs TearDown even after a fatal failure here, and
  // TearDown uses boxes without checking it.
  boxes = std::make_unique<BoxWatcher>();
  SaveDownloadSettings(DownloadSettings{});
  if (usesDayFolder) RemoveDayFolder();
  service.CloseEachConnection();
  ASSERT_TRUE(service.Start());
}

// The assertion leaves only this function; a caller that must not go on has to check
// HasFatalFailure(). The awaited count is that of the whole list, so rows already there count too.
void E2eTest::ListUser(const std::string& userId, const fake::FakeUser& user) {
  service.AddUser(userId, user);
  // A 2020 or today's homepage is reached by its profile's short link, a 2018 one by the share link.
  TypeLinkAndClickStart(user.generation == fake::Generation::k2018 ? service.ShortLink(userId)
                                                                    : service.ProfileShortLink(userId));
  ASSERT_TRUE(WaitForSettledRows(static_cast<int>(user.videos.size()))) << "rows: " << Store().RowCount();
}

void E2eTest::UseDownloadSettings(const DownloadSettings& settings) { SaveDownloadSettings(settings); }

// The checks are EXPECTs, so a step that fails does not keep the later ones from cleaning up.
void E2eTest::TearDown() {
  // A run still going ends first (its boxes are closed as they come), then the page and the list are cleared so
  // that nothing of this test reaches the next one.
  boxes->SetPolicy([](const SeenBox&) { return true; });
  EXPECT_TRUE(WaitForPoolStopped(120s)) << "a download run did not end";
  boxes->CloseAll();
  EXPECT_TRUE(ProcessEventsUntil([this] { return !boxes->AnyOpen(); }, 10s));
  // The page is gone once the blank one has loaded: only then can no request of it reach the next test. Its
  // cookies go with it, so that no test signs in for the next one.
  ProgramListing().Begin();  // ends the test's listing, with its check or login window
  // Read before navigating. The higher count shows that a load has finished since, and the address
  // shows that it was the blank page rather than a late finish of the test's own page.
  const std::uint64_t loadsBefore = Browser().LoadsFinished();
  Browser().Navigate("about:blank");
  EXPECT_TRUE(ProcessEventsUntil(
      [&] { return Browser().LoadsFinished() > loadsBefore && Browser().PageAddress() == "about:blank"; }, 30s))
      << "the blank page did not load";
  // Waited for: cookies are a host's, not a port's, so a clearing still under way would take the next test's
  // cookies (its sign-in, its ttwid) along with this one's.
  bool cleared = false;
  Browser().ClearSiteData(service.BaseUrl(), [&cleared] { cleared = true; });
  EXPECT_TRUE(ProcessEventsUntil([&] { return cleared; }, 30s)) << "the site's data was not cleared";
  Store().DeleteAllRows();
  Window().VideoListView()->clearSelection();
  ProcessEventsUntil([this] { return Window().VideoList()->rowCount() == 0; }, 10s);
  // Released only after the last wait, so a box that appears during the cleanup is still closed.
  boxes.reset();
  if (usesDayFolder) RemoveDayFolder();
  service.Stop();
  SaveDownloadSettings(DownloadSettings{});  // what a test chose never reaches the next one
}

ChromiumBrowser& E2eTest::Browser() { return AppUnderTest::Get().Program().Browser(); }

void E2eTest::TypeLinkAndClickStart(const std::string& link) {
  QLineEdit* edit = Window().HomepageLinkEdit();
  edit->setFocus();
  edit->clear();
  // Sends one key after another, so the edit box handles them as real typing; the comparison below
  // stops the test if it changed or dropped anything.
  QTest::keyClicks(edit, QString::fromStdString(link));
  ASSERT_EQ(edit->text().toStdString(), link);
  QTest::mouseClick(Window().StartButton(), Qt::LeftButton);
}

void E2eTest::PasteAndClickStart(const std::string& text) {
  QLineEdit* edit = Window().HomepageLinkEdit();
  edit->setFocus();
  edit->clear();
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(edit->text().toStdString(), text);
  QTest::mouseClick(Window().StartButton(), Qt::LeftButton);
}

// The script answers asynchronously, so this pumps events for up to 5 s. False means no login
// element, a hidden one, or no answer in time.
bool E2eTest::PageShowsLogin() {
  // Shared with the callback, so an answer that arrives after the wait was given up still has
  // somewhere to go.
  auto shown = std::make_shared<std::optional<bool>>();
  Browser().Evaluate("(function () { var l = document.getElementById('login');"
                     " return !!l && getComputedStyle(l).display !== 'none'; })()",
                     [shown](const std::string& json) { *shown = json == "true"; });
  ProcessEventsUntil([&] { return shown->has_value(); }, 5s);
  return shown->value_or(false);
}

bool E2eTest::WaitForSettledRows(int rows, std::chrono::milliseconds limit, std::chrono::milliseconds quiet) {
  auto there = [this, rows] { return Store().RowCount() == rows && Window().VideoList()->rowCount() == rows; };
  if (!ProcessEventsUntil(there, limit)) return false;
  // Quiet: the count stays for the whole period; a change ends the wait at once.
  bool moved = false;
  // Here running out of time is the good outcome: the condition is that the count has moved. If
  // the list reaches 3 rows and a fourth comes within the quiet period, the wait ends early and
  // the result is false.
  ProcessEventsUntil([&] {
    moved = !there();
    return moved;
  }, quiet);
  return !moved;
}

std::vector<VideoRow> E2eTest::Rows() {
  std::vector<VideoRow> rows;
  for (int row = 0, count = Store().RowCount(); row < count; ++row) rows.push_back(Store().Row(row));
  return rows;
}

std::vector<std::string> E2eTest::Statuses() {
  std::vector<std::string> statuses;
  for (const VideoRow& row : Rows()) statuses.push_back(row.status);
  return statuses;
}

void E2eTest::ChooseMenuItem(const std::string& text) {
  QTableView* list = Window().VideoListView();
  const QPoint at(20, 20);
  // The event carries the point twice, in viewport coordinates and in screen coordinates. Only the
  // context-menu event is sent, without a mouse press before it.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &rightClick);
  QMenu* menu = Window().PopupMenu();
  ASSERT_TRUE(ProcessEventsUntil([menu] { return menu->isVisible(); }, 5s)) << "the popup menu did not show";
  QAction* chosen = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text().toStdString() == text) chosen = action;
  }
  ASSERT_NE(chosen, nullptr) << text;
  // A real click on the item's place in the menu, so the menu closes itself. If the item opens a
  // modal window, this call returns only after that window has closed.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
  ASSERT_TRUE(ProcessEventsUntil([menu] { return !menu->isVisible(); }, 5s)) << "the menu stayed open";
}

// The return value tells only whether the popup showed; an item that is enabled is reported
// through EXPECT_FALSE.
bool E2eTest::TriggerGreyedMenuItem(const std::string& text) {
  QTableView* list = Window().VideoListView();
  const QPoint at(20, 20);
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &rightClick);
  if (!ProcessEventsUntil([this] { return Window().PopupMenu()->isVisible(); }, 5s)) return false;
  for (QAction* item : Window().PopupMenu()->actions()) {
    if (item->text().toStdString() != text) continue;
    EXPECT_FALSE(item->isEnabled()) << text;
    item->trigger();
  }
  Window().PopupMenu()->hide();
  return true;
}

void E2eTest::SelectRow(int row) {
  QTableView* list = Window().VideoListView();
  if (row < 0) {
    list->clearSelection();
    EXPECT_TRUE(ProcessEventsUntil([this] { return Store().SelectedRow() == -1; }, 5s));
    return;
  }
  // The view shows the list through its sorting and filtering proxy: list row `row` is mapped to the view's.
  QModelIndex cell = Window().ListProxy()->mapFromSource(Window().VideoList()->index(row, 1));
  // Must come before visualRect: the click needs a point inside the viewport, and a row scrolled
  // out of sight has none.
  list->scrollTo(cell);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
  EXPECT_TRUE(ProcessEventsUntil([this, row] { return Store().SelectedRow() == row; }, 5s));
}

// Opening the player can block until it closes, so a timer does the looking: it keeps firing
// inside the modal loop, records the window on its first sight and later closes it. The timer is
// declared after the locals it refers to and is destroyed before them.
PlayerVisit E2eTest::PreviewAndClose(bool waitForMedia, const std::function<void()>& choose) {
  PlayerVisit visit;
  QElapsedTimer openFor;
  bool closing = false;
  QMediaPlayer::MediaStatus last = QMediaPlayer::NoMedia;
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    PlayerWindow* player = VisibleTopLevel<PlayerWindow>();
    // After close() has been asked for, the window may still be visible for a while; the flag
    // keeps later probes from recording or closing it again.
    if (player == nullptr || closing) return;
    QMediaPlayer* media = player->Player()->Player();
    if (!visit.opened) {
      visit.opened = true;
      visit.modal = player->isModal() && QApplication::activeModalWidget() == player;
      visit.overMainWindow = player->parentWidget() == &Window();
      visit.caption = player->windowTitle().toStdString();
      visit.url = player->Player()->Url().toStdString();
      visit.source = media->source().toString().toStdString();
      openFor.start();
    }
    QMediaPlayer::MediaStatus status = media->mediaStatus();
    // Adds a status only when it differs from the previous probe's: readings 1, 1, 2 give "1 2 ".
    // The empty check lets the first reading in even if it equals the starting value NoMedia.
    if (visit.statuses.empty() || status != last) visit.statuses += std::to_string(status) + " ";
    last = status;
    if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferingMedia ||
        status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia) {
      visit.mediaReady = true;
    }
    if (media->error() != QMediaPlayer::NoError) visit.error = media->errorString().toStdString();
    // The 30 s count from the first sight of the window and end before the 60 s wait below does,
    // so media that never loads still gets its window closed.
    if (!waitForMedia || visit.mediaReady || !visit.error.empty() || openFor.elapsed() > 30000) {
      closing = true;
      player->close();
    }
  });
  // Started before the preview is asked for, because choose() or the menu click may not return
  // until the player is closed.
  probe.start();
  if (choose) {
    choose();
  } else {
    ChooseMenuItem("视频预览");
  }
  EXPECT_TRUE(ProcessEventsUntil([&] { return visit.opened && VisibleTopLevel<PlayerWindow>() == nullptr; }, 60s))
      << "the player window did not open and close";
  return visit;
}

// Also true at once when no run was ever started, so on its own it does not prove that a download
// took place.
bool E2eTest::WaitForPoolStopped(std::chrono::milliseconds limit) {
  return ProcessEventsUntil([] { return DownloadPool->State() == kStopped; }, limit);
}

bool E2eTest::DownloadAllAndWait(std::chrono::milliseconds limit) {
  // Counted before the click, so that a box shown while the menu is being handled is not missed.
  // With 2 boxes seen earlier the search starts at index 2, and an older completion box cannot end
  // this wait.
  const std::size_t before = boxes->Seen().size();
  ChooseMenuItem("全部下载");
  auto ended = [this, before] {
    std::vector<SeenBox> seen = boxes->Seen();
    for (std::size_t i = before; i < seen.size(); ++i) {
      bool endsRun = seen[i].text.rfind(kDonePrefix, 0) == 0 || seen[i].text == kPoolRefused;
      // The pool is stopped before a run begins too, so its state alone says nothing; the closing
      // box must have come and gone as well. A policy that leaves that box open makes the wait
      // time out.
      if (endsRun && seen[i].goneMs >= 0) return DownloadPool->State() == kStopped;
    }
    return false;
  };
  return ProcessEventsUntil(ended, limit);
}

int E2eTest::RequestsTo(const std::string& pathPrefix, const std::string& part) const {
  const std::string start = "GET " + pathPrefix;
  int count = 0;
  for (const std::string& line : service.RequestLog()) {
    // The path is matched as a plain prefix: "/v" counts both "GET /v?id=1" and "GET /video". An
    // empty part is found in any line, so the default counts by path alone.
    count += line.rfind(start, 0) == 0 && line.find(part) != std::string::npos ? 1 : 0;
  }
  return count;
}

}  // namespace tavrimo::e2e
