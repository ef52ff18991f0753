// The core with no window at all: a plain object owns an event loop on the test's thread, the hidden system
// browser behind a BrowserPage, prompts with no person, the rows in a VideoListStore, a ListingSession and a download
// context with a pool of its own, and drives a homepage from its pasted link to the files on disk against the fake.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download/download_all.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/file_contents.h"
#include "fixtures/saved_files.h"
#include "fixtures/sync_program.h"
#include "fixtures/owner_thread_queue.h"
#include "listing/listing_session.h"
#include "record/saved_posts.h"
#include "runtime/video_list_store.h"
#include "fakes/saved_tally.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fixtures::FilesIn;
using fixtures::ExpectedFiles;
using fixtures::ExpectSavedFiles;
using fixtures::SyncProgram;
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
    program = std::make_unique<SyncProgram>(data.Path() + "/profile", downloads.string(),
                                            data.Path() + "/saved_posts.sqlite", std::time(nullptr));
    ASSERT_NE(program->record, nullptr) << "the record of saved posts did not open";
    ASSERT_TRUE(program->StartBrowser()) << program->BrowserError();
  }
  void TearDown() override {
    program.reset();
    service.Stop();
  }

  testing::TemporaryFolder data;
  fs::path downloads = fs::path(data.Path()) / "downloads";
  FakeVideoService service;
  std::unique_ptr<SyncProgram> program;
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
  ASSERT_NO_FATAL_FAILURE(ExpectSavedFiles(saved, expected));
  ASSERT_FALSE(program->prompts.Messages().empty());
  EXPECT_EQ(program->prompts.Messages().back(), CompletionText(testing::TallyOfSaved(user.videos)));
  for (const FakeVideo& video : user.videos) {
    Result<std::optional<SavedPost>> post = program->record->Find(video.id);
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
  EXPECT_EQ(program->prompts.Messages().back(), CompletionText(RunTally{0, 0, static_cast<int>(user.videos.size()), false}));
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
