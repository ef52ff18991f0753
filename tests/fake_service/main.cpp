// The fake video service as a program, for the offline demo: serves a demo user of each generation until stopped.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fake_service/fake_video_service.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

// Usage: fake_video_service [--port N] [--media FILE.mp4]
int main(int argc, char** argv) {
  int port = 0;
  std::string media;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--media") == 0) media = argv[i + 1];
  }
  using namespace tavrimo::fake;
  FakeVideoService service;
  service.AddUser(kDemoUserId, DemoUser(40000, media));
  service.AddUser(kDemoSecUid2020, DemoUser2020(40000, media));
  service.AddUser(kDemoSecUidToday, DemoUserToday(40000, media));
  // Today's homepage behind a verification: its own post ids, so every id names one post of the service.
  FakeUser checked = DemoUserToday(40000, media);
  checked.verification = true;
  for (FakeVideo& video : checked.videos) video.id[1] = '4';
  service.AddUser(kDemoSecUidChecked, checked);
  // Today's homepage behind the login wall, with post ids of its own too.
  FakeUser walled = DemoUserToday(40000, media);
  walled.loginWall = true;
  for (FakeVideo& video : walled.videos) video.id[1] = '5';
  service.AddUser(kDemoSecUidWalled, walled);
  service.AddMix(kDemoMixId, DemoMix());
  service.SetOwnLists(DemoOwnLists());
  if (!service.Start(port)) {
    std::fprintf(stderr, "fake_video_service: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("fake video service on %s\n", service.BaseUrl().c_str());
  // The tool resolves every "http:" link as a short link; a homepage link is opened as typed when its scheme is
  // written otherwise, as the real service's https links are.
  auto asTyped = [](const std::string& link) { return "HTTP" + link.substr(4); };
  std::printf("2018 short link:    %s\n", service.ShortLink(kDemoUserId).c_str());
  std::printf("2018 homepage link: %s\n", asTyped(service.HomepageLink(kDemoUserId)).c_str());
  std::printf("2020 short link:    %s\n", service.ProfileShortLink(kDemoSecUid2020).c_str());
  std::printf("2020 homepage link: %s\n", asTyped(service.HomepageLink(kDemoSecUid2020)).c_str());
  std::printf("today short link:   %s\n", service.ProfileShortLink(kDemoSecUidToday).c_str());
  std::printf("today profile link: %s\n", asTyped(service.ProfileLink(kDemoSecUidToday)).c_str());
  std::printf("today, verification first: %s\n", service.ProfileShortLink(kDemoSecUidChecked).c_str());
  std::printf("today, login wall: %s\n", service.ProfileShortLink(kDemoSecUidWalled).c_str());
  const std::string post = DemoMix().videos[0].id;
  std::printf("a post's short link: %s\n", service.PostShortLink(post).c_str());
  std::printf("a post's page:       %s\n", service.PostPage(post).c_str());
  std::printf("a mix's page:        %s\n", service.MixPage(kDemoMixId).c_str());
  std::printf("own likes (signed in): %s\n", service.LikesPage().c_str());
  std::printf("own collections:       %s\n", service.CollectionsPage().c_str());
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  service.Stop();
  return 0;
}
