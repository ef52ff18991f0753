// The download and preview roads against the fake service, a fake host and the real pool and lock.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <future>
#include <mutex>
#include <map>
#include <sstream>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "download/preview.h"
#include "record/saved_posts.h"
#include "download/video_download_task.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/file_contents.h"
#include "fakes/fake_host.h"
#include "download/download_run_fixture.h"
#include "platform/database/database.h"
#include "runtime/video_list_view.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fake::Fault;
using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;
using fake::VideoPost;

// A media body of pieces 20000 bytes, 60 ms apart: it is still coming in when a test looks.
Fault Trickle(const std::string& id, std::size_t size) {
  Fault slow;
  slow.kind = Fault::Kind::kTrickle;
  slow.contentType = "video/mp4";
  slow.body = FakeVideoService::MediaBytes(id, size);
  slow.pieceBytes = 20000;
  slow.stallMs = 60;
  return slow;
}

// The process id of a process that has ended and been reaped.
pid_t DeadProcessId() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

class DownloadTest : public DownloadRunFixture {
 protected:
  void SetUp() override {
    runDir = FreshTestFolder("tavrimo_dl_");
    StartRuns(runDir, runDir);
  }
  void TearDown() override {
    gui.JoinThreads();
    fs::remove_all(runDir);
  }
  // Row's address becomes post id's own play address, whose lookup answers with the video's address 1.5 s late.
  void AnswerRowLookupLate(int row, const std::string& id) {
    Fault late;
    late.kind = Fault::Kind::kLocation;
    late.body = service.MediaAddress(id);
    late.stallMs = 1500;
    service.SetFault("/play/" + id, late);
    gui.list.SetCellText(row, 2, service.OwnPlayAddress(id));
  }
  // Waits until some row's status is text; the row, or -1 after the limit.
  int WaitForStatus(const Text& text) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit) {
      for (int row = 0; row < gui.list.RowCount(); ++row)
        if (gui.list.CellText(row, 3) == text) return row;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (fs::exists(DayFolder()))
      for (const auto& entry : fs::directory_iterator(DayFolder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  Text LastBoxText() { return gui.windows.Boxes().back().text; }

  fs::path runDir;
};

TEST_F(DownloadTest, EveryRowSavedWithTheServedBytesOneBodyAtATime) {
  List({VideoPost("d1", "第一个 🌅", 300000), VideoPost("d2", "second", 200000), VideoPost("d3", "三", 1),
        VideoPost("d4", "四", 250000), VideoPost("d5", "五", 0)});
  DownloadAll();
  for (int row = 0; row < 4; ++row) EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory) << row;
  EXPECT_EQ(gui.list.StatusHistory(4), kFailedHistory);  // an empty body is no video
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "第一个 🌅.mp4"), FakeVideoService::MediaBytes("d1", 300000));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "second.mp4"), FakeVideoService::MediaBytes("d2", 200000));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "三.mp4"), FakeVideoService::MediaBytes("d3", 1));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "四.mp4"), FakeVideoService::MediaBytes("d4", 250000));
  EXPECT_EQ(Files().size(), 4u);  // no temporary file left behind, nothing for the empty body
  EXPECT_EQ(service.MaxConcurrentMedia(), 1);
  auto box = gui.windows.Boxes().back();
  EXPECT_EQ(box.text, "下载完成,一共下载了4个视频.");
  EXPECT_EQ(box.title, "下载完成");
  EXPECT_EQ(box.timeoutMs, 5000u);
  auto ended = gui.list.EndedRows();
  std::sort(ended.begin(), ended.end());
  EXPECT_EQ(ended, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(pool.State(), kStopped);
}

// "打开下载文件夹": the base folder before any run (made when missing), the last run's folder after one.
TEST_F(DownloadTest, OpenFolderShowsTheBaseFolderThenTheLastRunsFolder) {
  settings.folder = (runDir / "chosen" / "base").string();
  EXPECT_EQ(FolderToOpen(context), settings.folder);
  EXPECT_TRUE(fs::is_directory(settings.folder));
  List({VideoPost("of1", "打开", 1000)});
  DownloadAll();
  EXPECT_EQ(FolderToOpen(context), settings.folder + "/20240131");
  EXPECT_TRUE(fs::exists(fs::path(settings.folder) / "20240131" / "打开.mp4"));
}

TEST_F(DownloadTest, EveryRowSubmittedExactlyOnceWhateverTheCount) {
  for (int rows : {0, 2, 5}) {
    gui.list.DeleteAllRows();
    int before = service.MediaRequestsStarted();
    std::vector<FakeVideo> videos;
    for (int i = 0; i < rows; ++i) {
      videos.push_back(
          VideoPost("n" + std::to_string(rows) + "_" + std::to_string(i), "t" + std::to_string(rows * 10 + i), 1000));
    }
    List(videos);
    DownloadAll();
    EXPECT_EQ(service.MediaRequestsStarted() - before, rows);
    EXPECT_EQ(LastBoxText(), "下载完成,一共下载了" + std::to_string(rows) + "个视频.");
    for (int row = 0; row < rows; ++row) EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory);
  }
}

// A play address may answer with a Location relative to itself: the video is fetched from where it points.
TEST_F(DownloadTest, RelativeLocationsLeadToTheirVideo) {
  List({VideoPost("rel1", "相对地址", 5000), VideoPost("rel2", "上一级", 5000)});
  gui.list.SetCellText(0, 2, service.OwnPlayAddress("rel1"));
  gui.list.SetCellText(1, 2, service.OwnPlayAddress("rel2"));
  Fault pathOnly;
  pathOnly.kind = Fault::Kind::kLocation;
  pathOnly.body = "/media/rel1.mp4";
  service.SetFault("/play/rel1", pathOnly);
  Fault dotted = pathOnly;
  dotted.body = "../media/./rel2.mp4";  // from /play/rel2
  service.SetFault("/play/rel2", dotted);
  DownloadAll();
  EXPECT_EQ(gui.list.StatusHistory(0), kSavedHistory);
  EXPECT_EQ(gui.list.StatusHistory(1), kSavedHistory);
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "相对地址.mp4"), FakeVideoService::MediaBytes("rel1", 5000));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "上一级.mp4"), FakeVideoService::MediaBytes("rel2", 5000));
}

// The day folder is made with every folder above it that is missing; one that cannot be made ends the run with a
// box that names it.
TEST_F(DownloadTest, TheWholeFolderPathIsMadeOrTheRunSaysWhichFolderFailed) {
  List({VideoPost("f1", "文件夹", 3000)});
  context.defaultBase = (runDir / "deleted" / "base").string();
  DownloadAll();
  EXPECT_EQ(gui.list.StatusHistory(0), kSavedHistory);
  EXPECT_EQ(fixtures::FileContents(runDir / "deleted" / "base" / "20240131" / "文件夹.mp4"), FakeVideoService::MediaBytes("f1", 3000));

  std::ofstream(runDir / "a-file") << "not a folder";
  context.defaultBase = (runDir / "a-file" / "base").string();
  DownloadAll();
  EXPECT_EQ(LastBoxText(), "无法创建下载文件夹: " + context.defaultBase + "/20240131");
  EXPECT_EQ(gui.list.StatusHistory(0), kSavedHistory) << "the row did not start again";
}

// A small file system of its own on folder (mounting needs root); Mounted() is false when it could not be made.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const std::string& size) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool MakeReadOnly() {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

// A disk that refuses a body is final for the row: no other address is fetched, the cause is the row's note. A
// full disk also stops the run, and what was saved stays whole.
TEST_F(DownloadTest, ADiskErrorIsFinalForTheRowAndAFullDiskStopsTheRun) {
  {
    SmallDisk disk(runDir / "full", "400k");
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a small file system needs root";
    List({VideoPost("d1", "一", 250000), VideoPost("d2", "二", 250000), VideoPost("d3", "三", 250000),
          VideoPost("d4", "四", 250000)});
    context.defaultBase = (runDir / "full").string();
    DownloadAll();
    EXPECT_EQ(LastBoxText(), "磁盘空间不足，下载已停止");
    int saved = 0;
    for (int row = 0; row < 4; ++row) {
      const std::vector<Text> history = gui.list.StatusHistory(row);
      if (history == kSavedHistory) {
        ++saved;
        const std::string title = gui.list.CellText(row, 1);
        EXPECT_EQ(fixtures::FileContents(runDir / "full" / "20240131" / (title + ".mp4")),
                  FakeVideoService::MediaBytes("d" + std::to_string(row + 1), 250000));
      } else if (!history.empty()) {
        EXPECT_EQ(history.back(), "下载失败!") << row;
        EXPECT_EQ(gui.list.RowNote(row), "磁盘空间不足") << row;
      }
    }
    EXPECT_EQ(saved, 1);
    // The record holds the saved post's whole file and nothing of the others.
    for (int row = 0; row < 4; ++row) {
      const Result<std::vector<SavedFile>> files = record->Files("d" + std::to_string(row + 1));
      ASSERT_TRUE(files.Ok()) << files.Error();
      if (gui.list.StatusHistory(row) != kSavedHistory) {
        EXPECT_TRUE(files.Value().empty()) << row;
        continue;
      }
      ASSERT_EQ(files.Value().size(), 1u) << row;
      EXPECT_EQ(files.Value()[0].size, 250000u);
      EXPECT_EQ(fs::file_size(files.Value()[0].path), 250000u);
    }
    EXPECT_LE(service.MediaRequestsStarted(), 2) << "a row was fetched again after the disk was full";
    for (const auto& entry : fs::directory_iterator(runDir / "full" / "20240131")) {
      EXPECT_EQ(entry.path().extension(), ".mp4") << "left behind: " << entry.path();
    }
  }
  gui.list.DeleteAllRows();
  {
    SmallDisk disk(runDir / "ro", "1m");
    ASSERT_TRUE(disk.Mounted());
    fs::create_directories(runDir / "ro" / "20240131");
    ASSERT_TRUE(disk.MakeReadOnly());
    const int requestsBefore = service.MediaRequestsStarted();
    List({VideoPost("r1", "只读一", 1000), VideoPost("r2", "只读二", 1000)});
    context.defaultBase = (runDir / "ro").string();
    DownloadAll();
    EXPECT_EQ(LastBoxText(), "下载完成,一共下载了0个视频.");
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(gui.list.StatusHistory(row), kFailedHistory) << row;
      EXPECT_EQ(gui.list.RowNote(row), "磁盘只读") << row;
    }
    EXPECT_EQ(service.MediaRequestsStarted(), requestsBefore) << "nothing is fetched into a read-only folder";
  }
}

TEST_F(DownloadTest, FailedRowsEndHonestlyAndWriteNothing) {
  List({VideoPost("ok", "好的", 5000), VideoPost("gone", "丢失", 5000), VideoPost("cut", "中断", 5000),
        VideoPost("plain", "没有跳转", 5000)});
  fs::create_directories(DayFolder());
  std::ofstream(DayFolder() / "中断.mp4") << "an earlier download";
  Fault notFound;
  notFound.status = 404;
  service.SetFault("/media/gone", notFound);
  Fault drop;
  drop.kind = Fault::Kind::kDropMidBody;
  service.SetFault("/media/cut", drop);
  // The row's own address answers neither with a redirect nor with the video.
  gui.list.SetCellText(3, 2, service.BaseUrl() + "/static/missing.css");
  DownloadAll();

  EXPECT_EQ(gui.list.StatusHistory(0), kSavedHistory);
  const std::vector<Text> failed = {"等待中", "下载开始", "解析成功", "等待中", "正在下载!", "下载失败!"};
  EXPECT_EQ(gui.list.StatusHistory(1), failed);
  // A body cut off every time is tried again three times before the row fails.
  const std::vector<Text> retriedAndFailed = {"等待中",      "下载开始",    "解析成功",    "等待中",
                                              "正在下载!",   "重试中(1/3)",
                                              "正在下载!",   "重试中(2/3)", "正在下载!",   "重试中(3/3)",
                                              "正在下载!",   "下载失败!"};
  EXPECT_EQ(gui.list.StatusHistory(2), retriedAndFailed);
  EXPECT_EQ(gui.list.StatusHistory(3), (std::vector<Text>{"等待中", "下载开始", "解析失败"}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"中断.mp4", "好的.mp4"}));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "中断.mp4"), "an earlier download");
  EXPECT_EQ(LastBoxText(), "下载完成,一共下载了1个视频.");
}

// "停止下载" reaches a play address's lookup too: a server that takes the request and never answers holds the row only
// until the stop, not for the client's time-out of every address in turn.
TEST_F(DownloadTest, StopCutsALookupThatGetsNoAnswer) {
  List({VideoPost("mute", "无应答", 5000)});
  Fault silent;
  silent.kind = Fault::Kind::kStall;
  silent.stallMs = 60000;
  service.SetFault("/play/", silent);
  const std::size_t boxes = gui.windows.Boxes().size();
  OnDownloadAllChosen(context);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (service.RequestsOf("/play/") == 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(service.RequestsOf("/play/"), 1) << "the lookup never reached the fake";
  const auto stopped = std::chrono::steady_clock::now();
  OnStopDownloadChosen(context);
  ASSERT_TRUE(gui.windows.WaitForBoxes(boxes + 1, std::chrono::seconds(60)));
  const auto took = std::chrono::steady_clock::now() - stopped;
  gui.JoinThreads();
  EXPECT_EQ(gui.list.StatusHistory(0), (std::vector<Text>{"等待中", "下载开始", "已停止"}));
  // About a second at most; a lookup without the stop waits out the client's 15 s.
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(service.MediaRequestsStarted(), 0);
  EXPECT_TRUE(Files().empty());
}

// One body at a time: while one row's body comes in, no other row says it downloads: the rows held at the gate and
// those no worker took yet say they wait; a stop then says so in its box and in the rows that never started.
TEST_F(DownloadTest, RowsWaitingTheirTurnSayWaitingAndAStopSaysStopped) {
  List({VideoPost("w1", "一", 60000), VideoPost("w2", "二", 60000), VideoPost("w3", "三", 60000),
        VideoPost("w4", "四", 60000), VideoPost("w5", "五", 60000)});
  // Every body is held until the stop: whichever row passes the gate first keeps it.
  std::promise<void> release;
  std::shared_future<void> letGo = release.get_future().share();
  for (const char* id : {"w1", "w2", "w3", "w4", "w5"}) {
    Fault held = Trickle(id, 60000);
    held.stallMs = 0;
    held.hold = [letGo] { letGo.wait(); };
    service.SetFault(std::string("/media/") + id, held);
  }
  const std::size_t boxes = gui.windows.Boxes().size();
  OnDownloadAllChosen(context);
  const int downloading = WaitForStatus("正在下载!");
  ASSERT_NE(downloading, -1);
  // The other workers' rows (at least two) resolve and then wait at the gate.
  const std::vector<Text> atTheGate = {"等待中", "下载开始", "解析成功", "等待中"};
  const auto rowsAtTheGate = [&] {
    int rows = 0;
    for (int row = 0; row < 5; ++row) rows += gui.list.StatusHistory(row) == atTheGate;
    return rows;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (rowsAtTheGate() < 2 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(rowsAtTheGate(), 2);
  for (int row = 0; row < 5; ++row) {
    if (row == downloading) continue;
    // Waiting at the gate or for a worker; a worker the pool adds meanwhile may be taking one on its way there.
    const Text status = gui.list.CellText(row, 3);
    EXPECT_TRUE(status == "等待中" || status == "下载开始" || status == "解析成功") << row << ": " << status;
    const std::vector<Text> history = gui.list.StatusHistory(row);
    EXPECT_EQ(history.front(), "等待中") << row;
    EXPECT_EQ(std::count(history.begin(), history.end(), Text("正在下载!")), 0) << row << " said so while waiting";
  }
  OnStopDownloadChosen(context);
  release.set_value();
  ASSERT_TRUE(gui.windows.WaitForBoxes(boxes + 1, std::chrono::seconds(60)));
  gui.JoinThreads();
  EXPECT_EQ(LastBoxText(), "下载已停止,已下载了0个视频.");
  EXPECT_EQ(gui.windows.Boxes().back().title, "下载已停止");
  for (int row = 0; row < 5; ++row) EXPECT_EQ(gui.list.CellText(row, 3), "已停止") << row;
}

TEST_F(DownloadTest, TitlesBecomeFileNamesThatFitAndDoNotCollide) {
  std::string longTitle(100, 'x');
  for (int i = 0; i < 70; ++i) longTitle += "长";  // 310 bytes in all
  ASSERT_GT(longTitle.size(), 255u);
  List({VideoPost("c1", "a/b:c*d?e", 10), VideoPost("c2", "say \"hi\" <x>|y\\z", 10), VideoPost("c3", "同名", 11),
        VideoPost("c4", "同名", 12), VideoPost("c5", "\\/:*?\"<>|", 13), VideoPost("c6", longTitle, 14)});
  DownloadAll();
  for (int row = 0; row < 6; ++row) EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory) << row;
  auto files = Files();
  EXPECT_EQ(files.size(), 6u);
  EXPECT_TRUE(fs::exists(DayFolder() / "abcde.mp4"));
  EXPECT_TRUE(fs::exists(DayFolder() / "say hi xyz.mp4"));
  EXPECT_TRUE(fs::exists(DayFolder() / "标题为空白,请自己手动修改标题5.mp4"));
  EXPECT_TRUE(fs::exists(DayFolder() / "同名.mp4"));
  EXPECT_TRUE(fs::exists(DayFolder() / "同名 (2).mp4"));
  std::string sizes = fixtures::FileContents(DayFolder() / "同名.mp4") + fixtures::FileContents(DayFolder() / "同名 (2).mp4");
  EXPECT_EQ(sizes.size(), 23u);  // both videos kept
  for (const std::string& name : files) {
    EXPECT_LE(name.size(), 255u);
    if (name.rfind("xxx", 0) == 0) {
      EXPECT_EQ(name.substr(name.size() - 4), ".mp4");
      EXPECT_GT(name.size(), 250u);
    }
  }
  EXPECT_EQ(LastBoxText(), "下载完成,一共下载了6个视频.");

  // A later run finds every post saved: it fetches nothing and numbers nothing.
  const int requests = service.MediaRequestsStarted();
  DownloadAll();
  EXPECT_EQ(Files().size(), 6u);
  EXPECT_EQ(service.MediaRequestsStarted(), requests);
  EXPECT_EQ(LastBoxText(), "下载完成,一共下载了0个视频.\n跳过6个已下载的作品");
}

// {source} and {mix} come from each row's post: folders by what was listed and by mix, "_" where a post is in no mix.
TEST_F(DownloadTest, SourceAndMixOfEachPostNameItsFolders) {
  settings.nameTemplate = "{source}/{mix}/{title}";
  List({VideoPost("m1", "一", 1100), VideoPost("m2", "二", 1200), VideoPost("m3", "三", 1300)});
  const std::pair<Text, Text> sourceAndMix[] = {{"收藏", "旅行合集"}, {"收藏", ""}, {"作者", "../旅行合集"}};
  for (int row = 0; row < 3; ++row) {
    PostMedia media = gui.list.RowMedia(row);
    media.sourceName = sourceAndMix[row].first;
    media.mixName = sourceAndMix[row].second;
    gui.list.SetRowMedia(row, media);
  }
  DownloadAll();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory) << row;
  EXPECT_EQ(Files(), (std::vector<std::string>{"作者", "收藏"}));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "收藏" / "旅行合集" / "一.mp4") ==
              FakeVideoService::MediaBytes("m1", 1100));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "收藏" / "_" / "二.mp4") ==
              FakeVideoService::MediaBytes("m2", 1200));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "作者" / "旅行合集" / "三.mp4") ==
              FakeVideoService::MediaBytes("m3", 1300));
}

TEST_F(DownloadTest, SecondChoiceWhileRunningIsRefusedAndTheFirstCompletes) {
  List({VideoPost("s1", "一", 60000), VideoPost("s2", "二", 60000), VideoPost("s3", "三", 60000)});
  // Every body is held back until the second choice was refused: the first run is provably still going then.
  std::promise<void> refused;
  std::shared_future<void> letGo = refused.get_future().share();
  for (const char* id : {"s1", "s2", "s3"}) {
    Fault held = Trickle(id, 60000);
    held.stallMs = 0;
    held.hold = [letGo] { letGo.wait(); };
    service.SetFault(std::string("/media/") + id, held);
  }
  OnDownloadAllChosen(context);
  ASSERT_NE(WaitForStatus("正在下载!"), -1);
  OnDownloadAllChosen(context);
  const bool refusalShown = gui.windows.WaitForBoxes(1, std::chrono::seconds(60));
  refused.set_value();
  ASSERT_TRUE(refusalShown);
  ASSERT_TRUE(gui.windows.WaitForBoxes(2, std::chrono::seconds(60)));
  gui.JoinThreads();
  auto boxes = gui.windows.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "线程创建失败，请重试！");
  EXPECT_EQ(boxes[0].title, "友情提醒");
  EXPECT_EQ(boxes[1].text, "下载完成,一共下载了3个视频.");
  EXPECT_EQ(service.MediaRequestsStarted(), 3);
  EXPECT_EQ(Files(), (std::vector<std::string>{"一.mp4", "三.mp4", "二.mp4"}));
}

TEST_F(DownloadTest, PreviewOpensThePlayerOnTheRedirectTarget) {
  List({VideoPost("p1", "预览一", 10), VideoPost("p2", "抖音-原创音乐短视频社区标题为空白,请自己手动修改标题1", 10)});
  Text previewAddress, previewTitle;
  gui.onPlayerWindowCreated = [&] { OnPlayerWindowCreated(gui, previewAddress, previewTitle); };

  gui.list.Select(0);
  OnPreviewChosen({gui.list, gui, gui, gui}, previewAddress, previewTitle);
  EXPECT_EQ(gui.playerWindowsLoaded, 0) << "the player opens from the lookup's result, not before it";
  gui.Settle();
  EXPECT_EQ(gui.playerUrl, service.MediaAddress("p1"));
  EXPECT_EQ(gui.playerCaption, "预览一");

  gui.list.Select(1);
  OnPreviewChosen({gui.list, gui, gui, gui}, previewAddress, previewTitle);
  gui.Settle();
  EXPECT_EQ(gui.playerUrl, service.MediaAddress("p2"));
  EXPECT_EQ(gui.playerCaption, "抖音-原创音乐短视频社区标题为空白,请自己手动修改标题1");

  gui.list.Select(-1);  // nothing selected: an empty player, no crash
  OnPreviewChosen({gui.list, gui, gui, gui}, previewAddress, previewTitle);
  gui.Settle();
  EXPECT_EQ(gui.playerUrl, "");
  EXPECT_EQ(gui.playerCaption, "");
  EXPECT_EQ(gui.playerWindowsLoaded, 3);
  EXPECT_EQ(previewAddress, "");
}

// A newer "视频预览" makes an older lookup still running moot: only the newer row's player opens, and the older
// result, though it names a playable video, changes neither the player nor the preview texts.
TEST_F(DownloadTest, ANewerPreviewSupersedesALookupStillRunning) {
  List({VideoPost("s1", "慢的", 10), VideoPost("s2", "新的", 10)});
  Text previewAddress, previewTitle;
  std::vector<std::pair<Text, Text>> players;
  gui.onPlayerWindowCreated = [&] {
    OnPlayerWindowCreated(gui, previewAddress, previewTitle);
    players.emplace_back(gui.playerUrl, gui.playerCaption);
  };
  AnswerRowLookupLate(0, "s1");

  gui.list.Select(0);
  OnPreviewChosen({gui.list, gui, gui, gui}, previewAddress, previewTitle);
  gui.list.Select(1);
  OnPreviewChosen({gui.list, gui, gui, gui}, previewAddress, previewTitle);
  // The newer lookup answers at once; the older one, broken off or answering 1.5 s later, posts a result too.
  ASSERT_TRUE(gui.WaitForGuiEvents(1, std::chrono::seconds(10)));
  gui.Settle();
  EXPECT_EQ(players, (std::vector<std::pair<Text, Text>>{{service.MediaAddress("s2"), "新的"}}));
  EXPECT_EQ(previewAddress, service.MediaAddress("s2"));
  EXPECT_EQ(previewTitle, "新的");
  const std::vector<std::string> log = service.RequestLog();
  // The newer choice breaks the older lookup off: asked at most once, its moot result never opens a player.
  EXPECT_LE(std::count(log.begin(), log.end(), "GET /play/s1"), 1);
}

// Outside input must not choose what the player opens: only absolute http and https targets reach it.
TEST_F(DownloadTest, PreviewHandsThePlayerOnlyWebAddresses) {
  List({VideoPost("w1", "一", 10)});
  Text previewAddress, previewTitle;
  gui.onPlayerWindowCreated = [&] { OnPlayerWindowCreated(gui, previewAddress, previewTitle); };
  gui.list.Select(0);
  // A relative Location is read against the play address it came from.
  const std::pair<Text, Text> cases[] = {
      {"file:///etc/passwd", ""},
      {"ftp://127.0.0.1/v.mp4", ""},
      {"javascript:alert(1)", ""},
      {"/media/w1.mp4", service.BaseUrl() + "/media/w1.mp4"},
      {"data:video/mp4,xx", ""},
      {"HTTPS://127.0.0.1/v.mp4", "HTTPS://127.0.0.1/v.mp4"},
      {"http://127.0.0.1/v.mp4", "http://127.0.0.1/v.mp4"},
  };
  for (const auto& [target, expected] : cases) {
    Fault location;
    location.kind = Fault::Kind::kLocation;
    location.body = target;
    service.SetFault("/play/", location);
    OnPreviewChosen({gui.list, gui, gui, gui}, previewAddress, previewTitle);
    gui.Settle();
    EXPECT_EQ(gui.playerUrl, expected) << target;
    EXPECT_EQ(gui.playerCaption, "一");
  }
}

// A new listing that replaces the rows while their videos come in: no video is saved under another one's title.
TEST_F(DownloadTest, RowsReplacedDuringTheRunNeverGetAnotherVideo) {
  List({VideoPost("old0", "旧的0", 100000), VideoPost("old1", "旧的1", 100000)});
  for (const char* id : {"old0", "old1"}) {
    Fault slow;
    slow.kind = Fault::Kind::kTrickle;
    slow.contentType = "video/mp4";
    slow.body = FakeVideoService::MediaBytes(id, 100000);
    slow.pieceBytes = 20000;
    slow.stallMs = 60;
    service.SetFault(std::string("/media/") + id, slow);
  }
  OnDownloadAllChosen(context);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (gui.list.CellText(0, 3) != "正在下载!" && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(gui.list.CellText(0, 3), "正在下载!");
  gui.list.DeleteAllRows();
  List({VideoPost("new0", "新的0", 100), VideoPost("new1", "新的1", 100)});
  ASSERT_TRUE(gui.windows.WaitForBoxes(1, std::chrono::seconds(60)));
  gui.JoinThreads();
  // What must never happen is a file holding another video than its title names.
  const std::map<std::string, std::string> expected = {
      {"旧的0.mp4", FakeVideoService::MediaBytes("old0", 100000)},
      {"旧的1.mp4", FakeVideoService::MediaBytes("old1", 100000)},
      {"新的0.mp4", FakeVideoService::MediaBytes("new0", 100)},
      {"新的1.mp4", FakeVideoService::MediaBytes("new1", 100)},
  };
  // A body asked for before the rows were replaced is kept under its own title; no row of the old listing asks for
  // its body afterwards, and the new rows belong to no run: every body asked for was saved, and only those.
  ASSERT_GE(Files().size(), 1u);
  EXPECT_EQ(Files().size(), static_cast<std::size_t>(service.MediaRequestsStarted()));
  for (const std::string& name : Files()) {
    ASSERT_EQ(expected.count(name), 1u) << name;
    EXPECT_TRUE(fixtures::FileContents(DayFolder() / name) == expected.at(name)) << name << " holds another video";
  }
  EXPECT_EQ(LastBoxText(), "下载完成,一共下载了" + std::to_string(Files().size()) + "个视频.");
}

// An empty 2xx body is a failed download: nothing is written, and an earlier file of that name stays.
TEST_F(DownloadTest, EmptyBodiesFailAndKeepTheEarlierFile) {
  List({VideoPost("e200", "空的", 10), VideoPost("e204", "无内容", 10), VideoPost("ok", "有内容", 10)});
  fs::create_directories(DayFolder());
  std::ofstream(DayFolder() / "空的.mp4") << "an earlier download";
  const std::pair<std::string, int> empties[] = {{"/media/e200", 200}, {"/media/e204", 204}};
  for (const auto& [path, status] : empties) {
    Fault empty;
    empty.kind = Fault::Kind::kBody;
    empty.status = status;
    empty.contentType = "video/mp4";
    service.SetFault(path, empty);
  }
  DownloadAll();
  EXPECT_EQ(gui.list.StatusHistory(0), kFailedHistory);
  EXPECT_EQ(gui.list.StatusHistory(1), kFailedHistory);
  EXPECT_EQ(gui.list.StatusHistory(2), kSavedHistory);
  EXPECT_EQ(Files(), (std::vector<std::string>{"有内容.mp4", "空的.mp4"}));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "空的.mp4"), "an earlier download");
  EXPECT_EQ(LastBoxText(), "下载完成,一共下载了1个视频.");
}

// Equal titles are numbered in row order, whatever order the bodies arrive in: here the first row's lookup is
// answered late, so its body comes in after the second row's.
TEST_F(DownloadTest, EqualTitlesAreNumberedInRowOrder) {
  List({VideoPost("late", "重复标题", 1000), VideoPost("early", "重复标题", 2000), VideoPost("third", "重复标题", 3000)});
  AnswerRowLookupLate(0, "late");
  DownloadAll();
  ASSERT_EQ(Files().size(), 3u);
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "重复标题.mp4") == FakeVideoService::MediaBytes("late", 1000));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "重复标题 (2).mp4") == FakeVideoService::MediaBytes("early", 2000));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "重复标题 (3).mp4") == FakeVideoService::MediaBytes("third", 3000));
}

// A title never becomes a hidden or empty file name.
TEST_F(DownloadTest, TitlesNeverGiveHiddenOrEmptyNames) {
  const std::pair<Text, std::string> cases[] = {
      {".hidden", "hidden.mp4"},
      {"...", "标题为空白,请自己手动修改标题2.mp4"},
      {"", "标题为空白,请自己手动修改标题3.mp4"},
      {"?*:", "标题为空白,请自己手动修改标题4.mp4"},
      {"./.a.b", "a.b.mp4"},
      {"a.", "a.mp4"},  // a trailing dot is dropped: Windows would drop it on copy
  };
  std::vector<FakeVideo> videos;
  int n = 0;
  for (const auto& c : cases) videos.push_back(VideoPost("h" + std::to_string(n++), c.first, 100));
  List(videos);
  DownloadAll();
  std::vector<std::string> expected;
  for (const auto& c : cases) expected.push_back(c.second);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(), expected);
  for (int row = 0; row < n; ++row) EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory) << row;
}

// Tasks of a run whose rows were replaced by a new listing write nothing into the new rows and start no body.
TEST_F(DownloadTest, ReplacedRowsGetNoStatusAndNoBody) {
  List({VideoPost("r0", "旧0", 100000), VideoPost("r1", "旧1", 100000), VideoPost("r2", "旧2", 100000)});
  // Bodies are held back until the rows were replaced, so that exactly one was asked for before.
  std::promise<void> replaced, asked;
  std::shared_future<void> letGo = replaced.get_future().share();
  std::future<void> firstAsked = asked.get_future();
  auto once = std::make_shared<std::once_flag>();
  for (const char* id : {"r0", "r1", "r2"}) {
    Fault held = Trickle(id, 100000);
    held.hold = [letGo, once, &asked] {
      std::call_once(*once, [&asked] { asked.set_value(); });
      letGo.wait();
    };
    service.SetFault(std::string("/media/") + id, held);
  }
  OnDownloadAllChosen(context);
  const bool downloading = firstAsked.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  gui.list.DeleteAllRows();
  List({VideoPost("n0", "新0", 100), VideoPost("n1", "新1", 100), VideoPost("n2", "新2", 100)});
  replaced.set_value();
  ASSERT_TRUE(downloading);
  ASSERT_TRUE(gui.windows.WaitForBoxes(1, std::chrono::seconds(60)));
  gui.JoinThreads();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(gui.list.StatusHistory(row), std::vector<Text>{}) << row;
  EXPECT_EQ(service.MediaRequestsStarted(), 1);
  EXPECT_EQ(Files().size(), 1u);
}

// The day folder is fixed when the run starts: a run across midnight writes every file into one folder.
TEST_F(DownloadTest, RunAcrossMidnightUsesOneDayFolder) {
  gui.now = 45322.0 + (86398.0 / 86400.0);  // 2024-01-31 23:59:58
  std::vector<FakeVideo> videos;
  for (int i = 0; i < 5; ++i) videos.push_back(VideoPost("m" + std::to_string(i), "午夜" + std::to_string(i), 60000));
  List(videos);
  for (const FakeVideo& video : videos) service.SetFault("/media/" + video.id, Trickle(video.id, 60000));
  OnDownloadAllChosen(context);
  ASSERT_NE(WaitForStatus("正在下载!"), -1);
  gui.now = 45323.0 + 1.0 / 86400.0;  // 2024-02-01 00:00:01
  ASSERT_TRUE(gui.windows.WaitForBoxes(1, std::chrono::seconds(60)));
  gui.JoinThreads();
  EXPECT_EQ(Files().size(), 5u);
  EXPECT_FALSE(fs::exists(runDir / "20240201"));
  EXPECT_EQ(LastBoxText(), "下载完成,一共下载了5个视频.");
}

// Temporary files of processes that no longer run are removed when a run starts; live ones stay.
TEST_F(DownloadTest, StaleTemporaryFilesAreRemovedWhenARunStarts) {
  fs::create_directories(DayFolder());
  fs::create_directories(runDir / "20240130");
  const std::string dead = ".tavrimo-" + std::to_string(DeadProcessId()) + "-3.part";
  const std::string live = ".tavrimo-" + std::to_string(::getpid()) + "-999999.part";
  for (const fs::path& folder : {DayFolder(), runDir / "20240130"}) {
    for (const std::string& name : {dead, live, std::string("keep.part")}) std::ofstream(folder / name) << "x";
  }
  List({VideoPost("t1", "一", 100)});
  DownloadAll();
  for (const fs::path& folder : {DayFolder(), runDir / "20240130"}) {
    EXPECT_FALSE(fs::exists(folder / dead)) << folder;
    EXPECT_TRUE(fs::exists(folder / live)) << folder;
    EXPECT_TRUE(fs::exists(folder / "keep.part")) << folder;
  }
  EXPECT_TRUE(fs::exists(DayFolder() / "一.mp4"));
}

// Today's play addresses: one that answers with the video itself, media servers that want the homepage's Referer
// and a browser agent, and the post's other addresses tried in order when the row's own fails.
TEST_F(DownloadTest, TodaysAddressesDirectGuardedAndFailedOver) {
  struct Case {
    Text userAgent;
    std::vector<std::vector<Text>> histories;
    int saved;
  };
  const std::vector<Text> unresolved = {"等待中", "下载开始", "解析失败"};
  const Case cases[] = {
      {"Mozilla/5.0 (X11; Linux x86_64) Chrome/120",
       {kSavedHistory, kSavedHistory, unresolved, kSavedHistory, unresolved},
       3},
      {"", {unresolved, unresolved, unresolved, unresolved, unresolved}, 0},  // the client's own agent is refused
  };
  service.SetMediaGuard(true);
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(round);
    gui.list.DeleteAllRows();
    fs::remove_all(DayFolder());
    const std::string r = std::to_string(round++);
    List({VideoPost("a" + r, "直接" + r, 7000), VideoPost("b" + r, "备用" + r, 8000), VideoPost("c" + r, "全失败" + r, 10),
          VideoPost("d" + r, "体失败" + r, 9000), VideoPost("e" + r, "无地址" + r, 10)});
    gui.browserPageAddress = service.HomepageLink("u0");
    gui.browserUserAgent = c.userAgent;
    gui.list.SetCellText(0, 2, service.DirectPlayAddress("a" + r));
    Fault refused;
    refused.status = 403;
    for (const std::string& id : {"b" + r, "c" + r}) service.SetFault("/play/" + id, refused);
    gui.list.SetCellText(1, 2, service.OwnPlayAddress("b" + r));
    gui.list.SetRowMedia(
        1, {PostMedia::Kind::kVideo, "b" + r, {service.OwnPlayAddress("b" + r), service.PlayAddress("b" + r)}, {}});
    gui.list.SetCellText(2, 2, service.OwnPlayAddress("c" + r));
    gui.list.SetRowMedia(2, {PostMedia::Kind::kVideo, "c" + r, {service.OwnPlayAddress("c" + r)}, {}});
    Fault missing;
    missing.status = 404;
    service.SetFault("/media/d" + r, missing);
    gui.list.SetRowMedia(
        3, {PostMedia::Kind::kVideo, "d" + r, {service.PlayAddress("d" + r), service.DirectPlayAddress("d" + r)}, {}});
    gui.list.SetCellText(4, 2, "");
    gui.list.SetRowMedia(4, {PostMedia::Kind::kVideo, "e" + r, {service.PlayAddress("e" + r)}, {}});
    const int before = service.GuardRefusals();
    DownloadAll();
    for (int row = 0; row < 5; ++row) EXPECT_EQ(gui.list.StatusHistory(row), c.histories[row]) << row;
    EXPECT_EQ(LastBoxText(), "下载完成,一共下载了" + std::to_string(c.saved) + "个视频.");
    EXPECT_EQ(Files().size(), static_cast<std::size_t>(c.saved));
    if (c.saved > 0) {
      EXPECT_EQ(service.GuardRefusals(), before);
      EXPECT_TRUE(fixtures::FileContents(DayFolder() / ("直接" + r + ".mp4")) == FakeVideoService::MediaBytes("a" + r, 7000));
      EXPECT_TRUE(fixtures::FileContents(DayFolder() / ("备用" + r + ".mp4")) == FakeVideoService::MediaBytes("b" + r, 8000));
      EXPECT_TRUE(fixtures::FileContents(DayFolder() / ("体失败" + r + ".mp4")) == FakeVideoService::MediaBytes("d" + r, 9000));
    } else {
      EXPECT_GT(service.GuardRefusals(), before);
    }
  }
}

// An image post saves each image as <title>_<n>.jpg and counts once; equal titles are numbered as videos are.
TEST_F(DownloadTest, ImagePostsSaveEveryImageAndCountOnce) {
  List({VideoPost("i1", "图集", 10), VideoPost("v1", "图集", 500), VideoPost("i2", "图集", 10), VideoPost("i3", ".坏", 10)});
  auto images = [&](const std::string& id, int count) {
    std::vector<Text> addresses;
    for (int n = 1; n <= count; ++n) addresses.push_back(service.ImageAddress(id, n));
    return PostMedia{PostMedia::Kind::kImages, id, {}, addresses};
  };
  gui.list.SetRowMedia(0, images("i1", 3));
  gui.list.SetRowMedia(2, images("i2", 2));
  gui.list.SetRowMedia(3, images("i3", 3));
  Fault missing;
  missing.status = 404;
  service.SetFault("/image/i3/2.jpeg", missing);
  DownloadAll();
  EXPECT_EQ(gui.list.StatusHistory(0), kSavedHistory);
  EXPECT_EQ(gui.list.StatusHistory(1), kSavedHistory);
  EXPECT_EQ(gui.list.StatusHistory(2), kSavedHistory);
  EXPECT_EQ(gui.list.StatusHistory(3), kFailedHistory);
  const std::vector<std::string> expected = {"图集 (2)_1.jpg", "图集 (2)_2.jpg", "图集.mp4", "图集_1.jpg",
                                             "图集_2.jpg", "图集_3.jpg", "坏_1.jpg"};
  EXPECT_EQ(Files(), expected);
  for (int n = 1; n <= 3; ++n) {
    std::string bytes = fixtures::FileContents(DayFolder() / ("图集_" + std::to_string(n) + ".jpg"));
    EXPECT_TRUE(bytes == FakeVideoService::ImageBytes("i1", n)) << n;
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
  }
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "图集 (2)_2.jpg") == FakeVideoService::ImageBytes("i2", 2));
  // The video, and the images of the two image posts apart.
  EXPECT_EQ(LastBoxText(), "下载完成,一共下载了1个视频，5张图片.");
}

// A body served in pieces, as Trickle, whose first piece waits for hold: an image's bytes when n is given.
Fault Held(const std::string& id, std::size_t size, std::function<void()> hold, int image = 0) {
  Fault held = Trickle(id, size);
  if (image > 0) {
    held.body = FakeVideoService::ImageBytes(id, image);
    held.contentType = "image/jpeg";
  }
  held.stallMs = 5;
  held.hold = std::move(hold);
  return held;
}

// A file put at a row's name after the run was planned, while its body comes in, is left exactly as it is: the row
// saves under the run's next free name (an image post moves its whole stem, the images saved before included), and
// the record lists that name. A later row of the run never gets the name taken instead.
TEST_F(DownloadTest, AFilePutAtTheNameDuringTheRunIsNeverReplaced) {
  const std::string persons = "the person's own file, put here during the run";
  List({VideoPost("put1", "占位", 30000), VideoPost("put2", "占位", 31000), VideoPost("img", "图", 10)});
  const auto put = [this, persons](const std::string& name) {
    return [this, persons, name] { std::ofstream(DayFolder() / name, std::ios::binary) << persons; };
  };
  service.SetFault("/media/put1", Held("put1", 30000, put("占位.mp4")));
  std::vector<Text> images;
  for (int n = 1; n <= 3; ++n) images.push_back(service.ImageAddress("img", n));
  gui.list.SetRowMedia(2, PostMedia{PostMedia::Kind::kImages, "img", {}, images});
  service.SetFault("/image/img/2.jpeg", Held("img", 0, put("图_2.jpg"), 2));
  DownloadAll();

  for (int row = 0; row < 3; ++row) EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory) << row;
  EXPECT_EQ(Files(), (std::vector<std::string>{"占位 (2).mp4", "占位 (3).mp4", "占位.mp4", "图 (2)_1.jpg",
                                               "图 (2)_2.jpg", "图 (2)_3.jpg", "图_2.jpg"}));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "占位.mp4") == persons);
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "图_2.jpg") == persons);
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "占位 (3).mp4") == FakeVideoService::MediaBytes("put1", 30000));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "占位 (2).mp4") == FakeVideoService::MediaBytes("put2", 31000));
  const std::pair<std::string, std::vector<std::string>> recorded[] = {
      {"put1", {"占位 (3).mp4"}},
      {"put2", {"占位 (2).mp4"}},
      {"img", {"图 (2)_1.jpg", "图 (2)_2.jpg", "图 (2)_3.jpg"}}};
  for (const auto& [id, names] : recorded) {
    const Result<std::vector<SavedFile>> files = record->Files(id);
    ASSERT_TRUE(files.Ok()) << files.Error();
    std::vector<std::string> paths;
    for (const SavedFile& file : files.Value()) paths.push_back(file.path);
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back((DayFolder() / name).string());
    EXPECT_EQ(paths, expected) << id;
    const Result<bool> saved = record->IsSaved(id);
    EXPECT_TRUE(saved.Ok() && saved.Value()) << id;
  }
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(fixtures::FileContents(DayFolder() / ("图 (2)_" + std::to_string(n) + ".jpg")) ==
                FakeVideoService::ImageBytes("img", n))
        << n;
  }
  EXPECT_EQ(LastBoxText(), "下载完成,一共下载了2个视频，3张图片.");
}

// An image post saved only in part (image 3 failed, the run stopped while it came in, or the record refused its
// file) keeps its images as its own: the next run takes them over under their names and fetches only image 3, so
// that the folder holds one set and no " (2)".
TEST_F(DownloadTest, AnImagePostSavedInPartIsCompletedUnderItsOwnNames) {
  enum class Break { kImageMissing, kStopped, kRecordRefused };
  struct Case {
    const char* name;
    Break how;
    Text status;  // the row's last status in the first run
    Text note;
  };
  const Case cases[] = {
      {"image 3 answers 404", Break::kImageMissing, "下载失败!", ""},
      {"the run stopped while image 3 came in", Break::kStopped, "已停止", ""},
      {"the record refused image 3", Break::kRecordRefused, "下载失败!", "无法写入下载记录"},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui.list.DeleteAllRows();
    fs::remove_all(DayFolder());
    service.ClearFaults();
    const std::string id = "part" + std::to_string(round++);
    List({VideoPost(id, "图", 10)});
    std::vector<Text> images;
    for (int n = 1; n <= 3; ++n) images.push_back(service.ImageAddress(id, n));
    gui.list.SetRowMedia(0, PostMedia{PostMedia::Kind::kImages, id, {}, images});
    const std::string third = "/image/" + id + "/3.jpeg";
    Result<database::Database> file = database::Database::Open((runDir / "saved.sqlite").string());
    ASSERT_TRUE(file.Ok()) << file.Error();
    switch (c.how) {
      case Break::kImageMissing: {
        Fault missing;
        missing.status = 404;
        service.SetFault(third, missing);
        break;
      }
      case Break::kStopped:
        service.SetFault(third, Held(id, 0, [this] { OnStopDownloadChosen(context); }, 3));
        break;
      case Break::kRecordRefused:
        ASSERT_TRUE(file.Value()
                        .Execute("CREATE TRIGGER refuse_third BEFORE INSERT ON files WHEN NEW.path LIKE '%/图\\_3.jpg' "
                                 "ESCAPE '\\' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                        .Ok());
        break;
    }
    DownloadAll();
    ASSERT_FALSE(gui.list.StatusHistory(0).empty());
    EXPECT_EQ(gui.list.StatusHistory(0).back(), c.status);
    EXPECT_EQ(gui.list.RowNote(0), c.note);
    EXPECT_EQ(Files(), (std::vector<std::string>{"图_1.jpg", "图_2.jpg"}));
    const Result<std::optional<SavedPost>> partial = record->Find(id);
    ASSERT_TRUE(partial.Ok()) << partial.Error();
    ASSERT_TRUE(partial.Value().has_value()) << "the images saved are not recorded as the post's";
    EXPECT_EQ(partial.Value()->files.size(), 2u);
    EXPECT_EQ(partial.Value()->wholeCount, 3u);
    const Result<bool> savedInPart = record->IsSaved(id);
    EXPECT_TRUE(savedInPart.Ok() && !savedInPart.Value());

    service.ClearFaults();
    ASSERT_TRUE(file.Value().Execute("DROP TRIGGER IF EXISTS refuse_third").Ok());
    const int thirdAsked = service.RequestsOf(third);
    DownloadAll();
    EXPECT_EQ(gui.list.StatusHistory(0).back(), "下载成功!");
    EXPECT_EQ(Files(), (std::vector<std::string>{"图_1.jpg", "图_2.jpg", "图_3.jpg"}));
    for (int n = 1; n <= 3; ++n) {
      EXPECT_TRUE(fixtures::FileContents(DayFolder() / ("图_" + std::to_string(n) + ".jpg")) ==
                  FakeVideoService::ImageBytes(id, n))
          << n;
    }
    EXPECT_EQ(service.RequestsOf("/image/" + id + "/1.jpeg"), 1) << "image 1 was fetched again";
    EXPECT_EQ(service.RequestsOf("/image/" + id + "/2.jpeg"), 1) << "image 2 was fetched again";
    EXPECT_EQ(service.RequestsOf(third), thirdAsked + 1);
    const Result<bool> saved = record->IsSaved(id);
    EXPECT_TRUE(saved.Ok() && saved.Value());
  }
}

// A row shows its progress while its body comes in, at most about ten times a second, and none once it ended; the
// run's progress goes from 0 of all rows to every row, then back to none.
TEST_F(DownloadTest, ProgressIsReportedWhileBodiesComeIn) {
  List({VideoPost("p0", "慢", 200000), VideoPost("p1", "快", 8000000)});
  service.SetFault("/media/p0", Trickle("p0", 200000));
  const auto start = std::chrono::steady_clock::now();
  DownloadAll();
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    const std::int64_t size = row == 0 ? 200000 : 8000000;
    auto notes = gui.list.ProgressHistory(row);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_TRUE(notes.front().active);
    EXPECT_EQ(notes.front().done, 0);
    EXPECT_FALSE(notes.back().active);  // the bar goes once the row ended
    std::int64_t last = 0;
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
      EXPECT_TRUE(notes[i].active);
      EXPECT_EQ(notes[i].total, size);
      EXPECT_GE(notes[i].done, last);
      EXPECT_LE(notes[i].done, size);
      last = notes[i].done;
    }
    EXPECT_LE(static_cast<long long>(notes.size()), elapsedMs / 100 + 3);
  }
  // The trickled body was seen part-way.
  auto slow = gui.list.ProgressHistory(0);
  EXPECT_TRUE(
      std::any_of(slow.begin(), slow.end(), [](const RowProgress& p) { return p.done > 0 && p.done < 200000; }));
  auto run = gui.list.RunProgressHistory();
  ASSERT_GE(run.size(), 2u);
  EXPECT_EQ(run.front(), (std::pair<int, int>{0, 2}));
  EXPECT_EQ(run.back(), (std::pair<int, int>{0, 0}));
}

// The preview's lookup reads only the headers: a direct address whose body is held back still opens the player.
TEST_F(DownloadTest, PreviewNeverWaitsForABody) {
  List({VideoPost("h1", "不等", 10)});
  std::promise<void> opened;
  std::shared_future<void> letGo = opened.get_future().share();
  Fault held = Trickle("h1", 60000);
  held.hold = [letGo] { letGo.wait(); };
  service.SetFault("/direct/h1", held);
  gui.list.SetCellText(0, 2, service.DirectPlayAddress("h1"));
  Text previewAddress, previewTitle;
  gui.onPlayerWindowCreated = [&] { OnPlayerWindowCreated(gui, previewAddress, previewTitle); };
  gui.list.Select(0);
  OnPreviewChosen({gui.list, gui, gui, gui}, previewAddress, previewTitle);
  // The result's event comes while the body is still held back.
  const bool answered = gui.WaitForGuiEvents(1, std::chrono::seconds(10));
  opened.set_value();
  ASSERT_TRUE(answered) << "the lookup waited for the body";
  gui.Settle();
  EXPECT_EQ(gui.playerUrl, service.DirectPlayAddress("h1"));
  EXPECT_EQ(gui.playerCaption, "不等");
}

}  // namespace
}  // namespace tavrimo
