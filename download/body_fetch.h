// Fetching one media body from one address into a temporary file through what real networks do: failures that pass
// are tried again after growing waits, a body cut off goes on from the bytes already held, and a stop cuts it.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "util/types.h"

namespace tavrimo {

class TemporaryFile;  // download/video_file_writer.h

// How many times one address is asked again after a failure that passes.
inline constexpr int kBodyRetries = 3;

struct BodyFetchControl {
  // Set from any thread: the running body breaks off (within about a second, even while the server sends nothing)
  // and a wait before a retry ends at once. nullptr: never stopped.
  const std::atomic<bool>* stop = nullptr;
  // The wait before retry k (from 1) is retryDelays[k - 1].
  std::array<std::chrono::milliseconds, kBodyRetries> retryDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                                  std::chrono::seconds(4)};
  // A 429's Retry-After takes the place of that wait, up to this long.
  std::chrono::milliseconds longestRetryAfter = std::chrono::seconds(60);
  // Per phase (connection, and idle time while sending or receiving); below 1: the client's own 15 s.
  int timeoutSeconds = 0;
  // The bytes the file holds, after every piece and whenever the body starts over, and the body's whole size (-1
  // while unknown). Called on the fetching thread as often as pieces arrive: the caller decides how often to show it.
  std::function<void(std::int64_t held, std::int64_t total)> progress;
  // Just before the wait of retry k (1 to kBodyRetries).
  std::function<void(int retry)> retrying;
};

enum class BodyFetchOutcome {
  kSaved,       // the whole body, not empty, is in the file: the caller commits it
  kFinal,       // an answer no retry mends (a 4xx other than 408 and 429, an empty body, TLS): try the next address
  kTransient,   // still a failure that passes after every retry: try the next address
  kDiskFailed,  // the file refused a write (TemporaryFile::Error is a disk error): another address fails the same way
  kStopped,     // the stop flag was set
};

struct BodyFetchResult {
  BodyFetchOutcome outcome = BodyFetchOutcome::kFinal;
  int status = 0;                   // the status of the last answer that arrived; 0 when none did
  std::uint64_t bytesReceived = 0;  // body bytes that came over the network, every try together
};

// Fetches address with GET and the caller's CR LF separated header lines into file (valid; bytes it already holds
// count as the body's start). Every outcome leaves the file open for the caller to commit or discard. Transient
// failures (no connection, a reset, a time-out, a body cut off, 408, 429 and 5xx) are tried again up to
// kBodyRetries times; a body cut off goes on with "Range: bytes=<held>-" when the server answers 206 from exactly
// there, and starts over from an empty file otherwise. The first answer's strong ETag (without an ETag, its
// Last-Modified when a second or more before its Date) goes with the Range as If-Range, and a 206 must carry it
// again; a weak ETag or a Last-Modified too close to its Date allows no resume, so a cut body is asked for whole.
// An answer without any validator is resumed on its total alone.
BodyFetchResult FetchBody(const Text& address, const Text& headers, TemporaryFile& file,
                          const BodyFetchControl& control);

}  // namespace tavrimo
