// A cpp-httplib server on 127.0.0.1 (port chosen at start) for the HTTP tests, recording what it received, plus
// the other loopback fixtures the tests need: a port that refuses, a port that never answers, a port that resets
// every connection, test certificates.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavrimo::test {

struct RecordedRequest {
  std::string method;
  std::string target;                                        // the request target as written on the request line
  std::vector<std::pair<std::string, std::string>> headers;  // names as the client wrote them
  std::string body;
  int remotePort = -1;

  // Values of every header with that name (letter case ignored), in order.
  std::vector<std::string> Values(const std::string& name) const;
  // The single value of that header; "" when absent. Fails the test when the header appears more than once.
  std::string Value(const std::string& name) const;
  // Names of all headers, as written.
  std::vector<std::string> Names() const;
};

class LocalHttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // A plain server, or one made by the caller (an httplib::SSLServer).
  LocalHttpServer();
  explicit LocalHttpServer(std::unique_ptr<httplib::Server> server);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Routes for any method; each request is recorded before the handler runs. Add routes before Start.
  void Route(const std::string& pattern, Handler handler);
  // Answers every request itself, before routing (for a proxy: absolute-form and CONNECT targets).
  void AnswerEverything(Handler handler);
  // Acts as a plain proxy: every request is answered "via proxy", and a CONNECT tunnel is refused with 403.
  void AnswerAsProxy();

  // Binds 127.0.0.1 on a free port and serves on a thread; false when that failed.
  bool Start();
  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https for a TLS server) followed by path.
  std::string Url(const std::string& path) const;

  std::vector<RecordedRequest> Requests() const;
  // The last recorded request; an empty record when none arrived.
  RecordedRequest Last() const;
  void Record(const httplib::Request& request);

 private:
  std::unique_ptr<httplib::Server> server_;
  bool secure_ = false;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

// A loopback port that refuses connections: bound, never listening. Closed by the destructor.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  int Port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = -1;
};

// A loopback port that accepts connections (through the kernel backlog) and never answers.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  int Port() const { return port_; }
  // True when a client has connected (a connection waits in the backlog).
  bool WasContacted() const;

 private:
  int socket_ = -1;
  int port_ = -1;
};

// A loopback port that takes every connection, reads the request and resets the connection (RST), as an overloaded
// server or a middlebox does. Stopped by the destructor.
class ResettingPort {
 public:
  ResettingPort();
  ~ResettingPort();
  ResettingPort(const ResettingPort&) = delete;
  ResettingPort& operator=(const ResettingPort&) = delete;
  int Port() const { return port_; }
  // How many connections it has reset so far.
  int Resets() const { return resets_.load(); }

 private:
  void Serve();

  int socket_ = -1;
  int port_ = -1;
  std::atomic<int> resets_{0};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

// A certificate authority and a server certificate for 127.0.0.1 and localhost made with the openssl tool in a
// fresh temporary folder, removed by the destructor.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  bool Ok() const { return ok_; }
  std::string AuthorityPath() const { return folder_ + "/ca.pem"; }
  std::string CertificatePath() const { return folder_ + "/server.pem"; }
  std::string KeyPath() const { return folder_ + "/server.key"; }

 private:
  std::string folder_;
  bool ok_ = false;
};

// Bytes of a text, for comparing bodies.
std::vector<std::uint8_t> Bytes(const std::string& text);

}  // namespace tavrimo::test
