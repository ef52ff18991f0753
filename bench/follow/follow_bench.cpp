// 100 followed homepages of 50 posts each, nothing new since the last sync, pause 0: the list requests a "全部同步"
// costs (goal: one a homepage), its wall time and the process's peak memory; beside it, the same homepages listed
// whole, as a person pasting each link before "全部下载" lists them. Through the system's hidden Chromium against the
// local fake on 127.0.0.1.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_service/fake_video_service.h"
#include "fixtures/owner_thread_queue.h"
#include "fixtures/sync_program.h"

namespace {

using tavrimo::fake::FakeUser;
using tavrimo::fake::FakeVideoService;

constexpr int kHomepages = 100;
constexpr int kPostsEach = 50;

double MaxRssMiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string SecUid(int n) { return "MS4wLjABAAAAYmVuY2gtZm9sbG93LQ" + std::to_string(1000 + n); }

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  using namespace tavrimo;
  testing::TemporaryFolder data;
  if (data.Path().empty()) return 1;
  std::filesystem::create_directories(data.Path() + "/downloads");
  FakeVideoService service;
  service.CloseEachConnection();
  if (!service.Start()) {
    std::fprintf(stderr, "the fake service did not start\n");
    return 1;
  }
  for (int n = 0; n < kHomepages; ++n) {
    FakeUser user;
    user.generation = fake::Generation::kToday;
    user.pageSize = 18;  // the site's own page of a homepage
    user.nickname = "作者" + std::to_string(n);
    for (int k = 0; k < kPostsEach; ++k) {
      user.videos.push_back(fake::VideoPost(std::to_string(7500000000000000000ull + n * 1000ull + k),
                                            "作品" + std::to_string(n) + "-" + std::to_string(k), 2000));
    }
    service.AddUser(SecUid(n), user);
  }
  int failures = 0;
  {
    fixtures::SyncProgram program(data.Path() + "/profile", data.Path() + "/downloads",
                                  data.Path() + "/saved_posts.sqlite", FakeVideoService::PostCreateTime(0) + 60);
    if (!program.record || !program.follows || !program.StartBrowser()) {
      std::fprintf(stderr, "the program did not start: %s\n", program.BrowserError().c_str());
      return 1;
    }
    // Followed "from now on": the first sync notes each homepage's newest page and saves nothing, so that the next
    // one finds nothing new.
    for (int n = 0; n < kHomepages; ++n) {
      if (program.Follow({SourceKind::kHomepage, SecUid(n)}, service.ProfileLink(SecUid(n)),
                         {FirstSyncKind::kFromNow, 0}).id == 0) {
        std::fprintf(stderr, "homepage %d was not followed\n", n);
        return 1;
      }
    }
    fixtures::KeptObserver first;
    if (!program.Sync(first) || first.totals.sourcesSynced != kHomepages) {
      std::fprintf(stderr, "the first sync did not sync every homepage\n");
      return 1;
    }
    const double rssBefore = MaxRssMiB();
    const int requestsBefore = service.ListRequests();
    const auto syncStart = std::chrono::steady_clock::now();
    fixtures::KeptObserver second;
    const std::optional<SyncTotals> totals = program.Sync(second);
    const double syncSeconds = SecondsSince(syncStart);
    const int syncRequests = service.ListRequests() - requestsBefore;
    const double rssSync = MaxRssMiB();
    if (!totals || totals->sourcesSynced != kHomepages || totals->newPostsSaved != 0) {
      std::fprintf(stderr, "the second sync did not end as expected\n");
      ++failures;
    }

    // The same homepages listed whole, each from its link.
    const int baselineBefore = service.ListRequests();
    const auto baselineStart = std::chrono::steady_clock::now();
    int listed = 0;
    for (int n = 0; n < kHomepages; ++n) {
      program.ListFrom(service.ProfileShortLink(SecUid(n)));
      listed += program.rows.RowCount();
    }
    const double baselineSeconds = SecondsSince(baselineStart);
    const int baselineRequests = service.ListRequests() - baselineBefore;
    const double rssBaseline = MaxRssMiB();
    if (listed != kHomepages * kPostsEach) {
      std::fprintf(stderr, "the baseline listed %d posts of %d\n", listed, kHomepages * kPostsEach);
      ++failures;
    }
    std::printf("follow.sync_100_quiet_requests: %d list requests for %d homepages of %d posts, nothing new (goal %d)"
                "  baseline listing each whole %d  ratio %.2f\n",
                syncRequests, kHomepages, kPostsEach, kHomepages, baselineRequests,
                baselineRequests > 0 ? static_cast<double>(syncRequests) / baselineRequests : 0.0);
    std::printf("follow.sync_100_quiet_time: %.2f s (pause 0)  baseline listing each whole %.2f s  ratio %.2f\n",
                syncSeconds, baselineSeconds, baselineSeconds > 0 ? syncSeconds / baselineSeconds : 0.0);
    std::printf("follow.sync_100_quiet_memory: peak RSS %.1f MiB after the sync (%.1f before it)  after the baseline "
                "%.1f MiB (this process; the browser is a process of its own)\n",
                rssSync, rssBefore, rssBaseline);
  }
  service.Stop();
  return failures == 0 ? 0 : 1;
}
