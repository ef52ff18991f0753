// The web link taken out of a pasted text: share texts, links in sentences, letter case, texts without a link.
#include <gtest/gtest.h>

#include "listing/pasted_link.h"

namespace tavrimo {
namespace {

TEST(FindWebLink, TakesTheFirstWebLinkOfAPastedText) {
  const struct {
    const char* pasted;
    const char* link;
  } cases[] = {
      // The two share-text shapes of the service's app.
      {"长按复制此条消息，打开抖音搜索，查看TA的更多作品。 https://v.douyin.com/iRNBho6u/",
       "https://v.douyin.com/iRNBho6u/"},
      {"7.43 复制打开抖音，看看【某某的作品】… https://v.douyin.com/xxxx/ a@B.tx 12/31", "https://v.douyin.com/xxxx/"},
      // A bare link, as before.
      {"http://127.0.0.1:8080/s/42/", "http://127.0.0.1:8080/s/42/"},
      {"https://www.iesdouyin.com/share/user/1?share_type=link&u=2#top",
       "https://www.iesdouyin.com/share/user/1?share_type=link&u=2#top"},
      // Ended by CJK punctuation, brackets and white space.
      {"主页https://v.douyin.com/a1/，快来看", "https://v.douyin.com/a1/"},
      {"主页 https://v.douyin.com/a2/。", "https://v.douyin.com/a2/"},
      {"(主页 https://v.douyin.com/a3/)", "https://v.douyin.com/a3/"},
      {"【https://v.douyin.com/a4/】", "https://v.douyin.com/a4/"},
      {"（https://v.douyin.com/a5/）", "https://v.douyin.com/a5/"},
      {"see https://v.douyin.com/a6/.", "https://v.douyin.com/a6/"},
      {"see https://v.douyin.com/a7/?x=1, then", "https://v.douyin.com/a7/?x=1"},
      {"a\thttps://v.douyin.com/a8/\nnext line", "https://v.douyin.com/a8/"},
      {"\"https://v.douyin.com/a9/\"", "https://v.douyin.com/a9/"},
      {"https://v.douyin.com/a10/\xE3\x80\x80全角空格", "https://v.douyin.com/a10/"},
      // A bracket the link opened itself stays.
      {"https://example.test/wiki/A_(b) 后", "https://example.test/wiki/A_(b)"},
      // Any letter case of the scheme, kept as written.
      {"复制打开抖音 HTTP://127.0.0.1:9/share/user/7?share_type=link 看看", "HTTP://127.0.0.1:9/share/user/7?share_type=link"},
      {"HtTpS://v.douyin.com/b1/", "HtTpS://v.douyin.com/b1/"},
      // Two links: the first is taken.
      {"先看 https://v.douyin.com/first/ 再看 http://v.douyin.com/second/", "https://v.douyin.com/first/"},
      {"http://v.douyin.com/one/ https://v.douyin.com/two/", "http://v.douyin.com/one/"},
      // A scheme with nothing after it is not a link; a later real one is.
      {"http:// 然后 https://v.douyin.com/c1/", "https://v.douyin.com/c1/"},
  };
  for (const auto& c : cases) EXPECT_EQ(FindWebLink(c.pasted), c.link) << c.pasted;
}

TEST(FindWebLink, TextsWithoutAWebLinkGiveNothing) {
  const char* const cases[] = {
      "",
      "abc",
      "长按复制此条消息，打开抖音搜索，查看TA的更多作品。",
      "http://",
      "https:// ",
      "http:///path-without-host",
      "http:",
      "javascript:alert(1)",
      "data:text/html,<script>alert(1)</script>",
      "file:///etc/passwd",
      "ftp://127.0.0.1/video.mp4",
      "v.douyin.com/iRNBho6u/",
      "https：//v.douyin.com/fullwidth-colon/",
  };
  for (const char* pasted : cases) EXPECT_EQ(FindWebLink(pasted), "") << pasted;
}

TEST(FindWebLink, SchemeDecidesTheRoadAndTheAddressKind) {
  const struct {
    const char* address;
    bool web;
    bool shortLink;
  } cases[] = {
      {"http://v.douyin.com/x/", true, true},      {"HTTP://v.douyin.com/x/", true, false},
      {"Http://v.douyin.com/x/", true, false},     {"https://v.douyin.com/x/", true, false},
      {"HTTPS://www.iesdouyin.com/", true, false}, {"javascript:alert(1)", false, false},
      {"file:///etc/passwd", false, false},         {"data:text/html,x", false, false},
      {"", false, false},                           {"http://", false, true},
      {"//v.douyin.com/x/", false, false},          {"ftp://v.douyin.com/x/", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
    EXPECT_EQ(IsShortLink(c.address), c.shortLink) << c.address;
  }
}

}  // namespace
}  // namespace tavrimo
