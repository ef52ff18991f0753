// The local stand-in for the video service.
#include "fake_service/fake_video_service.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "fixtures/video_list_fixture.h"

namespace tavrimo::fake {
namespace {

using fixtures::JsonString;

// Mixes one 64-bit number into another with no state kept, so the value for a word can be had
// without making those before it. The additions and multiplications wrap, as unsigned arithmetic
// does.
std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Folds the id in byte by byte, so the order of its characters matters. The loop variable is
// unsigned char because a signed char would sign-extend non-ASCII bytes and change the seed.
std::uint64_t SeedOf(const std::string& id) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : id) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Bytes [offset, offset + count) of a video's generated media; any window of the stream can be made on its own.
void FillMedia(std::uint64_t seed, std::size_t offset, std::size_t count, std::string& out) {
  out.resize(count);
  std::size_t i = 0;
  while (i < count) {
    std::size_t at = offset + i;
    // The stream is a row of 8-byte words, each made from the seed plus its index. For offset 13
    // the first word is number 1, and the inner loop starts at its byte 5, takes 5 to 7, then goes
    // on with word 2 at byte 0.
    std::uint64_t word = SplitMix(seed + at / 8);
    // Shifting takes the lowest byte first whatever the machine's own byte order is, so the same
    // id gives the same media everywhere.
    for (std::size_t b = at % 8; b < 8 && i < count; ++b, ++i) out[i] = static_cast<char>(word >> (b * 8));
  }
}

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes as
// they are on disk.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

void SetHtml(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=utf-8");
}

// A tiny valid PNG (1 x 1, transparent) for the homepage's avatar request.
const std::string& AvatarPng() {
  // The length is passed explicitly because the data holds zero bytes, where a plain char pointer
  // would end the string. The literals are split after \x9c and \xae because the letter that
  // follows is itself a hex digit and would be read into the escape.
  static const std::string png(
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
      "c\xf8\x0f\x04\0\x09\xfb\x03\xfd\xe3U\xf2\x9c\0\0\0\0IEND\xae" "B`\x82",
      67);
  return png;
}

}  // namespace

FakeVideoService::FakeVideoService() : server_(std::make_unique<httplib::Server>()) {
  // A worker stays with its connection while a handler stalls or the connection is kept alive, so
  // the pool needs room for several slow requests beside the ones being tested. The server takes
  // ownership of the pool.
  server_->new_task_queue = [] { return new httplib::ThreadPool(24); };
  server_->set_keep_alive_max_count(100);
  Route();
}

// The serving thread and the handlers use this object, so they have to end before its members are
// destroyed.
FakeVideoService::~FakeVideoService() { Stop(); }

// A second call with the same id replaces the user. Whatever secUid the caller set is overwritten
// with the map key.
void FakeVideoService::AddUser(const std::string& userId, FakeUser user) {
  std::lock_guard lock(mutex_);
  user.secUid = userId;
  users_[userId] = std::move(user);
}

namespace {

// Made now, newest first: posts[0] a millisecond after posts[1], the last one now.
void StampNow(std::vector<FakeVideo>& posts) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  for (std::size_t k = 0; k < posts.size(); ++k) {
    if (posts[k].createTimeMs == 0) posts[k].createTimeMs = static_cast<std::uint64_t>(now) + (posts.size() - 1 - k);
  }
}

}  // namespace

void FakeVideoService::AddPostsToUser(const std::string& userId, std::vector<FakeVideo> posts) {
  std::lock_guard lock(mutex_);
  auto user = users_.find(userId);
  if (user == users_.end()) return;
  std::vector<FakeVideo>& videos = user->second.videos;
  StampNow(posts);
  videos.insert(videos.begin(), std::make_move_iterator(posts.begin()), std::make_move_iterator(posts.end()));
  user->second.postsAddedLater += posts.size();
}

int FakeVideoService::ListRequestsOf(const std::string& secUid) const {
  std::lock_guard lock(mutex_);
  auto found = listRequestsBySecUid_.find(secUid);
  return found == listRequestsBySecUid_.end() ? 0 : found->second;
}

void FakeVideoService::SetFault(const std::string& pathPrefix, Fault fault) {
  std::lock_guard lock(mutex_);
  faults_[pathPrefix] = std::move(fault);
  // The map is sorted, so the paths that begin with the prefix lie in one run starting at
  // lower_bound. For "/media/v2" the loop erases "/media/v2.mp4" and "/media/v20.mp4" and stops at
  // "/media/v3.mp4".
  for (auto it = faultHits_.lower_bound(pathPrefix); it != faultHits_.end() && it->first.rfind(pathPrefix, 0) == 0;)
    it = faultHits_.erase(it);
}

void FakeVideoService::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  faultHits_.clear();
}

// Returns the count before this request: 0 for a path not met yet, because operator[] creates it
// at zero. It takes mutex_ itself, which is not recursive, so the caller must not hold it.
int FakeVideoService::CountFaultHit(const std::string& path) {
  std::lock_guard lock(mutex_);
  return faultHits_[path]++;
}

void FakeVideoService::SetPlayAddress(const std::string& videoId, const std::string& address) {
  std::lock_guard lock(mutex_);
  playAddresses_[videoId] = address;
}

void FakeVideoService::SetEveryPlayAddress(const std::string& videoId, const std::string& address) {
  std::lock_guard lock(mutex_);
  everyPlayAddress_[videoId] = address;
}

std::string FakeVideoService::PlayListArray(const std::string& videoId, int count, bool escapeAmpersand) const {
  auto every = everyPlayAddress_.find(videoId);
  auto own = playAddresses_.find(videoId);
  std::string json = "[";
  for (int k = 0; k < count; ++k) {
    std::string entry;
    // An address from SetEveryPlayAddress wins over one from SetPlayAddress. With neither, a count
    // of 3 gives line=1, line=0 and line=3, and a count of 1 gives line=0 alone. A count of 0
    // gives an empty array.
    if (every != everyPlayAddress_.end()) {
      entry = every->second;
    } else if (k == 1 || count == 1) {  // the one the tool downloads; the others carry another line so a wrong pick
                                        // shows
      entry = own != playAddresses_.end() ? own->second : PlayAddress(videoId);
    } else {
      entry = BaseUrl() + "/play/?video_id=" + videoId + "&line=" + std::to_string(k + 1);
    }
    json += (k ? "," : "") + JsonString(entry, escapeAmpersand);
  }
  return json + "]";
}

void FakeVideoService::CloseEachConnection() { server_->set_keep_alive_max_count(1); }

// Once started, a further call returns true and ignores its port. Binding happens before the
// thread starts, so port_, and with it the addresses built from it, is settled before any request
// is served.
bool FakeVideoService::Start(int port) {
  if (thread_.joinable()) return true;
  {
    std::lock_guard lock(mutex_);
    // Clears what an earlier Stop left behind; otherwise StallFor would return at once and stalls
    // would have no length.
    stopping_ = false;
  }
  if (port > 0) {
    if (!server_->bind_to_port("127.0.0.1", port)) return false;
    port_ = port;
  } else {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits at most 500 times 2 ms, about a second, for the listening loop to report itself running,
  // so that a caller who gets true has a server that Stop can end.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return server_->is_running();
}

void FakeVideoService::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a handler in StallFor cannot check the flag, miss the change and
    // then sleep through the notification.
    stopping_ = true;
  }
  // Stalled handlers are woken before the server is stopped, because the join below waits for the
  // workers and would otherwise last as long as the longest stall.
  stopped_.notify_all();
  // With no thread to join there is nothing to stop, so the destructor may call this again after
  // an explicit Stop.
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

// The port is read at the moment of the call, and before Start it is still 0. Addresses that a
// test stores, such as one for SetPlayAddress, must therefore be built after Start.
std::string FakeVideoService::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string FakeVideoService::ShortLink(const std::string& userId) const { return BaseUrl() + "/s/" + userId + "/"; }
std::string FakeVideoService::HomepageLink(const std::string& userId) const {
  return BaseUrl() + "/share/user/" + userId + "?share_type=link";
}
std::string FakeVideoService::PlayAddress(const std::string& videoId) const {
  return BaseUrl() + "/play/?video_id=" + videoId + "&line=0";
}
std::string FakeVideoService::MediaAddress(const std::string& videoId) const {
  return BaseUrl() + "/media/" + videoId + ".mp4";
}
std::string FakeVideoService::OwnPlayAddress(const std::string& videoId) const {
  return BaseUrl() + "/play/" + videoId;
}

std::string FakeVideoService::ImageAddress(const std::string& videoId, int n) const {
  return BaseUrl() + "/image/" + videoId + "/" + std::to_string(n) + ".jpeg";
}

std::string FakeVideoService::Signature(const std::string& userId) {
  // Must match sign() in the homepage script: FNV-1a with 32-bit multiplication, written in base 36.
  std::uint32_t h = 2166136261u;
  std::string input = "tavrimo-page:" + userId;
  // Unsigned 32-bit wrapping gives what Math.imul and >>> 0 give in the script. The two agree for
  // ASCII ids only: this loop sees UTF-8 bytes, while charCodeAt sees UTF-16 units.
  for (unsigned char c : input) h = (h ^ c) * 16777619u;
  std::string out;
  // The digits come out lowest first, so each goes in at the front: 71 gives "z" and then "1z".
  // The body runs at least once, so a hash of 0 is written "0", as toString(36) writes it.
  do {
    out.insert(out.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[h % 36]);
    h /= 36;
  } while (h);
  return out;
}

// Uses the seed and the word numbering that ServeMedia streams with, so a test can compare a
// download with it. A smaller size gives a prefix of a larger one.
std::string FakeVideoService::MediaBytes(const std::string& videoId, std::size_t size) {
  std::string out;
  FillMedia(SeedOf(videoId), 0, size, out);
  return out;
}

// Returns a copy, so the caller can go through it while handlers keep adding to the log.
std::vector<std::string> FakeVideoService::RequestLog() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<FakeVideoService::LoggedRequest> FakeVideoService::TimedRequestLog() const {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> timed;
  timed.reserve(log_.size());
  for (std::size_t k = 0; k < log_.size(); ++k) timed.push_back({log_[k], logArrivals_[k]});
  return timed;
}

const FakeVideo* FakeVideoService::FindVideo(const std::string& videoId) const {
  for (const auto& [id, user] : users_)
    for (const FakeVideo& video : user.videos)
      if (video.id == videoId) return &video;
  for (const auto& [id, mix] : mixes_)
    for (const FakeVideo& video : mix.videos)
      if (video.id == videoId) return &video;
  if (ownLists_) {
    for (const auto* list : {&ownLists_->likes, &ownLists_->collections})
      for (const FakeVideo& video : *list)
        if (video.id == videoId) return &video;
  }
  return nullptr;
}

// Returns a copy, so the caller can stall on the fault or send it without holding mutex_ while a
// test changes the faults.
std::optional<Fault> FakeVideoService::FaultFor(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::optional<Fault> found;
  std::size_t longest = 0;
  for (const auto& [prefix, fault] : faults_) {
    // With "/media/" and "/media/v2" both set, "/media/v2.mp4" gets the second. The >= lets an
    // empty prefix, of length 0, match every path. Two different matching prefixes cannot have
    // equal length, so there is no tie to settle.
    if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= longest) {
      found = fault;
      longest = prefix.size();
    }
  }
  return found;
}

bool FakeVideoService::StallFor(int ms) {
  std::unique_lock lock(mutex_);
  // The wait gives up mutex_ while it sleeps, so other requests go on being answered during a
  // stall. With 0 ms it only reports whether the service is stopping.
  return stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

// Answers the request as the fault says; false when the fault does not apply to this kind of path.
bool FakeVideoService::ApplyFault(const Fault& fault, const std::string& path, void* response,
                                  std::function<void(bool)> bodyEnded) {
  // The pointer must be to an httplib::Response. bodyEnded may be empty, as it is when the
  // pre-routing handler calls.
  auto& res = *static_cast<httplib::Response*>(response);
  switch (fault.kind) {
    case Fault::Kind::kStatus:
      SetHtml(res, fault.status, "<html><body><h1>" + std::to_string(fault.status) + "</h1></body></html>");
      return true;
    case Fault::Kind::kBody:
      // The fault's own status is used when it is above 0, and that field starts at 500, so a body
      // to be answered with 200 needs status set to 200 or 0.
      res.status = fault.status > 0 ? fault.status : 200;
      res.set_content(fault.body, fault.contentType);
      return true;
    case Fault::Kind::kStall:
      StallFor(fault.stallMs);
      SetHtml(res, 200, "late");
      return true;
    case Fault::Kind::kNoLocation:
      SetHtml(res, 200, "<html>no redirect here</html>");
      return true;
    case Fault::Kind::kLocation:
      if (fault.stallMs > 0) StallFor(fault.stallMs);
      res.status = 302;
      res.set_header("Location", fault.body);
      SetHtml(res, 302, "moved");
      return true;
    case Fault::Kind::kRedirectLoop:
      res.status = 302;
      // The query is dropped, but faults are matched on the path alone, so the next request meets
      // the same fault again.
      res.set_header("Location", BaseUrl() + path);
      return true;
    case Fault::Kind::kShortBody: {
      // The provider runs after the handler has returned, when the caller's copy of the fault is
      // gone, so the lambda has to share ownership of the body.
      auto sent = std::make_shared<std::string>(fault.body);
      res.set_content_provider(sent->size() + fault.missingBytes, fault.contentType,
                               [this, path, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // A body of 10 bytes with missingBytes 1 is announced as 11. The
                                 // first call sends 10; the next comes with offset 10, and
                                 // returning false makes the server break the connection off.
                                 if (offset >= sent->size()) return false;  // the rest never comes
                                 AddBodyBytes(path, sent->size() - offset, true);
                                 sink.write(sent->data() + offset, sent->size() - offset);
                                 return true;
                               },
                               bodyEnded);
      return true;
    }
    case Fault::Kind::kTrickle: {
      // Without a body of its own the fault generates one from the request path, not from the
      // video id, so the bytes differ from the video's real media.
      auto whole = std::make_shared<std::string>(fault.body.empty() ? MediaBytes(path, 200000) : fault.body);
      // A piece of 0 bytes would never move the offset on, so at least one byte goes out per call.
      std::size_t piece = std::max<std::size_t>(fault.pieceBytes, 1);
      int pauseMs = fault.stallMs;
      std::function<void()> hold = fault.hold;
      // bodyEnded is called by the provider ahead of the last piece and is also handed over as the
      // releaser that runs when the answer is done, so it can run twice and has to tolerate that.
      res.set_content_provider(whole->size(), fault.contentType,
                               [this, path, whole, piece, pauseMs, bodyEnded, hold](
                                   std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The provider is called again for each piece with the offset
                                 // moved on, so offset 0 marks the first call. The hold runs on
                                 // the worker thread and may block there.
                                 if (offset == 0 && hold) hold();
                                 if (StallFor(pauseMs)) return false;  // stopping: break off
                                 // The last piece may be shorter: 200000 bytes in pieces of 16384
                                 // make 12 full ones and a last one of 3392.
                                 std::size_t count = std::min(piece, whole->size() - offset);
                                 // Ended just before the last piece, as a whole media body ends (see the media
                                 // route): the client cannot have it all earlier.
                                 if (offset + count == whole->size() && bodyEnded) bodyEnded(true);
                                 AddBodyBytes(path, count, true);
                                 sink.write(whole->data() + offset, count);
                                 return true;
                               },
                               bodyEnded);
      return true;
    }
    case Fault::Kind::kDropMidBody: {
      std::size_t total = fault.body.empty() ? 200000 : fault.body.size();
      std::string whole = fault.body.empty() ? MediaBytes(path, total) : fault.body;
      res.set_content_provider(total, fault.contentType,
                               [this, path, whole, total](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // Of 200000 announced bytes the first call writes 100000, and the
                                 // second finds the offset at the half and breaks off.
                                 if (offset >= total / 2) return false;  // the connection breaks here
                                 AddBodyBytes(path, total / 2 - offset, true);
                                 sink.write(whole.data() + offset, total / 2 - offset);
                                 return true;
                               },
                               bodyEnded);
      return true;
    }
    case Fault::Kind::kCutOnce:
    case Fault::Kind::kChangedAfterCut:
      return false;  // only a media body can be cut: ServeBody does it
    case Fault::Kind::kStatusFirst:
      // With times 2, the calls that return 0 and 1 get the fault, and from 2 on the request is
      // answered normally. The count belongs to the whole path, so two paths under one faulty
      // prefix each fail their own first requests.
      if (CountFaultHit(path) >= fault.times) return false;
      if (!fault.retryAfter.empty()) res.set_header("Retry-After", fault.retryAfter);
      SetHtml(res, fault.status, "<html><body><h1>" + std::to_string(fault.status) + "</h1></body></html>");
      return true;
  }
  return false;
}

std::string FakeVideoService::HomepageHtml(const std::string& userId) const {
  // An unknown user still gets a page with one list request; it is the list endpoint that answers
  // 404 for it.
  int signedRequests = 1;
  {
    std::lock_guard lock(mutex_);
    auto it = users_.find(userId);
    if (it != users_.end()) signedRequests = it->second.signedRequests;
  }
  std::string uid = JsonString(userId);
  // On load the script asks for the user info, then sends its list requests 300 ms apart: 3 of
  // them go out at 0, 300 and 600 ms, all with the same signature. JsonString has already quoted
  // uid, so it stands in the script as a string literal.
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>抖音-原创音乐短视频社区</title>\n"
         "<link rel=\"stylesheet\" href=\"/static/page.css\"></head>\n"
         "<body><img src=\"/static/avatar.png\" alt=\"\"><div id=\"list\">loading</div>\n<script>\n"
         "var uid = " + uid + ";\n"
         "function sign(s) { s = 'tavrimo-page:' + s; var h = 2166136261;\n"
         "  for (var i = 0; i < s.length; i++) { h = Math.imul(h ^ s.charCodeAt(i), 16777619) >>> 0; }\n"
         "  return h.toString(36); }\n"
         "function get(u, done) { var x = new XMLHttpRequest(); x.open('GET', u);\n"
         "  x.onload = function () { if (done) done(x.responseText); }; x.send(); }\n"
         "window.addEventListener('load', function () {\n"
         "  get('/web/api/v2/user/info/?user_id=' + encodeURIComponent(uid));\n"
         "  var n = " + std::to_string(signedRequests) + ";\n"
         "  for (var i = 0; i < n; i++) {\n"
         "    setTimeout(function () {\n"
         "      get('/web/api/v2/aweme/post/?user_id=' + encodeURIComponent(uid) +\n"
         "          '&count=21&max_cursor=0&aid=1128&_signature=' + sign(uid), function (t) {\n"
         "        document.getElementById('list').textContent = t.length + ' bytes'; });\n"
         "    }, i * 300);\n"
         "  }\n"
         "});\n</script></body></html>\n";
}

std::string FakeVideoService::ListJson(const std::string& userId) const {
  // Held for the whole build, because PlayListArray reads the address maps without locking. The
  // user must exist, since at() throws otherwise; the list route checks that first.
  std::lock_guard lock(mutex_);
  const FakeUser& user = users_.at(userId);
  std::string json = "{\"status_code\":0,\"min_cursor\":0,\"max_cursor\":0,\"has_more\":false,\"aweme_list\":[";
  // Every video goes into this one answer, whatever pageSize or the request's count and cursor
  // say.
  for (std::size_t i = 0; i < user.videos.size(); ++i) {
    const FakeVideo& v = user.videos[i];
    if (i) json += ",";
    json += "{\"aweme_id\":" + JsonString(v.id) + ",\"statistics\":{\"digg_count\":" + std::to_string(100 + i) + "}";
    // A missing title leaves out share_info altogether, while an empty one writes an empty
    // share_desc, so a test can tell the two cases apart.
    if (v.title) json += ",\"share_info\":{\"share_desc\":" + JsonString(*v.title) + ",\"share_weibo_desc\":\"\"}";
    json += ",\"video\":{\"duration\":2000,\"play_addr\":{\"uri\":" + JsonString(v.id) +
            ",\"url_list\":" + PlayListArray(v.id, v.playAddressCount, false) + "}}}";
  }
  return json + "]}";
}

void FakeVideoService::Route() {
  using httplib::Request;
  using httplib::Response;

  server_->set_pre_routing_handler([this](const Request& req, Response& res) {
    // Every answer is fresh, as the service's are: a browser cache must not stand in for a request a test counts.
    res.set_header("Cache-Control", "no-store");
    std::string query;
    for (const auto& [key, value] : req.params) query += (query.empty() ? "?" : "&") + key + "=" + value;
    {
      std::lock_guard lock(mutex_);
      log_.push_back(req.method + " " + req.path + query);
      logArrivals_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count());
      ++pathRequests_[req.path];
    }
    if (GuardRefuses(&req)) {
      ++guardRefusals_;
      SetHtml(res, 403, "<html><body>403 Forbidden</body></html>");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (Expired(req)) {
      ++expiredRefusals_;
      SetHtml(res, 403, "<html><body>403 Forbidden: the address has expired</body></html>");
      return httplib::Server::HandlerResponse::Handled;
    }
    for (const char* body : {"/media/", "/direct/", "/image/", "/clip/"}) {
      if (req.path.rfind(body, 0) == 0) return httplib::Server::HandlerResponse::Unhandled;  // faults applied there
    }
    if (auto fault = FaultFor(req.path); fault && ApplyFault(*fault, req.path, &res, nullptr))
      return httplib::Server::HandlerResponse::Handled;
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Get(R"(/s/([^/]+)/?)", [this](const Request& req, Response& res) {
    if (ServeGenerationShortLink(req.matches[1], res) || ServePostShortLink(req.matches[1], res)) return;
    std::string target = HomepageLink(req.matches[1]);
    res.set_header("Location", target);
    SetHtml(res, 302, "<html><body>Redirecting to <a href=\"" + target + "\">" + target + "</a>.</body></html>");
  });

  server_->Get(R"(/share/user/([^/?]+))", [this](const Request& req, Response& res) {
    if (ServeGenerationHomepage(req.matches[1], res)) return;
    SetHtml(res, 200, HomepageHtml(req.matches[1]));
  });

  server_->Get("/static/page.css", [](const Request&, Response& res) {
    res.set_content("body { font-family: sans-serif; }\n", "text/css");
  });
  server_->Get("/static/avatar.png", [](const Request&, Response& res) { res.set_content(AvatarPng(), "image/png"); });
  server_->Get("/web/api/v2/user/info/", [](const Request& req, Response& res) {
    res.set_content("{\"user_info\":{\"uid\":" + JsonString(req.get_param_value("user_id")) + "}}", "application/json");
  });

  server_->Get("/web/api/v2/aweme/post/", [this](const Request& req, Response& res) {
    ++listRequests_;
    if (req.has_param("sec_uid")) return Serve2020List(req, res);
    std::string userId = req.get_param_value("user_id");
    bool known;
    {
      std::lock_guard lock(mutex_);
      known = users_.count(userId) > 0;
    }
    if (req.get_param_value("_signature") != Signature(userId)) {
      SetHtml(res, 403, "<html><body>访问被拒绝 (bad signature)</body></html>");
    } else if (!known) {
      SetHtml(res, 404, "<html><body>用户不存在</body></html>");
    } else {
      res.set_content(ListJson(userId), "application/json");
    }
  });

  server_->Get("/play/", [this](const Request& req, Response& res) {
    std::string target = MediaAddress(req.get_param_value("video_id"));
    res.set_header("Location", target);
    SetHtml(res, 302, "<a href=\"" + target + "\">Found</a>");
  });

  server_->Get(R"(/play/([^/]+))", [this](const Request& req, Response& res) {
    std::string target = MediaAddress(req.matches[1]);
    res.set_header("Location", target);
    SetHtml(res, 302, "<a href=\"" + target + "\">Found</a>");
  });

  server_->Get(R"(/media/([^/]+)\.mp4)", [this](const Request& req, Response& res) {
    ServeMedia(req, res, req.matches[1], "");
  });
  RouteMedia();
  RouteToday();
  RouteSources();
  RouteBrowserProbe();
}

void FakeVideoService::ServeMedia(const httplib::Request& req, httplib::Response& res, const std::string& videoId,
                                  const std::string& gear) {
  int now = ++mediaInProgress_;
  ++mediaStarted_;
  int seen = maxConcurrentMedia_.load();
  // Raises the recorded maximum without a lock. A failed exchange reloads seen: if this request is
  // number 3 and another has just recorded 4, seen becomes 4 and the loop ends without lowering
  // it.
  while (now > seen && !maxConcurrentMedia_.compare_exchange_weak(seen, now)) {
  }
  // A media request is in progress until just before its last bytes are written (or until it breaks off): the
  // client cannot have the whole body earlier, so a request it starts after that never counts as overlapping.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto release = [this, ended](bool) {
    // The exchange lets only the first call count down. The callback can come both before the last
    // piece and when the answer is done, and a second decrement would spoil the maximum.
    if (!ended->exchange(true)) --mediaInProgress_;
  };
  std::optional<std::size_t> size;
  std::string file;
  {
    // Size and file name are copied out under the lock because the pointer from FindVideo is good
    // only while it is held; the body is streamed later without it.
    std::lock_guard lock(mutex_);
    const FakeVideo* video = FindVideo(videoId);
    if (video) {
      size = video->mediaSize;
      file = video->mediaFile;
    }
    const auto& qualities = Qualities();
    bool listed = video && video->qualities &&
                  std::any_of(qualities.begin(), qualities.end(), [&](const FakeQuality& q) { return q.gear == gear; });
    // An empty size doubles as the sign for not found: a gear counts only when the video offers
    // qualities and the gear is among them.
    if (!gear.empty() && !listed) size.reset();
  }
  if (!gear.empty() && !size) {  // a quality the video does not list
    SetHtml(res, 404, "<html><body>404 Not Found</body></html>");
    // ServeBody is not reached on this path, so the request has to be taken off the in-progress
    // count here.
    release(true);
    return;
  }
  // The file replaces only the video's own media; its qualities stay generated. It is read anew
  // for each request, and an unreadable one gives an empty body.
  if (gear.empty() && !file.empty()) return ServeBody(req, res, BytesBody(ReadWholeFile(file), "video/mp4"), release);
  // The "@" form must stay the same as in QualityBytes, or tests would compare against other
  // bytes.
  std::uint64_t seed = SeedOf(gear.empty() ? videoId : videoId + "@" + gear);
  // An unknown video without a gear ends up here with size 0, not with a 404. The lambda keeps
  // only the seed, so any window can be made without holding the whole media in memory.
  BodySource body{size.value_or(0), "video/mp4", [seed](std::size_t offset, std::size_t count, std::string& out) {
                    FillMedia(seed, offset, count, out);
                  }};
  ServeBody(req, res, std::move(body), release);
}

std::string FakeVideoService::QualityBytes(const std::string& videoId, const std::string& gear, std::size_t size) {
  return MediaBytes(videoId + "@" + gear, size);
}

FakeUser DemoUser(std::size_t mediaSize, const std::string& mediaFile) {
  FakeUser user;
  const char* titles[] = {
      "周末去海边看日落🌅 #旅行",
      "抖音-原创音乐短视频社区",
      "家常红烧肉的做法，简单又好吃😋",
      "猫咪的一天 🐱",
      "城市夜景延时摄影",
  };
  int n = 0;
  for (const char* title : titles) {
    FakeVideo video;
    // Gives ids from v6600000000000000001 to v6600000000000000005. The sum is unsigned 64-bit,
    // which holds these 19-digit numbers. Since the id seeds the media, the five videos differ in
    // content unless mediaFile is set.
    video.id = "v" + std::to_string(6600000000000000001ull + static_cast<unsigned long long>(n));
    video.title = title;
    video.mediaSize = mediaSize;
    video.mediaFile = mediaFile;
    user.videos.push_back(video);
    ++n;
  }
  return user;
}

}  // namespace tavrimo::fake
