// Tests of the video list's row store: cell rules, change notes, and use from many threads at once.
#include "runtime/video_list_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace tavrimo {
namespace {

using Kind = VideoListChange::Kind;

TEST(VideoListStore, CellsOfRowsAndColumnsThatDoNotExistReadEmptyAndIgnoreWrites) {
  VideoListStore store;
  EXPECT_EQ(store.RowCount(), 0);
  EXPECT_EQ(store.CellText(0, 0), "");
  EXPECT_EQ(store.CellText(-1, 2), "");
  EXPECT_EQ(store.SelectedRow(), -1);

  EXPECT_EQ(store.AppendRow(), 0);
  EXPECT_EQ(store.AppendRow(), 1);
  struct Case {
    int row, column;
    bool exists;
  };
  const Case cases[] = {{0, 0, true},  {0, 3, true},  {1, 1, true},  {1, 2, true},
                        {0, 4, false}, {0, -1, false}, {2, 0, false}, {-1, 0, false}};
  for (const Case& c : cases) {
    Text written = "r" + std::to_string(c.row) + "c" + std::to_string(c.column);
    store.SetCellText(c.row, c.column, written);
    EXPECT_EQ(store.CellText(c.row, c.column), c.exists ? written : "") << c.row << "," << c.column;
  }
  EXPECT_EQ(store.RowCount(), 2);
  VideoRow row1 = store.Row(1);
  EXPECT_EQ(row1.number, "");
  EXPECT_EQ(row1.title, "r1c1");
  EXPECT_EQ(row1.downloadAddress, "r1c2");
  EXPECT_EQ(store.Row(5).title, "");
}

TEST(VideoListStore, SelectionFollowsExistingRowsAndIsDroppedWithThem) {
  VideoListStore store;
  store.SetSelectedRow(0);
  EXPECT_EQ(store.SelectedRow(), -1);
  store.AppendRow();
  store.AppendRow();
  store.SetSelectedRow(1);
  EXPECT_EQ(store.SelectedRow(), 1);
  store.DeleteAllRows();
  EXPECT_EQ(store.SelectedRow(), -1);
  EXPECT_EQ(store.RowCount(), 0);
}

// Several selected rows come back ascending, each once, only the rows that exist; the first of them is SelectedRow.
TEST(VideoListStore, SeveralSelectedRowsAreKeptAscendingAndExisting) {
  VideoListStore store;
  for (int i = 0; i < 5; ++i) store.AppendRow();
  const struct {
    std::vector<int> chosen;
    std::vector<int> kept;
  } cases[] = {
      {{3, 0, 2}, {0, 2, 3}}, {{4, 4, 1}, {1, 4}}, {{7, -1, 2, 5}, {2}},
      {{9}, {}},              {{}, {}},            {{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    store.SetSelectedRows(c.chosen);
    EXPECT_EQ(store.SelectedRows(), c.kept);
    EXPECT_EQ(store.SelectedRow(), c.kept.empty() ? -1 : c.kept.front());
  }
  store.SetSelectedRow(3);
  EXPECT_EQ(store.SelectedRows(), std::vector<int>{3});
  store.SetSelectedRows({1, 2});
  store.DeleteAllRows();
  EXPECT_TRUE(store.SelectedRows().empty());
}

TEST(VideoListStore, NotesDescribeEachChangeInOrder) {
  VideoListStore store;
  std::vector<VideoListChange> notes;
  store.AppendRow();
  EXPECT_EQ(store.SetChangeCallback([&](const VideoListChange& change) { notes.push_back(change); }), 1);
  store.DeleteAllRows();
  notes.clear();
  store.AppendRow();
  store.SetCellText(0, 3, "下载开始");
  store.SetCellText(7, 3, "ignored");
  store.RowDownloadEnded(0);
  store.RowDownloadEnded(9);
  store.DeleteAllRows();
  store.SetChangeCallback(nullptr);
  store.AppendRow();

  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].kind, Kind::kRowAppended);
  EXPECT_EQ(notes[0].row, 0);
  EXPECT_EQ(notes[1].kind, Kind::kCellChanged);
  EXPECT_EQ(notes[1].row, 0);
  EXPECT_EQ(notes[1].column, 3);
  EXPECT_EQ(notes[2].kind, Kind::kRowEnded);
  EXPECT_EQ(notes[2].row, 0);
  EXPECT_EQ(notes[3].kind, Kind::kAllRowsDeleted);
}

// Writers append and fill rows, readers read counts and cells, one thread keeps deleting everything. A listener
// mirrors the row count from the notes alone, the way the GUI's model does; the notes must arrive in change order
// for the mirror to agree with the store at every note and at the end.
TEST(VideoListStore, ManyThreadsAtOnceKeepTheNotesInChangeOrder) {
  VideoListStore store;
  int mirroredRows = 0;
  std::atomic<int> outOfOrder{0};
  store.SetChangeCallback([&](const VideoListChange& change) {
    switch (change.kind) {
      case Kind::kAllRowsDeleted: mirroredRows = 0; break;
      case Kind::kRowAppended:
        if (change.row != mirroredRows) outOfOrder.fetch_add(1);
        mirroredRows = change.row + 1;
        break;
      case Kind::kCellChanged:
      case Kind::kRowEnded:
      case Kind::kProgressChanged:
      case Kind::kMediaChanged:
        if (change.row >= mirroredRows) outOfOrder.fetch_add(1);
        break;
      case Kind::kRunProgress: break;
    }
  });

  constexpr int kWriters = 4;
  constexpr int kRowsPerWriter = 400;
  std::atomic<bool> writing{true};
  std::atomic<int> badReads{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < kRowsPerWriter; ++i) {
        int row = store.AppendRow();
        Text title = "w" + std::to_string(w) + "-" + std::to_string(i);
        store.SetCellText(row, 1, title);
        store.SetCellText(row, 3, "下载成功!");
        store.RowDownloadEnded(row);
        // The row may have been deleted (and reused by another writer) meanwhile, but a cell is never torn.
        Text read = store.CellText(row, 3);
        if (!read.empty() && read != "下载成功!") badReads.fetch_add(1);
      }
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&] {
      while (writing.load()) {
        int count = store.RowCount();
        Text title = store.CellText(count - 1, 1);
        if (!title.empty() && title[0] != 'w') badReads.fetch_add(1);
        store.SetSelectedRow(count / 2);
        (void)store.SelectedRow();
      }
    });
  }
  std::thread deleter([&] {
    for (int i = 0; i < 50; ++i) {
      store.DeleteAllRows();
      std::this_thread::yield();
    }
  });
  for (int w = 0; w < kWriters; ++w) threads[static_cast<std::size_t>(w)].join();
  deleter.join();
  writing.store(false);
  for (std::size_t t = kWriters; t < threads.size(); ++t) threads[t].join();

  store.SetChangeCallback(nullptr);
  EXPECT_EQ(outOfOrder.load(), 0);
  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(mirroredRows, store.RowCount());
}

// Once SetChangeCallback returns, the old listener is never entered again, even while writers keep going.
TEST(VideoListStore, ReplacingTheCallbackStopsTheOldOneAtOnce) {
  VideoListStore store;
  std::atomic<bool> detached{false};
  std::atomic<int> lateCalls{0};
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::atomic<int> rowsWritten{0};
  store.SetChangeCallback([&](const VideoListChange&) {
    calls.fetch_add(1);
    if (detached.load()) lateCalls.fetch_add(1);
  });
  std::thread writer([&] {
    while (!stop.load()) {
      store.SetCellText(store.AppendRow(), 0, "1");
      rowsWritten.fetch_add(1);
    }
  });
  // Replaced while the writer is seen calling the listener, and the writer is seen going on afterwards.
  const auto writerGoesOn = [&](int rows) {
    const int until = rowsWritten.load() + rows;
    while (rowsWritten.load() < until) std::this_thread::yield();
  };
  while (calls.load() < 100) std::this_thread::yield();
  store.SetChangeCallback(nullptr);
  detached.store(true);
  writerGoesOn(1000);
  stop.store(true);
  writer.join();
  EXPECT_EQ(lateCalls.load(), 0);
  EXPECT_GT(store.RowCount(), 1000);
}

// A write meant for one listing never lands in the next one, whatever the row index; progress likewise.
TEST(VideoListStore, WritesForAnOldListingAreDropped) {
  VideoListStore store;
  std::vector<VideoListChange> notes;
  store.SetChangeCallback([&](const VideoListChange& change) { notes.push_back(change); });
  store.AppendRow();
  const std::uint64_t first = store.Listing();
  EXPECT_TRUE(store.SetCellTextInListing(first, 0, 3, "下载开始"));
  store.SetRowProgress(first, 0, RowProgress{true, 5, 10});
  EXPECT_EQ(store.Progress(0).done, 5);
  store.DeleteAllRows();
  store.AppendRow();
  EXPECT_NE(store.Listing(), first);
  EXPECT_FALSE(store.SetCellTextInListing(first, 0, 3, "正在下载!"));
  store.SetRowProgress(first, 0, RowProgress{true, 7, 10});
  EXPECT_EQ(store.CellText(0, 3), "");
  EXPECT_FALSE(store.Progress(0).active);
  EXPECT_TRUE(store.SetCellTextInListing(store.Listing(), 0, 3, "新"));
  EXPECT_EQ(store.CellText(0, 3), "新");
  store.SetRunProgress(1, 3);
  store.SetRunProgress(1, 3);  // unchanged: no second note
  EXPECT_EQ(store.RunProgress(), (std::pair<int, int>{1, 3}));
  const auto count = [&](VideoListChange::Kind kind) {
    return std::count_if(notes.begin(), notes.end(), [&](const VideoListChange& n) { return n.kind == kind; });
  };
  EXPECT_EQ(count(VideoListChange::Kind::kProgressChanged), 1);
  EXPECT_EQ(count(VideoListChange::Kind::kRunProgress), 1);
  EXPECT_EQ(count(VideoListChange::Kind::kCellChanged), 2);
}

}  // namespace
}  // namespace tavrimo
