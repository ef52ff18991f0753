// Web addresses: a Location read against the address it answered, and the "Location:" header however it is
// written.
#include <gtest/gtest.h>

#include "net/session_response.h"
#include "util/web_address.h"

namespace tavrimo {
namespace {

// Checks the two steps of following a redirect: RedirectLocationOf takes the Location value out of
// a block of response headers, and ResolveReference turns such a value into a full address. The
// first test reads many forms of reference against one base with a port, two folders, a query and
// a fragment, so each result shows which parts of the base remain. Surplus "../" steps stop at the
// root, and blanks around a reference are dropped.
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
  // A base without a path gets "/" before the new query, which replaces its own.
  EXPECT_EQ(ResolveReference("http://h?q=1", "?r=2"), "http://h/?r=2");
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
