// The platform HTTP layer's own rules: proxy texts, request header lines, URL splitting, character sets and the
// request object's members.
#include <gtest/gtest.h>

#include "local_http_server.h"
#include "platform/charset/charset_decode.h"
#include "platform/http/http_url.h"
#include "platform/http/proxy_list.h"
#include "platform/http/request_headers.h"
#include "platform/http/request_object.h"

namespace tavrimo {
namespace {

// Checks the HTTP layer from its text helpers up to the request object. The helper tests feed
// accepted and refused inputs and compare the returned flag as well as the output. The last test
// runs RequestObject against a loopback server and looks at both ends: what the object reports and
// what the server recorded. It depends on call order, since one object goes through several rounds
// of Open and Send and no round may leak into the next.
TEST(ProxyList, PicksTheEntryForTheScheme) {
  struct Case {
    std::string list;
    std::string scheme;
    bool valid;
    // Empty both for a refused list and for a valid one that means a direct connection; valid
    // tells the two apart.
    std::string expected;
  };
  // For http, "https=p2:81;http=p1" picks p1 and gives it port 80, because the entry names none.
  // An entry for the scheme beats a general one even when it comes later, as in "all:3128;
  // http=special:1". Ports run from 1 to 65535, so 0 and 65536 are refused.
  const Case cases[] = {
      {"127.0.0.1:8080", "http", true, "http://127.0.0.1:8080"},
      {"127.0.0.1:8080", "https", true, "http://127.0.0.1:8080"},
      {"http=127.0.0.1:8080", "http", true, "http://127.0.0.1:8080"},
      {"http=127.0.0.1:8080", "https", true, ""},  // names no proxy for https: direct
      {"https=p2:81;http=p1", "http", true, "http://p1:80"},
      {"https=p2:81 http=p1", "https", true, "http://p2:81"},
      {"all:3128; http=special:1", "http", true, "http://special:1"},
      {"http://proxy.local:3128", "http", true, "http://proxy.local:3128"},
      {"[::1]:8080", "http", true, "http://[::1]:8080"},
      {"", "http", true, ""},
      {"socks5://127.0.0.1:1080", "http", false, ""},
      {"host:0", "http", false, ""},
      {"host:65536", "http", false, ""},
      {"host:80x", "http", false, ""},
      {"first second:81", "http", true, "http://first:80"},  // a space separates entries; the first one wins
      {"user@host:80", "http", false, ""},
      {"[::1", "http", false, ""},
  };
  for (const Case& c : cases) {
    // Starts with leftover text, so a refused list passes only when the call clears the output.
    std::string url = "stale";
    EXPECT_EQ(ProxyForScheme(c.list, c.scheme, &url), c.valid) << c.list;
    EXPECT_EQ(url, c.expected) << c.list;
  }
}

TEST(RequestHeaderList, ReplaceByNameAndRefuseLineBreaks) {
  RequestHeaderList headers;
  EXPECT_TRUE(headers.Set("accept", "text/html"));
  EXPECT_TRUE(headers.Set("X-A", "1"));
  EXPECT_TRUE(headers.Set("Accept", "*/*"));  // replaces "accept", moves to the end
  ASSERT_EQ(headers.Fields().size(), 2u);
  EXPECT_EQ(headers.Fields()[0].name, "X-A");
  EXPECT_EQ(headers.Fields()[1].name, "Accept");
  EXPECT_EQ(headers.Fields()[1].value, "*/*");
  EXPECT_TRUE(headers.Has("ACCEPT"));

  EXPECT_TRUE(headers.Set("x-a", ""));  // an empty value removes
  EXPECT_FALSE(headers.Has("X-A"));
  EXPECT_TRUE(headers.Set("X-Empty", ""));  // and adds an empty header when there was none
  EXPECT_TRUE(headers.Has("X-Empty"));

  // The last value is built with an explicit length of 3; a plain literal would end at the NUL and
  // arrive as an acceptable "a".
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"", "v"}, {"Bad Name", "v"}, {"Bad:Name", "v"}, {"名字", "v"}, {"X-B", "a\r\nInjected: 1"},
           {"X-B", "a\nb"}, {"X-B", std::string("a\0b", 3)}}) {
    EXPECT_FALSE(headers.Set(name, value)) << name << " | " << value;
  }
  EXPECT_FALSE(headers.Has("X-B"));
  EXPECT_FALSE(headers.Has("Injected"));
}

TEST(RequestHeaderList, AddLines) {
  RequestHeaderList headers;
  // The empty line in the middle is skipped and the spaces after a colon are dropped, so four line
  // breaks give three fields.
  EXPECT_TRUE(headers.AddLines("User-Agent: U\r\n\r\nAccept:   a, b\r\nCookie: k=v; j=w\r\n"));
  ASSERT_EQ(headers.Fields().size(), 3u);
  EXPECT_EQ(headers.Fields()[1].value, "a, b");
  EXPECT_EQ(headers.Fields()[2].value, "k=v; j=w");
  // Lines are taken in order up to the first bad one: X is already stored, Y is never reached. A
  // false result can therefore leave part of the text in the list.
  EXPECT_FALSE(headers.AddLines("X: 1\r\nno colon\r\nY: 2"));
  EXPECT_TRUE(headers.Has("X"));
  EXPECT_FALSE(headers.Has("Y"));
  EXPECT_FALSE(headers.AddLines(": no name"));
  EXPECT_FALSE(headers.AddLines("X-C: 1\nX-D: 2"));  // a bare LF inside a line
}

TEST(HttpUrl, SplitsOnlyHttpAndHttps) {
  struct Case {
    std::string url;
    bool ok;
    std::string scheme, host;
    int port;
    std::string objectName;
  };
  // Without a port the scheme decides, 80 or 443. The scheme is lowercased while the host keeps
  // its case, user data and fragment are dropped, and the query stays in objectName. The row with
  // a NUL gives its length as 19: 17 characters of URL, the NUL and the x.
  const Case cases[] = {
      {"http://127.0.0.1", true, "http", "127.0.0.1", 80, "/"},
      {"https://localhost/a/b?x=1&y=2", true, "https", "localhost", 443, "/a/b?x=1&y=2"},
      {"HTTP://Example.COM:8080/P", true, "http", "Example.COM", 8080, "/P"},
      {"http://u:p@127.0.0.1:81/x#frag", true, "http", "127.0.0.1", 81, "/x"},
      {"http://[::1]:81/", true, "http", "[::1]", 81, "/"},
      {"http://127.0.0.1/?", true, "http", "127.0.0.1", 80, "/?"},
      {"file:///etc/passwd", false, "", "", 0, ""},
      {"ftp://127.0.0.1/x", false, "", "", 0, ""},
      {"dict://127.0.0.1:11211/stat", false, "", "", 0, ""},
      {"gopher://127.0.0.1/", false, "", "", 0, ""},
      {"127.0.0.1/x", false, "", "", 0, ""},
      {"http://", false, "", "", 0, ""},
      {"http://127.0.0.1:99999/", false, "", "", 0, ""},
      {"http://a b/", false, "", "", 0, ""},
      {std::string("http://127.0.0.1/\0x", 19), false, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    HttpUrlParts parts;
    ASSERT_EQ(SplitHttpUrl(c.url, &parts), c.ok) << c.url;
    // For a refused URL only the returned flag is checked, not what parts holds.
    if (!c.ok) continue;
    EXPECT_EQ(parts.scheme, c.scheme) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.objectName, c.objectName) << c.url;
    EXPECT_EQ(parts.secure, c.scheme == "https") << c.url;
  }
}

TEST(Charset, DecodesKnownSetsAndRefusesUnknownNames) {
  struct Case {
    std::string bytes;
    std::string name;
    bool known;
    std::string expected;
  };
  // The literal "a\xFF" "b" is split because b is a hex digit and would otherwise join the escape.
  // In "ab\xD6" the D6 is a lead byte without its second byte, so it alone becomes EF BF BD, the
  // UTF-8 form of U+FFFD.
  const Case cases[] = {
      {"\xD6\xD0\xCE\xC4", "gbk", true, "中文"},
      {"\xD6\xD0\xCE\xC4", "GB2312", true, "中文"},
      {"\x81\x40", "gb2312", true, "丂"},  // outside GB2312 proper: "gb2312" means code page 936, as on Windows
      {"\xA4\xA4\xA4\xE5", "big5", true, "中文"},
      {"caf\xE9", "iso-8859-1", true, "café"},
      {"\x8F\xE3", "shift_jis", true, "上"},
      {"a\xFF" "b", "gbk", true, "a\xEF\xBF\xBD" "b"},  // an invalid byte becomes U+FFFD
      {"ab\xD6", "gbk", true, "ab\xEF\xBF\xBD"},         // a sequence cut off at the end too
      {"", "gbk", true, ""},
      {"abc", "x-no-such-set", false, ""},
      {"abc", "utf-8//IGNORE", false, ""},
      {"abc", "", false, ""},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    EXPECT_EQ(DecodeCharsetToUtf8(ByteSet(c.bytes.begin(), c.bytes.end()), c.name, &out), c.known) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
  EXPECT_TRUE(CharsetIsUtf8("UTF-8"));
  EXPECT_TRUE(CharsetIsUtf8("utf8"));
  EXPECT_FALSE(CharsetIsUtf8("utf-16"));
}

TEST(RequestObjectMembers, OpenSendAndTheirOrder) {
  test::LocalHttpServer server;
  server.Route(".*", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("X-Reply", "1");
    response.set_content("body", "text/plain");
  });
  // Must come before the first Url call, which puts the port chosen here into the address.
  ASSERT_TRUE(server.Start());

  RequestObject object;
  ASSERT_TRUE(object.Valid());
  EXPECT_FALSE(object.SetRequestHeader("X", "1")) << "before Open";
  EXPECT_FALSE(object.Send()) << "before Open";
  EXPECT_FALSE(object.Open("GET", "file:///etc/passwd"));
  EXPECT_FALSE(object.Open("G ET", server.Url("/")));
  EXPECT_FALSE(object.Open("GET", server.Url("/"), true)) << "no asynchronous requests";
  EXPECT_FALSE(object.SetProxy(RequestObject::kProxySettingProxy, "socks5://x:1"));
  EXPECT_FALSE(object.SetProxy(7, "x:1"));
  EXPECT_FALSE(object.SetTimeouts(-1, 0, 0, 0));

  ASSERT_TRUE(object.Open("GET", server.Url("/x")));
  EXPECT_FALSE(object.SetOption(99, true));
  EXPECT_TRUE(object.SetRequestHeader("X-Call", "1"));
  ASSERT_TRUE(object.Send());
  EXPECT_EQ(object.Status(), 200);
  EXPECT_EQ(object.ResponseBody(), test::Bytes("body"));
  std::string headers = object.GetAllResponseHeaders();
  EXPECT_NE(headers.find("X-Reply: 1\r\n"), std::string::npos);
  // The header block closes with an empty line. On a text shorter than four characters the
  // subtraction would wrap and substr would throw.
  EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
  EXPECT_EQ(server.Last().Value("X-Call"), "1");
  EXPECT_EQ(server.Last().Value("User-Agent"), "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)");
  EXPECT_FALSE(object.Send()) << "a request is sent once";
  EXPECT_FALSE(object.SetRequestHeader("X", "1")) << "after Send";

  // The next Open starts clean: no headers of the last request, redirects on again.
  ASSERT_TRUE(object.Open("GET", server.Url("/y")));
  ASSERT_TRUE(object.Send());
  EXPECT_TRUE(server.Last().Values("X-Call").empty());
  // Taking the body hands it over and leaves the object with an empty one, as the next line
  // checks.
  EXPECT_EQ(object.TakeResponseBody(), test::Bytes("body"));
  EXPECT_TRUE(object.ResponseBody().empty());

  // Methods one after another on the same object: nothing of the last request's method or body stays behind.
  struct Step {
    const char* method;
    std::string body;
    const char* contentLength;  // nullptr: no Content-Length header at all
  };
  // The order matters: a GET follows a POST that had a body, so a leftover body or length would
  // show. GET drops the body it is given. POST and PUT announce an empty body with "0", while
  // DELETE sends a length only when it has a body, here 2 for "xy".
  const Step steps[] = {{"POST", "a=1", "3"}, {"GET", "ignored", nullptr}, {"PUT", "", "0"},
                        {"DELETE", "", nullptr}, {"POST", "", "0"},        {"DELETE", "xy", "2"},
                        {"GET", "", nullptr}};
  for (const Step& step : steps) {
    ASSERT_TRUE(object.Open(step.method, server.Url("/m")));
    ASSERT_TRUE(object.Send(step.body)) << step.method;
    test::RecordedRequest got = server.Last();
    EXPECT_EQ(got.method, step.method);
    // Absence is checked through Values, because Value returns "" both for an absent header and
    // for an empty one.
    if (step.contentLength == nullptr) {
      EXPECT_TRUE(got.Values("Content-Length").empty()) << step.method;
      EXPECT_EQ(got.body, "") << step.method;
    } else {
      EXPECT_EQ(got.Value("Content-Length"), step.contentLength) << step.method;
      EXPECT_EQ(got.body, step.body) << step.method;
    }
    EXPECT_TRUE(got.Values("Content-Type").empty()) << "the layer adds no Content-Type of its own";
    EXPECT_TRUE(got.Values("Expect").empty());
  }
}

}  // namespace
}  // namespace tavrimo
