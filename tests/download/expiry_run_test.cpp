// Download runs whose media addresses end while the run goes on: a row asks for its post again, once, and goes on
// with the fresh addresses; a post whose fresh addresses fail too ends failed with the cause in its note.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "download/address_expiry.h"
#include "download/download_run_fixture.h"
#include "download/post_refresher.h"
#include "fixtures/file_contents.h"
#include "runtime/row_status.h"
#include "fakes/saved_tally.h"

namespace tavrimo {
namespace {

using fake::Fault;
using fake::FakeVideo;
using fake::FakeVideoService;

constexpr char kAgent[] = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0.0.0";

// Asks the fake service for a post's detail the way the page's scripts do (signed, with the page's cookie) and
// notes every post it is asked for, when, and whether two asks ever overlapped.
class ServiceRefresher final : public PostRefresher {
 public:
  explicit ServiceRefresher(FakeVideoService& service) : service_(service) {}

  // Opens a post's page for the cookie that signed requests need.
  bool OpenPage(const std::string& postId) {
    httplib::Client client(service_.BaseUrl());
    const auto page = client.Get(service_.PostPage(postId).substr(service_.BaseUrl().size()));
    if (!page || page->status != 200) return false;
    const auto cookies = page->headers.equal_range("Set-Cookie");
    for (auto it = cookies.first; it != cookies.second; ++it) {
      if (it->second.rfind("ttwid=", 0) == 0) cookie_ = it->second.substr(0, it->second.find(';'));
    }
    return !cookie_.empty();
  }

  // The post as the service answers its detail now.
  Result<ListedPost> Detail(const std::string& postId) {
    const std::string query = "device_platform=webapp&aid=6383&aweme_id=" + postId + "&msToken=m5Tok-en_1";
    const std::string address =
        "/aweme/v1/web/aweme/detail/?" + query + "&a_bogus=" + FakeVideoService::ABogus(query, kAgent, ++counter_);
    httplib::Client client(service_.BaseUrl());
    const auto answer = client.Get(address, httplib::Headers{{"User-Agent", kAgent}, {"Cookie", cookie_}});
    if (!answer || answer->status != 200) return Result<ListedPost>::Failure("no answer");
    ListAnswer read = ReadDetailAnswer(answer->body);
    if (read.posts.empty()) return Result<ListedPost>::Failure("no post in: " + answer->body);
    return Result<ListedPost>::Success(std::move(read.posts.front()));
  }

  Result<ListedPost> Refresh(const Text& postId) override {
    const int overlapping = ++inFlight_;
    {
      std::lock_guard lock(mutex_);
      asked.push_back(postId);
      askedAt.push_back(UnixSecondsNow());
      mostAtOnce = std::max(mostAtOnce, overlapping);
    }
    // Long enough for another row's ask to overlap, were the asks not one at a time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Result<ListedPost> post =
        failing.count(postId) > 0 ? Result<ListedPost>::Failure("页面没有及时回应") : Detail(postId);
    --inFlight_;
    return post;
  }

  std::mutex mutex_;
  std::vector<Text> asked;
  std::vector<std::int64_t> askedAt;
  int mostAtOnce = 0;
  std::set<Text> failing;  // posts whose ask fails

 private:
  FakeVideoService& service_;
  std::string cookie_;
  std::atomic<int> counter_{0};
  std::atomic<int> inFlight_{0};
};

class ExpiryRunTest : public DownloadRunFixture {
 protected:
  void SetUp() override {
    const auto folder = FreshTestFolder("tavrimo_expiry_");
    StartRuns(folder, folder);
    settings.quality = VideoQuality::kBestAny;
    context.refresher = &refresher;
    context.addressEndMargin = std::chrono::seconds(1);
  }

  // Puts the posts on the service and lists each one as a listing does, from the service's answer: its addresses
  // carry the ends the service gave them. Returns the end of each listed post's addresses.
  std::map<Text, std::int64_t> ListFromAnswers(const std::vector<FakeVideo>& videos) {
    fake::FakeUser user;
    user.videos = videos;
    service.AddUser("u" + std::to_string(users++), user);
    EXPECT_TRUE(refresher.OpenPage(videos.front().id));
    std::map<Text, std::int64_t> ends;
    for (const FakeVideo& video : videos) {
      const Result<ListedPost> post = refresher.Detail(video.id);
      EXPECT_TRUE(post.Ok()) << post.Error();
      if (!post.Ok()) continue;
      const ListedPost& listed = post.Value();
      const int row = gui.list.RowCount();
      gui.list.AddRow({std::to_string(row + 1), listed.title, listed.address, ""});
      gui.list.SetRowMedia(row, listed.media);
      const Text& any = listed.media.kind == PostMedia::Kind::kImages ? listed.media.imageAddresses.front()
                                                                       : listed.address;
      ends[video.id] = AddressEnd(any, listed.media.addressesEnd).value_or(0);
    }
    return ends;
  }

  // 30 posts: videos with qualities, videos with play addresses alone, image posts (one with a live-photo clip).
  static std::vector<FakeVideo> ThirtyPosts() {
    std::vector<FakeVideo> videos;
    for (int k = 0; k < 30; ++k) {
      FakeVideo video{"7400000000" + std::to_string(100 + k), "帖子" + std::to_string(k), 3,
                      20000 + static_cast<std::size_t>(k) * 97};
      if (k % 5 == 2) {
        video.imageCount = 2;
        if (k == 2) video.clipImages = {2};
      } else if (k % 2 == 0) {
        video.qualities = true;
      }
      videos.push_back(video);
    }
    return videos;
  }

  // Every file of every post is in the day folder with the service's bytes.
  void ExpectEveryFileSaved(const std::vector<FakeVideo>& videos) {
    for (std::size_t k = 0; k < videos.size(); ++k) {
      const FakeVideo& video = videos[k];
      SCOPED_TRACE(video.id);
      const std::string stem = *video.title;
      EXPECT_EQ(gui.list.CellText(static_cast<int>(k), kStatusColumn), "下载成功!") << gui.list.RowNote(int(k));
      if (video.imageCount > 0) {
        for (int n = 1; n <= video.imageCount; ++n) {
          EXPECT_TRUE(fixtures::FileContents(DayFolder() / (stem + "_" + std::to_string(n) + ".jpg")) ==
                      FakeVideoService::ImageBytes(video.id, n));
        }
        for (int n : video.clipImages) {
          EXPECT_TRUE(fixtures::FileContents(DayFolder() / (stem + "_" + std::to_string(n) + ".mp4")) ==
                      FakeVideoService::ClipBytes(video.id, n));
        }
      } else {
        const std::string expected =
            video.qualities ? FakeVideoService::QualityBytes(video.id, FakeVideoService::TopGear(true), video.mediaSize)
                            : FakeVideoService::MediaBytes(video.id, video.mediaSize);
        EXPECT_TRUE(fixtures::FileContents(DayFolder() / (stem + ".mp4")) == expected);
      }
    }
  }

  // Asked one at a time, each post at most once, and each detail request the service saw was one of the asks (an ask
  // made to fail sends none).
  void ExpectEachRowAskedOnceAtMost(int detailsBefore) {
    const std::set<Text> distinct(refresher.asked.begin(), refresher.asked.end());
    EXPECT_EQ(distinct.size(), refresher.asked.size());
    EXPECT_EQ(refresher.mostAtOnce, refresher.asked.empty() ? 0 : 1);
    const auto failed = std::count_if(refresher.asked.begin(), refresher.asked.end(),
                                      [this](const Text& id) { return refresher.failing.count(id) > 0; });
    EXPECT_EQ(service.DetailRequests() - detailsBefore, static_cast<int>(refresher.asked.size() - failed));
  }

  ServiceRefresher refresher{service};
};

// Every address the listing gave has ended before the run starts: each row asks for its post first, asks no ended
// address, and saves what the fresh addresses serve.
TEST_F(ExpiryRunTest, RowsWhoseAddressesEndedBeforeTheRunAskForTheirPostFirst) {
  const std::vector<FakeVideo> videos = ThirtyPosts();
  service.SetMediaLifetime(2);
  const std::map<Text, std::int64_t> ends = ListFromAnswers(videos);
  ASSERT_EQ(ends.size(), videos.size());
  std::int64_t last = 0;
  for (const auto& [id, end] : ends) {
    ASSERT_GT(end, 0) << id;
    last = std::max(last, end);
  }
  while (UnixSecondsNow() <= last) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The fresh addresses outlive the run.
  service.SetMediaLifetime(600);
  const int details = service.DetailRequests();
  DownloadAll();
  ExpectEveryFileSaved(videos);
  ExpectEachRowAskedOnceAtMost(details);
  EXPECT_EQ(refresher.asked.size(), videos.size());
  EXPECT_EQ(service.ExpiredRefusals(), 0);
  EXPECT_EQ(gui.windows.Boxes().back().text, CompletionText(testing::TallyOfSaved(videos)));
}

// The addresses end while the run goes on, one body at a time: the rows that meet an ended address ask for their post
// again, and only those.
TEST_F(ExpiryRunTest, RowsThatMeetAnEndedAddressDuringTheRunAskForTheirPostOnce) {
  const std::vector<FakeVideo> videos = ThirtyPosts();
  service.SetMediaLifetime(3);
  // A video body takes about a third of a second: the run outlasts the listed addresses.
  service.SetMediaRate(60000);
  const std::map<Text, std::int64_t> ends = ListFromAnswers(videos);
  ASSERT_EQ(ends.size(), videos.size());
  service.SetMediaLifetime(600);
  const int details = service.DetailRequests();
  DownloadAll();
  ExpectEveryFileSaved(videos);
  ExpectEachRowAskedOnceAtMost(details);
  // The last rows start well after the listed addresses ended.
  EXPECT_FALSE(refresher.asked.empty());
  EXPECT_LT(refresher.asked.size(), videos.size());
  RecordProperty("asked", static_cast<int>(refresher.asked.size()));
  // Each ask came from a row whose address had ended, within the run's margin.
  for (std::size_t k = 0; k < refresher.asked.size(); ++k) {
    SCOPED_TRACE(refresher.asked[k]);
    EXPECT_LE(ends.at(refresher.asked[k]) - refresher.askedAt[k], 1);
  }
}

// A 403 from an address after the post had answered in this run means the address ended: the row asks once and goes
// on; fresh addresses that fail as well, or an ask that fails, end the row failed with the cause in its note, and the
// run goes on with its other rows.
TEST_F(ExpiryRunTest, ARefusalAfterAnAnswerAsksOnceAndAFailureEndsOnlyItsRow) {
  Fault refused;
  refused.kind = Fault::Kind::kStatusFirst;
  refused.status = 403;
  const struct Case {
    const char* id;
    int images;
    const char* faultPath;  // "" for none
    int refusals;           // how many requests of the path are refused
    bool askFails;
    const char* status;
    const char* note;  // the start of the row's note; "" for none
    int asks;
  } cases[] = {
      {"7500000001", 0, "/media/7500000001", 1, false, "下载成功!", "", 1},
      {"7500000002", 0, "/media/7500000002", 2, false, "下载失败!", "下载地址已过期，重新获取的地址也无法下载 (HTTP 403)", 1},
      {"7500000003", 0, "/media/7500000003", 1, true, "下载失败!", "下载地址已过期，重新获取作品失败: 页面没有及时回应", 1},
      {"7500000004", 0, "", 0, false, "下载成功!", "", 0},
      // An earlier image answered: the second's refusal means its address ended.
      {"7500000005", 3, "/image/7500000005/2.jpeg", 1, false, "下载成功!", "", 1},
      {"7500000006", 2, "/image/7500000006/2.jpeg", 2, false, "下载失败!", "下载地址已过期，重新获取的地址也无法下载 (HTTP 403)", 1},
      // The first address's refusal comes before anything of the post answered: nothing says it ended.
      {"7500000007", 2, "/image/7500000007/1.jpeg", 1, false, "下载失败!", "", 0},
  };
  std::vector<FakeVideo> videos;
  for (const Case& c : cases) {
    FakeVideo video{c.id, Text("作品") + c.id, 3, 9000};
    video.imageCount = c.images;
    videos.push_back(video);
    if (*c.faultPath != '\0') {
      refused.times = c.refusals;
      service.SetFault(c.faultPath, refused);
    }
    if (c.askFails) refresher.failing.insert(c.id);
  }
  ListFromAnswers(videos);
  const int details = service.DetailRequests();
  DownloadAll();
  ExpectEachRowAskedOnceAtMost(details);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.id);
    const int row = static_cast<int>(k);
    EXPECT_EQ(gui.list.CellText(row, kStatusColumn), c.status);
    EXPECT_EQ(gui.list.RowNote(row).rfind(c.note, 0), 0u) << gui.list.RowNote(row);
    if (*c.note == '\0') {
      EXPECT_EQ(gui.list.RowNote(row), "");
    }
    EXPECT_EQ(std::count(refresher.asked.begin(), refresher.asked.end(), c.id), c.asks);
  }
  EXPECT_TRUE(fixtures::FileContents(DayFolder() / "作品7500000001.mp4") ==
              FakeVideoService::MediaBytes("7500000001", 9000));
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(fixtures::FileContents(DayFolder() / ("作品7500000005_" + std::to_string(n) + ".jpg")) ==
                FakeVideoService::ImageBytes("7500000005", n));
  }
  std::vector<FakeVideo> savedPosts;
  for (std::size_t k = 0; k < videos.size(); ++k) {
    if (Text(cases[k].status) == "下载成功!") savedPosts.push_back(videos[k]);
  }
  EXPECT_EQ(gui.windows.Boxes().back().text, CompletionText(testing::TallyOfSaved(savedPosts)));
}

// Without a refresher a row goes on with its planned addresses, as before: a refusal is the row's failure and no
// post is asked for.
TEST_F(ExpiryRunTest, WithoutARefresherNoPostIsAskedForAgain) {
  context.refresher = nullptr;
  Fault refused;
  refused.kind = Fault::Kind::kStatusFirst;
  refused.status = 403;
  service.SetFault("/media/7600000001", refused);
  std::vector<FakeVideo> videos = {FakeVideo{"7600000001", Text("拒绝"), 3, 5000},
                                   FakeVideo{"7600000002", Text("正常"), 3, 5000}};
  ListFromAnswers(videos);
  const int details = service.DetailRequests();
  DownloadAll();
  EXPECT_EQ(service.DetailRequests(), details);
  EXPECT_EQ(gui.list.CellText(0, kStatusColumn), "下载失败!");
  EXPECT_EQ(gui.list.RowNote(0), "");
  EXPECT_EQ(gui.list.CellText(1, kStatusColumn), "下载成功!");
}

}  // namespace
}  // namespace tavrimo
