// The built `tavrimo` run as a child process with no display at all (no DISPLAY, no WAYLAND_DISPLAY, no
// QT_QPA_PLATFORM), its HOME and XDG folders in a temporary folder, against the fake service of this process: what it
// prints, what it saves and the codes it ends with. A child that tried to make a window would abort for want of a
// display, so each exact exit code also says that it never did.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fake_service/fake_video_service.h"
#include "fixtures/closed_port.h"
#include "fixtures/file_contents.h"
#include "fixtures/saved_files.h"
#include "fixtures/owner_thread_queue.h"
#include "script/json_document.h"

extern char** environ;

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fixtures::FilesIn;
using fixtures::ExpectedFiles;
using fixtures::ExpectSavedFiles;
using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;

struct Ended {
  int code = -1;  // the exit code; -1 when it was killed or did not end in time
  std::string out;
  std::string err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A child in a process group of its own, its output in files.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
        const fs::path& outputs) : out_(outputs.string() + ".out"), err_(outputs.string() + ".err") {
    std::vector<char*> argv;
    std::string program = TAVRIMO_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> args = arguments;
    for (std::string& argument : args) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, program.c_str(), &files, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
  }
  ~Child() { Kill(); }

  bool Started() const { return pid_ > 0; }
  // Waits for the end; kills the group after limit.
  Ended Wait(std::chrono::seconds limit) {
    Ended ended;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (pid_ > 0) {
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        if (WIFEXITED(status)) ended.code = WEXITSTATUS(status);
        ReapGroup();
        break;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Kill();
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ended.out = fixtures::FileContents(out_);
    ended.err = fixtures::FileContents(err_);
    return ended;
  }
  std::string ErrorSoFar() const { return fixtures::FileContents(err_); }
  // Ends the child and whatever it started in its group.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // A browser the child left behind would hold its profile for the next run.
  void ReapGroup() {
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  std::string out_;
  std::string err_;
};

// A homepage of today in pages of 2: three videos and an image post.
FakeUser Homepage(const std::string& prefix) {
  FakeUser user;
  user.generation = fake::Generation::kToday;
  user.pageSize = 2;
  user.videos = {fake::VideoPost(prefix + "01", "视频甲" + prefix, 30000),
                 fake::VideoPost(prefix + "02", "图集乙" + prefix, 0),
                 fake::VideoPost(prefix + "03", "视频丙" + prefix, 45000),
                 fake::VideoPost(prefix + "04", "视频丁" + prefix, 12000)};
  user.videos[1].imageCount = 2;
  return user;
}

// A homepage link as the fake writes it, its scheme in capitals: opened as typed, as the service's https links are,
// rather than taken for a short link to resolve.
std::string Typed(const std::string& link) { return "HTTP" + link.substr(4); }

// The names of files, for a failure's message.
std::string Names(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& [name, bytes] : files) names += name + " (" + std::to_string(bytes.size()) + " bytes) ";
  return names;
}

int MediaRequests(const FakeVideoService& service) {
  int count = 0;
  for (const std::string& line : service.RequestLog()) {
    for (const char* prefix : {"GET /media/", "GET /image/", "GET /play/", "GET /direct/"}) {
      if (line.rfind(prefix, 0) == 0) ++count;
    }
  }
  return count;
}

class CliProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home.Path().empty());
    for (const fs::path& folder : {root / "data", root / "config" / "tavrimo", root / "run", downloads}) {
      fs::create_directories(folder);
    }
    fs::permissions(root / "run", fs::perms::owner_all);
    // The window's settings file, as QSettings writes it: downloads straight into the folder, one body at a time.
    std::ofstream conf(root / "config" / "tavrimo" / "tavrimo.conf");
    conf << "[download]\nfolder=" << downloads.string() << "\ndayFolder=false\nsimultaneous=1\n"
         << "[follow]\npauseSeconds=0\n";
    conf.close();
    service.CloseEachConnection();
    ASSERT_TRUE(service.Start());
  }
  void TearDown() override { service.Stop(); }

  // The child's environment: no display of any kind, every folder of the user's in the test's own.
  std::vector<std::string> Environment(bool window = false) const {
    std::vector<std::string> env = {"HOME=" + root.string(), "XDG_DATA_HOME=" + (root / "data").string(),
                                    "XDG_CONFIG_HOME=" + (root / "config").string(),
                                    "XDG_RUNTIME_DIR=" + (root / "run").string(), "LANG=C.UTF-8"};
    for (const char* passed : {"PATH", "TAVRIMO_BROWSER"}) {
      if (const char* value = std::getenv(passed)) env.push_back(std::string(passed) + "=" + value);
    }
    if (window) env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
  }
  Ended Run(const std::vector<std::string>& arguments, std::chrono::seconds limit = std::chrono::seconds(180)) {
    Child child(arguments, Environment(), root / ("run" + std::to_string(++runs_)));
    EXPECT_TRUE(child.Started());
    return child.Wait(limit);
  }

  testing::TemporaryFolder home;
  fs::path root = home.Path();
  fs::path downloads = root / "downloads";
  FakeVideoService service;

 private:
  int runs_ = 0;
};

TEST_F(CliProcessTest, HelpAndVersionPrintWhatTheyShouldAndNeedNoBrowser) {
  const Ended help = Run({"--help"});
  EXPECT_EQ(help.code, 0) << help.err;
  for (const char* option : {"--list LINK", "--json", "--download LINK", "--sync", "--follow LINK", "--from-now",
                             "--days N", "--unfollow LINK", "--following", "--help", "--version", "64"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << "the help leaves out " << option;
  }
  const Ended version = Run({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "tavrimo 1.0\n");
  EXPECT_FALSE(fs::exists(root / "data" / "tavrimo" / "browser")) << "--help or --version started a browser";
}

TEST_F(CliProcessTest, UsageErrorsEndWith64AndPrintNothingOnTheOutput) {
  const std::string link = Typed(service.ProfileLink("MS4wLjABAAAAdXNhZ2U"));
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--list"},
      {"--list", "这里没有链接"},
      {"--list", link, "--download", link},
      {"--following", "--json"},
      {"--follow", link, "--days", "0"},
      {"--follow", link, "--days", "7x"},
      {"--follow", link, "--from-now", "--days", "3"},
      {"--download", link, "--from-now"},
      {"--unfollow"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::string named;
    for (const std::string& argument : arguments) named += argument + " ";
    const Ended ended = Run(arguments);
    EXPECT_EQ(ended.code, 64) << named << ended.err;
    EXPECT_EQ(ended.out, "") << named;
    EXPECT_NE(ended.err.find("tavrimo --help"), std::string::npos) << named << ended.err;
  }
  EXPECT_EQ(service.ListRequests(), 0);
}

TEST_F(CliProcessTest, ListPrintsEveryPostInOrderPlainAndAsJsonFromAShareText) {
  const std::string secUid = "MS4wLjABAAAAY2xpLWxpc3Q";
  const FakeUser user = Homepage("74100000000000000");
  service.AddUser(secUid, user);
  const std::string shareText = "长按复制此条消息，打开抖音搜索，查看TA的更多作品。 " + service.ProfileShortLink(secUid) + " 复制此链接";

  const Ended plain = Run({"--list", shareText});
  ASSERT_EQ(plain.code, 0) << plain.err;
  const std::vector<std::string> lines = Lines(plain.out);
  ASSERT_EQ(lines.size(), user.videos.size()) << plain.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string kind = user.videos[i].imageCount > 0 ? "images" : "video";
    EXPECT_EQ(lines[i].rfind(user.videos[i].id + "\t" + kind + "\t", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(*user.videos[i].title), std::string::npos) << lines[i];
  }

  const Ended json = Run({"--list", Typed(service.ProfileLink(secUid)), "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  const std::vector<std::string> objects = Lines(json.out);
  ASSERT_EQ(objects.size(), user.videos.size()) << json.out;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    JsonDocument post;
    ASSERT_TRUE(post.Parse(objects[i])) << objects[i];
    const FakeVideo& video = user.videos[i];
    EXPECT_EQ(post.GetValue("id"), video.id);
    EXPECT_EQ(post.GetValue("title"), *video.title);
    EXPECT_EQ(post.GetValue("kind"), video.imageCount > 0 ? "images" : "video");
    EXPECT_EQ(post.GetValue("link"), service.BaseUrl() + (video.imageCount > 0 ? "/note/" : "/video/") + video.id);
    EXPECT_FALSE(post.GetValue("address").empty()) << objects[i];
    EXPECT_EQ(post.GetValue("author"), user.nickname);
    EXPECT_EQ(post.TypeOf("date"), kJsonString);
  }
  EXPECT_TRUE(FilesIn(downloads).empty()) << "--list saved something";
}

TEST_F(CliProcessTest, DownloadSavesEveryFileByteExactAndSkipsThemTheSecondTime) {
  const std::string secUid = "MS4wLjABAAAAY2xpLWRvd25sb2Fk";
  const FakeUser user = Homepage("74200000000000000");
  service.AddUser(secUid, user);

  const Ended first = Run({"--download", Typed(service.ProfileLink(secUid))});
  ASSERT_EQ(first.code, 0) << first.err;
  const std::map<std::string, std::string> expected = ExpectedFiles(user);
  const std::map<std::string, std::string> saved = FilesIn(downloads);
  ASSERT_NO_FATAL_FAILURE(ExpectSavedFiles(saved, expected));
  // Not a terminal: one plain line per step, every post's end among them.
  for (const FakeVideo& video : user.videos) EXPECT_NE(first.out.find(*video.title), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("\r"), std::string::npos) << "a rewritten line went to a file";

  const int mediaBefore = MediaRequests(service);
  const Ended second = Run({"--download", Typed(service.ProfileLink(secUid))});
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(MediaRequests(service), mediaBefore) << "a saved post was fetched again";
  EXPECT_TRUE(FilesIn(downloads) == saved);
}

TEST_F(CliProcessTest, APostThatCannotBeSavedEndsWith1AndTheOthersAreSaved) {
  const std::string secUid = "MS4wLjABAAAAY2xpLWZhaWxz";
  const FakeUser user = Homepage("74300000000000000");
  service.AddUser(secUid, user);
  fake::Fault gone;
  gone.kind = fake::Fault::Kind::kStatus;
  gone.status = 404;
  service.SetFault("/media/" + user.videos[2].id, gone);

  const Ended ended = Run({"--download", Typed(service.ProfileLink(secUid))});
  EXPECT_EQ(ended.code, 1) << ended.err;
  EXPECT_NE(ended.err.find("1 of 4 posts failed"), std::string::npos) << ended.err;
  const std::map<std::string, std::string> saved = FilesIn(downloads);
  EXPECT_EQ(saved.count(*user.videos[2].title + ".mp4"), 0u);
  EXPECT_EQ(saved.count(*user.videos[0].title + ".mp4"), 1u);
  EXPECT_EQ(saved.count(*user.videos[3].title + ".mp4"), 1u);
}

// A source that is not there is no person's to fix: it fails (1) and says why, in the window's words.
TEST_F(CliProcessTest, ASiteOutOfReachAndAnUnknownUserEndWith1AndSayWhy) {
  const int closed = fixtures::ClosedPort();
  ASSERT_GT(closed, 0);
  const struct {
    std::string link;
    const char* words;
  } cases[] = {
      {"HTTP://127.0.0.1:" + std::to_string(closed) + "/user/MS4wLjABAAAAY2xvc2Vk", "无法访问该网站"},
      {Typed(service.ProfileLink("MS4wLjABAAAAbm9ib2R5LWtub3dz")), "该用户不存在"},
  };
  for (const auto& c : cases) {
    const Ended ended = Run({"--list", c.link}, std::chrono::seconds(60));
    EXPECT_EQ(ended.code, 1) << c.link << ": " << ended.err;
    EXPECT_NE(ended.err.find(c.words), std::string::npos) << ended.err;
    EXPECT_EQ(ended.out, "") << "no post is listed";
  }
}

TEST_F(CliProcessTest, TheLoginWallWithoutASessionEndsWith2AndSaysToSignInWithTheTool) {
  const std::string secUid = "MS4wLjABAAAAY2xpLWxvZ2lu";
  // More posts than a visitor's first page shows: the next page is refused and the page covers itself.
  FakeUser user = fake::DemoUserToday(20000, "");
  user.loginWall = true;
  service.AddUser(secUid, user);

  for (const char* command : {"--list", "--download"}) {
    const Ended ended = Run({command, Typed(service.ProfileLink(secUid))});
    EXPECT_EQ(ended.code, 2) << command << ": " << ended.err;
    EXPECT_NE(ended.err.find("登录"), std::string::npos) << ended.err;
  }
  EXPECT_TRUE(FilesIn(downloads).empty());
}

TEST_F(CliProcessTest, FollowListsAndSyncsWhatEachFirstSyncChoiceSaysThenNothingTheSecondTime) {
  const std::string everything = "MS4wLjABAAAAY2xpLWV2ZXJ5dGhpbmc";
  const std::string fromNow = "MS4wLjABAAAAY2xpLWZyb20tbm93";
  const FakeUser all = Homepage("74500000000000000");
  const FakeUser later = Homepage("74600000000000000");
  service.AddUser(everything, all);
  service.AddUser(fromNow, later);

  ASSERT_EQ(Run({"--follow", Typed(service.ProfileLink(everything))}).code, 0);
  const Ended followed = Run({"--follow", "看看 " + service.ProfileShortLink(fromNow) + " 复制", "--from-now"});
  ASSERT_EQ(followed.code, 0) << followed.err;
  const Ended list = Run({"--following"});
  ASSERT_EQ(list.code, 0) << list.err;
  const std::vector<std::string> entries = Lines(list.out);
  ASSERT_EQ(entries.size(), 2u) << list.out;
  EXPECT_NE(entries[0].find(everything), std::string::npos) << entries[0];
  EXPECT_NE(entries[1].find(fromNow), std::string::npos) << entries[1];

  const Ended sync = Run({"--sync"}, std::chrono::seconds(240));
  ASSERT_EQ(sync.code, 0) << sync.out << sync.err;
  EXPECT_TRUE(FilesIn(downloads) == ExpectedFiles(all))
      << "the first sync saved other files than its choices say: " << Names(FilesIn(downloads));

  // The first author posts once more: the next sync saves exactly that post. (The fake dates the posts it adds on
  // its own timeline, before this machine's "now", so a post added to the "from now on" homepage would count as
  // older than following it; the follow tests with the sync's clock on the fake's timeline cover that case.)
  const FakeVideo newer = fake::VideoPost("74500000000000099", "新视频甲", 21000);
  service.AddPostsToUser(everything, {newer});
  const Ended synced = Run({"--sync"}, std::chrono::seconds(240));
  ASSERT_EQ(synced.code, 0) << synced.out << synced.err;
  std::map<std::string, std::string> expected = ExpectedFiles(all);
  expected[*newer.title + ".mp4"] = FakeVideoService::MediaBytes(newer.id, newer.mediaSize);
  EXPECT_TRUE(FilesIn(downloads) == expected) << "the second sync saved other files than the new posts: "
                                              << Names(FilesIn(downloads)) << "\n" << synced.out << synced.err;

  const int everythingBefore = service.ListRequestsOf(everything);
  const int fromNowBefore = service.ListRequestsOf(fromNow);
  const int mediaBefore = MediaRequests(service);
  const Ended again = Run({"--sync"}, std::chrono::seconds(240));
  ASSERT_EQ(again.code, 0) << again.out << again.err;
  EXPECT_EQ(MediaRequests(service), mediaBefore) << "a sync with nothing new fetched media";
  EXPECT_EQ(service.ListRequestsOf(everything) - everythingBefore, 1) << "nothing new cost more than one list request";
  EXPECT_EQ(service.ListRequestsOf(fromNow) - fromNowBefore, 1) << "nothing new cost more than one list request";

  ASSERT_EQ(Run({"--unfollow", Typed(service.ProfileLink(fromNow))}).code, 0);
  const Ended left = Run({"--following"});
  ASSERT_EQ(Lines(left.out).size(), 1u) << left.out;
  EXPECT_NE(left.out.find(everything), std::string::npos);
  EXPECT_EQ(Run({"--unfollow", Typed(service.ProfileLink(fromNow))}).code, 1) << "a source not followed was removed";
}

TEST_F(CliProcessTest, WhileTheWindowRunsSyncIsCarriedOutByItAndListUsesAProfileOfItsOwn) {
  const std::string secUid = "MS4wLjABAAAAY2xpLXdpbmRvdw";
  const FakeUser user = Homepage("74700000000000000");
  service.AddUser(secUid, user);
  ASSERT_EQ(Run({"--follow", Typed(service.ProfileLink(secUid))}).code, 0);

  Child window({}, Environment(true), root / "window");
  ASSERT_TRUE(window.Started());
  const fs::path socket = root / "run" / "tavrimo" / "sync.sock";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(socket) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(socket)) << "the window serves no sync socket: " << window.ErrorSoFar();
  EXPECT_EQ(fs::status(root / "run" / "tavrimo").permissions() & fs::perms::all, fs::perms::owner_all);

  // --list beside it lists on a temporary profile and leaves the window's alone.
  const Ended listed = Run({"--list", Typed(service.ProfileLink(secUid))});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_EQ(Lines(listed.out).size(), user.videos.size());
  EXPECT_NE(listed.err.find("temporary profile"), std::string::npos) << listed.err;

  const Ended sync = Run({"--sync"}, std::chrono::seconds(240));
  EXPECT_EQ(sync.code, 0) << sync.out << sync.err;
  EXPECT_NE(sync.out.find("[1/1]"), std::string::npos) << sync.out;
  EXPECT_EQ(sync.err.find("temporary"), std::string::npos) << "the asking copy synced by itself: " << sync.err;
  EXPECT_NE(window.ErrorSoFar().find("a sync asked by another copy"), std::string::npos) << window.ErrorSoFar();
  EXPECT_TRUE(FilesIn(downloads) == ExpectedFiles(user)) << "the running copy's sync saved other files";
  window.Kill();
}

}  // namespace
}  // namespace tavrimo
