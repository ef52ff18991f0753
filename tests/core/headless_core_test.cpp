// The core with no window at all: a plain object owns an event loop on the test's thread, the hidden system
// browser behind a BrowserPage, prompts with no person, the rows in a VideoListStore, a ListingSession and a download
// context with a pool of its own, and drives a homepage from its pasted link to the files on disk against the fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "download/page_post_refresher.h"
#include "download/run_planning.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/file_contents.h"
#include "fixtures/saved_files.h"
#include "fixtures/owner_thread_queue.h"
#include "listing/link_resolution.h"
#include "listing/list_request.h"
#include "listing/listing_session.h"
#include "platform/browser/browser_launcher.h"
#include "platform/browser/browser_page.h"
#include "platform/browser/chromium_browser.h"
#include "record/saved_posts.h"
#include "runtime/event_loop.h"
#include "runtime/no_person_prompts.h"
#include "runtime/video_list_store.h"
#include "fakes/saved_tally.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fixtures::FilesIn;
using fixtures::ExpectedFiles;
using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;

// The libraries of Qt's window system by the names their files start with; none may be mapped into this process.
constexpr const char* kWindowLibraries[] = {"libQt6Widgets", "libQt6Gui"};

// The lines of /proc/self/maps that name a file.
std::vector<std::string> MappedFiles() {
  std::vector<std::string> files;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const std::size_t slash = line.find('/');
    if (slash != std::string::npos) files.push_back(line.substr(slash));
  }
  return files;
}

// Everything the program's window would otherwise own, wired as app/core_bindings.cpp wires it, on this thread.
class HeadlessProgram {
 public:
  explicit HeadlessProgram(const std::string& dataFolder, const std::string& downloadFolder,
                           const std::string& recordPath)
      : browser_([this](std::function<void()> routine) { loop.Post(std::move(routine)); }),
        launcher_(dataFolder),
        page(browser_, [this] { return launcher_.Start(browser_, BrowserLaunch{}); }),
        record_(OpenRecord(recordPath)),
        listing(ListingPorts{page, prompts, loop, rows}, QuickCheckLimits()),
        refresher_(sender_),
        context{rows, page, prompts, loop, pool_, lock_, record_.get(),
                [] {
                  DownloadSettings settings;
                  settings.dayFolder = false;
                  return settings;
                },
                {}, downloadFolder} {
    context.refresher = &refresher_;
    listing.isSaved = [this](const PostMedia& media) { return IsPostSaved(record_.get(), media); };
    browser_.answerWanted = [](const Text& address) { return IsListRequest(address) || IsDetailRequest(address); };
    browser_.onRequest = [this](const Text& address) { listing.OnRequest(address); };
    browser_.onAnswer = [this](const Text& address, const Text& body) {
      if (!refresher_.OnPageAnswer(address, body)) listing.OnPageAnswer(address, body);
    };
    browser_.onLoaded = [this](const Text& address) { listing.OnPageLoaded(address); };
    browser_.onLoadFailed = [this](const Text& address, const Text& error) { listing.OnPageFailed(address, error); };
    browser_.onLost = [this] { listing.OnBrowserLost(); };
    browser_.onStarted = [this](bool ok) { started_ = ok ? 1 : -1; };
  }
  ~HeadlessProgram() {
    // No run may reach the rows, the page or the record once they go.
    WaitFor([this] { return !context.control.running.load() && pool_.State() == kStopped; }, 60000);
    browser_.Close();
  }

  // Starts the hidden browser and waits for it; false when it did not become ready.
  bool StartBrowser() {
    if (!launcher_.Start(browser_, BrowserLaunch{})) return false;
    return loop.RunUntil([this] { return started_ != 0; }, 60000) && started_ == 1;
  }
  std::string BrowserError() const { return browser_.StartError(); }
  // Where a run stands, for the message of a run that did not end.
  std::string RunState() {
    std::string state = "running " + std::to_string(context.control.running.load()) + ", pool state " +
                        std::to_string(pool_.State()) + ", messages:";
    for (const Text& message : prompts.Messages()) state += " [" + message + "]";
    state += ", statuses:";
    for (int row = 0; row < rows.RowCount(); ++row) state += " [" + rows.CellText(row, kStatusColumn) + "]";
    return state;
  }
  SavedPosts* Record() { return record_.get(); }

  // "开始获取" on text, then waits until the listing has stopped asking for pages or ended.
  void ListFrom(const std::string& text) {
    const std::uint64_t before = listing.Generation();
    ListFromPastedText(ListingPorts{page, prompts, loop, rows}, listing, text);
    loop.RunUntil(
        [&] {
          return listing.Generation() > before &&
                 (listing.State() == ListingState::kFinished || listing.State() == ListingState::kEnded);
        },
        120000);
  }
  // "全部下载", then waits until the run has ended and its pool stopped.
  bool DownloadAll() {
    const std::size_t messagesBefore = prompts.Messages().size();
    OnDownloadAllChosen(context);
    return WaitFor(
        [&] {
          return !context.control.running.load() && pool_.State() == kStopped &&
                 prompts.Messages().size() > messagesBefore;
        },
        120000);
  }

  // Runs the loop until done() holds, for at most timeoutMs. A run ends on its workers, which post nothing to this
  // thread (the prompts with no person only keep its box), so a tick wakes the loop to look again.
  bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    std::uint64_t tick = 0;
    std::function<void()> again = [&] { tick = loop.StartTimer(10, again); };
    again();
    const bool held = loop.RunUntil(done, timeoutMs);
    loop.CancelTimer(tick);
    return held;
  }

  EventLoop loop;
  NoPersonPrompts prompts;
  VideoListStore rows;

 private:
  ChromiumBrowser browser_;
  BrowserLauncher launcher_;

 public:
  BrowserPage page;

 private:
  static std::unique_ptr<SavedPosts> OpenRecord(const std::string& path) {
    Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open(path);
    return opened.Ok() ? std::move(opened).Value() : nullptr;
  }
  // The check's wait at 3 s instead of 20 s, so that the case without a person does not sit out the program's.
  static ListingLimits QuickCheckLimits() {
    ListingLimits limits;
    limits.verificationMs = 3000;
    return limits;
  }
  std::unique_ptr<SavedPosts> record_;

 public:
  ListingSession listing;

 private:
  PageSenderFromWorkers sender_{page, loop};
  PagePostRefresher refresher_;
  ThreadPool pool_;
  CriticalSection lock_;
  int started_ = 0;

 public:
  DownloadContext context;
};

// Today's homepage in pages of 3 (3 + 3 + 1): videos, an image post and a live photo whose images 1 and 3 carry clips.
FakeUser PagedHomepage() {
  FakeUser user;
  user.generation = fake::Generation::kToday;
  user.pageSize = 3;
  user.videos = {fake::VideoPost("7400000000000000001", "第一个视频", 30000),
                 fake::VideoPost("7400000000000000002", "第二个视频", 45000),
                 fake::VideoPost("7400000000000000003", "三张图", 0),
                 fake::VideoPost("7400000000000000004", "第四个视频", 20000),
                 fake::VideoPost("7400000000000000005", "实况", 0),
                 fake::VideoPost("7400000000000000006", "第六个视频", 52000),
                 fake::VideoPost("7400000000000000007", "最后一个", 10000)};
  user.videos[2].imageCount = 3;
  user.videos[4].imageCount = 3;
  user.videos[4].clipImages = {1, 3};
  return user;
}

// Requests of media bodies and play addresses in the fake's log.
int MediaRequests(const FakeVideoService& service) {
  const std::vector<std::string> log = service.RequestLog();
  return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
    for (const char* prefix : {"GET /media/", "GET /image/", "GET /clip/", "GET /play/", "GET /direct/"}) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }));
}

class HeadlessCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& file : MappedFiles()) {
      for (const char* library : kWindowLibraries) {
        ASSERT_EQ(file.find(library), std::string::npos) << "a window library is in the process: " << file;
      }
    }
    ASSERT_FALSE(data.Path().empty());
    ASSERT_TRUE(fs::create_directory(downloads));
    service.CloseEachConnection();
    ASSERT_TRUE(service.Start());
    program = std::make_unique<HeadlessProgram>(data.Path() + "/profile", downloads.string(),
                                                data.Path() + "/saved_posts.sqlite");
    ASSERT_NE(program->Record(), nullptr) << "the record of saved posts did not open";
    ASSERT_TRUE(program->StartBrowser()) << program->BrowserError();
  }
  void TearDown() override {
    program.reset();
    service.Stop();
  }

  testing::TemporaryFolder data;
  fs::path downloads = fs::path(data.Path()) / "downloads";
  FakeVideoService service;
  std::unique_ptr<HeadlessProgram> program;
};

TEST(HeadlessCoreProcess, MapsNoWindowLibraryAndTheCheckSeesTheLibrariesItDoes) {
  // The check reads the real map: the C library this program runs on is in it, so an absent name means absent.
  const std::vector<std::string> files = MappedFiles();
  ASSERT_TRUE(std::any_of(files.begin(), files.end(),
                          [](const std::string& file) { return file.find("/libc.so") != std::string::npos ||
                                                               file.find("/libc-") != std::string::npos; }))
      << "the maps of the process name no C library";
  for (const std::string& file : files) {
    for (const char* library : kWindowLibraries) EXPECT_EQ(file.find(library), std::string::npos) << file;
  }
}

TEST_F(HeadlessCoreTest, ListsAPagedHomepageWholeThenDownloadsEveryFileAndSkipsThemAllTheSecondTime) {
  const FakeUser user = PagedHomepage();
  const std::string secUid = "MS4wLjABAAAAaGVhZGxlc3MtY29yZS1ob21lcGFnZQ";
  service.AddUser(secUid, user);

  program->ListFrom("看看这个主页 " + service.ProfileShortLink(secUid) + " 复制此链接");
  ASSERT_EQ(program->listing.State(), ListingState::kFinished) << ListingStateName(program->listing.State());
  ASSERT_EQ(program->rows.RowCount(), static_cast<int>(user.videos.size()));
  for (int row = 0; row < program->rows.RowCount(); ++row) {
    const FakeVideo& video = user.videos[row];
    EXPECT_EQ(program->rows.RowMedia(row).postId, video.id) << "row " << row;
    EXPECT_EQ(program->rows.CellText(row, kNumberColumn), std::to_string(row + 1));
    EXPECT_EQ(program->rows.CellText(row, kTitleColumn), *video.title);
    EXPECT_EQ(program->rows.RowMedia(row).kind,
              video.imageCount > 0 ? PostMedia::Kind::kImages : PostMedia::Kind::kVideo)
        << "row " << row;
  }
  EXPECT_GE(service.ListPagesServed(), 3) << "the homepage was not listed page by page";
  EXPECT_EQ(program->listing.Halt(), ListingHalt::kNone);

  ASSERT_TRUE(program->DownloadAll()) << "the run did not end: " << program->RunState();
  const std::map<std::string, std::string> expected = ExpectedFiles(user);
  const std::map<std::string, std::string> saved = FilesIn(downloads);
  EXPECT_EQ(saved.size(), expected.size());
  for (const auto& [name, bytes] : expected) {
    auto file = saved.find(name);
    ASSERT_NE(file, saved.end()) << "missing " << name;
    EXPECT_TRUE(file->second == bytes) << name << ": " << file->second.size() << " bytes, " << bytes.size()
                                       << " expected";
  }
  for (const auto& [name, bytes] : saved) EXPECT_EQ(expected.count(name), 1u) << "unexpected file " << name;
  ASSERT_FALSE(program->prompts.Messages().empty());
  EXPECT_EQ(program->prompts.Messages().back(), CompletionText(testing::TallyOfSaved(user.videos)));
  for (const FakeVideo& video : user.videos) {
    Result<std::optional<SavedPost>> post = program->Record()->Find(video.id);
    ASSERT_TRUE(post.Ok()) << post.Error();
    ASSERT_TRUE(post.Value().has_value()) << "not recorded: " << video.id;
    const std::size_t files = video.imageCount == 0 ? 1 : video.imageCount + video.clipImages.size();
    EXPECT_EQ(post.Value()->files.size(), files) << video.id;
    EXPECT_EQ(post.Value()->wholeCount, 0u) << video.id << " recorded in part";
    for (const SavedFile& file : post.Value()->files) EXPECT_TRUE(OnDiskAsRecorded(file)) << file.path;
  }

  // Once more over the same rows: every post is saved, so nothing is fetched and nothing on disk changes.
  const int mediaBefore = MediaRequests(service);
  ASSERT_TRUE(program->DownloadAll()) << "the second run did not end: " << program->RunState();
  EXPECT_EQ(program->prompts.Messages().back(), CompletionText(0, static_cast<int>(user.videos.size())));
  EXPECT_EQ(MediaRequests(service), mediaBefore) << "a saved post was fetched again";
  EXPECT_TRUE(FilesIn(downloads) == saved) << "the second run changed the folder";
}

TEST_F(HeadlessCoreTest, AHomepageAskingForItsCheckEndsByItselfWithNobodyToCompleteIt) {
  FakeUser checked = PagedHomepage();
  checked.verification = true;
  const std::string secUid = "MS4wLjABAAAAaGVhZGxlc3MtY29yZS1jaGVja2Vk";
  service.AddUser(secUid, checked);

  program->ListFrom(service.ProfileShortLink(secUid));
  ASSERT_EQ(program->listing.State(), ListingState::kEnded) << ListingStateName(program->listing.State());
  EXPECT_EQ(program->listing.Halt(), ListingHalt::kNeedsCheck) << "the listing did not say it wanted a person";
  EXPECT_EQ(program->rows.RowCount(), 0);
  EXPECT_EQ(service.ListRequests(), 0) << "the page asked for its list without its check";
  EXPECT_EQ(service.VerificationsCompleted(), 0);
  // The page is put away rather than left waiting for a person.
  EXPECT_TRUE(program->loop.RunUntil([&] { return program->page.Address() == "about:blank"; }, 10000))
      << program->page.Address();
}

}  // namespace
}  // namespace tavrimo
