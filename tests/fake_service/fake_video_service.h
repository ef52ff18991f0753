// A local stand-in for the video service: short links, homepages whose own script issues the signed list request,
// the list endpoint, play addresses that redirect, and media. Bound to 127.0.0.1 on a port chosen at start.
// Misbehaviour can be switched on per request path to test how the tool copes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace tavrimo::fake {

struct FakeVideo {
  // Written in order as a braced list ({id, title, playAddressCount, mediaSize, mediaFile, ...}); the members left out
  // keep their defaults.
  FakeVideo() = default;
  FakeVideo(std::string videoId, std::optional<std::string> shareTitle, int playAddresses = 3,
            std::size_t mediaBytes = 40000, std::string mediaFilePath = {}, std::optional<std::string> caption = {},
            int images = 0)
      : id(std::move(videoId)), title(std::move(shareTitle)), playAddressCount(playAddresses), mediaSize(mediaBytes),
        mediaFile(std::move(mediaFilePath)), desc(std::move(caption)), imageCount(images) {}

  std::string id;                          // also names the play and media paths
  std::optional<std::string> title;        // share_desc; nothing: the member is missing
  int playAddressCount = 3;                // entries in url_list; the tool takes entry 1 (entry 0 when alone)
  std::size_t mediaSize = 40000;           // bytes of generated media, unless mediaFile is set
  std::string mediaFile;                   // a real file (an MP4 for the player) served instead
  std::optional<std::string> desc;         // the caption; nothing: the member is missing
  int imageCount = 0;                      // above 0: an image post with that many images (ImageAddress)
  bool qualities = false;                  // today: video.bit_rate lists Qualities(), each with media of its own
  std::vector<int> clipImages{};           // today: image numbers (from 1) carrying a live-photo clip (ClipAddress)
  int awemeType = -1;                      // the aweme_type written; -1: 0 for a video, 2 (2020) or 68 for images
  std::string mixId{};                     // the mix the post is in (mix_info); "" for none. AddMix sets both
  std::string mixName{};
  // Unix milliseconds of create_time; 0: by its place in its list (one every seven hours back from June 2024).
  // AddPostsToUser and AddPostsToMix set the moment they add the post, as a post made while the tool runs has.
  std::uint64_t createTimeMs = 0;
};

// One quality a video lists in its bit_rate (FakeVideo::qualities); its media is QualityAddress.
struct FakeQuality {
  std::string gear;             // gear_name
  std::int64_t bitRate = 0;     // bit_rate
  bool isH265 = false;          // is_h265
  bool isBytevc1 = false;       // is_bytevc1; H.265 when either flag is set
  bool H265() const { return isH265 || isBytevc1; }
};

// A video post with the given title and media size, every other member at its default.
FakeVideo VideoPost(const std::string& id, const std::string& title, std::size_t mediaSize);

// The IMF-fixdate form of a moment, as a server writes it in Date, Last-Modified and Retry-After.
std::string HttpDate(std::chrono::system_clock::time_point when);

// The generations of the service's homepages and list requests.
enum class Generation {
  k2018,   // a share page whose script signs one list request with _signature; answers may be fetched again
  k2020,   // /web/api/v2/aweme/post/?sec_uid=…&_signature=…, paged by max_cursor; may be fetched again
  kToday,  // /user/<sec_uid> with a security script adding msToken and a single-use a_bogus; paged as it scrolls
};

struct FakeUser {
  std::vector<FakeVideo> videos;
  Generation generation = Generation::k2018;
  int pageSize = 0;                        // posts per list page; 0: the generation's own (2018: all at once)
  int signedRequests = 1;                  // how many signed list requests the homepage issues
  // How has_more is written in 2020 and today's answers: 1/0, true/false, or 1/0 and true/false page by page.
  enum class HasMoreForm { kNumber, kBoolean, kAlternating };
  HasMoreForm hasMoreForm = HasMoreForm::kNumber;
  bool verification = false;               // today: the page shows a check and asks for no list until it is done
  bool checkWithoutWords = false;          // today: the check shows its slider alone, with none of its words
  bool listThroughFetch = false;           // today: the page asks for its list with fetch instead of XMLHttpRequest
  bool lateListRequest = false;            // 2020: as the page goes away, it asks for its first list page once more
  // today: a visitor without a session sees the first page without the 3 newest posts; the next page is answered
  // {"status_code":0} and the page covers itself with a login overlay, whose click signs in and reloads the page.
  bool loginWall = false;
  // today: the page draws each list answer (and shows its login) this long after it arrived, as a heavy page on a
  // busy machine does; until then the document has not grown, so a scroll to its end asks for nothing.
  int drawDelayMs = 0;
  std::string nickname = "演示用户";       // the author named in every post; AddUser fills secUid
  std::string secUid;
  // How many of the newest videos AddPostsToUser put there: the others keep the create_time of their first place
  // (and so the cursor's) as new ones come before them.
  std::size_t postsAddedLater = 0;
};

// A mix: posts in the mix's order, answered a page at a time by /aweme/v1/web/mix/aweme/, paged by cursor (the
// number of posts before the page).
struct FakeMix {
  std::string name;                 // mix_info.mix_name of each of its posts
  std::vector<FakeVideo> videos;
  int pageSize = 10;
  std::string secUid = "MS4wLjABAAAAbWl4LWF1dGhvci1vZi10aGUtZGVtbw";  // the author of every post
  std::string nickname = "合集作者";
};

// The signed-in person's own lists: what they liked (newest first, paged by max_cursor like a homepage) and what
// they collected (paged by cursor, as a mix). Every session a sign-in hands out is this person's.
struct FakeOwnLists {
  std::string secUid = "MS4wLjABAAAAc2lnbmVkLWluLXBlcnNvbi1vZi10aGUtZGVtbw";
  std::string nickname = "我自己";
  std::vector<FakeVideo> likes;
  std::vector<FakeVideo> collections;
  int pageSize = 10;
  std::string authorSecUid = "MS4wLjABAAAAb3RoZXItYXV0aG9ycy1vZi10aGUtZGVtbw";  // who made the posts in the lists
  std::string authorNickname = "别的作者";
};

struct Fault {
  enum class Kind {
    kStatus,        // answer `status` with a small HTML page
    kBody,          // answer 200 with `body` and `contentType`
    kDropMidBody,   // announce the full length, send half, close the connection
    kStall,         // accept, then send nothing for stallMs
    kNoLocation,    // a play address that answers 200 with a body and no Location
    kLocation,      // a play address whose Location is `body` verbatim, answered after stallMs
    kRedirectLoop,  // redirect to the same path again and again
    kShortBody,     // announce `body` plus `missingBytes` more bytes, send `body`, close the connection
    kTrickle,       // answer 200 with `body` (or 200000 generated bytes) in pieces of `pieceBytes`, stallMs apart
    // Media bodies only: the first request of each path gets 40% of its body, then the connection closes; every
    // later request of that path is answered normally.
    kCutOnce,
    // The first `times` requests of each path are answered `status` (with a Retry-After header of `retryAfter`
    // when it is not empty); later ones normally.
    kStatusFirst,
    // Media bodies only: the first request of each path gets 40% of its body, then the connection closes, as
    // kCutOnce; from the next request on, the path's body is another version of the same size (ChangedBytes): a new
    // ETag and a Last-Modified a day later, or no validator at all with changedWithoutValidators.
    kChangedAfterCut,
  };
  Kind kind = Kind::kStatus;
  int status = 500;
  std::string body;
  std::string contentType = "text/html";
  int stallMs = 0;
  std::size_t missingBytes = 1;     // kShortBody
  std::size_t pieceBytes = 16384;   // kTrickle
  std::function<void()> hold;       // kTrickle: runs before the first piece, so a test can hold the body back
  int times = 1;                    // kStatusFirst
  std::string retryAfter;           // kStatusFirst, e.g. "2"
  bool changedWithoutValidators = false;  // kChangedAfterCut: the other version's answers carry no ETag or date
};

class FakeVideoService {
 public:
  FakeVideoService();
  ~FakeVideoService();
  FakeVideoService(const FakeVideoService&) = delete;
  FakeVideoService& operator=(const FakeVideoService&) = delete;

  void AddUser(const std::string& userId, FakeUser user);
  // While the tool runs, as an author posts: posts come first in the user's list, posts[0] the newest of all, made
  // now (their createTimeMs the moment they are added, a millisecond apart, unless set). Nothing for an unknown user.
  void AddPostsToUser(const std::string& userId, std::vector<FakeVideo> posts);
  // While the tool runs: episodes appended to the mix's end, in order, made now as AddPostsToUser's. Nothing for an
  // unknown mix.
  void AddPostsToMix(const std::string& mixId, std::vector<FakeVideo> posts);
  // Requests of today's homepage list (/aweme/v1/web/aweme/post/) for this sec_user_id, and of the mix list for
  // this mix_id, whatever their answer.
  int ListRequestsOf(const std::string& secUid) const;
  int MixRequestsOf(const std::string& mixId) const;
  // The create_time (Unix seconds) today's answers give the post at place index (0: the newest) of a user's list
  // to which addedLater posts were added since, the post not being one of them.
  static std::int64_t PostCreateTime(std::size_t index, std::size_t addedLater = 0);
  // A path prefix (e.g. "/media/v2") whose requests misbehave; the longest matching prefix wins. The count of
  // requests a kCutOnce, kChangedAfterCut or kStatusFirst fault has met starts again for every path under the prefix.
  void SetFault(const std::string& pathPrefix, Fault fault);
  void ClearFaults();
  // Replaces entry 1 of a video's url_list (the one the tool takes) with `address`, written verbatim.
  void SetPlayAddress(const std::string& videoId, const std::string& address);
  // Makes every entry of a video's url_list `address`, so that no other play address can stand in for it.
  void SetEveryPlayAddress(const std::string& videoId, const std::string& address);

  // Answers every request with "Connection: close" and closes its connection. A kept-alive connection that the fake
  // closes when idle can race a browser sending its next request on it, which then fails before reaching the fake;
  // and Stop would wait for every held connection. Call before Start.
  void CloseEachConnection();

  // Binds 127.0.0.1 on a free port (or the given one) and serves from a background thread.
  bool Start(int port = 0);
  void Stop();

  int Port() const { return port_; }
  std::string BaseUrl() const;
  // The short share link of a user ("http://127.0.0.1:PORT/s/<userId>/").
  std::string ShortLink(const std::string& userId) const;
  // The full homepage link ("http://127.0.0.1:PORT/share/user/<userId>?share_type=link").
  std::string HomepageLink(const std::string& userId) const;
  std::string PlayAddress(const std::string& videoId) const;
  std::string MediaAddress(const std::string& videoId) const;
  // A play address of a video's own ("http://127.0.0.1:PORT/play/<videoId>"), so a fault can single it out by path;
  // it redirects to the video's media like PlayAddress does.
  std::string OwnPlayAddress(const std::string& videoId) const;
  // Image n (from 1) of an image post: "http://127.0.0.1:PORT/image/<videoId>/<n>.jpeg", its last (JPEG) address.
  std::string ImageAddress(const std::string& videoId, int n) const;
  // A play address that answers 200 with the video itself ("http://127.0.0.1:PORT/direct/<videoId>"), as today's
  // play addresses often do; counted as a media request.
  std::string DirectPlayAddress(const std::string& videoId) const;
  // On: play, direct, media and image requests answer 403 unless they carry the homepage site's Referer
  // ("http://127.0.0.1:PORT/") and a browser's User-Agent (one starting "Mozilla/5.0"), as the media servers do.
  void SetMediaGuard(bool on) { mediaGuard_.store(on); }
  // The bytes of image n of an image post: deterministic, starting FF D8 FF like a JPEG file.
  static std::string ImageBytes(const std::string& videoId, int n);
  int ImageRequests() const { return imageRequests_.load(); }
  int GuardRefusals() const { return guardRefusals_.load(); }

  // The qualities of a video with FakeVideo::qualities, in the order its bit_rate lists them: not sorted by bit
  // rate, H.264 and H.265 mixed, the highest of all H.265 and an H.265 one flagged by is_bytevc1 alone above the
  // best H.264.
  static const std::vector<FakeQuality>& Qualities();
  // The gear of the highest bit rate, of all or of the ones that are not H.265.
  static std::string TopGear(bool withH265);
  // A quality's media ("http://127.0.0.1:PORT/media/<videoId>/<gear>.mp4"), the first entry of its url_list, and
  // its play address ("/play/<videoId>/<gear>"), the second entry, which redirects to the media.
  std::string QualityAddress(const std::string& videoId, const std::string& gear) const;
  std::string QualityPlayAddress(const std::string& videoId, const std::string& gear) const;
  // The bytes of a quality's media: as long as the video's media (mediaSize), each quality's different.
  static std::string QualityBytes(const std::string& videoId, const std::string& gear, std::size_t size);
  // The live-photo clip of image n (from 1): "http://127.0.0.1:PORT/clip/<videoId>/<n>.mp4", the first entry of
  // the image's video.play_addr.url_list, and its bytes.
  std::string ClipAddress(const std::string& videoId, int n) const;
  static std::string ClipBytes(const std::string& videoId, int n);

  // What today's answers tell of the post at place `index` of its list besides its media (PostJson writes them):
  // its numbers (statistics), its hashtags (text_extra, with a mention between them that names no hashtag), how
  // long a video runs (video.duration; image posts say 0), and its music. Every third post's music (index % 3 == 2)
  // is a song that cannot be had: music.play_url.url_list is empty.
  struct PostNumbers {
    std::int64_t likes, comments, shares, collects;
  };
  static PostNumbers NumbersOf(std::size_t index);
  static std::vector<std::string> HashtagsOf(std::size_t index);
  static std::int64_t DurationMsOf(std::size_t index);
  static bool HasMusic(std::size_t index) { return index % 3 != 2; }
  // The cover in a post's video.cover.url_list ("http://127.0.0.1:PORT/cover/<videoId>.jpeg", then the same with
  // "?from=2"; a post whose video is null has none) and its bytes, starting FF D8 FF like a JPEG file.
  std::string CoverAddress(const std::string& videoId) const;
  static std::string CoverBytes(const std::string& videoId);
  // The music in music.play_url.url_list ("http://127.0.0.1:PORT/music/<videoId>.mp3") and its bytes, starting "ID3".
  std::string MusicAddress(const std::string& videoId) const;
  static std::string MusicBytes(const std::string& videoId);
  int CoverRequests() const { return coverRequests_.load(); }
  int MusicRequests() const { return musicRequests_.load(); }

  // How media bodies (videos, qualities, images, clips) are answered. With Range honoured (the default),
  // "Range: bytes=N-" or "bytes=N-M" gets 206 with Content-Range and the bytes asked, and N past the end 416;
  // otherwise every answer is 200 with the whole body, as some servers do.
  void SetRangeHonoured(bool on) { rangeHonoured_.store(on); }
  // The validators every media answer (200, 206 and 416) carries, with a Date of now: by default a strong ETag and
  // a Last-Modified, as the CDN sends; each version of a body (kChangedAfterCut) has its own.
  enum class Validators {
    kStrongETag,        // ETag: "<tag>" and Last-Modified
    kWeakETag,          // ETag: W/"<tag>" and Last-Modified
    kLastModifiedOnly,  // Last-Modified and no ETag
    kNone,              // neither
  };
  void SetMediaValidators(Validators validators) { mediaValidators_.store(validators); }
  // A Range with If-Range is served in part only when the If-Range is the body's strong ETag (a weak one never
  // matches) or exactly its Last-Modified; otherwise the answer is 200 with the whole body. Off: If-Range is ignored
  // and the Range is served in part whatever it says, as a careless server does.
  void SetIfRangeHonoured(bool on) { ifRangeHonoured_.store(on); }
  // The Range and If-Range of every media body request of this path so far ("" for a field left out), in order.
  struct BodyRequest {
    std::string range;
    std::string ifRange;
    bool operator==(const BodyRequest&) const = default;
  };
  std::vector<BodyRequest> BodyRequestsOf(const std::string& path) const;
  // The bytes of a body's other version (kChangedAfterCut): every byte of the first one flipped.
  static std::string ChangedBytes(std::string bytes);
  // A cap on the pace of each media body, in bytes per second; 0: none.
  void SetMediaRate(std::size_t bytesPerSecond) { mediaRate_.store(bytesPerSecond); }
  // Requests of exactly this path (without the query) so far, whatever their answer.
  int RequestsOf(const std::string& path) const;
  // Media body bytes written for this path so far; a body broken off counts what was written.
  std::size_t BodyBytesSent(const std::string& path) const;
  // The most media bodies streaming at one time. A body streams from its first piece until just before its last
  // one (the client cannot have it all earlier) or until it breaks off.
  int MostBodiesInFlight() const { return mostBodiesInFlight_.load(); }
  // Starts RequestsOf, BodyBytesSent, BodyRequestsOf and MostBodiesInFlight afresh (the last from the bodies
  // streaming now).
  void ResetBodyCounters();

  // A 2020 or today's user (by sec_uid): the short link "/s/<code>/", whose 302 body is `<a href="…">Found</a>.`.
  std::string ProfileShortLink(const std::string& secUid) const;
  // Today's share address "/share/user/<sec_uid>?…", which redirects to ProfileLink.
  std::string ShareLink(const std::string& secUid) const;
  // Today's profile page "/user/<sec_uid>".
  std::string ProfileLink(const std::string& secUid) const;

  // The signature the homepage script computes for a user id (2018) or sec_uid (2020).
  static std::string Signature(const std::string& userId);
  // Today's a_bogus of a signed query (everything after "?" up to "&a_bogus="), computed by the security script
  // from the query, navigator.userAgent and its own count of signed requests.
  static std::string ABogus(const std::string& query, const std::string& userAgent, int counter);
  // The code of a user's short link.
  static std::string ShortCode(const std::string& secUid);
  // The generated media bytes of a video of the given size (deterministic).
  static std::string MediaBytes(const std::string& videoId, std::size_t size);

  // Posts, mixes and the signed-in person's lists (fake_sources.cpp). Every post of a user, a mix or the own lists
  // has its page; the page's script asks for the post once with the detail request.
  void AddMix(const std::string& mixId, FakeMix mix);
  void SetOwnLists(FakeOwnLists lists);
  // A post's page: "/note/<id>" for an image post, "/video/<id>" otherwise; either path serves either kind.
  std::string PostPage(const std::string& videoId) const;
  // The older host's share address "/share/video/<id>/?…", which redirects to PostPage.
  std::string PostShareLink(const std::string& videoId) const;
  // A post's short link "/s/<code>/", which redirects to PostShareLink.
  std::string PostShortLink(const std::string& videoId) const;
  // A mix's page "/collection/<mix_id>".
  std::string MixPage(const std::string& mixId) const;
  // The signed-in person's likes and collections pages: "/user/self?showTab=like" and "?showTab=favorite_collection".
  std::string LikesPage() const;
  std::string CollectionsPage() const;
  // Requests of the detail path, whatever their answer.
  int DetailRequests() const { return detailRequests_.load(); }
  // Pages of a mix, the likes or the collections answered with a list.
  int SourcePagesServed() const { return sourcePagesServed_.load(); }
  // Requests for the own likes or collections refused for want of a session.
  int OwnListRefusals() const { return ownListRefusals_.load(); }
  // Above 0: every media address in today's answers carries x-expires, this many seconds after the answer, and the
  // video its cdn_url_expired; a media request whose x-expires has passed is answered 403. 0 (the default): no end.
  void SetMediaLifetime(int seconds) { mediaLifetime_.store(seconds); }
  int ExpiredRefusals() const { return expiredRefusals_.load(); }

  // What the service saw.
  std::vector<std::string> RequestLog() const;      // "METHOD path?query" per request, in arrival order
  // The same log with when each request arrived, in Unix milliseconds.
  struct LoggedRequest {
    std::string line;
    std::int64_t arrivedMs = 0;
  };
  std::vector<LoggedRequest> TimedRequestLog() const;
  int MediaRequestsStarted() const { return mediaStarted_.load(); }
  int MaxConcurrentMedia() const { return maxConcurrentMedia_.load(); }
  int ListRequests() const { return listRequests_.load(); }
  // 2020 and today's list pages answered with a list, and today's list requests answered with an empty body
  // (replayed, unsigned, cookieless or wrong-agent).
  int ListPagesServed() const { return listPagesServed_.load(); }
  int RefusedListRequests() const { return refusedListRequests_.load(); }
  // Of those, the ones that asked for this sec_user_id's list, and the ones whose a_bogus had been used already (a
  // single-use address asked twice).
  int RefusedListRequestsOf(const std::string& secUid) const;
  int ReusedListRequests() const { return reusedListRequests_.load(); }
  int DecoyRequests() const { return decoyRequests_.load(); }       // signed, answered requests beside the list
  int VerificationsCompleted() const { return verifications_.load(); }
  // Sign-ins through a login overlay, and the session cookie values handed out by them.
  int Logins() const { return logins_.load(); }
  std::vector<std::string> SessionValues() const;
  // Every session handed out so far stops counting, as when the service ends them.
  void ExpireSessions();
  // The home page of the site, where a visitor can sign in.
  std::string HomePage() const { return BaseUrl() + "/"; }

  // A page that reads what a page can read about the browser that opens it and sends it back, with the headers the
  // browser sent for the page; who names the browser in its report (fake_browser_probe.cpp).
  std::string BrowserProbePage(const std::string& who) const;
  struct BrowserReport {
    std::string who;
    std::map<std::string, std::string> values;  // name → value as the page wrote it; headers as "header:<name>"
  };
  std::vector<BrowserReport> BrowserReports() const;

 private:
  void Route();
  // The media side (fake_media.cpp): direct play addresses, images and the Referer guard.
  void RouteMedia();
  // True when the guard is on and the request (an httplib::Request) lacks the site's Referer or a browser agent.
  bool GuardRefuses(const void* request) const;
  // Answers a media request for videoId's media, or for one of its qualities when gear is not empty (counted in
  // MediaRequestsStarted).
  void ServeMedia(const httplib::Request& req, httplib::Response& res, const std::string& videoId,
                  const std::string& gear);
  // A media body: its length, its content type, and how to make any window of it.
  struct BodySource {
    std::size_t size = 0;
    std::string contentType;
    std::function<void(std::size_t offset, std::size_t count, std::string& out)> fill;
  };
  static BodySource BytesBody(std::string bytes, const std::string& contentType);
  // Answers a media body request (fake_media_body.cpp): a fault set on its path first, else the body or the part
  // its Range asks for, at the media pace. ended, when set, runs once as the answer ends (true: all of it sent).
  void ServeBody(const httplib::Request& req, httplib::Response& res, BodySource body,
                 std::function<void(bool)> ended);
  // Which version of a body an answer serves (1, or 2 once kChangedAfterCut changed it) and whether it carries the
  // validators.
  struct BodyVersion {
    int number = 1;
    bool validators = true;
  };
  void StreamBody(const httplib::Request& req, httplib::Response& res, BodySource body, bool cut,
                  BodyVersion version, std::function<void(bool)> ended);
  // Sets the version's ETag, Last-Modified and Date on an answer of path, as SetMediaValidators says.
  void SetValidators(httplib::Response& res, const std::string& path, BodyVersion version) const;
  // Whether a Range request's If-Range lets it be served in part.
  bool IfRangeAllows(const httplib::Request& req, BodyVersion version) const;
  // How many requests of path the fault set on it had met before this one.
  int CountFaultHit(const std::string& path);
  void AddBodyBytes(const std::string& path, std::size_t count, bool add);
  void BodyStarted();
  void BodyEnded();
  // Today's bit_rate list of a video and the live-photo member of image n (fake_media.cpp).
  std::string QualitiesJson(const FakeVideo& video) const;
  std::string ClipJson(const std::string& videoId, int n) const;
  std::optional<Fault> FaultFor(const std::string& path) const;
  bool ApplyFault(const Fault& fault, const std::string& path, void* response, std::function<void(bool)> bodyEnded);
  // Waits ms milliseconds, or less when the service stops; true when it is stopping.
  bool StallFor(int ms);
  std::string ListJson(const std::string& userId) const;
  std::string HomepageHtml(const std::string& userId) const;
  const FakeVideo* FindVideo(const std::string& videoId) const;
  // The 2020 and today's generations (fake_generations.cpp).
  void RouteToday();
  void RouteBrowserProbe();
  std::optional<FakeUser> UserOf(const std::string& userId) const;
  bool ServeGenerationShortLink(const std::string& code, httplib::Response& res);
  bool ServeGenerationHomepage(const std::string& userId, httplib::Response& res);
  void Serve2020List(const httplib::Request& req, httplib::Response& res);
  // reused, when given, is set when the request was refused because its a_bogus had been used already.
  bool AcceptSigned(const httplib::Request& req, bool* reused = nullptr);
  // The request carries a sessionid cookie that a sign-in handed out.
  bool SignedIn(const httplib::Request& req) const;
  std::string PageJson(const FakeUser& user, const std::string& cursorText, int count, Generation generation) const;
  std::string PostJson(const FakeUser& user, const FakeVideo& video, std::size_t index, Generation generation) const;
  std::string PlayListJson(const std::string& videoId, int count) const;
  // fake_sources.cpp: the routes of posts, mixes and the own lists; a page of posts paged by cursor (an offset).
  void RouteSources();
  std::string OffsetPageJson(const FakeUser& author, const std::vector<FakeVideo>& videos,
                             const std::string& cursorText, int count) const;
  // A post wherever it is listed: its author (secUid and nickname), and its place in its list.
  struct PostPlace {
    FakeUser author;
    FakeVideo video;
    std::size_t index = 0;
  };
  std::optional<PostPlace> PostOf(const std::string& videoId) const;
  // The HttpOnly ttwid (AcceptSigned asks for one a page handed out) and the other cookies of a page of today's.
  void SetPageCookies(httplib::Response& res);
  void ServeOwnPage(const httplib::Request& req, httplib::Response& res);
  // The own lists when the request carries a session; otherwise the refusal is answered and counted, and none.
  std::optional<FakeOwnLists> OwnListsOfSignedIn(const httplib::Request& req, httplib::Response& res);
  void ServeOwnLikes(const httplib::Request& req, httplib::Response& res);
  // The redirect of a post's short link; false when code is no post's.
  bool ServePostShortLink(const std::string& code, httplib::Response& res);
  // True when the request is for media whose x-expires has passed.
  bool Expired(const httplib::Request& req) const;
  // A post's JSON with every media address given its end, when SetMediaLifetime asks for one.
  std::string WithExpiry(std::string json) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::map<std::string, FakeUser> users_;
  std::map<std::string, Fault> faults_;
  std::map<std::string, std::string> playAddresses_;
  std::map<std::string, std::string> everyPlayAddress_;
  // A video's url_list as a JSON array of count addresses, '&' escaped as the service of today writes it when asked;
  // the caller holds mutex_.
  std::string PlayListArray(const std::string& videoId, int count, bool escapeAmpersand) const;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<std::string> log_;
  std::vector<std::int64_t> logArrivals_;  // Unix milliseconds, one per entry of log_
  std::atomic<int> mediaStarted_{0};
  std::atomic<int> mediaInProgress_{0};
  std::atomic<int> maxConcurrentMedia_{0};
  std::atomic<int> listRequests_{0};
  std::set<std::string> issuedTtwids_;   // today's HttpOnly cookies handed out by profile pages
  std::set<std::string> usedABogus_;     // every a_bogus seen once: a second use is refused
  std::set<std::string> issuedSessions_;  // sessionid values handed out by sign-ins
  std::atomic<int> listPagesServed_{0};
  std::atomic<int> refusedListRequests_{0};
  std::atomic<int> reusedListRequests_{0};
  std::map<std::string, int> refusedBySecUid_;  // under mutex_
  std::map<std::string, int> listRequestsBySecUid_;  // under mutex_: ListRequestsOf
  std::map<std::string, int> mixRequests_;           // under mutex_: MixRequestsOf
  std::atomic<int> decoyRequests_{0};
  std::atomic<int> verifications_{0};
  std::atomic<int> logins_{0};
  std::map<std::string, std::map<std::string, std::string>> probeHeaders_;  // by who, under mutex_
  std::vector<BrowserReport> browserReports_;                              // under mutex_
  std::atomic<bool> mediaGuard_{false};
  std::atomic<int> imageRequests_{0};
  std::atomic<int> coverRequests_{0};
  std::atomic<int> musicRequests_{0};
  std::atomic<int> guardRefusals_{0};
  std::map<std::string, int> faultHits_;      // per path: requests a counting fault (kCutOnce and others) has met
  std::map<std::string, int> pathRequests_;
  std::map<std::string, std::size_t> bodyBytes_;
  std::atomic<bool> rangeHonoured_{true};
  std::atomic<Validators> mediaValidators_{Validators::kStrongETag};
  std::atomic<bool> ifRangeHonoured_{true};
  std::map<std::string, std::vector<BodyRequest>> bodyRequests_;  // per path: BodyRequestsOf
  std::atomic<std::size_t> mediaRate_{0};
  std::atomic<int> bodiesInFlight_{0};
  std::atomic<int> mostBodiesInFlight_{0};
  std::map<std::string, FakeMix> mixes_;      // under mutex_
  std::optional<FakeOwnLists> ownLists_;      // under mutex_
  std::atomic<int> detailRequests_{0};
  std::atomic<int> sourcePagesServed_{0};
  std::atomic<int> ownListRefusals_{0};
  std::atomic<int> mediaLifetime_{0};
  std::atomic<int> expiredRefusals_{0};
};

// A catalogue for demos and end-to-end tests: Chinese titles, emoji, a blank-title video, a single play address.
FakeUser DemoUser(std::size_t mediaSize = 40000, const std::string& mediaFile = std::string());
inline constexpr char kDemoUserId[] = "58841646784";

// A 2020 homepage: 30 posts in pages of 21, image posts among them (aweme_type 2).
FakeUser DemoUser2020(std::size_t mediaSize = 40000, const std::string& mediaFile = std::string());
inline constexpr char kDemoSecUid2020[] = "MS4wLjABAAAAq2c0ZjI3NTk5OGQxNGE5YTk3YzIwMjA";
// Today's homepage: 41 posts in pages of 18 (18 + 18 + 5), image posts mixed in, titles from share_desc or desc,
// has_more written both ways.
FakeUser DemoUserToday(std::size_t mediaSize = 40000, const std::string& mediaFile = std::string());
inline constexpr char kDemoSecUidToday[] = "MS4wLjABAAAAd3RvZGF5LXByb2ZpbGUtb2YtdGhlLWRlbW8";
inline constexpr char kDemoSecUidChecked[] = "MS4wLjABAAAAY2hlY2tlZC1wcm9maWxlLW9mLXRoZS1kZW1v";  // with verification
inline constexpr char kDemoSecUidWalled[] = "MS4wLjABAAAAd2FsbGVkLXByb2ZpbGUtb2YtdGhlLWRlbW8";  // with a login wall

// A mix of 23 posts in pages of 10 (10 + 10 + 3): videos, image posts (aweme_type 2 and 68), live photos and
// another aweme_type (4) mixed in.
FakeMix DemoMix();
inline constexpr char kDemoMixId[] = "7290000000000001234";
// The signed-in person's lists: 25 likes (pages of 10), 12 collections, image posts among them.
FakeOwnLists DemoOwnLists();

}  // namespace tavrimo::fake
