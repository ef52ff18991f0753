// Loopback fixtures for the HTTP tests.
#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tavrimo::test {
namespace {

// Gives the HTTP tests loopback peers with known behaviour: a recording httplib server, ports that
// refuse, stay silent or reset, and short-lived certificates. The server's handlers store a copy
// of the request under a mutex before answering, and tests read copies back through Requests and
// Last. Handlers are set first, then Start picks the port, and only then does Url give a usable
// address. The port fixtures share one binding helper, hold their socket until destruction and
// report port -1 when setup failed.
bool SameName(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has. The
  // casts matter too: tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

RecordedRequest RecordOf(const httplib::Request& request) {
  RecordedRequest record;
  record.method = request.method;
  record.target = request.target;
  for (const auto& [name, value] : request.headers) {
    // httplib adds these itself; they are not what the client sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    record.headers.emplace_back(name, value);
  }
  record.body = request.body;
  record.remotePort = request.remote_port;
  return record;
}

// A socket bound to 127.0.0.1 on a free port; -1 when that failed.
int BoundLoopbackSocket(int* port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  // Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The caller's
  // port is written only on success, so it keeps its -1 otherwise.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

std::vector<std::string> RecordedRequest::Values(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [headerName, value] : headers) {
    if (SameName(headerName, name)) values.push_back(value);
  }
  return values;
}

std::string RecordedRequest::Value(const std::string& name) const {
  std::vector<std::string> values = Values(name);
  // A repeated header marks the test as failed but does not stop it; the first value is still
  // returned.
  EXPECT_LE(values.size(), 1u) << "header " << name << " sent more than once";
  return values.empty() ? std::string() : values.front();
}

std::vector<std::string> RecordedRequest::Names() const {
  std::vector<std::string> names;
  for (const auto& header : headers) names.push_back(header.first);
  return names;
}

LocalHttpServer::LocalHttpServer() : LocalHttpServer(std::make_unique<httplib::Server>()) {}

LocalHttpServer::LocalHttpServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  // The SSLServer type exists only when httplib is built with OpenSSL, so without it secure_ stays
  // false and Url gives http.
  secure_ = dynamic_cast<httplib::SSLServer*>(server_.get()) != nullptr;
#endif
}

LocalHttpServer::~LocalHttpServer() {
  // The listening call returns only after stop, so joining first would wait forever. The join also
  // keeps the handlers, which use this object, from outliving it.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LocalHttpServer::Route(const std::string& pattern, Handler handler) {
  auto recorded = [this, handler](const httplib::Request& request, httplib::Response& response) {
    Record(request);
    handler(request, response);
  };
  server_->Get(pattern, recorded);
  server_->Post(pattern, recorded);
  server_->Put(pattern, recorded);
  server_->Delete(pattern, recorded);
  server_->Options(pattern, recorded);
  server_->Patch(pattern, recorded);
}

void LocalHttpServer::AnswerAsProxy() {
  AnswerEverything([](const httplib::Request& request, httplib::Response& response) {
    if (request.method == "CONNECT") {
      response.status = 403;
      return;
    }
    response.set_content("via proxy", "text/plain");
  });
}

void LocalHttpServer::AnswerEverything(Handler handler) {
  server_->set_pre_routing_handler([this, handler](const httplib::Request& request, httplib::Response& response) {
    Record(request);
    handler(request, response);
    // Handled ends the processing here, so a matching Route handler does not run and the request
    // is not recorded twice.
    return httplib::Server::HandlerResponse::Handled;
  });
}

bool LocalHttpServer::Start() {
  if (!server_->is_valid()) return false;
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return false;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits until the server thread is really serving, for about one second at most: 500 rounds of 2
  // ms.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return server_->is_running();
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return std::string(secure_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::Record(const httplib::Request& request) {
  // The copy is made before taking the lock, which then covers only the append.
  RecordedRequest record = RecordOf(request);
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(record));
}

std::vector<RecordedRequest> LocalHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

RecordedRequest LocalHttpServer::Last() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.empty() ? RecordedRequest() : requests_.back();
}

// With no listen call the kernel refuses each connection, and holding the socket keeps the port
// from going to another program.
RefusingPort::RefusingPort() { socket_ = BoundLoopbackSocket(&port_); }
RefusingPort::~RefusingPort() {
  if (socket_ >= 0) ::close(socket_);
}

SilentPort::SilentPort() {
  socket_ = BoundLoopbackSocket(&port_);
  if (socket_ >= 0 && ::listen(socket_, 16) != 0) {
    ::close(socket_);
    // Forgets the closed descriptor, so the destructor does not close that number again.
    socket_ = -1;
    port_ = -1;
  }
}
bool SilentPort::WasContacted() const {
  pollfd waiting{socket_, POLLIN, 0};
  // A zero timeout makes this a look without waiting. Nothing accepts the connection, so it stays
  // in the backlog.
  return socket_ >= 0 && ::poll(&waiting, 1, 0) == 1;
}

SilentPort::~SilentPort() {
  if (socket_ >= 0) ::close(socket_);
}

ResettingPort::ResettingPort() {
  socket_ = BoundLoopbackSocket(&port_);
  if (socket_ >= 0 && ::listen(socket_, 16) != 0) {
    ::close(socket_);
    socket_ = -1;
    port_ = -1;
  }
  if (socket_ >= 0) thread_ = std::thread([this] { Serve(); });
}

ResettingPort::~ResettingPort() {
  // Set before the join, since Serve checks it between rounds. An idle loop notices within about
  // 20 ms, one waiting for a request may need 2 seconds. The socket is closed last because the
  // thread still uses it.
  ending_ = true;
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) ::close(socket_);
}

void ResettingPort::Serve() {
  constexpr int kLookMs = 20;  // how often the loop looks whether the port is ending
  while (!ending_) {
    pollfd listening{socket_, POLLIN, 0};
    if (::poll(&listening, 1, kLookMs) != 1) continue;
    const int connection = ::accept(socket_, nullptr, nullptr);
    if (connection < 0) continue;
    // Waits for the request (bounded), so that the reset answers it rather than the connection.
    pollfd request{connection, POLLIN, 0};
    char buffer[4096];
    if (::poll(&request, 1, 2000) == 1) static_cast<void>(::recv(connection, buffer, sizeof buffer, 0));
    const linger reset{1, 0};  // closing with a zero linger time sends RST instead of FIN
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(connection);
    ++resets_;
  }
}

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrimo-tls-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  // Set only once the folder exists, so after a failure the destructor has nothing to remove and
  // Ok stays false.
  folder_ = pattern;
  {
    // The inner block closes the file, and so writes it out, before openssl reads it.
    std::ofstream extensions(folder_ + "/server.ext");
    extensions << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
               << "basicConstraints=CA:FALSE\n"
               << "keyUsage=digitalSignature,keyEncipherment\n"
               << "extendedKeyUsage=serverAuth\n";
  }
  // Runs one openssl command inside the folder, quietly; true when it succeeded.
  auto run = [this](const std::string& command) {
    return std::system(("cd '" + folder_ + "' && openssl " + command + " >/dev/null 2>&1").c_str()) == 0;
  };
  const std::string newKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  // Each step needs the files of the one before: the authority, then the server's key and request,
  // then the signing. The first failure skips the rest. The extensions are given at signing, so
  // the certificate names the address the clients connect to.
  ok_ = run("req -x509 " + newKey + "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Tavrimo Test Authority'") &&
        run("req " + newKey + "-keyout server.key -out server.csr -subj '/CN=127.0.0.1'") &&
        run("x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
            "-extfile server.ext");
}

TestCertificates::~TestCertificates() {
  if (folder_.empty()) return;
  // With an error code remove_all reports a failed removal instead of throwing, which in a
  // destructor would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

}  // namespace tavrimo::test
