// A local stand-in for the video service: short links, homepages whose own script issues the signed list request,
// the list endpoint, play addresses that redirect, and media. Bound to 127.0.0.1 on a port chosen at start.
// Misbehaviour can be switched on per request path to test how the tool copes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace tavrimo::fake {

struct FakeVideo {
  std::string id;                          // also names the play and media paths
  std::optional<std::string> title;        // share_desc; nothing: the member is missing
  int playAddressCount = 3;                // entries in url_list; the tool takes entry 1
  std::size_t mediaSize = 40000;           // bytes of generated media, unless mediaFile is set
  std::string mediaFile;                   // a real file (an MP4 for the player) served instead
};

struct FakeUser {
  std::vector<FakeVideo> videos;
  int signedRequests = 1;                  // how many signed list requests the homepage issues
};

struct Fault {
  enum class Kind {
    kStatus,        // answer `status` with a small HTML page
    kBody,          // answer 200 with `body` and `contentType`
    kDropMidBody,   // announce the full length, send half, close the connection
    kStall,         // accept, then send nothing for stallMs
    kNoLocation,    // a play address that answers 200 with a body and no Location
    kLocation,      // a play address whose Location is `body` verbatim
    kRedirectLoop,  // redirect to the same path again and again
  };
  Kind kind = Kind::kStatus;
  int status = 500;
  std::string body;
  std::string contentType = "text/html";
  int stallMs = 0;
};

class FakeVideoService {
 public:
  FakeVideoService();
  ~FakeVideoService();
  FakeVideoService(const FakeVideoService&) = delete;
  FakeVideoService& operator=(const FakeVideoService&) = delete;

  void AddUser(const std::string& userId, FakeUser user);
  // A path prefix (e.g. "/media/v2") whose requests misbehave; the longest matching prefix wins.
  void SetFault(const std::string& pathPrefix, Fault fault);
  void ClearFaults();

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

  // The signature the homepage script computes for a user id.
  static std::string Signature(const std::string& userId);
  // The generated media bytes of a video of the given size (deterministic).
  static std::string MediaBytes(const std::string& videoId, std::size_t size);

  // What the service saw.
  std::vector<std::string> RequestLog() const;      // "METHOD path?query" per request, in arrival order
  int MediaRequestsStarted() const { return mediaStarted_.load(); }
  int MaxConcurrentMedia() const { return maxConcurrentMedia_.load(); }
  int ListRequests() const { return listRequests_.load(); }

 private:
  void Route();
  std::optional<Fault> FaultFor(const std::string& path) const;
  bool ApplyFault(const Fault& fault, const std::string& path, void* response, std::function<void(bool)> bodyEnded);
  void StallFor(int ms);
  std::string ListJson(const std::string& userId) const;
  std::string HomepageHtml(const std::string& userId) const;
  const FakeVideo* FindVideo(const std::string& videoId) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::map<std::string, FakeUser> users_;
  std::map<std::string, Fault> faults_;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::vector<std::string> log_;
  std::atomic<int> mediaStarted_{0};
  std::atomic<int> mediaInProgress_{0};
  std::atomic<int> maxConcurrentMedia_{0};
  std::atomic<int> listRequests_{0};
};

// A catalogue for demos and end-to-end tests: Chinese titles, emoji, a blank-title video, a single play address.
FakeUser DemoUser(std::size_t mediaSize = 40000, const std::string& mediaFile = std::string());
inline constexpr char kDemoUserId[] = "58841646784";

}  // namespace tavrimo::fake
