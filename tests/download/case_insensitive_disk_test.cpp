// A download run into a real case-insensitive file system: titles that differ only in letter case must still give
// one file each, and the record must describe what is on the disk.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "record/saved_posts.h"
#include "fake_service/fake_video_service.h"
#include "download/download_run_fixture.h"
#include "fakes/fake_host.h"
#include "fixtures/case_insensitive_mount.h"
#include "fixtures/file_contents.h"

namespace tavrimo {
namespace {

namespace fs = std::filesystem;
using fake::FakeUser;
using fake::FakeVideo;
using fake::FakeVideoService;
using fake::VideoPost;


class CaseInsensitiveDiskTest : public DownloadRunFixture {
 protected:
  void SetUp() override {
    work = FreshTestFolder("tavrimo_ci_");
    // Mounted before the fake service starts, so that the file system's helper process holds none of its sockets.
    mount = std::make_unique<fixtures::CaseInsensitiveMount>(work);
    if (!mount->Unavailable().empty()) GTEST_SKIP() << mount->Unavailable();
    std::cout << "case-insensitive mount: " << mount->Kind() << " at " << mount->Folder() << std::endl;
    StartRuns(mount->Folder(), work);
  }
  void TearDown() override {
    gui.JoinThreads();
    mount.reset();  // nothing of the run holds a file on it now
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  // Every file under the day folder, relative to it, as the file system spells it.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (fs::exists(DayFolder()))
      for (const auto& entry : fs::recursive_directory_iterator(DayFolder()))
        if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(DayFolder()).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Each file the record holds for the posts is on the disk with its recorded size; the number of them.
  std::size_t ExpectRecordMatchesDisk(const std::vector<std::string>& postIds) {
    std::size_t recorded = 0;
    for (const std::string& id : postIds) {
      const Result<std::vector<SavedFile>> files = record->Files(id);
      EXPECT_TRUE(files.Ok()) << files.Error();
      if (!files.Ok()) continue;
      EXPECT_FALSE(files.Value().empty()) << id;
      for (const SavedFile& file : files.Value()) {
        ++recorded;
        std::error_code error;
        EXPECT_EQ(fs::file_size(file.path, error), file.size) << id << ": " << file.path << " " << error.message();
      }
    }
    return recorded;
  }

  fs::path work;
  // Unmounted by TearDown once the run's threads are joined; the record lives in work, off the mount.
  std::unique_ptr<fixtures::CaseInsensitiveMount> mount;
};

// "Video" and "video" are one name here: the second row is numbered, and both videos are kept with their bytes;
// so are two image posts "Album" and "album". Every name keeps the title's own letters.
TEST_F(CaseInsensitiveDiskTest, TitlesThatDifferInCaseGiveOneFileEach) {
  List({VideoPost("cv1", "Video", 30000), VideoPost("cv2", "video", 20000), VideoPost("ci1", "Album", 10),
        VideoPost("ci2", "album", 10)},
       {{2, 2}, {3, 2}});
  DownloadAll();
  for (int row = 0; row < 4; ++row) EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory) << row;
  EXPECT_EQ(gui.windows.Boxes().back().text, "下载完成,一共下载了2个视频，4张图片.");
  EXPECT_EQ(Files(), (std::vector<std::string>{"Album_1.jpg", "Album_2.jpg", "Video.mp4", "album (2)_1.jpg",
                                               "album (2)_2.jpg", "video (2).mp4"}));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "Video.mp4") == FakeVideoService::MediaBytes("cv1", 30000));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "video (2).mp4") == FakeVideoService::MediaBytes("cv2", 20000));
  for (int n = 1; n <= 2; ++n) {
    const std::string suffix = "_" + std::to_string(n) + ".jpg";
    EXPECT_TRUE(fixtures::FileContents(DayFolder() / ("Album" + suffix)) == FakeVideoService::ImageBytes("ci1", n));
    EXPECT_TRUE(fixtures::FileContents(DayFolder() / ("album (2)" + suffix)) == FakeVideoService::ImageBytes("ci2", n));
  }
  EXPECT_EQ(ExpectRecordMatchesDisk({"cv1", "cv2", "ci1", "ci2"}), 6u);
}

// Folders of the name template meet in any case too: "Author/x" and "author/X" are one file on such a disk.
TEST_F(CaseInsensitiveDiskTest, SubfolderNamesThatDifferInCaseGiveOneFileEach) {
  settings.nameTemplate = "{author}/{title}";
  List({VideoPost("sf1", "x", 11000), VideoPost("sf2", "X", 12000)}, {}, {"Author", "author"});
  DownloadAll();
  for (int row = 0; row < 2; ++row) EXPECT_EQ(gui.list.StatusHistory(row), kSavedHistory) << row;
  EXPECT_EQ(gui.windows.Boxes().back().text, "下载完成,一共下载了2个视频.");
  // One folder, spelt as the row whose body came first spells it (bodies need not come in row order); both files are
  // in it, each with its own spelling.
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 2u) << ::testing::PrintToString(files);
  const std::string folder = files[0].substr(0, files[0].find('/'));
  EXPECT_TRUE(folder == "Author" || folder == "author") << folder;
  EXPECT_EQ(files, (std::vector<std::string>{folder + "/X (2).mp4", folder + "/x.mp4"}));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "Author" / "x.mp4") == FakeVideoService::MediaBytes("sf1", 11000));
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "Author" / "X (2).mp4") ==
              FakeVideoService::MediaBytes("sf2", 12000));
  EXPECT_EQ(ExpectRecordMatchesDisk({"sf1", "sf2"}), 2u);
}

}  // namespace
}  // namespace tavrimo
