// One libcurl easy handle driven like a Windows HTTP request.
#include "platform/http/curl_transfer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>

#include "platform/http/http_platform.h"

namespace tavrimo {
namespace {

bool StartsWithNoCase(const char* data, std::size_t length, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= length) return false;
    if (std::tolower(static_cast<unsigned char>(data[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The status code of a status line "HTTP/1.1 302 Found"; 0 when there is none.
int StatusOfLine(const char* data, std::size_t length) {
  const char* end = data + length;
  const char* space = std::find(data, end, ' ');
  if (space == end) return 0;
  int code = 0;
  int digits = 0;
  for (const char* p = space + 1; p < end && digits < 3 && std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    code = code * 10 + (*p - '0');
    ++digits;
  }
  return digits == 3 ? code : 0;
}

// Sum of two millisecond bounds, each 0 or less meaning none; 0 when the result is unbounded.
long ConnectionBoundMs(int resolveMs, int connectMs) {
  if (connectMs <= 0) return 0;
  long bound = connectMs;
  if (resolveMs > 0) bound += resolveMs;
  return bound;
}

// A header list in curl's form: "Name: value", or "Name;" for an empty value. Appends to *list.
bool AppendFields(const RequestHeaderList& headers, curl_slist** list) {
  for (const HeaderField& field : headers.Fields()) {
    Text line = field.value.empty() ? field.name + ";" : field.name + ": " + field.value;
    curl_slist* grown = curl_slist_append(*list, line.c_str());
    if (grown == nullptr) return false;
    *list = grown;
  }
  return true;
}

bool AppendLine(const char* line, curl_slist** list) {
  curl_slist* grown = curl_slist_append(*list, line);
  if (grown == nullptr) return false;
  *list = grown;
  return true;
}

// The value of the last Content-Length line of a header block; ResponseSink::kUnknownLength when there is none or
// it is not a plain number.
std::int64_t ContentLengthOf(const Text& block) {
  std::int64_t length = ResponseSink::kUnknownLength;
  std::size_t at = 0;
  while (at < block.size()) {
    std::size_t end = block.find('\n', at);
    if (end == Text::npos) end = block.size();
    const char* line = block.data() + at;
    std::size_t lineLength = end - at;
    constexpr char kName[] = "Content-Length:";
    if (StartsWithNoCase(line, lineLength, kName)) {
      std::size_t i = sizeof(kName) - 1;
      while (i < lineLength && (line[i] == ' ' || line[i] == '\t')) ++i;
      std::int64_t value = 0;
      std::size_t digits = 0;
      for (; i < lineLength && std::isdigit(static_cast<unsigned char>(line[i])) && digits < 18; ++i, ++digits) {
        value = value * 10 + (line[i] - '0');
      }
      length = digits > 0 ? value : ResponseSink::kUnknownLength;
    }
    at = end + 1;
  }
  return length;
}

// Methods that always carry a body, sending Content-Length 0 when it is empty: servers refuse such a request
// without a length (411).
bool AlwaysHasBody(const Text& method) { return method == "POST" || method == "PUT"; }

}  // namespace

CurlTransfer::CurlTransfer() {
  if (HttpPlatformUsable()) handle_ = curl_easy_init();
}

CurlTransfer::~CurlTransfer() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  FreeLists();
}

void CurlTransfer::FreeLists() {
  curl_slist_free_all(headerList_);
  curl_slist_free_all(proxyHeaderList_);
  headerList_ = nullptr;
  proxyHeaderList_ = nullptr;
}

bool CurlTransfer::Begin(const Text& url, const Text& method) {
  if (handle_ == nullptr) return false;
  // Every option a request may set is put back to its neutral value here instead of calling curl_easy_reset:
  // that call loses libcurl's list of cookie file names without freeing it. The handle lets go of the header
  // lists before they are freed.
  if (!DropHeaderLists()) return false;
  ByteSet().swap(body_);
  rawHeaders_.clear();
  finalStatus_ = 0;
  sink_ = nullptr;
  cancel_ = nullptr;
  method_ = method;
  followRedirects_ = true;
  timeouts_ = PhaseTimeouts{};
  uploadSize_ = 0;

  bool ok = curl_easy_setopt(handle_, CURLOPT_URL, url.c_str()) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PROXY, "") == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_NOPROXY, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_HEADEROPT, long{CURLHEADER_SEPARATE}) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_USERNAME, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PASSWORD, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PROXYUSERNAME, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PROXYPASSWORD, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_HEADERDATA, this) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_WRITEDATA, this) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::OnProgress) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_XFERINFODATA, this) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PREREQFUNCTION, &CurlTransfer::OnConnected) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PREREQDATA, this) == CURLE_OK;
  ok = ok && SetTrust();

  // The method. No body pointer of an earlier request stays behind; GET (set after it, since giving a body makes
  // the request a POST inside libcurl) resets what an earlier request set.
  ok = ok && curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, nullptr) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{-1}) == CURLE_OK;
  if (method == "HEAD") {
    ok = ok && curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L) == CURLE_OK;
  } else if (AlwaysHasBody(method)) {
    // An empty body by default: Content-Length 0, and libcurl never falls back to reading standard input.
    ok = ok && curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, "") == CURLE_OK;
    ok = ok && curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0}) == CURLE_OK;
  }
  if (method != "GET" && method != "HEAD" && method != "POST") {
    ok = ok && curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
  }
  return ok;
}

bool CurlTransfer::SetTrust() {
  Text authority = TestCertificateAuthority();
  if (!authority.empty()) {
    trustOverridden_ = true;
    return curl_easy_setopt(handle_, CURLOPT_CAINFO, authority.c_str()) == CURLE_OK &&
           curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  }
  if (!trustOverridden_) return true;
  // Back to the system's authorities, as libcurl was built to find them.
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info == nullptr || info->age < CURLVERSION_NINTH) return false;
  trustOverridden_ = false;
  return curl_easy_setopt(handle_, CURLOPT_CAINFO, info->cainfo) == CURLE_OK &&
         curl_easy_setopt(handle_, CURLOPT_CAPATH, info->capath) == CURLE_OK;
}

bool CurlTransfer::SetTimeouts(const PhaseTimeouts& timeouts) {
  if (handle_ == nullptr) return false;
  timeouts_ = timeouts;
  long bound = ConnectionBoundMs(timeouts.resolveMs, timeouts.connectMs);
  return curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS, bound) == CURLE_OK;
}

bool CurlTransfer::SetProxy(const Text& proxyUrl) {
  if (handle_ == nullptr) return false;
  bool ok = curl_easy_setopt(handle_, CURLOPT_PROXY, proxyUrl.c_str()) == CURLE_OK;
  // No exceptions from the environment's no_proxy list: a named proxy is used for every host.
  if (!proxyUrl.empty()) ok = ok && curl_easy_setopt(handle_, CURLOPT_NOPROXY, "") == CURLE_OK;
  return ok;
}

bool CurlTransfer::SetServerCredentials(const Text& user, const Text& password) {
  if (handle_ == nullptr) return false;
  return curl_easy_setopt(handle_, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK &&
         curl_easy_setopt(handle_, CURLOPT_USERNAME, user.c_str()) == CURLE_OK &&
         curl_easy_setopt(handle_, CURLOPT_PASSWORD, password.c_str()) == CURLE_OK;
}

bool CurlTransfer::SetProxyCredentials(const Text& user, const Text& password) {
  if (handle_ == nullptr) return false;
  return curl_easy_setopt(handle_, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK &&
         curl_easy_setopt(handle_, CURLOPT_PROXYUSERNAME, user.c_str()) == CURLE_OK &&
         curl_easy_setopt(handle_, CURLOPT_PROXYPASSWORD, password.c_str()) == CURLE_OK;
}

bool CurlTransfer::SetCookieEngine(bool on) {
  if (handle_ == nullptr || on == cookieEngineOn_) return handle_ != nullptr;
  if (!on) return false;  // a store once started stays with the handle
  // An empty file name turns the in-memory store on without reading any file. The store and this setting survive
  // curl_easy_reset, and setting it again after a reset would leak libcurl's list of file names, so it is set once.
  if (curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, "") != CURLE_OK) return false;
  cookieEngineOn_ = true;
  return true;
}

bool CurlTransfer::SetFollowRedirects(bool follow) {
  if (handle_ == nullptr) return false;
  followRedirects_ = follow;
  return curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) == CURLE_OK;
}

bool CurlTransfer::DropHeaderLists() {
  bool ok = curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_PROXYHEADER, nullptr) == CURLE_OK;
  // Freed only once the handle no longer points at them.
  if (ok) FreeLists();
  return ok;
}

bool CurlTransfer::SetHeaders(const RequestHeaderList& headers, const RequestHeaderList& proxyHeaders) {
  if (handle_ == nullptr || !DropHeaderLists()) return false;
  bool ok = AppendFields(headers, &headerList_);
  // libcurl's own additions, dropped so that a server sees only the header lines the caller chose.
  if (ok && !headers.Has("Expect")) ok = AppendLine("Expect:", &headerList_);
  if (ok && !headers.Has("Content-Type")) ok = AppendLine("Content-Type:", &headerList_);
  ok = ok && AppendFields(proxyHeaders, &proxyHeaderList_);
  ok = ok && curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headerList_) == CURLE_OK;
  ok = ok && curl_easy_setopt(handle_, CURLOPT_PROXYHEADER, proxyHeaderList_) == CURLE_OK;
  return ok;
}

bool CurlTransfer::SetBody(const std::uint8_t* data, std::size_t size) {
  if (handle_ == nullptr) return false;
  if (method_ == "HEAD" || (size == 0 && !AlwaysHasBody(method_))) return true;
  static const char kEmpty[] = "";
  const void* fields = size == 0 ? static_cast<const void*>(kEmpty) : static_cast<const void*>(data);
  bool ok = curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size)) == CURLE_OK &&
            curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, fields) == CURLE_OK;
  // Giving a body turns the request into a POST inside libcurl; keep the method that was asked for.
  if (method_ != "POST") ok = ok && curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, method_.c_str()) == CURLE_OK;
  uploadSize_ = size;
  return ok;
}

TransferFailure CurlTransfer::Perform() {
  fault_ = TransferFault::kOther;
  if (handle_ == nullptr) return TransferFailure::kSend;
  rawHeaders_.clear();
  ByteSet().swap(body_);
  blockStatus_ = 0;
  blockHasLocation_ = false;
  atBlockStart_ = true;
  inBody_ = false;
  responsesSeen_ = 0;
  finalStatus_ = 0;
  connected_ = false;
  idleTimedOut_ = false;
  stalledInUpload_ = false;
  reserved_ = false;
  stoppedAtHeaders_ = false;
  cancelled_ = false;
  lastDownloaded_ = 0;
  lastUploaded_ = 0;
  lastActivity_ = Clock::now();
  // A request that reads only headers offers a small window; the option is set for every request, so that no
  // earlier request's choice stays on the handle.
  if (curl_easy_setopt(handle_, CURLOPT_SOCKOPTFUNCTION, &CurlTransfer::OnSocket) != CURLE_OK ||
      curl_easy_setopt(handle_, CURLOPT_SOCKOPTDATA, this) != CURLE_OK) {
    return TransferFailure::kSend;
  }
  CURLcode code = curl_easy_perform(handle_);
  // The sink took what it wanted: the headers of the final response.
  if (stoppedAtHeaders_) {
    fault_ = TransferFault::kNone;
    return TransferFailure::kNone;
  }
  fault_ = FaultOf(code);
  TransferFailure failure = Classify(code);
  if (failure != TransferFailure::kNone && !inBody_) finalStatus_ = 0;
  return failure;
}

TransferFailure CurlTransfer::Classify(CURLcode code) const {
  if (code == CURLE_OK) return TransferFailure::kNone;
  if (inBody_) return TransferFailure::kRead;
  // A response arrived but the redirect it asked for failed (refused scheme, too many hops, unreachable target).
  if (responsesSeen_ > 0) return TransferFailure::kReceive;
  // Never connected: the name, the connection, its time-out or the TLS handshake failed.
  if (!connected_) return TransferFailure::kSend;
  if (code == CURLE_SEND_ERROR || (idleTimedOut_ && stalledInUpload_)) return TransferFailure::kSend;
  return TransferFailure::kReceive;
}

TransferFault CurlTransfer::FaultOf(CURLcode code) const {
  if (code == CURLE_OK) return TransferFault::kNone;
  if (cancelled_) return TransferFault::kCancelled;
  if (idleTimedOut_ || code == CURLE_OPERATION_TIMEDOUT) return TransferFault::kTimedOut;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return TransferFault::kNoConnection;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return inBody_ ? TransferFault::kCut : TransferFault::kReset;
    default:
      return TransferFault::kOther;
  }
}

std::size_t CurlTransfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<CurlTransfer*>(self)->HandleHeaderLine(data, size * count);
}

std::size_t CurlTransfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
  return static_cast<CurlTransfer*>(self)->HandleBody(data, size * count);
}

int CurlTransfer::OnProgress(void* self, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
  return static_cast<CurlTransfer*>(self)->HandleProgress(dlNow, ulNow);
}

int CurlTransfer::OnSocket(void* self, curl_socket_t socket, curlsocktype) {
  constexpr int kHeadersOnlyWindowBytes = 16 * 1024;
  auto* transfer = static_cast<CurlTransfer*>(self);
  if (transfer->sink_ != nullptr && !transfer->sink_->WantsBody()) {
    // Best effort: a socket that keeps its default window still gives the right answer.
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &kHeadersOnlyWindowBytes, sizeof kHeadersOnlyWindowBytes);
  }
  return CURL_SOCKOPT_OK;
}

int CurlTransfer::OnConnected(void* self, char*, char*, int, int) {
  auto* transfer = static_cast<CurlTransfer*>(self);
  transfer->connected_ = true;
  transfer->lastActivity_ = Clock::now();
  return CURL_PREREQFUNC_OK;
}

std::size_t CurlTransfer::HandleHeaderLine(const char* data, std::size_t length) {
  lastActivity_ = Clock::now();
  if (inBody_) return length;  // trailer lines after a chunked body are not part of the header block
  try {
    if (atBlockStart_) {
      // A new response: only the last one's header block and body are kept.
      rawHeaders_.clear();
      if (!body_.empty()) {
        ByteSet().swap(body_);
        reserved_ = false;
      }
      blockStatus_ = StatusOfLine(data, length);
      blockHasLocation_ = false;
      atBlockStart_ = false;
    }
    if (rawHeaders_.size() + length > kMaxHeaderBlockBytes) return 0;
    rawHeaders_.append(data, length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (StartsWithNoCase(data, length, "Location:")) blockHasLocation_ = true;
  if ((length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n')) {
    if (!EndHeaderBlock()) return 0;  // stops the transfer; Perform reports it as done
  }
  return length;
}

bool CurlTransfer::EndHeaderBlock() {
  atBlockStart_ = true;
  if (blockStatus_ >= 100 && blockStatus_ < 200) return true;  // an interim answer; the real one follows
  ++responsesSeen_;
  finalStatus_ = blockStatus_;
  if (followRedirects_ && blockStatus_ >= 300 && blockStatus_ < 400 && blockHasLocation_) {
    connected_ = false;  // the next hop connects again, under the connection time-out
    return true;
  }
  inBody_ = true;
  if (sink_ == nullptr) return true;
  sink_->Headers(rawHeaders_);
  if (sink_->Begin(finalStatus_, ContentLengthOf(rawHeaders_))) return true;
  stoppedAtHeaders_ = true;
  return false;
}

std::size_t CurlTransfer::HandleBody(const char* data, std::size_t length) {
  lastActivity_ = Clock::now();
  if (sink_ != nullptr) return sink_->Write(reinterpret_cast<const std::uint8_t*>(data), length) ? length : 0;
  if (!reserved_) {
    reserved_ = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(handle_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK && announced > 0) {
      std::size_t wanted = std::min(static_cast<std::size_t>(announced), kMaxReserveBytes);
      try {
        body_.reserve(wanted);
      } catch (const std::bad_alloc&) {
        // Grow as the bytes arrive instead.
      }
    }
  }
  if (length > kMaxBodyBytes - body_.size()) return 0;
  try {
    body_.insert(body_.end(), reinterpret_cast<const std::uint8_t*>(data),
                 reinterpret_cast<const std::uint8_t*>(data) + length);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return length;
}

int CurlTransfer::HandleProgress(curl_off_t dlNow, curl_off_t ulNow) {
  if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
    cancelled_ = true;
    return 1;
  }
  Clock::time_point now = Clock::now();
  if (dlNow != lastDownloaded_ || ulNow != lastUploaded_) {
    lastDownloaded_ = dlNow;
    lastUploaded_ = ulNow;
    lastActivity_ = now;
  }
  if (!connected_) return 0;  // the connection bound applies until the connection stands
  bool uploading = !inBody_ && static_cast<std::size_t>(ulNow) < uploadSize_;
  int limitMs = uploading ? timeouts_.sendMs : timeouts_.receiveMs;
  if (limitMs <= 0) return 0;
  if (now - lastActivity_ < std::chrono::milliseconds(limitMs)) return 0;
  idleTimedOut_ = true;
  stalledInUpload_ = uploading;
  return 1;
}

}  // namespace tavrimo
