// A question to the record (the listing asks IsSaved on the GUI thread) never waits for a record being synced. The
// test program stands in for the C library's fsync and fdatasync to hold a Record inside its commit's sync.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "record/saved_posts.h"
#include "fixtures/sync_interposer.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_hold = false;     // set: the next sync waits until g_hold is cleared
bool g_holding = false;  // a sync is waiting

void MaybeHold() {
  std::unique_lock lock(g_mutex);
  if (!g_hold) return;
  g_holding = true;
  g_changed.notify_all();
  g_changed.wait(lock, [] { return !g_hold; });
  g_holding = false;
}

}  // namespace

void tavrimo::fixtures::BeforeSync() { MaybeHold(); }

namespace tavrimo {
namespace {

namespace fs = std::filesystem;

TEST(RecordQuestions, AQuestionNeverWaitsForARecordBeingSynced) {
  const fs::path dir = fs::temp_directory_path() / ("tavrimo_questions_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Result<std::unique_ptr<SavedPosts>> opened = SavedPosts::Open((dir / "saved.sqlite").string());
  ASSERT_TRUE(opened.Ok()) << opened.Error();
  SavedPosts& record = *opened.Value();
  const std::string path = (dir / "a.mp4").string();
  std::ofstream(path) << "abc";
  ASSERT_TRUE(record.Record({"A", "", "", "a", {{path, 3}}, 1}).Ok());

  {
    std::lock_guard lock(g_mutex);
    g_hold = true;
  }
  std::future<Status> recording = std::async(std::launch::async, [&] {
    return record.Record({"B", "", "", "b", {{(dir / "b.mp4").string(), 1}}, 2});
  });
  {
    std::unique_lock lock(g_mutex);
    ASSERT_TRUE(g_changed.wait_for(lock, std::chrono::seconds(30), [] { return g_holding; }))
        << "the record never synced";
  }
  // The record of B is held in its sync; a question about A is answered meanwhile.
  std::future<bool> asked = std::async(std::launch::async, [&] {
    const Result<bool> saved = record.IsSaved("A");
    const Result<std::optional<Text>> owner = record.OwnerOf(path);
    return saved.Ok() && saved.Value() && owner.Ok() && owner.Value() == Text("A");
  });
  const bool answered = asked.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  {
    std::lock_guard lock(g_mutex);
    g_hold = false;
  }
  g_changed.notify_all();
  EXPECT_TRUE(answered) << "the question waited for the record's sync";
  EXPECT_TRUE(asked.get());
  const Status recorded = recording.get();
  EXPECT_TRUE(recorded.Ok()) << recorded.Error();
  const Result<std::optional<Text>> owner = record.OwnerOf((dir / "b.mp4").string());
  ASSERT_TRUE(owner.Ok());
  EXPECT_EQ(owner.Value(), Text("B")) << "a question after the record sees it";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrimo
