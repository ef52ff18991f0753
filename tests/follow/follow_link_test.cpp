// What a pasted link follows: a homepage or a mix named by the link itself (read, never asked for), or by the address a
// short link leads to (resolved at the fake on 127.0.0.1); anything else refused with the reason.
#include "follow/follow_link.h"

#include <gtest/gtest.h>

#include <optional>

#include "fake_service/fake_video_service.h"
#include "listing/pasted_link.h"
#include "runtime/event_loop.h"

namespace tavrimo {
namespace {

TEST(FollowLink, ReadsWhatTheLinkItselfNames) {
  const struct {
    Text pasted;
    bool ok;
    std::optional<ListSource> source;  // nothing: a short link to resolve first
  } cases[] = {
      {"看看 https://www.example.test/user/MS4wLjABAAAAabc?from=share 复制此链接", true,
       ListSource{SourceKind::kHomepage, "MS4wLjABAAAAabc"}},
      {"https://www.example.test/collection/7290000000000001234", true, ListSource{SourceKind::kMix, "7290000000000001234"}},
      {"http://s.example.test/AbCdEf/", true, std::nullopt},
      // Only "http" takes the short-link road; opened as it is, an https one names no person.
      {"https://s.example.test/AbCdEf/", false, std::nullopt},
      {"https://www.example.test/video/7400000000000000001", false, std::nullopt},
      {"https://www.example.test/user/self?showTab=like", false, std::nullopt},
      {"没有链接的文字", false, std::nullopt},
  };
  for (const auto& c : cases) {
    Result<std::optional<FollowTarget>> read = ReadFollowTarget(c.pasted);
    ASSERT_EQ(read.Ok(), c.ok) << c.pasted << ": " << read.Error();
    if (!c.ok) continue;
    ASSERT_EQ(read.Value().has_value(), c.source.has_value()) << c.pasted;
    if (c.source) {
      EXPECT_EQ(read.Value()->source, *c.source) << c.pasted;
    }
  }
  Result<std::optional<FollowTarget>> post = ReadFollowTarget("https://www.example.test/video/7400000000000000001");
  EXPECT_EQ(post.Error(), kNotFollowableMessage);
}

TEST(FollowLink, ResolvesAShortLinkToTheHomepageItLeadsTo) {
  fake::FakeVideoService service;
  const std::string secUid = "MS4wLjABAAAAZm9sbG93LWxpbmstdGVzdA";
  fake::FakeUser user;
  user.generation = fake::Generation::kToday;
  user.videos = {fake::VideoPost("7400000000000000101", "一", 1000)};
  service.AddUser(secUid, user);
  ASSERT_TRUE(service.Start());
  EventLoop loop;
  const struct {
    std::string pasted;
    bool ok;
    ListSource source;
  } cases[] = {
      {"分享主页 " + service.ProfileShortLink(secUid) + " 复制此链接", true, {SourceKind::kHomepage, secUid}},
      {service.PostShortLink("7400000000000000101"), false, {}},
      {"http://127.0.0.1:1/s/unreachable/", false, {}},
  };
  for (const auto& c : cases) {
    std::optional<Result<FollowTarget>> found;
    FindFollowTarget(loop, c.pasted, [&](Result<FollowTarget> target) { found = std::move(target); });
    ASSERT_TRUE(loop.RunUntil([&] { return found.has_value(); }, 20000)) << c.pasted;
    ASSERT_EQ(found->Ok(), c.ok) << c.pasted << ": " << found->Error();
    if (!c.ok) continue;
    EXPECT_EQ(found->Value().source, c.source);
    EXPECT_EQ(SourceOfAddress(found->Value().link), c.source) << "a sync opens " << found->Value().link;
  }
  service.Stop();
}

}  // namespace
}  // namespace tavrimo
