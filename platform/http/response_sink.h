// Where a streamed response goes instead of into memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/types.h"

namespace tavrimo {

// Receives the final response of a request (redirects followed or not) as it arrives. Called on the requesting
// thread only.
class ResponseSink {
 public:
  static constexpr std::int64_t kUnknownLength = -1;

  virtual ~ResponseSink() = default;
  // The final response's header block as received (status line, header lines and the empty line, each with its line
  // break), just before Begin: for a sink that decides by fields other than the status and the length.
  virtual void Headers(const Text& /*block*/) {}
  // The final response's status and its Content-Length (kUnknownLength when it announced none), before any body
  // byte. False stops the request here: it still succeeds, with the status and headers and no body.
  virtual bool Begin(int status, std::int64_t contentLength) = 0;
  // The next piece of the body. False breaks the request off: it fails as a broken body does.
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
  // False when Begin always stops the request: the connection then offers the server only a small receive window,
  // so that a body the request never reads is not pushed at it.
  virtual bool WantsBody() const { return true; }
};

// Takes only the status and headers: the body is never requested from the connection.
class HeadersOnlySink final : public ResponseSink {
 public:
  bool Begin(int, std::int64_t) override { return false; }
  bool Write(const std::uint8_t*, std::size_t) override { return false; }
  bool WantsBody() const override { return false; }
};

}  // namespace tavrimo
