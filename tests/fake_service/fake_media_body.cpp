// How the fake service streams a media body: the faults that need the body itself, Range, the media pace, and the
// counters tests read (requests and bytes per path, bodies in flight).
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "fake_service/fake_video_service.h"

namespace tavrimo::fake {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 256 * 1024;
// Under a pace cap a body goes out in about this many pieces a second, each on time.
constexpr std::size_t kPacedPiecesPerSecond = 20;

// What a Range header asks of a body: all of it, the bytes [first, end), or nothing it has.
struct RangeAsked {
  enum class Kind { kWhole, kPart, kUnsatisfiable };
  Kind kind = Kind::kWhole;
  std::size_t first = 0;
  std::size_t end = 0;
};

bool ReadNumber(std::string_view text, std::size_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// "bytes=N-" or "bytes=N-M" of a body of size bytes. A form the fake does not serve in part (a suffix, several
// ranges) gets the whole body, as a server may answer.
RangeAsked ReadRange(std::string_view header, std::size_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return {};
  header.remove_prefix(kUnit.size());
  const std::size_t dash = header.find('-');
  std::size_t first = 0;
  std::size_t last = 0;
  if (dash == std::string_view::npos || !ReadNumber(header.substr(0, dash), first)) return {};
  const std::string_view tail = header.substr(dash + 1);
  if (!tail.empty() && (!ReadNumber(tail, last) || last < first)) return {};
  if (first >= size) return {RangeAsked::Kind::kUnsatisfiable, 0, 0};
  return {RangeAsked::Kind::kPart, first, tail.empty() ? size : std::min(last, size - 1) + 1};
}

// A body version's strong entity tag: the same for every request of the version, another for each version.
std::string ETagOf(const std::string& path, int version) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : path) hash = (hash ^ c) * 1099511628211ull;
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return "\"" + std::string(text) + "-v" + std::to_string(version) + "\"";
}

// A body version's Last-Modified: long before any Date the fake sends, so that it is a strong validator; the second
// version a day after the first.
std::string LastModifiedOf(int version) {
  return version == 1 ? "Tue, 02 Jan 2024 03:04:05 GMT" : "Wed, 03 Jan 2024 03:04:05 GMT";
}

// One body's place in the in-flight gauge; touched only by the connection's own thread.
struct Streaming {
  bool begun = false;
  bool over = false;
  Clock::time_point start;
};

}  // namespace

// The IMF-fixdate form of a moment, as a server writes it.
std::string HttpDate(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  ::gmtime_r(&seconds, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
  return text;
}

FakeVideoService::BodySource FakeVideoService::BytesBody(std::string bytes, const std::string& contentType) {
  auto shared = std::make_shared<const std::string>(std::move(bytes));
  return {shared->size(), contentType, [shared](std::size_t offset, std::size_t count, std::string& out) {
            out.assign(*shared, offset, count);
          }};
}

std::string FakeVideoService::ChangedBytes(std::string bytes) {
  for (char& byte : bytes) byte = static_cast<char>(~static_cast<unsigned char>(byte));
  return bytes;
}

void FakeVideoService::ServeBody(const httplib::Request& req, httplib::Response& res, BodySource body,
                                 std::function<void(bool)> ended) {
  {
    std::lock_guard lock(mutex_);
    bodyRequests_[req.path].push_back({req.get_header_value("Range"), req.get_header_value("If-Range")});
  }
  const std::optional<Fault> fault = FaultFor(req.path);
  bool cut = false;
  BodyVersion version;
  if (fault && fault->kind == Fault::Kind::kCutOnce) {
    cut = CountFaultHit(req.path) == 0;
  } else if (fault && fault->kind == Fault::Kind::kChangedAfterCut) {
    cut = CountFaultHit(req.path) == 0;
    if (!cut) {
      version = {2, !fault->changedWithoutValidators};
      body.fill = [fill = std::move(body.fill)](std::size_t offset, std::size_t count, std::string& out) {
        fill(offset, count, out);
        out = ChangedBytes(std::move(out));
      };
    }
  } else if (fault && ApplyFault(*fault, req.path, &res, ended)) {
    // A streamed fault body ends when its releaser runs; the others end here.
    const bool streamed = fault->kind == Fault::Kind::kDropMidBody || fault->kind == Fault::Kind::kShortBody ||
                          fault->kind == Fault::Kind::kTrickle;
    if (!streamed && ended) ended(true);
    return;
  }
  StreamBody(req, res, std::move(body), cut, version, std::move(ended));
}

void FakeVideoService::SetValidators(httplib::Response& res, const std::string& path, BodyVersion version) const {
  res.set_header("Date", HttpDate(std::chrono::system_clock::now()));
  const Validators validators = mediaValidators_.load();
  if (!version.validators || validators == Validators::kNone) return;
  if (validators != Validators::kLastModifiedOnly) {
    res.set_header("ETag", (validators == Validators::kWeakETag ? "W/" : "") + ETagOf(path, version.number));
  }
  res.set_header("Last-Modified", LastModifiedOf(version.number));
}

bool FakeVideoService::IfRangeAllows(const httplib::Request& req, BodyVersion version) const {
  if (!ifRangeHonoured_.load() || !req.has_header("If-Range")) return true;
  const std::string asked = req.get_header_value("If-Range");
  const Validators validators = mediaValidators_.load();
  if (!version.validators || validators == Validators::kNone) return false;
  // An entity tag matches only strongly: a weak one, sent or held, never does.
  if (asked.rfind("\"", 0) == 0) {
    return validators == Validators::kStrongETag && asked == ETagOf(req.path, version.number);
  }
  if (asked.rfind("W/", 0) == 0) return false;
  return asked == LastModifiedOf(version.number);
}

void FakeVideoService::StreamBody(const httplib::Request& req, httplib::Response& res, BodySource body, bool cut,
                                  BodyVersion version, std::function<void(bool)> ended) {
  // httplib would answer a Range by itself; the fake answers it on its own terms, or not at all. The request is
  // httplib's own object, handed to the handler as const.
  const_cast<httplib::Request&>(req).ranges.clear();
  RangeAsked asked;
  if (rangeHonoured_.load() && req.has_header("Range") && IfRangeAllows(req, version)) {
    asked = ReadRange(req.get_header_value("Range"), body.size);
  }
  SetValidators(res, req.path, version);
  const std::string total = std::to_string(body.size);
  if (asked.kind == RangeAsked::Kind::kUnsatisfiable) {
    res.status = 416;
    res.set_header("Content-Range", "bytes */" + total);
    res.set_content("", "text/plain");
    if (ended) ended(true);
    return;
  }
  std::size_t first = 0;
  std::size_t end = body.size;
  res.status = 200;
  if (asked.kind == RangeAsked::Kind::kPart) {
    first = asked.first;
    end = asked.end;
    res.status = 206;
    res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(end - 1) + "/" + total);
  }
  const std::size_t length = end - first;
  if (length == 0) {  // a provider of zero bytes is never called and would leave the answer hanging
    res.set_content("", body.contentType);
    if (ended) ended(true);
    return;
  }
  const std::size_t limit = cut ? length * 2 / 5 : length;
  const std::size_t rate = mediaRate_.load();
  const std::string path = req.path;
  auto state = std::make_shared<Streaming>();
  auto finish = [this, state] {
    if (state->begun && !state->over) {
      state->over = true;
      BodyEnded();
    }
  };
  const std::string contentType = body.contentType;
  res.set_content_provider(
      length, contentType,
      [this, body = std::move(body), state, finish, ended, path, first, length, limit, rate](
          std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (!state->begun) {
          state->begun = true;
          state->start = Clock::now();
          BodyStarted();
        }
        if (offset >= limit) {  // a cut body: the connection breaks here
          finish();
          return false;
        }
        std::size_t count = std::min(kChunk, limit - offset);
        if (rate > 0) {
          count = std::min(count, std::max<std::size_t>(rate / kPacedPiecesPerSecond, 1));
          const auto due = state->start + std::chrono::microseconds((offset + count) * 1000000 / rate);
          const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
          if (wait > 0 && StallFor(static_cast<int>(wait))) return false;  // stopping: break off
        }
        std::string piece;
        body.fill(first + offset, count, piece);
        if (offset + count == length) {
          finish();
          if (ended) ended(true);
        }
        AddBodyBytes(path, count, true);  // before the write: a client that has the bytes sees them counted
        if (sink.write(piece.data(), count)) return true;
        AddBodyBytes(path, count, false);
        return false;
      },
      [finish, ended](bool whole) {
        finish();
        if (ended) ended(whole);
      });
}

void FakeVideoService::AddBodyBytes(const std::string& path, std::size_t count, bool add) {
  std::lock_guard lock(mutex_);
  std::size_t& sent = bodyBytes_[path];
  sent = add ? sent + count : sent - std::min(sent, count);
}

void FakeVideoService::BodyStarted() {
  const int now = ++bodiesInFlight_;
  int most = mostBodiesInFlight_.load();
  while (now > most && !mostBodiesInFlight_.compare_exchange_weak(most, now)) {
  }
}

void FakeVideoService::BodyEnded() { --bodiesInFlight_; }

int FakeVideoService::RequestsOf(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = pathRequests_.find(path);
  return it == pathRequests_.end() ? 0 : it->second;
}

std::size_t FakeVideoService::BodyBytesSent(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = bodyBytes_.find(path);
  return it == bodyBytes_.end() ? 0 : it->second;
}

std::vector<FakeVideoService::BodyRequest> FakeVideoService::BodyRequestsOf(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = bodyRequests_.find(path);
  return it == bodyRequests_.end() ? std::vector<BodyRequest>() : it->second;
}

void FakeVideoService::ResetBodyCounters() {
  std::lock_guard lock(mutex_);
  pathRequests_.clear();
  bodyRequests_.clear();
  bodyBytes_.clear();
  mostBodiesInFlight_.store(bodiesInFlight_.load());
}

}  // namespace tavrimo::fake
