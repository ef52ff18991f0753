// Web addresses: how one splits, its origin and query, a Location read against the address it answered, and the
// "Location:" header however it is written.
#include <gtest/gtest.h>

#include "download/redirect_lookup.h"
#include "net/session_response.h"
#include "util/web_address.h"

namespace tavrimo {
namespace {

TEST(WebAddress, AddressesSplitIntoTheirPartsAsWritten) {
  const struct {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<int> port;
    const char* path;
    std::optional<Text> query;
    std::optional<Text> fragment;
    const char* origin;
  } cases[] = {
      {"https://www.douyin.com/user/MS4?a=1#top", "https", "www.douyin.com", std::nullopt, "/user/MS4", "a=1", "top",
       "https://www.douyin.com"},
      {"HTTPS://WWW.Douyin.COM/User", "https", "www.douyin.com", std::nullopt, "/User", std::nullopt, std::nullopt,
       "https://www.douyin.com"},
      {"http://127.0.0.1:8080/x", "http", "127.0.0.1", 8080, "/x", std::nullopt, std::nullopt, "http://127.0.0.1:8080"},
      {"http://h:80/x", "http", "h", 80, "/x", std::nullopt, std::nullopt, "http://h"},
      {"https://h:443", "https", "h", 443, "", std::nullopt, std::nullopt, "https://h"},
      {"https://h:80/", "https", "h", 80, "/", std::nullopt, std::nullopt, "https://h:80"},
      {"http://h:/x", "http", "h", std::nullopt, "/x", std::nullopt, std::nullopt, "http://h"},
      {"http://[::1]:8080/p", "http", "[::1]", 8080, "/p", std::nullopt, std::nullopt, "http://[::1]:8080"},
      {"http://[FE80::1]/", "http", "[fe80::1]", std::nullopt, "/", std::nullopt, std::nullopt, "http://[fe80::1]"},
      {"https://user:secret@h.example:8443/p", "https", "h.example", 8443, "/p", std::nullopt, std::nullopt,
       "https://h.example:8443"},
      {"https://a@b@h/p", "https", "h", std::nullopt, "/p", std::nullopt, std::nullopt, "https://h"},
      {"https://h", "https", "h", std::nullopt, "", std::nullopt, std::nullopt, "https://h"},
      {"https://h?q=1", "https", "h", std::nullopt, "", "q=1", std::nullopt, "https://h"},
      {"https://h#f?x=1", "https", "h", std::nullopt, "", std::nullopt, "f?x=1", "https://h"},
      {"https://h/p?", "https", "h", std::nullopt, "/p", "", std::nullopt, "https://h"},
      {"https://h/%E4%BD%A0?t=%3D%26#%20", "https", "h", std::nullopt, "/%E4%BD%A0", "t=%3D%26", "%20", "https://h"},
  };
  for (const auto& c : cases) {
    const std::optional<WebAddress> address = WebAddress::Parse(c.text);
    ASSERT_TRUE(address) << c.text;
    EXPECT_EQ(address->Scheme(), c.scheme) << c.text;
    EXPECT_EQ(address->Host(), c.host) << c.text;
    EXPECT_EQ(address->Port(), c.port) << c.text;
    EXPECT_EQ(address->Path(), c.path) << c.text;
    EXPECT_EQ(address->Query(), c.query) << c.text;
    EXPECT_EQ(address->Fragment(), c.fragment) << c.text;
    EXPECT_EQ(address->Origin(), c.origin) << c.text;
    EXPECT_EQ(address->ToText(), c.text) << "nothing is re-cased, decoded or encoded";
    EXPECT_EQ(OriginOfAddress(c.text), c.origin) << c.text;
  }
}

TEST(WebAddress, WhatIsNotAnHttpAddressWithAHostIsRefused) {
  const std::string tooLong = "https://h/" + std::string(WebAddress::kMaxLength, 'a');
  const std::string longest = "https://h/" + std::string(WebAddress::kMaxLength - 10, 'a');
  const std::string cases[] = {
      "", "http://", "https://?q", "https:///p", "http:/h/p", "http:h", "//h/p", "/p?q", "h/p",
      "ftp://h/p", "file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "httpx://h/",
      "http://h:8o/", "http://h:65536/", "http://h:-1/", "http://h:+80/", "http://h:0000080/",
      "http://[::1/", "http://[::1]x/", "http://h/a b", "http://h/a\tb", std::string("http://h/a\0b", 12),
      "http://h/\r\nX-Injected: 1", " http://h/", "http://h/\x7F", tooLong,
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(WebAddress::Parse(text)) << text.substr(0, 60);
    EXPECT_FALSE(IsWebAddress(text)) << text.substr(0, 60);
    EXPECT_EQ(OriginOfAddress(text), "") << text.substr(0, 60);
  }
  EXPECT_TRUE(WebAddress::Parse(longest)) << "the longest text taken";
  EXPECT_FALSE(WebAddress::ParseReference(tooLong));
  EXPECT_FALSE(WebAddress::ParseReference("/a b"));
  EXPECT_FALSE(WebAddress::ParseReference("//[::1"));
}

TEST(WebAddress, ReferencesSplitWithoutASchemeOrHost) {
  const struct {
    const char* text;
    bool authority;
    const char* host;
    const char* path;
    std::optional<Text> query;
  } cases[] = {
      {"/aweme/v1/web/aweme/post/?max_cursor=0", false, "", "/aweme/v1/web/aweme/post/", "max_cursor=0"},
      {"//cdn.example/v.mp4", true, "cdn.example", "/v.mp4", std::nullopt},
      {"x/y?", false, "", "x/y", ""},
      {"", false, "", "", std::nullopt},
      {"file:///etc/passwd", true, "", "/etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<WebAddress> reference = WebAddress::ParseReference(c.text);
    ASSERT_TRUE(reference) << c.text;
    EXPECT_EQ(reference->HasAuthority(), c.authority) << c.text;
    EXPECT_EQ(reference->Host(), c.host) << c.text;
    EXPECT_EQ(reference->Path(), c.path) << c.text;
    EXPECT_EQ(reference->Query(), c.query) << c.text;
    EXPECT_EQ(reference->ToText(), c.text);
    EXPECT_EQ(reference->Origin(), "") << c.text;
  }
}

TEST(WebAddress, QueryValuesAreReadAndSetRaw) {
  const WebAddress address = *WebAddress::Parse("https://h/p?a=1&max_cursor=17&b&a=2&c=&t=%3D%26x#top");
  const struct {
    const char* name;
    std::optional<Text> value;
  } reads[] = {
      {"a", "1"},          // the first of repeated keys
      {"max_cursor", "17"}, {"b", ""}, {"c", ""}, {"t", "%3D%26x"},  // still encoded
      {"d", std::nullopt}, {"A", std::nullopt}, {"top", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& r : reads) EXPECT_EQ(address.QueryValue(r.name), r.value) << r.name;
  EXPECT_EQ(WebAddress::Parse("https://h/p")->QueryValue("a"), std::nullopt);

  const struct {
    const char* text;
    const char* name;
    const char* value;
    const char* expected;
  } writes[] = {
      {"https://h/p?a=1&b=2&a=3#f", "a", "9", "https://h/p?a=9&b=2#f"},
      {"https://h/p?b=2", "a", "%20", "https://h/p?b=2&a=%20"},
      {"https://h/p", "a", "1", "https://h/p?a=1"},
      {"https://h/p?", "a", "1", "https://h/p?a=1"},
      {"https://h/p?&b&&a#", "a", "", "https://h/p?b&a=#"},
  };
  for (const auto& w : writes) {
    EXPECT_EQ(WebAddress::Parse(w.text)->WithQueryValue(w.name, w.value).ToText(), w.expected) << w.text;
  }
  EXPECT_EQ(WebAddress::Parse("https://h/p?a=1&b=2&a=3&&c#f")->WithoutQueryItem("a").ToText(), "https://h/p?b=2&c#f");
  EXPECT_EQ(WebAddress::Parse("https://h/p?a=1")->WithoutQueryItem("a").ToText(), "https://h/p?");
  EXPECT_EQ(WebAddress::Parse("https://h/p")->WithoutQueryItem("a").ToText(), "https://h/p");
}

TEST(WebAddress, TheRefererOfMediaRequestsIsThePagesOrigin) {
  const struct {
    const char* page;
    const char* headers;
  } cases[] = {
      {"https://www.douyin.com/user/MS4?from=x", "Referer: https://www.douyin.com/\r\nUser-Agent: UA"},
      {"http://user:pw@127.0.0.1:8080/user/MS4", "Referer: http://127.0.0.1:8080/\r\nUser-Agent: UA"},
      {"HTTPS://WWW.Douyin.com:443", "Referer: https://www.douyin.com/\r\nUser-Agent: UA"},
      {"about:blank", "User-Agent: UA"},
      {"", "User-Agent: UA"},
      {"https://h/\r\nX: 1", "User-Agent: UA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MediaRequestHeaders(c.page, "UA"), c.headers) << c.page;
  }
  EXPECT_EQ(MediaRequestHeaders("https://h/p", ""), "Referer: https://h/");
}

TEST(WebAddress, ReferencesResolveAgainstTheirBase) {
  const Text base = "http://127.0.0.1:8080/play/abc/v?video_id=1&line=0#top";
  const struct {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"https://cdn.example/v.mp4", "https://cdn.example/v.mp4"},
      {"HTTP://Other/x", "HTTP://Other/x"},
      {"//cdn.example/v.mp4?a=1", "http://cdn.example/v.mp4?a=1"},
      {"/media/x.mp4", "http://127.0.0.1:8080/media/x.mp4"},
      {"/media/../media/./x.mp4?t=1", "http://127.0.0.1:8080/media/x.mp4?t=1"},
      {"x.mp4", "http://127.0.0.1:8080/play/abc/x.mp4"},
      {"../x.mp4", "http://127.0.0.1:8080/play/x.mp4"},
      {"../../../../x.mp4", "http://127.0.0.1:8080/x.mp4"},
      {"./", "http://127.0.0.1:8080/play/abc/"},
      {"?line=2", "http://127.0.0.1:8080/play/abc/v?line=2"},
      {"#here", "http://127.0.0.1:8080/play/abc/v#here"},
      {"", "http://127.0.0.1:8080/play/abc/v"},
      {"  /media/x.mp4\t", "http://127.0.0.1:8080/media/x.mp4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveReference(base, c.reference), c.expected) << c.reference;
  EXPECT_EQ(ResolveReference("http://127.0.0.1:8080", "x"), "http://127.0.0.1:8080/x") << "a base without a path";
  EXPECT_EQ(ResolveReference("http://h?q=1", "?r=2"), "http://h/?r=2");
  EXPECT_EQ(ResolveReference("/relative/base", "x"), "x") << "a base without a scheme";
  EXPECT_EQ(ResolveReference(base, "/a b"), "/a b") << "a refused result is the reference as it stands";
  const WebAddress parsed = *WebAddress::Parse(base);
  EXPECT_EQ(parsed.Resolve("/media/x.mp4")->Origin(), "http://127.0.0.1:8080");
  EXPECT_FALSE(parsed.Resolve("/a\x01z")) << "a control byte inside";
}

TEST(WebAddress, TheLocationHeaderIsFoundWithOrWithoutItsSpace) {
  const struct {
    const char* headers;
    // No value means that there is no such header, while an empty text means a header with nothing
    // after its colon. "Content-Location" must not match, although it ends in the same word.
    std::optional<Text> expected;
  } cases[] = {
      {"HTTP/1.1 302 Found\r\nLocation: /media/a\r\n\r\n", "/media/a"},
      {"HTTP/1.1 302 Found\r\nLocation:/media/a\r\n\r\n", "/media/a"},
      {"HTTP/1.1 302 Found\r\nlocation:\t http://h/x\r\n\r\n", "http://h/x"},
      {"HTTP/1.1 302 Found\r\nLocation:\r\n\r\n", ""},
      {"HTTP/1.1 302 Found\r\nContent-Location: /no\r\n\r\n", std::nullopt},
      {"HTTP/1.1 200 OK\r\nX-Location: /no\r\n\r\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RedirectLocationOf(c.headers), c.expected) << c.headers;
}

}  // namespace
}  // namespace tavrimo
