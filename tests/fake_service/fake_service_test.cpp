// The fake video service answers the way the tool's roads expect, and its faults switch on per path.
#include "fake_service/fake_video_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace tavrimo::fake {
namespace {

class FakeServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeUser user;
    user.videos = {fake::VideoPost("va", "第一个视频", 1000), {"vb", std::nullopt, 1, 10, "", std::nullopt, 0}};
    service.AddUser("42", user);
    ASSERT_TRUE(service.Start());
    client = std::make_unique<httplib::Client>("127.0.0.1", service.Port());
  }
  FakeVideoService service;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(FakeServiceTest, ShortLinkRedirectPageNamesTheHomepage) {
  auto res = client->Get("/s/42/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 302);
  EXPECT_EQ(res->get_header_value("Location"), service.HomepageLink("42"));
  EXPECT_NE(res->body.find("<a href=\"" + service.HomepageLink("42") + "\">"), std::string::npos);
}

TEST_F(FakeServiceTest, ListNeedsThePageSignature) {
  std::string path = "/web/api/v2/aweme/post/?user_id=42&count=21&_signature=";
  auto good = client->Get(path + FakeVideoService::Signature("42"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->status, 200);
  EXPECT_NE(good->body.find("\"share_desc\":\"第一个视频\""), std::string::npos);
  EXPECT_NE(good->body.find(service.PlayAddress("va")), std::string::npos);
  auto bad = client->Get(path + "wrong");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 403);
  auto unknown = client->Get("/web/api/v2/aweme/post/?user_id=7&_signature=" + FakeVideoService::Signature("7"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  auto page = client->Get("/share/user/42?share_type=link");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("_signature="), std::string::npos);
}

TEST_F(FakeServiceTest, PlayRedirectsToMediaWhoseBytesAreKnown) {
  auto play = client->Get("/play/?video_id=va&line=0");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->status, 302);
  EXPECT_EQ(play->get_header_value("Location"), service.MediaAddress("va"));
  auto media = client->Get("/media/va.mp4");
  ASSERT_TRUE(media);
  EXPECT_EQ(media->body, FakeVideoService::MediaBytes("va", 1000));
  EXPECT_NE(FakeVideoService::MediaBytes("va", 64), FakeVideoService::MediaBytes("vb", 64));
  EXPECT_EQ(service.MediaRequestsStarted(), 1);
  EXPECT_EQ(service.MaxConcurrentMedia(), 1);
}

TEST_F(FakeServiceTest, FaultsApplyToTheirPathOnly) {
  Fault notFound;
  notFound.status = 404;
  service.SetFault("/media/va", notFound);
  Fault drop;
  drop.kind = Fault::Kind::kDropMidBody;
  service.SetFault("/media/vb", drop);
  Fault location;
  location.kind = Fault::Kind::kLocation;
  location.body = "file:///etc/passwd";
  service.SetFault("/play/", location);

  auto missing = client->Get("/media/va.mp4");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  auto broken = client->Get("/media/vb.mp4");
  EXPECT_FALSE(broken);  // the body ends before its announced length
  auto play = client->Get("/play/?video_id=va");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->get_header_value("Location"), "file:///etc/passwd");
  service.ClearFaults();
  auto fine = client->Get("/media/vb.mp4");
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->body.size(), 10u);
}

TEST_F(FakeServiceTest, OwnPlayAddressesStandInTheListAndRedirectLikeTheSharedOne) {
  service.SetPlayAddress("va", service.OwnPlayAddress("va"));
  service.SetPlayAddress("vb", "javascript:alert(1)");
  auto list = client->Get("/web/api/v2/aweme/post/?user_id=42&_signature=" + FakeVideoService::Signature("42"));
  ASSERT_TRUE(list);
  EXPECT_NE(list->body.find("\"" + service.OwnPlayAddress("va") + "\""), std::string::npos);
  EXPECT_EQ(list->body.find(service.PlayAddress("va")), std::string::npos);
  auto own = client->Get("/play/va");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 302);
  EXPECT_EQ(own->get_header_value("Location"), service.MediaAddress("va"));
  Fault gone;
  gone.status = 404;
  service.SetFault("/play/va", gone);
  auto faulted = client->Get("/play/va");
  ASSERT_TRUE(faulted);
  EXPECT_EQ(faulted->status, 404);
  auto shared = client->Get("/play/?video_id=va&line=0");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->status, 302) << "the fault is the own address's only";
}

TEST_F(FakeServiceTest, ShortAndTricklingBodies) {
  Fault shortBody;
  shortBody.kind = Fault::Kind::kShortBody;
  shortBody.body = std::string(5000, 's');
  shortBody.missingBytes = 1;
  service.SetFault("/media/va", shortBody);
  std::size_t received = 0;
  auto cut = client->Get("/media/va.mp4", [&](const char*, std::size_t length) {
    received += length;
    return true;
  });
  EXPECT_FALSE(cut) << "the body ends one byte before its announced length";
  EXPECT_EQ(received, 5000u);

  Fault trickle;
  trickle.kind = Fault::Kind::kTrickle;
  trickle.body = FakeVideoService::MediaBytes("vb", 50000);
  trickle.pieceBytes = 10000;
  trickle.stallMs = 20;
  service.SetFault("/media/vb", trickle);
  auto started = std::chrono::steady_clock::now();
  auto slow = client->Get("/media/vb.mp4");
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->body, trickle.body);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  EXPECT_EQ(service.MaxConcurrentMedia(), 1);
}

}  // namespace
}  // namespace tavrimo::fake
