// The media side of the local stand-in for the video service: play addresses that answer with the video itself,
// a video's qualities, images of image posts and their live-photo clips, and the media servers' refusal of requests
// that do not come from the homepage's browser.
#include <httplib.h>

#include <algorithm>

#include "fake_service/fake_video_service.h"
#include "fixtures/video_list_fixture.h"

namespace tavrimo::fake {

using fixtures::JsonString;

// Supplies the media half of the fake service: addresses under BaseUrl(), bytes to serve there,
// JSON that advertises the addresses, and the routes that answer them. Each address builder has a
// matching pattern in RouteMedia, so a path changed in one place must change in the other. Image,
// clip, cover and music bytes are derived from the video id on every request and go out through
// ServeBody, while direct and per-quality video goes through ServeMedia. GuardRefuses keeps its
// own list of the same path prefixes.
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

// The number goes into both the seed text and the length, so images of one post differ in size
// too: image 0 asks MediaBytes for 3000 bytes, image 2 for 3222.
std::string FakeVideoService::ImageBytes(const std::string& videoId, int n) {
  // A JPEG start-of-image marker and an APP0 marker, deterministic filler, an end-of-image marker.
  std::string bytes("\xFF\xD8\xFF\xE0", 4);
  bytes += MediaBytes(videoId + "/image/" + std::to_string(n), 3000 + static_cast<std::size_t>(n) * 111);
  bytes += std::string("\xFF\xD9", 2);
  return bytes;
}

// The entries are not sorted by bit rate, so a reader must compare rates rather than take the
// first or last. The list is built once, on the first call, and the returned reference stays valid
// afterwards.
const std::vector<FakeQuality>& FakeVideoService::Qualities() {
  static const std::vector<FakeQuality> qualities = {
      {"normal_720_0", 1480000, false, false},
      {"2160_bytevc1_4k", 9800000, true, true},
      {"normal_1080_0", 2410000, false, false},
      {"adapt_540_0", 890000, false, false},
      {"1080_bytevc1", 3050000, false, true},
  };
  return qualities;
}

// Scans for the highest bit rate among the allowed qualities; with H.265 allowed that is
// "2160_bytevc1_4k" at 9800000. The result is empty if no quality passes.
std::string FakeVideoService::TopGear(bool withH265) {
  const FakeQuality* top = nullptr;
  for (const FakeQuality& quality : Qualities()) {
    // The null test comes before the comparison, so the first allowed entry is taken without
    // reading through a null pointer. On equal rates the earlier entry stays.
    if ((withH265 || !quality.H265()) && (!top || quality.bitRate > top->bitRate)) top = &quality;
  }
  return top ? top->gear : std::string();
}

std::string FakeVideoService::QualityAddress(const std::string& videoId, const std::string& gear) const {
  return BaseUrl() + "/media/" + videoId + "/" + gear + ".mp4";
}

// Holds no media itself: the /play/ route redirects to QualityAddress for the same video and gear.
std::string FakeVideoService::QualityPlayAddress(const std::string& videoId, const std::string& gear) const {
  return BaseUrl() + "/play/" + videoId + "/" + gear;
}

std::string FakeVideoService::ClipAddress(const std::string& videoId, int n) const {
  return BaseUrl() + "/clip/" + videoId + "/" + std::to_string(n) + ".mp4";
}

std::string FakeVideoService::ClipBytes(const std::string& videoId, int n) {
  return MediaBytes(videoId + "/clip/" + std::to_string(n), 6000 + static_cast<std::size_t>(n) * 157);
}

FakeVideoService::PostNumbers FakeVideoService::NumbersOf(std::size_t index) {
  // Not in the listed order, so that a list sorted by them differs from the list as it came.
  const auto i = static_cast<std::int64_t>(index);
  // The remainders keep the first number within 300 to 1299. Indexes 0, 1 and 2 give 300, 1219 and
  // 1138, so the order already breaks at the third post.
  return {300 + (i * 7919) % 1000, 20 + (i * 31) % 97, 5 + i % 11, 40 + (i * 13) % 53};
}

std::vector<std::string> FakeVideoService::HashtagsOf(std::size_t index) {
  return {"演示", "第" + std::to_string(index + 1) + "个"};
}

// Durations run from 2000 to 122000 ms in steps of 7500 and repeat every 17 posts; index 1 gives
// 39500, index 4 gives 24500.
std::int64_t FakeVideoService::DurationMsOf(std::size_t index) {
  return 2000 + static_cast<std::int64_t>((index * 5) % 17) * 7500;
}

std::string FakeVideoService::CoverAddress(const std::string& videoId) const {
  return BaseUrl() + "/cover/" + videoId + ".jpeg";
}

std::string FakeVideoService::CoverBytes(const std::string& videoId) {
  std::string bytes("\xFF\xD8\xFF\xE0", 4);
  bytes += MediaBytes(videoId + "/cover", 2500);
  bytes += std::string("\xFF\xD9", 2);
  return bytes;
}

std::string FakeVideoService::MusicAddress(const std::string& videoId) const {
  return BaseUrl() + "/music/" + videoId + ".mp3";
}

std::string FakeVideoService::MusicBytes(const std::string& videoId) {
  return "ID3" + MediaBytes(videoId + "/music", 5000);
}

// Each quality lists two addresses, the file itself first and then the redirecting one, and all
// report the same data_size, the video's mediaSize.
std::string FakeVideoService::QualitiesJson(const FakeVideo& video) const {
  std::string json = "[";
  for (const FakeQuality& quality : Qualities()) {
    // A size of 1 means only the opening bracket is there, so the first entry gets no comma.
    if (json.size() > 1) json += ",";
    json += "{\"gear_name\":" + JsonString(quality.gear) + ",\"bit_rate\":" + std::to_string(quality.bitRate) +
            ",\"is_h265\":" + (quality.isH265 ? "1" : "0") + ",\"is_bytevc1\":" + (quality.isBytevc1 ? "1" : "0") +
            ",\"FPS\":30,\"play_addr\":{\"uri\":" + JsonString(video.id + "_" + quality.gear) +
            ",\"url_list\":[" + JsonString(QualityAddress(video.id, quality.gear), true) + "," +
            JsonString(QualityPlayAddress(video.id, quality.gear), true) +
            "],\"data_size\":" + std::to_string(video.mediaSize) + "}}";
  }
  return json + "]";
}

// Returns bare object members without enclosing braces, so the caller must place them inside an
// object. The second address differs only in its query, which route matching ignores, so both
// reach the same clip.
std::string FakeVideoService::ClipJson(const std::string& videoId, int n) const {
  const std::string clip = ClipAddress(videoId, n);
  return "\"video\":{\"duration\":2900,\"play_addr\":{\"uri\":" +
         JsonString("clip_" + videoId + "_" + std::to_string(n)) + ",\"url_list\":[" + JsonString(clip, true) + "," +
         JsonString(clip + "?from=2", true) + "]}},\"live_photo_type\":1";
}

// The pointer must refer to an httplib::Request, since the cast from void cannot check it.
bool FakeVideoService::GuardRefuses(const void* request) const {
  if (!mediaGuard_.load()) return false;
  const auto& req = *static_cast<const httplib::Request*>(request);
  const std::string& path = req.path;
  // A new media route needs its prefix here as well, or the guard lets its requests through.
  bool media = path.rfind("/play/", 0) == 0 || path.rfind("/direct/", 0) == 0 || path.rfind("/media/", 0) == 0 ||
               path.rfind("/image/", 0) == 0 || path.rfind("/clip/", 0) == 0 ||
               path.rfind("/cover/", 0) == 0 || path.rfind("/music/", 0) == 0;
  if (!media) return false;
  // The match is exact, including the one trailing slash. An absent header reads as an empty
  // string and so is refused.
  bool siteReferer = req.get_header_value("Referer") == BaseUrl() + "/";
  bool browserAgent = req.get_header_value("User-Agent").rfind("Mozilla/5.0", 0) == 0;
  return !(siteReferer && browserAgent);
}

void FakeVideoService::RouteMedia() {
  server_->Get(R"(/direct/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    ServeMedia(req, res, req.matches[1], "");
  });
  server_->Get(R"(/media/([^/]+)/([^/]+)\.mp4)", [this](const httplib::Request& req, httplib::Response& res) {
    ServeMedia(req, res, req.matches[1], req.matches[2]);
  });
  server_->Get(R"(/play/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string target = QualityAddress(req.matches[1], req.matches[2]);
    res.status = 302;
    res.set_header("Location", target);
    res.set_content("<a href=\"" + target + "\">Found</a>", "text/html; charset=utf-8");
  });
  // At most six digits are accepted, which keeps std::stoi within the range of int.
  server_->Get(R"(/image/([^/]+)/([0-9]{1,6})\.jpeg)", [this](const httplib::Request& req, httplib::Response& res) {
    // Counted before the body is served, so requests that end in a fault or ask for a range count
    // too.
    ++imageRequests_;
    ServeBody(req, res, BytesBody(ImageBytes(req.matches[1], std::stoi(req.matches[2])), "image/jpeg"), nullptr);
  });
  server_->Get(R"(/clip/([^/]+)/([0-9]{1,6})\.mp4)", [this](const httplib::Request& req, httplib::Response& res) {
    ServeBody(req, res, BytesBody(ClipBytes(req.matches[1], std::stoi(req.matches[2])), "video/mp4"), nullptr);
  });
  server_->Get(R"(/cover/([^/]+)\.jpeg)", [this](const httplib::Request& req, httplib::Response& res) {
    ++coverRequests_;
    ServeBody(req, res, BytesBody(CoverBytes(req.matches[1]), "image/jpeg"), nullptr);
  });
  server_->Get(R"(/music/([^/]+)\.mp3)", [this](const httplib::Request& req, httplib::Response& res) {
    ++musicRequests_;
    ServeBody(req, res, BytesBody(MusicBytes(req.matches[1]), "audio/mpeg"), nullptr);
  });
}

}  // namespace tavrimo::fake
