// The fake service's posts, mixes and the signed-in person's likes and collections: their pages, whose scripts ask
// for them with requests today's security script signs (as the profile page's do), their answers, and media
// addresses that expire.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "fake_service/fake_page_parts.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/video_list_fixture.h"

namespace tavrimo::fake {

// Whole seconds since the epoch by the system clock, the unit x-expires is written in, so
// WithExpiry and Expired compare the same kind of number.
long long UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

using fixtures::JsonString;
using httplib::Request;
using httplib::Response;

// Starts and ends without a separator, so each script writes '?' before it and '&' after it. It
// lands inside a single-quoted script string and so must hold no single quote.
constexpr char kCommon[] = "device_platform=webapp&aid=6383&channel=channel_pc_web";
// WithExpiry and Expired both work from this list: a media path left out of it would neither get
// an expiry nor be checked for one. The closing slash keeps a path such as /playlist from passing
// as /play/.
constexpr const char* kMediaPaths[] = {"/play/", "/media/", "/image/", "/clip/", "/direct/"};

bool IsMediaPath(const std::string& path) {
  // rfind with position 0 can match only at the very start, which makes it a prefix test that
  // doesn't search the rest of the path.
  return std::any_of(std::begin(kMediaPaths), std::end(kMediaPaths),
                     [&](const char* media) { return path.rfind(media, 0) == 0; });
}

// The service's answer to a list only a signed-in person may see: JSON, and no list in it.
void SetNotSignedIn(Response& res) {
  // The refusal is in the body, not in the HTTP status. As aweme_list is missing, the script of
  // PagedListHtml shows the login and stops paging.
  res.set_content("{\"status_code\":8,\"status_msg\":\"用户未登录\"}", "application/json");
}

// The word given goes into the HTML unescaped; the callers here pass fixed words, never text from
// the request.
void SetNotFound(Response& res, const std::string& what) {
  res.status = 404;
  res.set_content("<html><body>" + what + "不存在</body></html>", "text/html; charset=utf-8");
}

// The start of today's pages: the security script first, so that every request the page makes is signed.
std::string PageStart(const std::string& title) {
  // The script element is left open, with the helpers and common already defined. The caller
  // appends its own script and must close script, body and html itself.
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + " - 抖音</title>\n" +
         "<script src=\"/static/secsdk.js\"></script>\n" + kPageStyle + "</head>\n<body><ul id=\"posts\"></ul>\n" +
         kLoginOverlayHtml + "<script>\n" + kPageHelpersJs + kLoginOverlayJs + "var common = '" + kCommon + "';\n";
}

// A post's page: once loaded it asks for the post (the detail request, once), then for its comments; a post in a
// mix also asks for the mix's first page, as the page shows the mix beside the post.
std::string PostHtml(const std::string& videoId, const std::string& mixId) {
  // The comments request sits inside the detail callback, so it is made only after an answer that
  // holds a post. The mix request doesn't wait for the detail; an empty mixId is false in the
  // script and so asks for nothing.
  return PageStart("作品") + "var id = " + JsonString(videoId) + ", mixId = " + JsonString(mixId) + ";\n" +
         "window.addEventListener('load', function () {\n"
         "  getFetch('/aweme/v1/web/aweme/detail/?' + common + '&aweme_id=' + id, function (t) {\n"
         "    var a = parse(t); if (!a || !a.aweme_detail) return; render([a.aweme_detail]);\n"
         "    getFetch('/aweme/v1/web/comment/list/?' + common + '&aweme_id=' + id + '&cursor=0&count=20'); });\n"
         "  if (mixId) getXhr('/aweme/v1/web/mix/aweme/?' + common + '&mix_id=' + mixId + '&cursor=0&count=10'); });\n"
         "</script></body></html>\n";
}

// A page that lists posts a page at a time, the first once loaded and the next when scrolled to its end:
// listStart + cursorName=<cursor> + listEnd, the cursor taken from the answer's member of that name. An answer
// without a list (a visitor's) shows the login and ends the paging. first: script run before the first page.
std::string PagedListHtml(const std::string& title, const std::string& listStart, const std::string& cursorName,
                          const std::string& listEnd, const std::string& first) {
  // busy keeps a second scroll from asking for a page that is still on its way. An answer that
  // can't be parsed leaves cursor and hasMore as they were, so the next scroll asks for the same
  // page again. listStart is a script expression and brings its own quotes, while listEnd is
  // pasted inside a quoted string.
  return PageStart(title) + "var cursor = 0, hasMore = true, busy = false;\n" +
         "function more() { if (busy || !hasMore) return; busy = true;\n"
         "  getXhr(" + listStart + " + '&" + cursorName + "=' + cursor + '" + listEnd + "', function (t) {\n"
         "    busy = false; var a = parse(t); if (!a) return;\n"
         "    if (!a.aweme_list) { hasMore = false; showLogin(); return; }\n"
         "    render(a.aweme_list); cursor = a." + cursorName + "; hasMore = !!a.has_more; }); }\n"
         "window.addEventListener('load', function () {\n" + first + "  more(); });\n"
         "onScrolledToEnd(more);\n"
         "</script></body></html>\n";
}

}  // namespace

std::string FakeVideoService::PostPage(const std::string& videoId) const {
  const std::optional<PostPlace> post = PostOf(videoId);
  // An unknown id counts as no image post, so it still gets a /video/ address, which then answers
  // 404.
  const bool images = post && post->video.imageCount > 0;
  return BaseUrl() + (images ? "/note/" : "/video/") + videoId;
}

// This address leads to the /share/video/ route, which reads only the id in the path and sends the
// visitor on to PostPage.
std::string FakeVideoService::PostShareLink(const std::string& videoId) const {
  return BaseUrl() + "/share/video/" + videoId + "/?region=CN&mid=" + videoId +
         "&u_code=0&did=MS4wLjABAAAAfakedevice&with_sec_did=1&titleType=title&from_ssr=1&utm_source=copy" +
         "&utm_campaign=client_share&utm_medium=android&app=aweme";
}

// The code is made from "video/" and the id. ServePostShortLink computes it again from the same
// text to find the post, so the two must change together.
std::string FakeVideoService::PostShortLink(const std::string& videoId) const {
  return BaseUrl() + "/s/" + ShortCode("video/" + videoId) + "/";
}

std::string FakeVideoService::MixPage(const std::string& mixId) const { return BaseUrl() + "/collection/" + mixId; }
std::string FakeVideoService::LikesPage() const { return BaseUrl() + "/user/self?showTab=like"; }
// ServeOwnPage shows the collections for this exact showTab value only; any other value, or none,
// gives the likes.
std::string FakeVideoService::CollectionsPage() const { return BaseUrl() + "/user/self?showTab=favorite_collection"; }

// Each post is given its mix's id and name before it is stored, because PostHtml asks for the mix
// by the id the post itself carries. A mix already held under this id is replaced whole.
void FakeVideoService::AddMix(const std::string& mixId, FakeMix mix) {
  for (FakeVideo& video : mix.videos) {
    video.mixId = mixId;
    video.mixName = mix.name;
  }
  std::lock_guard lock(mutex_);
  mixes_[mixId] = std::move(mix);
}

// Does nothing for an unknown mix. New posts go to the end, so cursors already handed out keep
// their meaning: after a page that ended at cursor 20, the next one still starts with the 21st
// post.
void FakeVideoService::AddPostsToMix(const std::string& mixId, std::vector<FakeVideo> posts) {
  std::lock_guard lock(mutex_);
  auto mix = mixes_.find(mixId);
  if (mix == mixes_.end()) return;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  for (FakeVideo& video : posts) {
    // Zero stands for no time given and becomes the current time in milliseconds; a time the
    // caller set is kept.
    if (video.createTimeMs == 0) video.createTimeMs = static_cast<std::uint64_t>(now);
    video.mixId = mixId;
    video.mixName = mix->second.name;
    mix->second.videos.push_back(std::move(video));
  }
}

// Counts requests as they arrive, so those refused for their signature and those for unknown mixes
// are included. An id never asked for gives 0.
int FakeVideoService::MixRequestsOf(const std::string& mixId) const {
  std::lock_guard lock(mutex_);
  auto found = mixRequests_.find(mixId);
  return found == mixRequests_.end() ? 0 : found->second;
}

// Replaces likes and collections together. While none are set, the own page answers 404 and both
// list requests are refused, even for a signed-in person.
void FakeVideoService::SetOwnLists(FakeOwnLists lists) {
  std::lock_guard lock(mutex_);
  ownLists_ = std::move(lists);
}

// Looks through the users' posts, then the mixes, then the likes and the collections, and the
// first match wins. A post held by both a user and a mix is therefore answered as the user's copy,
// with that copy's mixId. It takes mutex_ itself, and its callers here don't hold the lock.
std::optional<FakeVideoService::PostPlace> FakeVideoService::PostOf(const std::string& videoId) const {
  std::lock_guard lock(mutex_);
  // Gives the position and not just a yes or no, because PostJson needs the index; the detail
  // answer of a mix's post so gets the same index as in OffsetPageJson.
  const auto find = [&](const std::vector<FakeVideo>& videos) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < videos.size(); ++i)
      if (videos[i].id == videoId) return i;
    return std::nullopt;
  };
  // Mixes and own lists have no FakeUser behind them, so one is made with just the id and the
  // nickname; its videos stay empty.
  const auto author = [](const std::string& secUid, const std::string& nickname) {
    FakeUser user;
    user.secUid = secUid;
    user.nickname = nickname;
    return user;
  };
  for (const auto& [id, user] : users_)
    if (auto at = find(user.videos)) return PostPlace{author(user.secUid, user.nickname), user.videos[*at], *at};
  for (const auto& [id, mix] : mixes_)
    if (auto at = find(mix.videos)) return PostPlace{author(mix.secUid, mix.nickname), mix.videos[*at], *at};
  if (ownLists_) {
    for (const auto* list : {&ownLists_->likes, &ownLists_->collections}) {
      if (auto at = find(*list)) {
        return PostPlace{author(ownLists_->authorSecUid, ownLists_->authorNickname), (*list)[*at], *at};
      }
    }
  }
  return std::nullopt;
}

// Each call hands out a fresh ttwid and remembers it in its Unescaped form, so a later lookup must
// use that form too. The lock covers only the insertion. set_header adds to the headers and
// doesn't replace, so both cookies are sent.
void FakeVideoService::SetPageCookies(Response& res) {
  std::string ttwid = "1%7C" + RandomHex(16);
  {
    std::lock_guard lock(mutex_);
    issuedTtwids_.insert(Unescaped(ttwid));
  }
  res.set_header("Set-Cookie", "ttwid=" + ttwid + "; Path=/; Max-Age=31536000; HttpOnly");
  res.set_header("Set-Cookie", "s_v_web_id=verify_" + RandomHex(8) + "; Path=/");
}

// The cursor is an offset into the whole list, and the answer's cursor is where the next page
// starts. With 23 posts and a count of 10, cursor 0 gives posts 0 to 9 and cursor 10, and cursor
// 20 gives the last three, cursor 23 and has_more 0. Empty or non-numeric text reads as 0, the
// first page; an offset past the end gives an empty list.
std::string FakeVideoService::OffsetPageJson(const FakeUser& author, const std::vector<FakeVideo>& videos,
                                             const std::string& cursorText, int count) const {
  const std::size_t total = videos.size();
  const std::size_t start = std::min<std::size_t>(std::strtoull(cursorText.c_str(), nullptr, 10), total);
  // At least one post per page, even for a count of 0 or less; otherwise the cursor would stand
  // still while has_more stayed 1, and a client would ask forever.
  const std::size_t end = std::min(start + static_cast<std::size_t>(std::clamp(count, 1, 100)), total);
  std::string json = "{\"status_code\":0,\"cursor\":" + std::to_string(end) +
                     ",\"has_more\":" + (end < total ? "1" : "0") + ",\"aweme_list\":[";
  for (std::size_t i = start; i < end; ++i) {
    // The index is the position in the whole list, not in the page, so it doesn't depend on how
    // the list is cut into pages.
    json += (i > start ? "," : "") + PostJson(author, videos[i], i, Generation::kToday);
  }
  return json + "],\"log_pb\":{\"impr_id\":\"20240610101010FAKE\"}}";
}

// Only media addresses that carry x-expires can expire. The comparison is strict, so an address
// still works during the very second it names; a value that isn't a number reads as 0 and has
// expired.
bool FakeVideoService::Expired(const Request& req) const {
  if (!IsMediaPath(req.path) || !req.has_param("x-expires")) return false;
  return std::strtoll(req.get_param_value("x-expires").c_str(), nullptr, 10) < UnixNow();
}

// Stamps the media addresses in finished JSON text. At time 1000 with a lifetime of 60, an address
// ending in /play/5 gets ?x-expires=1060. A lifetime of 0 or less returns the text unchanged.
std::string FakeVideoService::WithExpiry(std::string json) const {
  const int lifetime = mediaLifetime_.load();
  if (lifetime <= 0) return json;
  const std::string expires = "x-expires=" + std::to_string(UnixNow() + lifetime);
  for (const char* media : kMediaPaths) {
    // The opening quote is part of the search, so only strings that begin with a media address
    // match, not text that mentions one further in.
    const std::string start = "\"" + BaseUrl() + media;
    // The insertion comes after at, so at stays valid, and going on from at + 1 steps past this
    // address's opening quote and doesn't stamp it twice.
    for (std::size_t at = json.find(start); at != std::string::npos; at = json.find(start, at + 1)) {
      const std::size_t end = json.find('"', at + 1);
      if (end == std::string::npos) break;
      const bool query = json.substr(at, end - at).find('?') != std::string::npos;
      json.insert(end, (query ? "\\u0026" : "?") + expires);
    }
  }
  return json;
}

// No table of codes is kept: the ids are gathered under the lock, then each one's code is computed
// and compared after it is released. False means that nothing was written to res, and the caller
// must answer.
bool FakeVideoService::ServePostShortLink(const std::string& code, Response& res) {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, user] : users_)
      for (const FakeVideo& video : user.videos) ids.push_back(video.id);
    for (const auto& [id, mix] : mixes_)
      for (const FakeVideo& video : mix.videos) ids.push_back(video.id);
  }
  for (const std::string& id : ids) {
    if (ShortCode("video/" + id) != code) continue;
    SetFound(res, PostShareLink(id));
    return true;
  }
  return false;
}

void FakeVideoService::ServeOwnPage(const Request& req, Response& res) {
  std::optional<FakeOwnLists> lists;
  {
    std::lock_guard lock(mutex_);
    // A copy, so the page is built without the lock and a SetOwnLists in the meantime can't change
    // it halfway.
    lists = ownLists_;
  }
  if (!lists) return SetNotFound(res, "用户");
  // A visitor's page names nobody; its list request is refused all the same.
  const bool in = SignedIn(req);
  // For a visitor the id stays empty; the page still asks for the list, gets the refusal from
  // OwnListsOfSignedIn and shows the login.
  const std::string secUid = in ? lists->secUid : std::string();
  std::string first;
  if (in) {
    // Asks for the person's own posts before the first list page. No callback is given, so this
    // script does nothing with the answer.
    first = "  getFetch('/aweme/v1/web/aweme/post/?' + common + '&sec_user_id=" + secUid +
            "&max_cursor=0&count=18');\n";
  }
  SetPageCookies(res);
  if (req.get_param_value("showTab") == "favorite_collection") {
    res.set_content(
        PagedListHtml("我的收藏", "'/aweme/v1/web/aweme/listcollection/?' + common", "cursor", "&count=10", first),
                    "text/html; charset=utf-8");
    return;
  }
  // Put together, the first request ends in &sec_user_id=...&max_cursor=0&min_cursor=0&count=18.
  // ServeOwnLikes reads only max_cursor of these; the page length comes from the lists' pageSize.
  const std::string likes = "'/aweme/v1/web/aweme/favorite/?' + common + '&sec_user_id=" + secUid + "'";
  res.set_content(PagedListHtml("我的喜欢", likes, "max_cursor", "&min_cursor=0&count=18", first),
                  "text/html; charset=utf-8");
}

// An empty result means the refusal is already counted and written to res, so the caller must
// return without touching it. A signed-in person with no lists set is refused in the same way as a
// visitor.
std::optional<FakeOwnLists> FakeVideoService::OwnListsOfSignedIn(const Request& req, Response& res) {
  std::optional<FakeOwnLists> lists;
  {
    std::lock_guard lock(mutex_);
    lists = ownLists_;
  }
  if (lists && SignedIn(req)) return lists;
  ++ownListRefusals_;
  SetNotSignedIn(res);
  return std::nullopt;
}

void FakeVideoService::ServeOwnLikes(const Request& req, Response& res) {
  // The signature comes first: an unsigned request gets the empty answer and isn't counted among
  // the refusals for not being signed in.
  if (!AcceptSigned(req)) return SetEmpty(res);
  const std::optional<FakeOwnLists> lists = OwnListsOfSignedIn(req, res);
  if (!lists) return;
  // PageJson pages through a user's videos, so the likes are dressed up as the posts of one
  // made-up user, their common author.
  FakeUser liked;
  liked.videos = lists->likes;
  liked.secUid = lists->authorSecUid;
  liked.nickname = lists->authorNickname;
  res.set_content(PageJson(liked, req.get_param_value("max_cursor"), lists->pageSize, Generation::kToday),
                  "application/json");
  ++sourcePagesServed_;
}

// Needs server_ to exist already. The handlers hold this, so the service must outlive their use,
// and httplib may run them on several threads at once, which is why they take mutex_ around the
// shared maps.
void FakeVideoService::RouteSources() {
  const auto postPage = [this](const Request& req, Response& res) {
    const std::optional<PostPlace> post = PostOf(req.matches[1]);
    if (!post) return SetNotFound(res, "作品");
    SetPageCookies(res);
    res.set_content(PostHtml(post->video.id, post->video.mixId), "text/html; charset=utf-8");
  };
  server_->Get(R"(/video/([0-9]+)/?)", postPage);
  // Both paths share one handler, so a post opens under either of them, whatever its kind.
  server_->Get(R"(/note/([0-9]+)/?)", postPage);

  // The older host's share address of a post leads to its page.
  server_->Get(R"(/share/video/([0-9]+)/?)", [this](const Request& req, Response& res) {
    // The id is checked here because PostPage would make an address for an unknown post as well.
    if (!PostOf(req.matches[1])) return SetNotFound(res, "作品");
    SetFound(res, PostPage(req.matches[1]));
  });

  server_->Get(R"(/collection/([0-9]+)/?)", [this](const Request& req, Response& res) {
    const std::string mixId = req.matches[1];
    {
      std::lock_guard lock(mutex_);
      if (mixes_.count(mixId) == 0) return SetNotFound(res, "合集");
    }
    SetPageCookies(res);
    res.set_content(PagedListHtml("合集", "'/aweme/v1/web/mix/aweme/?' + common + '&mix_id=" + mixId + "'", "cursor",
                                  "&count=10", ""),
                    "text/html; charset=utf-8");
  });

  server_->Get("/aweme/v1/web/aweme/detail/", [this](const Request& req, Response& res) {
    // Counted before the signature check, so refused requests show up in the number too.
    ++detailRequests_;
    if (!AcceptSigned(req)) return SetEmpty(res);
    const std::optional<PostPlace> post = PostOf(req.get_param_value("aweme_id"));
    // An unknown post is still a successful answer with a null aweme_detail; the page's script
    // stops there and doesn't ask for comments.
    const std::string detail = post ? PostJson(post->author, post->video, post->index, Generation::kToday) : "null";
    res.set_content("{\"status_code\":0,\"aweme_detail\":" + detail + ",\"log_pb\":{\"impr_id\":\"FAKE\"}}",
                    "application/json");
  });

  server_->Get("/aweme/v1/web/mix/aweme/", [this](const Request& req, Response& res) {
    {
      std::lock_guard lock(mutex_);
      // Counted before the signature check, as MixRequestsOf reports every attempt; a mix id seen
      // for the first time starts from 0.
      ++mixRequests_[req.get_param_value("mix_id")];
    }
    if (!AcceptSigned(req)) return SetEmpty(res);
    std::optional<FakeMix> mix;
    {
      std::lock_guard lock(mutex_);
      auto it = mixes_.find(req.get_param_value("mix_id"));
      // The mix is copied so that the JSON is built outside the lock, from a list that
      // AddPostsToMix can't grow meanwhile.
      if (it != mixes_.end()) mix = it->second;
    }
    if (!mix) {
      // An empty list, not a missing one: the page takes it as the end of the list and doesn't
      // show the login. It isn't counted in sourcePagesServed_.
      return res.set_content("{\"status_code\":0,\"cursor\":0,\"has_more\":0,\"aweme_list\":[]}",
                             "application/json");
    }
    FakeUser author;
    author.secUid = mix->secUid;
    author.nickname = mix->nickname;
    res.set_content(OffsetPageJson(author, mix->videos, req.get_param_value("cursor"), mix->pageSize),
                    "application/json");
    ++sourcePagesServed_;
  });

  server_->Get("/aweme/v1/web/aweme/listcollection/", [this](const Request& req, Response& res) {
    if (!AcceptSigned(req)) return SetEmpty(res);
    const std::optional<FakeOwnLists> lists = OwnListsOfSignedIn(req, res);
    if (!lists) return;
    FakeUser author;
    author.secUid = lists->authorSecUid;
    author.nickname = lists->authorNickname;
    // Collections are paged by offset under the name cursor, unlike the likes, which go through
    // PageJson and max_cursor.
    res.set_content(OffsetPageJson(author, lists->collections, req.get_param_value("cursor"), lists->pageSize),
                    "application/json");
    ++sourcePagesServed_;
  });
}

// The kinds of post go by the remainders of i, so the mix is the same on every run. The mix's own
// secUid and nickname are left for the caller, and AddMix fills in each post's mix id and name.
FakeMix DemoMix() {
  FakeMix mix;
  mix.name = "旅行日记🌍 第一季";
  for (int i = 0; i < 23; ++i) {
    FakeVideo video;
    video.id = std::to_string(7391000000000000000ull + static_cast<unsigned long long>(i) * 97);
    video.desc = "旅行日记 第" + std::to_string(i + 1) + "集";
    // The posts at i = 1, 4, 7 and so on get no title, so the mix holds posts both with and
    // without one.
    if (i % 3 != 1) video.title = "【合集】" + *video.desc;
    // Sizes run from 20000 to 20220 in steps of 10, so no two posts of the mix have the same size.
    video.mediaSize = 20000 + static_cast<std::size_t>(i) * 10;
    switch (i % 5) {
      case 2: video.imageCount = 2; break;                                          // today's image post, 68
      case 4: video.imageCount = 3; video.awemeType = 2; video.clipImages = {1, 3}; break;  // live photos
      default: break;
    }
    if (i % 7 == 3) video.awemeType = 4;  // a video of another type
    mix.videos.push_back(video);
  }
  return mix;
}

// The ids start from other bases than those of DemoMix, so the three sets never overlap and
// PostOf, which takes the first match, can't find one list's post in another. The caller still has
// to set the person's and the author's ids.
FakeOwnLists DemoOwnLists() {
  FakeOwnLists lists;
  for (int i = 0; i < 25; ++i) {
    FakeVideo video;
    video.id = std::to_string(7392000000000000000ull + static_cast<unsigned long long>(i) * 89);
    video.desc = "喜欢的作品 " + std::to_string(i + 1) + " ❤️";
    video.mediaSize = 30000;
    // Four of the 25 likes, at i = 1, 7, 13 and 19, are image posts.
    if (i % 6 == 1) {
      video.imageCount = 2;
      video.clipImages = {2};
    }
    lists.likes.push_back(video);
  }
  for (int i = 0; i < 12; ++i) {
    FakeVideo video;
    video.id = std::to_string(7393000000000000000ull + static_cast<unsigned long long>(i) * 83);
    video.desc = "收藏的作品 " + std::to_string(i + 1) + " ⭐";
    video.title = "收藏 " + *video.desc;
    video.mediaSize = 30000;
    // Three of the 12 collected posts, at i = 3, 7 and 11, are posts with a single image.
    if (i % 4 == 3) {
      video.imageCount = 1;
      video.awemeType = 2;
    }
    lists.collections.push_back(video);
  }
  return lists;
}

}  // namespace tavrimo::fake
