// The fake service's 2020 and today's generations: short links and share addresses that redirect, the 2020
// homepage whose signed list may be fetched again, and today's profile page whose security script signs every
// request under /aweme/v1/web/ with a single-use a_bogus bound to the browser's agent and cookie.
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "fake_service/fake_page_parts.h"
#include "fake_service/fake_video_service.h"
#include "fixtures/video_list_fixture.h"

namespace tavrimo::fake {

void SetFound(httplib::Response& res, const std::string& target) {
  res.status = 302;
  res.set_header("Location", target);
  res.set_content("<a href=\"" + target + "\">Found</a>.", "text/html; charset=utf-8");
}

void SetEmpty(httplib::Response& res) {
  res.status = 200;
  res.set_content("", "application/json");
}

std::string RandomHex(int bytes) {
  static std::mutex mutex;
  static std::mt19937_64 engine{std::random_device{}()};
  std::lock_guard lock(mutex);
  std::string out;
  for (int i = 0; i < bytes; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(engine() & 0xff));
    out += pair;
  }
  return out;
}

std::string Unescaped(std::string value) {
  for (std::size_t at; (at = value.find("%7C")) != std::string::npos;) value.replace(at, 3, "|");
  return value;
}

std::string CookieValue(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    pair.erase(0, pair.find_first_not_of(' '));
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return std::string();
}

namespace {

using fixtures::JsonString;

// Posts are newest first, one every seven hours back from this time; a cursor is such a time in milliseconds,
// which does not fit in 32 bits.
constexpr std::uint64_t kNewestPostMs = 1718000000000ull;
constexpr std::uint64_t kPostSpacingMs = 7ull * 3600 * 1000;
constexpr char kSignedPrefix[] = "/aweme/v1/web/";

std::uint64_t PostTimeMs(std::size_t index) { return kNewestPostMs - index * kPostSpacingMs; }
// Video at place index of user's list: a post added while the tool runs (AddPostsToUser) carries the moment it was
// added; the others keep the time of their first place, however many came before them since.
std::uint64_t PostTimeMs(const FakeUser& user, const FakeVideo& video, std::size_t index) {
  if (video.createTimeMs != 0) return video.createTimeMs;
  return PostTimeMs(index - std::min(index, user.postsAddedLater));
}

}  // namespace

std::int64_t FakeVideoService::PostCreateTime(std::size_t index, std::size_t addedLater) {
  return static_cast<std::int64_t>(PostTimeMs(index - std::min(index, addedLater)) / 1000);
}

namespace {

std::string HasMoreText(bool more, FakeUser::HasMoreForm form, std::size_t page) {
  bool asBoolean = form == FakeUser::HasMoreForm::kBoolean ||
                   (form == FakeUser::HasMoreForm::kAlternating && page % 2 == 1);
  if (asBoolean) return more ? "true" : "false";
  return more ? "1" : "0";
}

// The 2020 homepage: its script signs with _signature (the same for every page of a user) and pages by
// max_cursor; nothing wraps XMLHttpRequest, so a list request without _signature is refused with 403.
std::string Page2020Html(const std::string& secUid, bool lateListRequest) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>抖音-原创音乐短视频社区</title>\n" +
         std::string(kPageStyle) + "</head>\n<body><ul id=\"posts\"></ul>\n<script>\n" + kPageHelpersJs +
         "var secUid = " + JsonString(secUid) + ";\n"
         "var cursor = 0, hasMore = true, busy = false;\n"
         "function sign(s) { s = 'tavrimo-page:' + s; var h = 2166136261;\n"
         "  for (var i = 0; i < s.length; i++) { h = Math.imul(h ^ s.charCodeAt(i), 16777619) >>> 0; }\n"
         "  return h.toString(36); }\n"
         "function more() { if (busy || !hasMore) return; busy = true;\n"
         "  getXhr('/web/api/v2/aweme/post/?sec_uid=' + encodeURIComponent(secUid) + '&count=21&max_cursor=' +\n"
         "      cursor + '&aid=1128&_signature=' + sign(secUid), function (t) {\n"
         "    busy = false; var a = parse(t); if (!a) return;\n"
         "    render(a.aweme_list || []); cursor = a.max_cursor; hasMore = !!a.has_more; }); }\n"
         "window.addEventListener('load', function () {\n"
         "  getXhr('/web/api/v2/user/info/?sec_uid=' + encodeURIComponent(secUid)); more(); });\n"
         "onScrolledToEnd(more);\n" +
         (lateListRequest ? "window.addEventListener('pagehide', function () {\n"
                            "  fetch('/web/api/v2/aweme/post/?sec_uid=' + encodeURIComponent(secUid) +\n"
                            "      '&count=21&max_cursor=0&aid=1128&_signature=' + sign(secUid), {keepalive: true}); });\n"
                          : "") +
         "</script></body></html>\n";
}

// Today's security script. It wraps XMLHttpRequest.prototype.open and fetch; every address under /aweme/v1/web/
// leaves with msToken (one per page load) and a_bogus = bogus(query, navigator.userAgent, counter) appended last.
// bogus() must match FakeVideoService::ABogus. Like the service's, it signs nothing for a browser it takes for a
// robot (looksAutomated, the rules of README.md): those requests leave unsigned and are refused, and today's
// profile page shows its check instead of asking for its list. hintsSent: whether the browser sent Sec-CH-UA when it
// asked for the script.
std::string SecurityJs(bool hintsSent) {
  return std::string("(function () {\n  var hintsSent = ") + (hintsSent ? "true" : "false") + ";\n" +
    "  function looksAutomated() {\n"
    "    if (navigator.webdriver || /Headless/.test(navigator.userAgent) || !hintsSent) return true;\n"
    "    var d = navigator.userAgentData;\n"
    "    if (!d || !d.brands || !d.brands.length) return true;\n"
    "    for (var i = 0; i < d.brands.length; i++) if (/Headless/.test(d.brands[i].brand)) return true;\n"
    "    return screen.width < window.outerWidth || screen.height < window.outerHeight; }\n"
    "  window.looksAutomated = looksAutomated;\n"
    "  var counter = 0;\n"
    "  var msToken = '';\n"
    "  var letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';\n"
    "  for (var i = 0; i < 107; i++) msToken += letters.charAt(Math.floor(Math.random() * 64));\n"
    "  function hex8(n) { return ('0000000' + (n >>> 0).toString(16)).slice(-8); }\n"
    "  function bogus(query, agent, n) {\n"
    "    var s = unescape(encodeURIComponent(query + '|' + agent + '|' + n)), a = 2166136261, b = 0x9747b28c;\n"
    "    for (var i = 0; i < s.length; i++) { var c = s.charCodeAt(i);\n"
    "      a = Math.imul(a ^ c, 16777619) >>> 0;\n"
    "      b = Math.imul(b ^ c, 0x5bd1e995) >>> 0; b = (b ^ (b >>> 15)) >>> 0; }\n"
    "    return hex8(a) + hex8(b) + '-' + n; }\n"
    "  function signed(address) {\n"
    "    if (looksAutomated()) return address;\n"
    "    var u; try { u = new URL(address, location.href); } catch (e) { return address; }\n"
    "    if (u.origin !== location.origin || u.pathname.indexOf('/aweme/v1/web/') !== 0) return address;\n"
    "    var query = (u.search ? u.search.slice(1) + '&' : '') + 'msToken=' + msToken;\n"
    "    counter += 1;\n"
    "    return u.origin + u.pathname + '?' + query + '&a_bogus=' + bogus(query, navigator.userAgent, counter); }\n"
    "  var open = XMLHttpRequest.prototype.open;\n"
    "  XMLHttpRequest.prototype.open = function (method, address) {\n"
    "    var args = Array.prototype.slice.call(arguments); args[1] = signed(String(address));\n"
    "    return open.apply(this, args); };\n"
    "  var pageFetch = window.fetch;\n"
    "  window.fetch = function (input, init) {\n"
    "    if (input instanceof Request) return pageFetch.call(this, new Request(signed(input.url), input), init);\n"
    "    return pageFetch.call(this, signed(String(input)), init); };\n"
    "  window.bogus = bogus;\n"
    "})();\n";
}

// Today's profile page: asks for the profile and the favourites (decoys), then its first list page; comments on
// the first post follow its answer. With a verification it first shows a check and asks for nothing.
std::string ProfileHtml(const std::string& secUid, const FakeUser& user) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>的主页 - 抖音</title>\n"
         "<script src=\"/static/secsdk.js\"></script>\n" +
         std::string(kPageStyle) +
         "</head>\n<body><div id=\"captcha\" style=\"display:none\">" +
         (user.checkWithoutWords ? "" : "请完成下列验证后继续\n") +
         "  <div id=\"track\"><div id=\"knob\"></div></div>" +
         (user.checkWithoutWords ? "" : "按住左边按钮拖动完成上方拼图") + "</div>\n"
         "<div id=\"profile\"></div><ul id=\"posts\"></ul>\n" + kLoginOverlayHtml + "<script>\n" +
         kPageHelpersJs + kLoginOverlayJs + "var secUid = " + JsonString(secUid) + ";\n" +
         "var needsCheck = " + (user.verification ? "true" : "false") + ";\n" +
         // A browser the security script takes for a robot gets the check instead of the list.
         "function checkFirst() { return needsCheck || (window.looksAutomated ? looksAutomated() : true); }\n" +
         "var listGet = " + (user.listThroughFetch ? "getFetch" : "getXhr") + ";\n" +
         "var drawDelay = " + std::to_string(user.drawDelayMs) + ";\n" +
         "function drawnLater(draw) { return function (t) {\n"
         "  if (drawDelay > 0) setTimeout(function () { draw(t); }, drawDelay); else draw(t); }; }\n" +
         "var common = 'device_platform=webapp&aid=6383&channel=channel_pc_web';\n"
         "var cursor = 0, hasMore = true, busy = false, started = false, firstId = '';\n"
         "function more() { if (!started || busy || !hasMore) return; busy = true;\n"
         "  listGet('/aweme/v1/web/aweme/post/?' + common + '&sec_user_id=' + encodeURIComponent(secUid) +\n"
         "      '&max_cursor=' + cursor + '&locate_query=false&show_live_replay_strategy=1&need_time_list=' +\n"
         "      (cursor ? 0 : 1) + '&time_list_query=0&whale_cut_token=&cut_version=1&count=18' +\n"
         "      '&publish_video_strategy_type=2&pc_client_type=1&version_code=170400&version_name=17.4.0' +\n"
         "      '&cookie_enabled=true&platform=PC', drawnLater(function (t) {\n"
         "    busy = false; var a = parse(t); if (!a) return;\n"
         "    if (!a.aweme_list) { showLogin(); return; }\n"
         "    var list = a.aweme_list || []; render(list);\n"
         "    if (!firstId && list.length) { firstId = list[0].aweme_id;\n"
         "      getFetch('/aweme/v1/web/comment/list/?' + common + '&aweme_id=' + firstId + '&cursor=0&count=20'); }\n"
         "    cursor = a.max_cursor; hasMore = !!a.has_more; })); }\n"
         "function start() { started = true;\n"
         "  getFetch('/aweme/v1/web/user/profile/other/?' + common + '&sec_user_id=' + encodeURIComponent(secUid),\n"
         "    function (t) { var a = parse(t);\n"
         "      if (a && a.user) document.getElementById('profile').textContent = a.user.nickname; });\n"
         "  getXhr('/aweme/v1/web/aweme/favorite/?' + common + '&sec_user_id=' + encodeURIComponent(secUid) +\n"
         "      '&max_cursor=0&min_cursor=0&count=18');\n"
         "  getXhr('/aweme/v1/web/aweme/listcollection/?' + common + '&cursor=0&count=10');\n"
         "  more(); }\n"
         // The check: the knob must be dragged to the end of its track by a person's (trusted) mouse.
         "var knob = document.getElementById('knob'), track = document.getElementById('track'), dragFrom = -1;\n"
         "knob.addEventListener('mousedown', function (e) { if (e.isTrusted) dragFrom = e.clientX; });\n"
         "window.addEventListener('mousemove', function (e) { if (dragFrom < 0 || !e.isTrusted) return;\n"
         "  knob.style.left = Math.max(0, Math.min(e.clientX - dragFrom, track.clientWidth - knob.offsetWidth)) + 'px'; });\n"
         "window.addEventListener('mouseup', function (e) { if (dragFrom < 0) return;\n"
         "  var done = e.isTrusted && e.clientX - dragFrom >= track.clientWidth - knob.offsetWidth - 4; dragFrom = -1;\n"
         "  if (!done) { knob.style.left = '0px'; return; }\n"
         "  getFetch('/captcha/verify?sec_uid=' + encodeURIComponent(secUid), function () {\n"
         "    document.getElementById('captcha').style.display = 'none'; start(); }); });\n"
         "window.addEventListener('load', function () {\n"
         "  if (checkFirst()) document.getElementById('captcha').style.display = 'block'; else start(); });\n"
         "onScrolledToEnd(more);\n"
         "</script></body></html>\n";
}

// Posts of other people, for the decoy answers: ids and titles that appear in no user's list.
std::vector<FakeVideo> DecoyPosts(const std::string& kind, int kindNumber, int count) {
  std::vector<FakeVideo> posts;
  for (int i = 0; i < count; ++i) {
    FakeVideo post;
    post.id = std::to_string(7290000000000000000ull + static_cast<unsigned long long>(kindNumber * 1000 + i));
    post.title = "别人的" + kind + "作品 " + std::to_string(i + 1);
    post.desc = *post.title;
    posts.push_back(post);
  }
  return posts;
}

}  // namespace

std::string FakeVideoService::ProfileShortLink(const std::string& secUid) const {
  return BaseUrl() + "/s/" + ShortCode(secUid) + "/";
}

std::string FakeVideoService::ShareLink(const std::string& secUid) const {
  return BaseUrl() + "/share/user/" + secUid + "?did=MS4wLjABAAAAfakedevice&iid=MS4wLjABAAAAfakeinstall&sec_uid=" +
         secUid + "&from_ssr=1&u_code=f2k0m3&timestamp=1718000000&utm_source=copy&utm_campaign=client_share" +
         "&utm_medium=android&app=aweme";
}

std::string FakeVideoService::ProfileLink(const std::string& secUid) const { return BaseUrl() + "/user/" + secUid; }

std::string FakeVideoService::ABogus(const std::string& query, const std::string& userAgent, int counter) {
  // Must match bogus() in the security script: two 32-bit multiplicative hashes of the UTF-8 text, in hex.
  std::string input = query + "|" + userAgent + "|" + std::to_string(counter);
  std::uint32_t a = 2166136261u;
  std::uint32_t b = 0x9747b28cu;
  for (unsigned char c : input) {
    a = (a ^ c) * 16777619u;
    b = (b ^ c) * 0x5bd1e995u;
    b ^= b >> 15;
  }
  char out[40];
  std::snprintf(out, sizeof out, "%08x%08x-%d", a, b, counter);
  return out;
}

std::string FakeVideoService::ShortCode(const std::string& secUid) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : secUid) h = (h ^ c) * 1099511628211ull;
  std::string code = "i";
  for (int i = 0; i < 7; ++i, h /= 62)
    code += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[h % 62];
  return code;
}

std::optional<FakeUser> FakeVideoService::UserOf(const std::string& userId) const {
  std::lock_guard lock(mutex_);
  auto it = users_.find(userId);
  if (it == users_.end()) return std::nullopt;
  return it->second;
}

// A short link of a 2020 or today's user; false leaves the code to the 2018 road.
bool FakeVideoService::ServeGenerationShortLink(const std::string& code, httplib::Response& res) {
  std::string secUid;
  Generation generation = Generation::k2018;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, user] : users_) {
      if (user.generation != Generation::k2018 && ShortCode(id) == code) {
        secUid = id;
        generation = user.generation;
      }
    }
  }
  if (secUid.empty()) return false;
  SetFound(res, generation == Generation::kToday ? ShareLink(secUid) : HomepageLink(secUid));
  return true;
}

// The share address of a 2020 user is its homepage; today's redirects to the profile page.
bool FakeVideoService::ServeGenerationHomepage(const std::string& userId, httplib::Response& res) {
  std::optional<FakeUser> user = UserOf(userId);
  if (!user || user->generation == Generation::k2018) return false;
  if (user->generation == Generation::kToday) {
    SetFound(res, ProfileLink(userId));
  } else {
    res.status = 200;
    res.set_content(Page2020Html(userId, user->lateListRequest), "text/html; charset=utf-8");
  }
  return true;
}

void FakeVideoService::Serve2020List(const httplib::Request& req, httplib::Response& res) {
  std::string secUid = req.get_param_value("sec_uid");
  std::optional<FakeUser> user = UserOf(secUid);
  res.status = 200;
  if (req.get_param_value("_signature") != Signature(secUid)) {
    res.status = 403;
    res.set_content("<html><body>访问被拒绝 (bad signature)</body></html>", "text/html; charset=utf-8");
  } else if (!user || user->generation != Generation::k2020) {
    res.status = 404;
    res.set_content("<html><body>用户不存在</body></html>", "text/html; charset=utf-8");
  } else {
    int count = user->pageSize > 0 ? user->pageSize : std::atoi(req.get_param_value("count").c_str());
    res.set_content(PageJson(*user, req.get_param_value("max_cursor"), count, Generation::k2020), "application/json");
    ++listPagesServed_;
  }
}

// True when a request under /aweme/v1/web/ carries msToken and, last, an a_bogus made for this query and this
// User-Agent that has never been seen, and the page's HttpOnly cookie. A valid a_bogus is used up even when the
// cookie is missing.
bool FakeVideoService::AcceptSigned(const httplib::Request& req, bool* reused) {
  std::size_t mark = req.target.find('?');
  if (mark == std::string::npos) return false;
  std::string query = req.target.substr(mark + 1);
  std::size_t at = query.rfind("&a_bogus=");
  if (at == std::string::npos) return false;
  std::string bogus = query.substr(at + 9);
  std::string signedPart = query.substr(0, at);
  std::size_t dash = bogus.rfind('-');
  if (dash == std::string::npos || bogus.find('&') != std::string::npos) return false;
  int counter = std::atoi(bogus.c_str() + dash + 1);
  if (bogus != ABogus(signedPart, req.get_header_value("User-Agent"), counter)) return false;
  if (req.get_param_value("msToken").empty()) return false;
  std::string ttwid = Unescaped(CookieValue(req.get_header_value("Cookie"), "ttwid"));
  std::lock_guard lock(mutex_);
  bool fresh = usedABogus_.insert(bogus).second;
  if (reused != nullptr) *reused = !fresh;
  return fresh && issuedTtwids_.count(ttwid) > 0;
}

int FakeVideoService::RefusedListRequestsOf(const std::string& secUid) const {
  std::lock_guard lock(mutex_);
  auto it = refusedBySecUid_.find(secUid);
  return it == refusedBySecUid_.end() ? 0 : it->second;
}

bool FakeVideoService::SignedIn(const httplib::Request& req) const {
  const std::string session = CookieValue(req.get_header_value("Cookie"), "sessionid");
  std::lock_guard lock(mutex_);
  return !session.empty() && issuedSessions_.count(session) > 0;
}

std::vector<std::string> FakeVideoService::SessionValues() const {
  std::lock_guard lock(mutex_);
  return std::vector<std::string>(issuedSessions_.begin(), issuedSessions_.end());
}

void FakeVideoService::ExpireSessions() {
  std::lock_guard lock(mutex_);
  issuedSessions_.clear();
}

std::string FakeVideoService::PlayListJson(const std::string& videoId, int count) const {
  std::lock_guard lock(mutex_);
  return PlayListArray(videoId, count, true);
}

std::string FakeVideoService::PostJson(const FakeUser& user, const FakeVideo& video, std::size_t index,
                                       Generation generation) const {
  bool image = video.imageCount > 0;
  std::string shareUrl = BaseUrl() + "/share/video/" + video.id + "/";
  std::string json = "{\"aweme_id\":" + JsonString(video.id);
  if (video.desc) json += ",\"desc\":" + JsonString(*video.desc);
  json += ",\"create_time\":" + std::to_string(PostTimeMs(user, video, index) / 1000);
  json += ",\"author\":{\"sec_uid\":" + JsonString(user.secUid) + ",\"nickname\":" + JsonString(user.nickname) + "}";
  const int type = video.awemeType >= 0 ? video.awemeType : !image ? 0 : generation == Generation::k2020 ? 2 : 68;
  json += ",\"aweme_type\":" + std::to_string(type);
  if (!video.mixName.empty()) {
    json += ",\"mix_info\":{\"mix_id\":" + JsonString(video.mixId) + ",\"mix_name\":" + JsonString(video.mixName) +
            ",\"statis\":{\"current_episode\":" + std::to_string(index + 1) + "}}";
  }
  json += ",\"share_info\":{\"share_url\":" + JsonString(shareUrl, true) +
          ",\"share_link_desc\":" + JsonString("7.43 复制打开抖音，看看【作品】" + video.desc.value_or("") + " %s", true);
  if (video.title) json += ",\"share_desc\":" + JsonString(*video.title);
  json += "}";
  // Some image posts have no video at all; the others carry a music track's addresses there.
  if (image && index % 2 == 0) {
    json += ",\"video\":null";
  } else {
    const int lifetime = mediaLifetime_.load();
    json += ",\"video\":{";
    if (lifetime > 0 && generation == Generation::kToday) {
      json += "\"cdn_url_expired\":" + std::to_string(UnixNow() + lifetime) + ",";
    }
    const std::string cover = CoverAddress(video.id);
    json += "\"duration\":" + std::to_string(image ? 0 : DurationMsOf(index)) + ",\"play_addr\":{\"uri\":" +
            JsonString(video.id) + ",\"url_list\":" + PlayListJson(video.id, video.playAddressCount) + "}";
    json += ",\"cover\":{\"uri\":" + JsonString("cover_" + video.id) + ",\"url_list\":[" + JsonString(cover, true) +
            "," + JsonString(cover + "?from=2", true) + "]}";
    if (!image && video.qualities && generation == Generation::kToday) json += ",\"bit_rate\":" + QualitiesJson(video);
    json += "}";
  }
  if (!image) {
    json += ",\"images\":null";
  } else {
    json += ",\"images\":[";
    for (int n = 1; n <= video.imageCount; ++n) {
      std::string stem = BaseUrl() + "/image/" + video.id + "/" + std::to_string(n);
      if (n > 1) json += ",";
      json += "{\"width\":1080,\"height\":1440,\"url_list\":[" + JsonString(stem + ".webp?from=1", true) + "," +
              JsonString(stem + ".webp?from=2", true) + "," + JsonString(ImageAddress(video.id, n), true) + "]";
      const auto& clips = video.clipImages;
      if (generation == Generation::kToday && std::find(clips.begin(), clips.end(), n) != clips.end())
        json += "," + ClipJson(video.id, n);
      json += "}";
    }
    json += "]";
  }
  const PostNumbers numbers = NumbersOf(index);
  json += ",\"statistics\":{\"digg_count\":" + std::to_string(numbers.likes) +
          ",\"comment_count\":" + std::to_string(numbers.comments) + ",\"share_count\":" +
          std::to_string(numbers.shares) + ",\"collect_count\":" + std::to_string(numbers.collects) + "}";
  const std::vector<std::string> tags = HashtagsOf(index);
  json += ",\"text_extra\":[{\"hashtag_name\":" + JsonString(tags[0]) + ",\"type\":1}," +
          "{\"user_id\":\"42\",\"hashtag_name\":\"\",\"type\":0},{\"hashtag_name\":" + JsonString(tags[1]) +
          ",\"type\":1}]";
  const std::string music = HasMusic(index) ? JsonString(MusicAddress(video.id), true) : std::string();
  json += ",\"music\":{\"title\":" + JsonString(HasMusic(index) ? "@" + user.nickname + "创作的原声" : "热门歌曲") +
          ",\"author\":" + JsonString(HasMusic(index) ? user.nickname : "歌手") +
          ",\"play_url\":{\"uri\":" + JsonString(HasMusic(index) ? video.id + ".mp3" : "") + ",\"url_list\":[" +
          music + "]}}}";
  return generation == Generation::kToday ? WithExpiry(std::move(json)) : json;
}

// One page of a user's posts, newest first, after the cursor (0: from the newest).
std::string FakeVideoService::PageJson(const FakeUser& user, const std::string& cursorText, int count,
                                       Generation generation) const {
  std::size_t size = std::clamp(count, 1, 100);
  std::uint64_t cursor = std::strtoull(cursorText.c_str(), nullptr, 10);
  std::size_t total = user.videos.size();
  std::size_t start = 0;
  const auto timeOf = [&user](std::size_t i) { return PostTimeMs(user, user.videos[i], i); };
  while (cursor != 0 && start < total && timeOf(start) >= cursor) ++start;
  std::size_t end = std::min(start + size, total);
  std::uint64_t minCursor = start < end ? timeOf(start) : cursor;
  std::uint64_t maxCursor = start < end ? timeOf(end - 1) : cursor;
  std::string json = "{\"status_code\":0,\"min_cursor\":" + std::to_string(minCursor) +
                     ",\"max_cursor\":" + std::to_string(maxCursor) +
                     ",\"has_more\":" + HasMoreText(end < total, user.hasMoreForm, start / size) + ",\"aweme_list\":[";
  for (std::size_t i = start; i < end; ++i) json += (i > start ? "," : "") + PostJson(user, user.videos[i], i, generation);
  return json + "],\"log_pb\":{\"impr_id\":\"20240610101010FAKE\"}}";
}

void FakeVideoService::RouteToday() {
  using httplib::Request;
  using httplib::Response;

  server_->Get(R"(/user/([^/?]+))", [this](const Request& req, Response& res) {
    std::string secUid = req.matches[1];
    if (secUid == "self") return ServeOwnPage(req, res);
    std::optional<FakeUser> user = UserOf(secUid);
    if (!user || user->generation != Generation::kToday) {
      res.status = 404;
      res.set_content("<html><body>用户不存在</body></html>", "text/html; charset=utf-8");
      return;
    }
    std::string ttwid = "1%7C" + RandomHex(16);
    {
      std::lock_guard lock(mutex_);
      issuedTtwids_.insert(Unescaped(ttwid));
    }
    res.set_header("Set-Cookie", "ttwid=" + ttwid + "; Path=/; Max-Age=31536000; HttpOnly");
    res.set_header("Set-Cookie", "s_v_web_id=verify_" + RandomHex(8) + "; Path=/");
    res.set_content(ProfileHtml(secUid, *user), "text/html; charset=utf-8");
  });

  // Never from the cache: each page load's request for the script is seen with its headers.
  server_->Get("/static/secsdk.js", [](const Request& req, Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(SecurityJs(req.has_header("Sec-CH-UA")), "application/javascript");
  });

  server_->Get("/aweme/v1/web/aweme/post/", [this](const Request& req, Response& res) {
    ++listRequests_;
    {
      std::lock_guard lock(mutex_);
      ++listRequestsBySecUid_[req.get_param_value("sec_user_id")];
    }
    bool reused = false;
    if (!AcceptSigned(req, &reused)) {
      {
        std::lock_guard lock(mutex_);
        ++refusedBySecUid_[req.get_param_value("sec_user_id")];
      }
      if (reused) ++reusedListRequests_;
      ++refusedListRequests_;
      return SetEmpty(res);
    }
    std::optional<FakeUser> user = UserOf(req.get_param_value("sec_user_id"));
    if (!user || user->generation != Generation::kToday) user = FakeUser{};
    if (user->loginWall && !SignedIn(req)) {
      // A visitor: the newest posts are hidden, and only the first page is shown.
      if (std::strtoull(req.get_param_value("max_cursor").c_str(), nullptr, 10) != 0) {
        res.set_content("{\"status_code\":0}", "application/json");
        return;
      }
      user->videos.erase(user->videos.begin(), user->videos.begin() + std::min<std::size_t>(3, user->videos.size()));
    }
    int count = user->pageSize > 0 ? user->pageSize : std::atoi(req.get_param_value("count").c_str());
    res.set_content(PageJson(*user, req.get_param_value("max_cursor"), count, Generation::kToday),
                    "application/json");
    ++listPagesServed_;
  });

  // Signed requests beside the list. Each answer holds an aweme_list of other people's posts, so only the path
  // tells them from the list.
  auto decoy = [this](const std::string& kind, int kindNumber, const std::string& extra) {
    return [this, kind, kindNumber, extra](const Request& req, Response& res) {
      if (!AcceptSigned(req)) return SetEmpty(res);
      ++decoyRequests_;
      FakeUser others;
      others.videos = DecoyPosts(kind, kindNumber, kindNumber == 1 ? 6 : 1);
      others.hasMoreForm = FakeUser::HasMoreForm::kBoolean;
      std::string page = PageJson(others, "0", 18, Generation::kToday);
      res.set_content("{" + extra + page.substr(1), "application/json");
    };
  };
  // The favourites of anyone but the signed-in person (ServeOwnLikes answers those, once SetOwnLists named them)
  // stay decoys.
  auto favoriteDecoy = decoy("favorite", 1, "");
  server_->Get(kSignedPrefix + std::string("aweme/favorite/"), [this, favoriteDecoy](const Request& req, Response& res) {
    std::optional<std::string> own;
    {
      std::lock_guard lock(mutex_);
      if (ownLists_) own = ownLists_->secUid;
    }
    // A visitor's own page names nobody: an empty sec_user_id is the own list too.
    const std::string secUid = req.get_param_value("sec_user_id");
    if (own && (secUid == *own || secUid.empty())) return ServeOwnLikes(req, res);
    favoriteDecoy(req, res);
  });
  server_->Get(kSignedPrefix + std::string("user/profile/other/"),
               decoy("profile", 2, "\"user\":{\"nickname\":\"演示用户\",\"aweme_count\":41},"));
  server_->Get(kSignedPrefix + std::string("comment/list/"), decoy("comment", 3, "\"comments\":[],\"cursor\":0,"));

  // A sign-in, as scanning the QR code ends: the session cookies, HttpOnly, kept for two months.
  server_->Post("/passport/web/scan_login/", [this](const Request&, Response& res) {
    const std::string session = RandomHex(16);
    {
      std::lock_guard lock(mutex_);
      issuedSessions_.insert(session);
    }
    ++logins_;
    for (const char* name : {"sessionid", "sessionid_ss", "sid_tt"}) {
      res.set_header("Set-Cookie", std::string(name) + "=" + session + "; Path=/; Max-Age=5184000; HttpOnly");
    }
    res.set_content("{\"status_code\":0}", "application/json");
  });

  // The site's home page: a visitor sees the login overlay at once.
  server_->Get("/", [this](const Request& req, Response& res) {
    const bool in = SignedIn(req);
    res.set_content("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>抖音</title></head>\n<body>" +
                        std::string(in ? "<p id=\"user\">已登录</p>" : "<p>首页</p>") + kLoginOverlayHtml +
                        "<script>\n" + kLoginOverlayJs + (in ? "" : "showLogin();\n") + "</script></body></html>\n",
                    "text/html; charset=utf-8");
  });

  server_->Get("/captcha/verify", [this](const Request&, Response& res) {
    ++verifications_;
    res.set_content("{\"code\":200,\"message\":\"验证通过\"}", "application/json");
  });
}

namespace {

// Demo post `i` of a generation's user: a numeric id from the base, a caption from the list, the media to serve.
FakeVideo DemoPost(unsigned long long idBase, int i, const std::string& caption, std::size_t mediaSize,
                   const std::string& mediaFile) {
  FakeVideo video;
  video.id = std::to_string(idBase + static_cast<unsigned long long>(i) * 97);
  video.desc = caption;
  video.mediaSize = mediaSize;
  video.mediaFile = mediaFile;
  return video;
}

}  // namespace

FakeUser DemoUser2020(std::size_t mediaSize, const std::string& mediaFile) {
  const char* captions[] = {"早安，新的一天☀️", "跟着音乐一起摇摆🎶", "今天的晚霞好美", "我家的小狗会握手了🐶",
                            "一分钟学会做蛋炒饭"};
  FakeUser user;
  user.generation = Generation::k2020;
  user.pageSize = 21;
  user.hasMoreForm = FakeUser::HasMoreForm::kBoolean;
  for (int i = 0; i < 30; ++i) {
    FakeVideo video =
        DemoPost(6820000000000000000ull, i, captions[i % 5] + (" #" + std::to_string(i + 1)), mediaSize, mediaFile);
    if (i % 4 != 1) video.title = *video.desc;  // some posts carry their caption only
    if (i % 9 == 4) video.imageCount = 2;
    user.videos.push_back(video);
  }
  return user;
}

FakeUser DemoUserToday(std::size_t mediaSize, const std::string& mediaFile) {
  const char* captions[] = {"周末去海边看日落🌅 #旅行", "家常红烧肉的做法，简单又好吃😋", "猫咪的一天 🐱",
                            "城市夜景延时摄影", "第一次滑雪⛷️ 摔了好多次", "\"引号\"和\\反斜杠的标题",
                            "雨后的公园🌈"};
  FakeUser user;
  user.generation = Generation::kToday;
  user.pageSize = 18;
  user.hasMoreForm = FakeUser::HasMoreForm::kAlternating;
  for (int i = 0; i < 41; ++i) {
    FakeVideo video =
        DemoPost(7381000000000000000ull, i, captions[i % 7] + (" " + std::to_string(i + 1)), mediaSize, mediaFile);
    switch (i % 4) {
      case 0: video.title = "分享 " + *video.desc; break;  // share_desc differs from the caption
      case 1: break;                                        // no share_desc: the caption is the title
      case 2: video.title = ""; break;                      // empty share_desc: the caption is the title
      default: video.title = *video.desc;
    }
    if (i == 13) video.desc = fixtures::kDefaultPageTitle;  // the default-title rule applies
    if (i % 6 == 3) video.imageCount = 1 + i % 3;
    user.videos.push_back(video);
  }
  return user;
}

}  // namespace tavrimo::fake
