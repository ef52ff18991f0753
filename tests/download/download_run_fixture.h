// Download runs of the real coordinator against the fake service, a fake host, the real pool and lock, and a
// record of saved posts of their own: what the download tests share.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "concurrency/critical_section.h"
#include "concurrency/thread_pool.h"
#include "download/download_all.h"
#include "record/saved_posts.h"
#include "fake_service/fake_video_service.h"
#include "fakes/fake_host.h"

namespace tavrimo {

// A planned row waits until a worker takes it, and again for its turn among the bodies downloading at once.
inline const std::vector<Text> kSavedHistory = {"等待中", "下载开始", "解析成功", "等待中", "正在下载!", "下载成功!"};
inline const std::vector<Text> kFailedHistory = {"等待中", "下载开始", "解析成功", "等待中", "正在下载!", "下载失败!"};

class DownloadRunFixture : public ::testing::Test {
 protected:
  // An emptied folder below the temporary folder, named by prefix, this process and the running test.
  static std::filesystem::path FreshTestFolder(const std::string& prefix) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        (prefix + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }

  // Runs write below runFolder and record into recordFolder/saved.sqlite; one body at a time unless a test says
  // otherwise. Starts the fake service.
  void StartRuns(const std::filesystem::path& runFolder, const std::filesystem::path& recordFolder) {
    runFolder_ = runFolder;
    context.defaultBase = runFolder.string();
    gui.windows.AddWindow({true, testing::FakeWindowSystem::kOwnProcess, "TavrimoV1.0", "MainWindow"});
    ASSERT_TRUE(service.Start());
    Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open((recordFolder / "saved.sqlite").string());
    ASSERT_TRUE(opened.Ok()) << opened.Error();
    record = std::move(opened).Value();
    context.record = record.get();
    settings.simultaneousDownloads = 1;
    context.settings = [this] { return settings; };
  }

  // One row per post, as the listing would add it, whose address is the post's only one; an entry of images makes
  // that row an image post of so many, and authors name the rows' authors in order.
  void List(const std::vector<fake::FakeVideo>& videos, const std::map<int, int>& images = {},
            const std::vector<Text>& authors = {}) {
    fake::FakeUser user;
    user.videos = videos;
    service.AddUser("u" + std::to_string(users++), user);
    for (const fake::FakeVideo& video : videos) {
      const int row = gui.list.RowCount();
      gui.list.AddRow({std::to_string(row + 1), video.title.value_or(""), service.PlayAddress(video.id), ""});
      PostMedia media;
      media.postId = video.id;
      if (static_cast<std::size_t>(row) < authors.size()) media.authorName = authors[static_cast<std::size_t>(row)];
      if (const auto it = images.find(row); it != images.end()) {
        media.kind = PostMedia::Kind::kImages;
        for (int n = 1; n <= it->second; ++n) media.imageAddresses.push_back(service.ImageAddress(video.id, n));
      }
      gui.list.SetRowMedia(row, media);
    }
  }

  // Runs one download-all to its end (its closing box shown).
  void DownloadAll() {
    const std::size_t boxes = gui.windows.Boxes().size();
    OnDownloadAllChosen(context);
    ASSERT_TRUE(gui.windows.WaitForBoxes(boxes + 1, std::chrono::seconds(60)));
    gui.JoinThreads();
  }

  // The run's day folder: the fake runtime's clock says 2024-01-31.
  std::filesystem::path DayFolder() const { return runFolder_ / "20240131"; }

  std::filesystem::path runFolder_;
  int users = 0;
  fake::FakeVideoService service;
  testing::FakeHost gui;
  ThreadPool pool;
  CriticalSection lock;
  std::unique_ptr<SavedPosts> record;
  DownloadSettings settings;
  DownloadContext context{gui.list, gui, gui, gui, pool, lock, nullptr, {}, gui.Clock()};
};

}  // namespace tavrimo
