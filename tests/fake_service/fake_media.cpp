// The media side of the local stand-in for the video service: play addresses that answer with the video itself,
// images of image posts, and the media servers' refusal of requests that do not come from the homepage's browser.
#include <httplib.h>

#include "fake_service/fake_video_service.h"

namespace tavrimo::fake {

FakeVideo VideoPost(const std::string& id, const std::string& title, std::size_t mediaSize) {
  FakeVideo video;
  video.id = id;
  video.title = title;
  video.mediaSize = mediaSize;
  return video;
}

std::string FakeVideoService::DirectPlayAddress(const std::string& videoId) const {
  return BaseUrl() + "/direct/" + videoId;
}

std::string FakeVideoService::ImageBytes(const std::string& videoId, int n) {
  // A JPEG start-of-image marker and an APP0 marker, deterministic filler, an end-of-image marker.
  std::string bytes("\xFF\xD8\xFF\xE0", 4);
  bytes += MediaBytes(videoId + "/image/" + std::to_string(n), 3000 + static_cast<std::size_t>(n) * 111);
  bytes += std::string("\xFF\xD9", 2);
  return bytes;
}

bool FakeVideoService::GuardRefuses(const void* request) const {
  if (!mediaGuard_.load()) return false;
  const auto& req = *static_cast<const httplib::Request*>(request);
  const std::string& path = req.path;
  bool media = path.rfind("/play/", 0) == 0 || path.rfind("/direct/", 0) == 0 || path.rfind("/media/", 0) == 0 ||
               path.rfind("/image/", 0) == 0;
  if (!media) return false;
  bool siteReferer = req.get_header_value("Referer") == BaseUrl() + "/";
  bool browserAgent = req.get_header_value("User-Agent").rfind("Mozilla/5.0", 0) == 0;
  return !(siteReferer && browserAgent);
}

void FakeVideoService::RouteMedia() {
  server_->Get(R"(/direct/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    ServeMedia(req.matches[1], req.path, &res);
  });
  server_->Get(R"(/image/([^/]+)/([0-9]{1,6})\.jpeg)", [this](const httplib::Request& req, httplib::Response& res) {
    ++imageRequests_;
    res.set_content(ImageBytes(req.matches[1], std::stoi(req.matches[2])), "image/jpeg");
  });
}

}  // namespace tavrimo::fake
