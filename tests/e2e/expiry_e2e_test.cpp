// A run that outlasts its media addresses, through the real window and the hidden browser: the rows that meet an
// ended address ask the page for their post again (one detail request each, signed by the page's scripts) and save
// what the fresh addresses serve; a post whose fresh addresses are refused too ends failed, its cause in the tooltip.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "download/address_expiry.h"
#include "download/download_all.h"
#include "download/page_post_refresher.h"
#include "e2e_app.h"
#include "fake_service/fake_video_service.h"
#include "ui/main_window.h"
#include "ui/video_list_model.h"
#include "fakes/saved_tally.h"

namespace tavrimo::e2e {
namespace {

using fake::Fault;
using fake::Generation;

// Milliseconds since 1970 on the clock the program reads ends against.
std::int64_t UnixMsNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The value of a query item of a logged request ("GET /path?a=1&b=2"); "" when it has none.
std::string QueryItem(const std::string& line, const std::string& name) {
  for (const char* lead : {"?", "&"}) {
    const std::size_t at = line.find(lead + name + "=");
    if (at == std::string::npos) continue;
    const std::size_t start = at + name.size() + 2;
    return line.substr(start, line.find('&', start) - start);
  }
  return "";
}

// The post a logged media request is for ("" when it is no media request): the segment after the kind
// (/media/<id>…, /image/<id>/…), or the video_id of a play address of another line (/play/?video_id=<id>…).
std::string MediaPostOf(const std::string& line) {
  for (const std::string kind : {"/play/", "/media/", "/image/", "/clip/", "/direct/"}) {
    const std::string lead = "GET " + kind;
    if (line.rfind(lead, 0) != 0) continue;
    if (line.compare(lead.size(), 1, "?") == 0) return QueryItem(line, "video_id");
    const std::size_t start = lead.size();
    return line.substr(start, line.find_first_of("/.?", start) - start);
  }
  return "";
}

// The end written into an address (its x-expires), or 0.
std::int64_t EndIn(const std::string& address) {
  return std::atoll(QueryItem(address, "x-expires").c_str());
}

using LoggedRequest = FakeVideoService::LoggedRequest;

class ExpiryE2eTest : public E2eTest {
 protected:
  ExpiryE2eTest() { usesDayFolder = true; }
  void SetUp() override {
    E2eTest::SetUp();
    UseDownloadSettings(OneBodyAtATime());
  }

  // Lists user, then notes the end of each row's addresses as the listing gave them, by post: every address of a post
  // came in one answer and carries the same end.
  std::map<std::string, std::int64_t> ListAndNoteEnds(const std::string& secUid, const FakeUser& user) {
    ListUser(secUid, user);
    std::map<std::string, std::int64_t> ends;
    for (int row = 0; row < Store().RowCount(); ++row) {
      const PostMedia media = Store().RowMedia(row);
      std::vector<Text> addresses = media.playAddresses;
      addresses.insert(addresses.end(), media.imageAddresses.begin(), media.imageAddresses.end());
      std::int64_t end = 0;
      for (const Text& address : addresses) {
        if (EndIn(address) > 0) end = EndIn(address);
      }
      ends[media.postId] = end;
    }
    return ends;
  }

  // Chooses "全部下载", waits for the run's end and keeps the requests the fake saw meanwhile.
  bool DownloadAllKeepingRequests(std::chrono::milliseconds limit) {
    const std::size_t before = service.TimedRequestLog().size();
    const bool ended = DownloadAllAndWait(limit);
    const std::vector<LoggedRequest> log = service.TimedRequestLog();
    requests.assign(log.begin() + static_cast<std::ptrdiff_t>(before), log.end());
    return ended;
  }

  // The detail requests of the run, by the post they asked for.
  std::map<std::string, std::vector<LoggedRequest>> DetailsByPost() const {
    std::map<std::string, std::vector<LoggedRequest>> details;
    for (const LoggedRequest& request : requests) {
      if (request.line.rfind(std::string("GET ") + kDetailPath, 0) == 0) {
        details[QueryItem(request.line, "aweme_id")].push_back(request);
      }
    }
    return details;
  }

  // The run's media requests of one post that carry an end, in order.
  std::vector<LoggedRequest> MediaWithEndOf(const std::string& postId) const {
    std::vector<LoggedRequest> media;
    for (const LoggedRequest& request : requests) {
      if (MediaPostOf(request.line) == postId && EndIn(request.line) > 0) media.push_back(request);
    }
    return media;
  }

  std::vector<LoggedRequest> requests;  // of the last run
};

// The run takes longer than the listed addresses live: the rows that start early save from them, the later ones meet
// their end, ask the page for their post once and save from the fresh addresses.
TEST_F(ExpiryE2eTest, RowsThatMeetAnEndedAddressAskThePageOnceAndEverythingIsSaved) {
  // 30 posts: videos with qualities (their addresses carry the end and are asked as their bodies start), videos
  // with play addresses alone, image posts (one with a live-photo clip).
  FakeUser user;
  user.generation = Generation::kToday;
  for (int k = 0; k < 30; ++k) {
    FakeVideo video{"7410000000" + std::to_string(100 + k), "过期" + std::to_string(k), 3,
                    30000 + static_cast<std::size_t>(k) * 97};
    if (k % 5 == 2) {
      video.imageCount = 2;
      if (k == 2) video.clipImages = {2};
    } else {
      video.qualities = k % 5 != 4;
    }
    user.videos.push_back(video);
  }
  // The listed addresses live a few seconds past the program's margin; at 75 KB/s a video body takes about 0.4 s,
  // one at a time, so the run of about ten seconds outlasts them.
  service.SetMediaLifetime(static_cast<int>(kAddressEndMargin.count()) + 4);
  service.SetMediaRate(75000);
  const std::int64_t listedAt = UnixMsNow();
  const std::map<std::string, std::int64_t> ends = ListAndNoteEnds("MS4wLjABAAAAZXhwaXJ5LWUyZS1ob21lcGFnZQ", user);
  ASSERT_EQ(ends.size(), user.videos.size());
  for (const auto& [id, end] : ends) ASSERT_GT(end * 1000, listedAt) << id << ": no end in its listed addresses";
  // The fresh addresses outlive the run, so that an asked row never meets an end again.
  service.SetMediaLifetime(600);
  const int detailsBefore = service.DetailRequests();
  ASSERT_TRUE(DownloadAllKeepingRequests(90s)) << "the run did not end";

  // Every row saved, every file byte for byte, and nothing else in the folder.
  EXPECT_EQ(Statuses(), std::vector<std::string>(user.videos.size(), kSaved));
  std::map<std::string, std::string> expected;
  for (const FakeVideo& video : user.videos) {
    if (video.imageCount > 0) {
      for (int n = 1; n <= video.imageCount; ++n) {
        expected[*video.title + "_" + std::to_string(n) + ".jpg"] = FakeVideoService::ImageBytes(video.id, n);
      }
      for (int n : video.clipImages) {
        expected[*video.title + "_" + std::to_string(n) + ".mp4"] = FakeVideoService::ClipBytes(video.id, n);
      }
    } else {
      expected[*video.title + ".mp4"] =
          video.qualities ? FakeVideoService::QualityBytes(video.id, FakeVideoService::TopGear(false), video.mediaSize)
                          : FakeVideoService::MediaBytes(video.id, video.mediaSize);
    }
  }
  EXPECT_TRUE(DayFiles() == expected) << "the folder holds other files or other bytes";
  ASSERT_FALSE(boxes->WithPrefix(kDonePrefix).empty());
  EXPECT_EQ(boxes->WithPrefix(kDonePrefix).back().text, CompletionText(testing::TallyOfSaved(user.videos)));

  // A detail request per post that met an ended address and no other: each asked post asked once, at or after the
  // moment its listed addresses counted as ended, and from then on only its fresh addresses; each other post asked
  // only its listed addresses, before they counted as ended.
  const auto details = DetailsByPost();
  const std::int64_t marginMs = std::chrono::milliseconds(kAddressEndMargin).count();
  int met = 0;
  for (const FakeVideo& video : user.videos) {
    SCOPED_TRACE(video.id);
    const std::int64_t endMs = ends.at(video.id) * 1000;
    const std::vector<LoggedRequest> media = MediaWithEndOf(video.id);
    const auto asked = details.find(video.id);
    if (asked == details.end()) {
      for (const LoggedRequest& request : media) {
        EXPECT_EQ(EndIn(request.line) * 1000, endMs) << request.line;
        // The row looked at the end just before it sent the request: a moment's slack between the two.
        EXPECT_LT(request.arrivedMs, endMs - marginMs + 500)
            << request.line << " asked once its address counted as ended";
      }
      continue;
    }
    ++met;
    ASSERT_EQ(asked->second.size(), 1u) << "the post was asked for more than once";
    EXPECT_GE(asked->second.front().arrivedMs, endMs - marginMs) << "asked for before its addresses had ended";
    bool fresh = false;
    for (const LoggedRequest& request : media) {
      if (EndIn(request.line) * 1000 != endMs) fresh = true;
      // Once the fresh addresses came, no listed one is asked again.
      if (fresh) {
        EXPECT_GT(EndIn(request.line) * 1000, endMs) << request.line;
      }
    }
    EXPECT_TRUE(fresh) << "no fresh address of the post was asked";
  }
  EXPECT_EQ(service.DetailRequests() - detailsBefore, met) << "a detail request for no row that met an end";
  // The run both saved rows from their listed addresses and met ended ones.
  EXPECT_GT(met, 0);
  EXPECT_LT(met, static_cast<int>(user.videos.size()));
  RecordProperty("asked", met);
  std::printf("rows that asked for their post again: %d of %zu, expired refusals %d\n", met, user.videos.size(),
              service.ExpiredRefusals());
}

// Every listed address has ended by the run's start; one post's media is refused whatever its address: that row ends
// failed with the cause in its tooltip, and the rows after it still save.
TEST_F(ExpiryE2eTest, APostWhoseFreshAddressesAreRefusedTooFailsAndTheRunGoesOn) {
  FakeUser user;
  user.generation = Generation::kToday;
  user.videos = {FakeVideo{"7420000000101", "第一个", 1, 20000}, FakeVideo{"7420000000102", "被拒绝", 1, 20000},
                 FakeVideo{"7420000000103", "第三个", 1, 20000}};
  // The refused post's play address is its own, so that the refusal can single it out by path.
  service.SetEveryPlayAddress("7420000000102", service.OwnPlayAddress("7420000000102"));
  Fault refused;
  refused.status = 403;
  service.SetFault("/play/7420000000102", refused);
  service.SetFault("/media/7420000000102", refused);
  // Ended, by the program's margin, as soon as they are listed.
  service.SetMediaLifetime(2);
  ListUser("MS4wLjABAAAAZXhwaXJ5LWUyZS1yZWZ1c2Vk", user);
  service.SetMediaLifetime(600);
  const int detailsBefore = service.DetailRequests();
  ASSERT_TRUE(DownloadAllKeepingRequests(60s)) << "the run did not end";

  EXPECT_EQ(Statuses(), (std::vector<std::string>{kSaved, kSaveFailed, kSaved}));
  const QVariant tooltip = Window().VideoList()->data(Window().VideoList()->index(1, kStatusColumn), Qt::ToolTipRole);
  EXPECT_EQ(tooltip.toString().toStdString(),
            std::string(kSaveFailed) + " (下载地址已过期，重新获取的地址也无法下载 (HTTP 403))");
  // Each post asked for once; the refused one asked its fresh address (and no listed one).
  const auto details = DetailsByPost();
  EXPECT_EQ(service.DetailRequests() - detailsBefore, 3);
  for (const FakeVideo& video : user.videos) {
    SCOPED_TRACE(video.id);
    ASSERT_EQ(details.count(video.id) ? details.at(video.id).size() : 0u, 1u);
    // Sent from the page, whose scripts signed it.
    const std::string& line = details.at(video.id).front().line;
    EXPECT_FALSE(QueryItem(line, "msToken").empty()) << line;
    EXPECT_FALSE(QueryItem(line, "a_bogus").empty()) << line;
  }
  const std::vector<LoggedRequest> refusedMedia = MediaWithEndOf("7420000000102");
  ASSERT_FALSE(refusedMedia.empty());
  for (const LoggedRequest& request : refusedMedia) {
    EXPECT_GT(EndIn(request.line) * 1000, UnixMsNow() + 500 * 1000) << request.line << " is no fresh address";
  }
  EXPECT_EQ(DayFiles(), (std::map<std::string, std::string>{
                            {"第一个.mp4", FakeVideoService::MediaBytes("7420000000101", 20000)},
                            {"第三个.mp4", FakeVideoService::MediaBytes("7420000000103", 20000)}}));
  ASSERT_FALSE(boxes->WithPrefix(kDonePrefix).empty());
  EXPECT_EQ(boxes->WithPrefix(kDonePrefix).back().text, CompletionText(RunTally{2, 0, 0, false}));
}

}  // namespace
}  // namespace tavrimo::e2e
