// Benchmark of the JSON document on a video-list answer of about 500 KB, against Duktape's bare JSON decode.
//
// Figures are medians over interleaved runs (so that both sides see the same machine load), one line each, with
// the baseline and the ratio. Goal for the listing's work (Parse + Count + 40 GetValue): at most 25 ms and at
// most 1.2 times the bare decode.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/video_list_fixture.h"
#include "platform/script/duktape_baseline.h"
#include "script/json_document.h"
#include "script/regex_matcher.h"

namespace {

using tavrimo::JsonDocument;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kAnswerBytes = 500 * 1024;
constexpr int kRuns = 41;
constexpr int kWarmUpRuns = 3;
constexpr double kGoalMs = 25.0;
constexpr double kGoalRatio = 1.2;

double MillisecondsOf(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The listing's work on one answer: what FetchVideoList asks of the document for 20 videos.
int ListingWork(const std::string& answer) {
  JsonDocument document;
  if (!document.Parse(answer)) return -1;
  const int count = document.Count("aweme_list");
  std::size_t bytes = 0;
  for (int k = 0; k < 20; ++k) {
    const std::string index = std::to_string(k);
    bytes += document.GetValue("['aweme_list'][" + index + "]['share_info']['share_desc']").size();
    bytes += document.GetValue("['aweme_list'][" + index + "].video['play_addr']['url_list'][1]").size();
  }
  return bytes > 0 ? count : -1;
}

struct Figure {
  const char* name;
  std::function<void()> work;
  std::function<void()> baseline;
  const char* baselineName;
};

// Runs work and baseline alternately; prints and returns the medians.
std::pair<double, double> Measure(const Figure& figure) {
  std::vector<double> work, baseline;
  for (int i = 0; i < kWarmUpRuns + kRuns; ++i) {
    const double w = MillisecondsOf(figure.work);
    const double b = MillisecondsOf(figure.baseline);
    if (i >= kWarmUpRuns) {
      work.push_back(w);
      baseline.push_back(b);
    }
  }
  const double w = Median(work), b = Median(baseline);
  std::printf("%s: %.2f ms  baseline (%s) %.2f ms  ratio %.2f\n", figure.name, w, figure.baselineName, b,
              w / b);
  return {w, b};
}

}  // namespace

int main() {
  int videos = 20;
  std::string answer = tavrimo::fixtures::VideoListFixtureJson(videos, "http://127.0.0.1:8080");
  while (answer.size() < kAnswerBytes) {
    ++videos;
    answer = tavrimo::fixtures::VideoListFixtureJson(videos, "http://127.0.0.1:8080");
  }
  if (ListingWork(answer) != videos || !tavrimo::BareJsonDecode(answer)) {
    std::fprintf(stderr, "bench_script: the answer did not parse\n");
    return 1;
  }
  std::printf("answer: %zu bytes, %d videos; medians of %d runs\n", answer.size(), videos, kRuns);

  const auto bare = [&] { tavrimo::BareJsonDecode(answer); };
  const auto [listing, listingBaseline] =
      Measure({"script.listing_500kb (Parse + Count + 40 GetValue)", [&] { ListingWork(answer); }, bare, "bare JSON.parse, fresh heap"});
  Measure({"script.parse_500kb", [&] { JsonDocument().Parse(answer); }, bare, "bare JSON.parse, fresh heap"});

  // The HTTP client's charset step, for scale: one Search over a 1024-byte page head (a new engine each time).
  std::string head = "<html><head><title>抖音</title>";
  while (head.size() < 1000) head += "<link rel=\"preload\" href=\"/a.js\">";
  head = head.substr(0, 1000) + "<meta charset=\"utf-8\">";
  Measure({"script.charset_search_1kb",
           [&] {
             tavrimo::RegexMatcher matcher;
             matcher.Search("<meta.+?charset=[^\\w]?([-\\w]+)", head);
             matcher.GetSubMatch(1, 1);
           },
           [&] { tavrimo::BareJsonDecode("{}"); }, "fresh heap + trivial decode"});

  const double ratio = listing / listingBaseline;
  const bool met = listing <= kGoalMs && ratio <= kGoalRatio;
  std::printf("goal (Parse + Count + 40 GetValue <= %.0f ms and <= %.1fx bare decode): %s\n", kGoalMs, kGoalRatio,
              met ? "met" : "NOT met");
  return 0;
}
