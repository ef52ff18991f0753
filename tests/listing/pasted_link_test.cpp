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

TEST(ReadPastedSource, TellsWhatAPastedTextNames) {
  using Kind = PastedSource::Kind;
  const struct {
    const char* pasted;
    Kind kind;
    SourceKind source;
    const char* id;
    const char* link;
  } cases[] = {
      // Posts: the app's share texts of a video and of a note, web links and the older host's share address.
      {"7.43 复制打开抖音，看看【小明的作品】周末去海边看日落🌅 #旅行 https://www.douyin.com/video/7381000000000000097 "
       "a@B.tx 12/31",
       Kind::kSource, SourceKind::kPost, "7381000000000000097", "https://www.douyin.com/video/7381000000000000097"},
      {"6.66 06/18 Ftk:/ 图文笔记来啦～ https://www.douyin.com/note/7381000000000000194/?previous_page=app_code_link，复制"
       "此链接",
       Kind::kSource, SourceKind::kPost, "7381000000000000194",
       "https://www.douyin.com/note/7381000000000000194/?previous_page=app_code_link"},
      {"https://www.iesdouyin.com/share/video/7381000000000000291/?region=CN&mid=1&u_code=0", Kind::kSource,
       SourceKind::kPost, "7381000000000000291",
       "https://www.iesdouyin.com/share/video/7381000000000000291/?region=CN&mid=1&u_code=0"},
      // The fake's links are http: a post's or a mix's own address is no short link to resolve.
      {"http://127.0.0.1:8080/video/42", Kind::kSource, SourceKind::kPost, "42", "http://127.0.0.1:8080/video/42"},
      {"http://127.0.0.1:8080/share/video/42/", Kind::kSource, SourceKind::kPost, "42",
       "http://127.0.0.1:8080/share/video/42/"},
      // A post playing over a homepage or the discover page: its modal_id wins over the page's own path.
      {"看这个！https://www.douyin.com/user/MS4wLjABAAAAx?modal_id=7381000000000000388&vid=1。", Kind::kSource,
       SourceKind::kPost, "7381000000000000388", "https://www.douyin.com/user/MS4wLjABAAAAx?modal_id=7381000000000000388&vid=1"},
      {"https://www.douyin.com/discover?modal_id=7381000000000000485", Kind::kSource, SourceKind::kPost,
       "7381000000000000485", "https://www.douyin.com/discover?modal_id=7381000000000000485"},
      {"https://www.douyin.com/?recommend=1&modal_id=7381000000000000582#comments", Kind::kSource, SourceKind::kPost,
       "7381000000000000582", "https://www.douyin.com/?recommend=1&modal_id=7381000000000000582#comments"},
      // A mix, in a sentence and with trailing punctuation.
      {"【合集】旅行日记🌍（共12集）https://www.douyin.com/collection/7290000000000001234！", Kind::kSource,
       SourceKind::kMix, "7290000000000001234", "https://www.douyin.com/collection/7290000000000001234"},
      {"https://www.douyin.com/collection/7290000000000001234/?from=share", Kind::kSource, SourceKind::kMix,
       "7290000000000001234", "https://www.douyin.com/collection/7290000000000001234/?from=share"},
      // Homepages, as before, with the person they name when the path names one.
      {"长按复制此条消息，打开抖音搜索，查看TA的更多作品。 https://www.douyin.com/user/MS4wLjABAAAAd3Rv?from=tab",
       Kind::kSource, SourceKind::kHomepage, "MS4wLjABAAAAd3Rv", "https://www.douyin.com/user/MS4wLjABAAAAd3Rv?from=tab"},
      {"https://www.iesdouyin.com/share/user/58841646784?share_type=link", Kind::kSource, SourceKind::kHomepage,
       "58841646784", "https://www.iesdouyin.com/share/user/58841646784?share_type=link"},
      {"https://www.douyin.com/user/self?showTab=like", Kind::kSource, SourceKind::kHomepage, "",
       "https://www.douyin.com/user/self?showTab=like"},
      {"HTTP://127.0.0.1:9/share/user/7?share_type=link", Kind::kSource, SourceKind::kHomepage, "7",
       "HTTP://127.0.0.1:9/share/user/7?share_type=link"},
      // Anything else on a web link is opened as typed, as before: a homepage naming nobody.
      {"https://www.douyin.com/discover", Kind::kSource, SourceKind::kHomepage, "", "https://www.douyin.com/discover"},
      {"https://www.douyin.com/video/not-a-number", Kind::kSource, SourceKind::kHomepage, "",
       "https://www.douyin.com/video/not-a-number"},
      {"https://www.douyin.com/video/", Kind::kSource, SourceKind::kHomepage, "", "https://www.douyin.com/video/"},
      {"https://www.douyin.com/video/7/comments", Kind::kSource, SourceKind::kHomepage, "",
       "https://www.douyin.com/video/7/comments"},
      {"https://www.douyin.com/discover?modal_id=abc", Kind::kSource, SourceKind::kHomepage, "",
       "https://www.douyin.com/discover?modal_id=abc"},
      {"https://www.douyin.com/discover#modal_id=7", Kind::kSource, SourceKind::kHomepage, "",
       "https://www.douyin.com/discover#modal_id=7"},
      // Short links to resolve first; the source is told by where they lead.
      {"3.05 复制打开抖音，看看【小红的作品】猫咪的一天 🐱 http://v.douyin.com/iRNBho6u/ 8@5.com 11/02", Kind::kShortLink,
       SourceKind::kHomepage, "", "http://v.douyin.com/iRNBho6u/"},
      {"http://127.0.0.1:8080/s/42/", Kind::kShortLink, SourceKind::kHomepage, "", "http://127.0.0.1:8080/s/42/"},
      // Several links: the first web link counts.
      {"先看 https://www.douyin.com/video/1 再看 https://www.douyin.com/collection/2", Kind::kSource, SourceKind::kPost,
       "1", "https://www.douyin.com/video/1"},
      {"合集 https://www.douyin.com/collection/2 和 http://v.douyin.com/x/", Kind::kSource, SourceKind::kMix, "2",
       "https://www.douyin.com/collection/2"},
      // No web link at all.
      {"长按复制此条消息，打开抖音搜索，查看TA的更多作品。", Kind::kNone, SourceKind::kHomepage, "", ""},
      {"www.douyin.com/video/7381000000000000097", Kind::kNone, SourceKind::kHomepage, "", ""},
      {"", Kind::kNone, SourceKind::kHomepage, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    const PastedSource pasted = ReadPastedSource(c.pasted);
    EXPECT_EQ(pasted.kind, c.kind);
    EXPECT_EQ(pasted.link, c.link);
    EXPECT_EQ(pasted.source.kind, c.source);
    EXPECT_EQ(pasted.source.id, c.id);
  }
}

TEST(ReadPastedSource, AShortLinkLeadsToTheSourceOfWhereItRedirects) {
  // What a short link's redirect names, read the same way as a pasted link.
  const struct {
    const char* address;
    ListSource source;
  } cases[] = {
      {"https://www.iesdouyin.com/share/video/7381000000000000097/?region=CN&mid=7&u_code=0&did=1",
       {SourceKind::kPost, "7381000000000000097"}},
      {"https://www.douyin.com/video/7381000000000000097", {SourceKind::kPost, "7381000000000000097"}},
      {"https://www.iesdouyin.com/share/user/MS4wLjABAAAAd3Rv?did=1&sec_uid=MS4wLjABAAAAd3Rv",
       {SourceKind::kHomepage, "MS4wLjABAAAAd3Rv"}},
      {"/share/video/5/", {SourceKind::kPost, "5"}},
      {"https://www.douyin.com/", {SourceKind::kHomepage, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SourceOfAddress(c.address), c.source) << c.address;
}

}  // namespace
}  // namespace tavrimo
