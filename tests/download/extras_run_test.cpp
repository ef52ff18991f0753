// Runs that keep the sidecar, the cover and the music beside the media, against the fake service: what is saved and
// recorded, what a post without music or with the extras off leaves, and what a failed extra costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "download/download_run_fixture.h"
#include "download/post_extras.h"
#include "fixtures/file_contents.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fake::Fault;
using fake::FakeVideoService;
using fake::VideoPost;
using Json = nlohmann::json;

class ExtrasRunTest : public DownloadRunFixture {
 protected:
  void SetUp() override {
    runDir = FreshTestFolder("tavrimo_extras_");
    StartRuns(runDir, runDir);
    // The extras go through the media's guard: only the page's Referer and a browser's agent are served.
    service.SetMediaGuard(true);
  }
  void TearDown() override {
    gui.JoinThreads();
    fs::remove_all(runDir);
  }
  // Gives row's post the fake's cover and, with music, the fake's music; without, a song that cannot be had.
  void GiveDetails(int row, bool cover, bool music) {
    PostMedia media = gui.list.RowMedia(row);
    if (cover) media.details.coverAddresses = {service.CoverAddress(media.postId)};
    media.details.music.title = music ? "原声" : "热门歌曲";
    if (music) media.details.music.addresses = {service.MusicAddress(media.postId)};
    media.details.likes = 100 + row;
    gui.list.SetRowMedia(row, media);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DayFolder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  Json Sidecar(const std::string& name) const {
    return Json::parse(fixtures::FileContents(DayFolder() / name));
  }
  // The sidecar's files as name -> size.
  static std::map<std::string, std::uint64_t> Listed(const Json& sidecar) {
    std::map<std::string, std::uint64_t> files;
    for (const Json& file : sidecar["files"]) files[file["name"]] = file["size"];
    return files;
  }
  std::map<std::string, std::uint64_t> OnDisk(const std::vector<std::string>& names) const {
    std::map<std::string, std::uint64_t> files;
    for (const std::string& name : names) files[name] = fs::file_size(DayFolder() / name);
    return files;
  }

  Text LastBox() { return gui.windows.Boxes().back().text; }

  fs::path runDir;
};

TEST_F(ExtrasRunTest, EveryChosenExtraIsSavedBesideTheMediaAndRecorded) {
  settings.extras = {true, true, true};
  List({VideoPost("v1", "视频一", 30000), VideoPost("v2", "没有音乐", 20000), VideoPost("i3", "图集", 1)}, {{2, 2}});
  GiveDetails(0, true, true);
  GiveDetails(1, true, false);
  GiveDetails(2, false, true);
  gui.browserPageAddress = service.HomepageLink("u0");
  // The music is cut off once: the media's own road takes it up again from the bytes it holds.
  Fault cut;
  cut.kind = Fault::Kind::kCutOnce;
  service.SetFault("/music/v1", cut);
  DownloadAll();
  // The cut music is tried again on the row as a cut video is.
  EXPECT_EQ(gui.list.StatusHistory(0),
            (std::vector<Text>{"等待中", "下载开始", "解析成功", "等待中", "正在下载!", "重试中(1/3)", "正在下载!",
                               "下载成功!"}));
  for (int row = 0; row < 3; ++row) {
    if (row > 0) {
      EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory) << row;
    }
    EXPECT_EQ(gui.list.RowNote(row), "") << row << ": a post without music or cover is no failure";
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"图集.json", "图集_1.jpg", "图集_2.jpg", "图集_music.mp3", "没有音乐.json",
                                               "没有音乐.mp4", "没有音乐_cover.jpg", "视频一.json", "视频一.mp4",
                                               "视频一_cover.jpg", "视频一_music.mp3"}));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "视频一_cover.jpg"), FakeVideoService::CoverBytes("v1"));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "视频一_music.mp3"), FakeVideoService::MusicBytes("v1"));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "没有音乐_cover.jpg"), FakeVideoService::CoverBytes("v2"));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "图集_music.mp3"), FakeVideoService::MusicBytes("i3"));
  EXPECT_EQ(service.BodyRequestsOf("/music/v1.mp3").size(), 2u);
  EXPECT_EQ(service.BodyRequestsOf("/music/v1.mp3").back().range.rfind("bytes=", 0), 0u) << "resumed, not restarted";
  EXPECT_EQ(service.GuardRefusals(), 0);

  const Json first = Sidecar("视频一.json");
  EXPECT_EQ(first["id"], "v1");
  EXPECT_EQ(first["title"], "视频一");
  EXPECT_EQ(first["numbers"]["likes"], 100);
  EXPECT_EQ(first["music"]["address"], service.MusicAddress("v1"));
  EXPECT_EQ(Listed(first), OnDisk({"视频一.mp4", "视频一_cover.jpg", "视频一_music.mp3"}));
  EXPECT_EQ(Listed(Sidecar("没有音乐.json")), OnDisk({"没有音乐.mp4", "没有音乐_cover.jpg"}));
  const Json images = Sidecar("图集.json");
  EXPECT_EQ(images["kind"], "图集");
  EXPECT_EQ(Listed(images), OnDisk({"图集_1.jpg", "图集_2.jpg", "图集_music.mp3"}));

  // The record lists the extras with the post, so that they are the post's own files.
  Result<std::vector<SavedFile>> recorded = record->Files("v1");
  ASSERT_TRUE(recorded.Ok());
  std::vector<std::string> paths;
  for (const SavedFile& file : recorded.Value()) {
    paths.push_back(fs::path(file.path).filename().string());
    EXPECT_EQ(file.size, fs::file_size(file.path)) << file.path;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"视频一.mp4", "视频一_cover.jpg", "视频一_music.mp3", "视频一.json"}));
  // Saved whole: the next run skips every row.
  DownloadAll();
  EXPECT_EQ(LastBox(), "下载完成,一共下载了0个视频.\n跳过3个已下载的作品");
}

// Off, as they are by default, nothing but the media is asked for or written, even for a post that has both.
TEST_F(ExtrasRunTest, ExtrasOffWriteNothingBesideTheMedia) {
  List({VideoPost("v1", "视频一", 30000), VideoPost("i2", "图集", 1)}, {{1, 1}});
  GiveDetails(0, true, true);
  GiveDetails(1, true, true);
  gui.browserPageAddress = service.HomepageLink("u0");
  DownloadAll();
  EXPECT_EQ(Files(), (std::vector<std::string>{"图集_1.jpg", "视频一.mp4"}));
  EXPECT_EQ(service.CoverRequests(), 0);
  EXPECT_EQ(service.MusicRequests(), 0);
  Result<std::vector<SavedFile>> recorded = record->Files("v1");
  ASSERT_TRUE(recorded.Ok());
  EXPECT_EQ(recorded.Value().size(), 1u);
}

// The media decide whether a post is saved: a failed cover leaves the row "下载成功!" with a note, and the next run
// fetches only what is missing beside the media, never the media again.
TEST_F(ExtrasRunTest, AMissingExtraIsFetchedByTheNextRunWithoutTheMedia) {
  settings.extras = {true, true, true};
  List({VideoPost("v1", "视频一", 30000), VideoPost("i2", "图集二", 1)}, {{1, 2}});
  GiveDetails(0, true, true);
  GiveDetails(1, true, false);
  gui.browserPageAddress = service.HomepageLink("u0");
  Fault missing;
  missing.status = 404;
  service.SetFault("/cover/", missing);
  DownloadAll();
  EXPECT_EQ(gui.list.StatusHistory(0), kSavedHistory);
  EXPECT_EQ(gui.list.StatusHistory(1), kSavedHistory);
  EXPECT_EQ(gui.list.RowNote(0), kCoverFailedNote);
  EXPECT_EQ(gui.list.RowNote(1), kCoverFailedNote);
  EXPECT_EQ(Files(), (std::vector<std::string>{"图集二.json", "图集二_1.jpg", "图集二_2.jpg", "视频一.json", "视频一.mp4",
                                               "视频一_music.mp3"}));
  EXPECT_EQ(Listed(Sidecar("视频一.json")), OnDisk({"视频一.mp4", "视频一_music.mp3"}));
  EXPECT_EQ(LastBox(), "下载完成,一共下载了1个视频，2张图片.");
  const int mediaAsked = service.RequestsOf("/media/v1.mp4");
  const int imagesAsked = service.ImageRequests();
  const int musicAsked = service.MusicRequests();

  service.ClearFaults();
  DownloadAll();
  EXPECT_EQ(gui.list.CellText(0, 3), "下载成功!");
  EXPECT_EQ(gui.list.RowNote(0), "") << "the cover is there now";
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "视频一_cover.jpg"), FakeVideoService::CoverBytes("v1"));
  EXPECT_EQ(Listed(Sidecar("视频一.json")), OnDisk({"视频一.mp4", "视频一_cover.jpg", "视频一_music.mp3"}));
  EXPECT_EQ(service.RequestsOf("/media/v1.mp4"), mediaAsked);
  EXPECT_EQ(service.MusicRequests(), musicAsked) << "the music was there already";
  EXPECT_EQ(gui.list.RowNote(1), "");
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "图集二_cover.jpg"), FakeVideoService::CoverBytes("i2"));
  EXPECT_EQ(Listed(Sidecar("图集二.json")), OnDisk({"图集二_1.jpg", "图集二_2.jpg", "图集二_cover.jpg"}));
  EXPECT_EQ(service.ImageRequests(), imagesAsked) << "an image was fetched again";

  // A sidecar the person deleted comes back, and only it.
  const int coverAsked = service.CoverRequests();
  fs::remove(DayFolder() / "视频一.json");
  DownloadAll();
  EXPECT_TRUE(fs::exists(DayFolder() / "视频一.json"));
  EXPECT_EQ(service.RequestsOf("/media/v1.mp4"), mediaAsked);
  EXPECT_EQ(service.CoverRequests(), coverAsked);
  EXPECT_EQ(service.MusicRequests(), musicAsked);
  Result<std::vector<SavedFile>> recorded = record->Files("v1");
  ASSERT_TRUE(recorded.Ok());
  EXPECT_EQ(recorded.Value().size(), 4u) << "each file listed once";

  // Whole again: skipped, and with the extras turned off a missing one is no reason to fetch anything.
  DownloadAll();
  EXPECT_EQ(LastBox(), "下载完成,一共下载了0个视频.\n跳过2个已下载的作品");
  fs::remove(DayFolder() / "视频一_cover.jpg");
  settings.extras = {};
  DownloadAll();
  EXPECT_EQ(LastBox(), "下载完成,一共下载了0个视频.\n跳过2个已下载的作品");
  EXPECT_EQ(service.CoverRequests(), coverAsked);
}

// An extra's name held by a file the record does not know moves the whole post on to the next free name, and the
// file stays as it was.
TEST_F(ExtrasRunTest, AnExtrasNameHeldByAnotherFileMovesThePostOn) {
  settings.extras = {true, false, false};
  List({VideoPost("v1", "同名", 30000)});
  gui.browserPageAddress = service.HomepageLink("u0");
  fs::create_directories(DayFolder());
  std::ofstream(DayFolder() / "同名.json") << "the person's own";
  DownloadAll();
  EXPECT_EQ(Files(), (std::vector<std::string>{"同名 (2).json", "同名 (2).mp4", "同名.json"}));
  EXPECT_EQ(fixtures::FileContents(DayFolder() / "同名.json"), "the person's own");
  EXPECT_EQ(Sidecar("同名 (2).json")["files"][0]["name"], "同名 (2).mp4");
}

}  // namespace
}  // namespace tavrimo
