// The names a run hands out: numbered within the run, never over another post's file, subfolders and clips.
#include "naming/name_claims.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace tavrimo {
namespace {

TEST(FileNameClaims, EqualTitlesGetNumberedOncePerRun) {
  FileNameClaims claims;
  EXPECT_EQ(claims.Claim("a"), "a.mp4");
  EXPECT_EQ(claims.Claim("a"), "a (2).mp4");
  EXPECT_EQ(claims.Claim("b"), "b.mp4");
  EXPECT_EQ(claims.Claim("a"), "a (3).mp4");
  EXPECT_EQ(claims.Claim("a (2)"), "a (2) (2).mp4");
  FileNameClaims nextRun;
  EXPECT_EQ(nextRun.Claim("a"), "a.mp4");
  // Two long titles that share their first 251 bytes fit to the same name: the second is numbered.
  FileNameClaims longOnes;
  Text first = FileNameClaims().Claim(Text(300, 'q') + "1");
  EXPECT_EQ(longOnes.Claim(Text(300, 'q') + "1"), first);
  EXPECT_EQ(longOnes.Claim(Text(300, 'q') + "2"), Text(247, 'q') + " (2).mp4");
}

// A FAT, exFAT, NTFS or APFS stick, or a casefold folder, takes names that differ only in letter case or in
// Unicode normalisation for one file: the later claim is numbered, and keeps the spelling it was given.
TEST(FileNameClaims, NamesOneFileOnCaseInsensitiveDisksAreNumbered) {
  struct Case {
    Text first;
    Text second;
    Text secondName;
  };
  const Case cases[] = {
      {"Video", "video", "video (2).mp4"},
      {"\xC3\x84rger", "\xC3\xA4rger", "\xC3\xA4rger (2).mp4"},                           // Ärger, ärger
      {"Caf\xC3\xA9", "Cafe\xCC\x81", "Cafe\xCC\x81 (2).mp4"},                            // precomposed, decomposed
      {"Stra\xC3\x9F" "e", "STRASSE", "STRASSE (2).mp4"},                                   // full folding
      {"Author/x", "author/X", "author/X (2).mp4"},                                         // folders fold too
      {"20240101_Title", "20240101_TITLE", "20240101_TITLE (2).mp4"},
      {"Video", "Videos", "Videos.mp4"},
      {"Author/x", "Author/y", "Author/y.mp4"},
      {"\xE5\x90\x8C\xE5\x90\x8D", "\xE5\x90\x8C\xE5\x90\x8D", "\xE5\x90\x8C\xE5\x90\x8D (2).mp4"},  // 同名
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " / " + c.second);
    std::vector<Text> asked;
    FileNameClaims claims([&asked](const Text& name, const Text&) {
      asked.push_back(name);
      return true;
    });
    EXPECT_EQ(claims.Claim(c.first), c.first + ".mp4");
    EXPECT_EQ(claims.Claim(c.second), c.secondName);
    EXPECT_EQ(asked.back(), c.secondName) << "the disk is asked about the name as it will be written";
  }
  // A numbered name meets a later title that is that numbered name in other letters.
  FileNameClaims claims;
  EXPECT_EQ(claims.Claim("a"), "a.mp4");
  EXPECT_EQ(claims.Claim("A"), "A (2).mp4");
  EXPECT_EQ(claims.Claim("a (2)"), "a (2) (2).mp4");
}

// Image stems and their clips meet other stems and video names in any letter case.
TEST(FileNameClaims, ImageStemsAndClipsMeetOtherNamesInAnyCase) {
  FileNameClaims claims;
  EXPECT_EQ(claims.ClaimImageStem("Album", 2), "Album");
  EXPECT_EQ(claims.ClaimImageStem("album", 2), "album (2)");
  EXPECT_EQ(claims.ClaimImageStem("ALBUM", 3), "ALBUM (3)") << "ALBUM_1.jpg and ALBUM (2)_1.jpg are taken";
  EXPECT_EQ(claims.ClaimImageStem("Author/Pics", 1), "Author/Pics");
  EXPECT_EQ(claims.ClaimImageStem("author/pics", 1), "author/pics (2)");
  // Image 1 of Live has a clip, Live_1.mp4: a video titled LIVE_1 would land on it.
  EXPECT_EQ(claims.ClaimImageStem("Live", 1, {1}), "Live");
  EXPECT_EQ(claims.Claim("LIVE_1"), "LIVE_1 (2).mp4");
  EXPECT_EQ(claims.Claim("live_2"), "live_2.mp4");
  // And the other way round: a video's name is taken before an image post's clip would take it.
  EXPECT_EQ(claims.Claim("Clip_1"), "Clip_1.mp4");
  EXPECT_EQ(claims.ClaimImageStem("clip", 2, {1}), "clip (2)");
  EXPECT_EQ(claims.ClaimImageStem("CLIP", 2), "CLIP") << "without a clip nothing of it meets Clip_1.mp4";
}

TEST(FileNameClaims, ConcurrentClaimsNeverHandOutOneNameTwice) {
  FileNameClaims claims;
  std::vector<Text> names[4];
  std::vector<std::thread> threads;
  for (auto& mine : names)
    threads.emplace_back([&claims, &mine] {
      for (int i = 0; i < 50; ++i) mine.push_back(claims.Claim("same"));
    });
  for (auto& t : threads) t.join();
  std::set<Text> all;
  for (auto& mine : names) all.insert(mine.begin(), mine.end());
  EXPECT_EQ(all.size(), 200u);
}

TEST(FileNameClaims, ImageStemsAreNumberedLikeVideoNames) {
  FileNameClaims claims;
  EXPECT_EQ(claims.ClaimImageStem("图", 3), "图");
  EXPECT_EQ(claims.Claim("图"), "图.mp4");  // a video's name never meets an image's
  EXPECT_EQ(claims.ClaimImageStem("图", 2), "图 (2)");
  EXPECT_EQ(ImageFileName("图 (2)", 2), "图 (2)_2.jpg");
  // A long title: one stem for all images, every name within 255 bytes.
  Text stem = claims.ClaimImageStem(Text(300, 'z'), 12);
  EXPECT_LE(ImageFileName(stem, 12).size(), 255u);
  EXPECT_EQ(ImageFileName(stem, 12).size(), 255u);
  const Text second = claims.ClaimImageStem(Text(300, 'z'), 12);
  EXPECT_EQ(second, Text(stem.size() - 4, 'z') + " (2)");
}

// The disk decides too: a name held by another post's file, or by a file the record does not know, is passed over;
// the same post's own file may be written again.
TEST(FileNameClaims, NamesHeldOnDiskByOthersAreSkipped) {
  // name on disk -> the post whose file it is ("" for a file the record does not know)
  const std::map<Text, Text> onDisk = {
      {"同名.mp4", "p1"}, {"同名 (2).mp4", ""}, {"mine.mp4", "p2"}, {"作者/20240101_t.mp4", "p3"},
      {"图_2.jpg", "p4"}, {"相册_1.mp4", "p5"}};
  FileNameClaims claims([&onDisk](const Text& name, const Text& postId) {
    const auto it = onDisk.find(name);
    return it == onDisk.end() || (!postId.empty() && it->second == postId);
  });
  EXPECT_EQ(claims.Claim("同名", "p9"), "同名 (3).mp4");
  EXPECT_EQ(claims.Claim("同名", "p1"), "同名.mp4") << "its own file is replaced, not numbered";
  EXPECT_EQ(claims.Claim("mine", "p2"), "mine.mp4");
  EXPECT_EQ(claims.Claim("mine", ""), "mine (2).mp4") << "a post without an id owns no file";
  EXPECT_EQ(claims.Claim("作者/20240101_t", "p9"), "作者/20240101_t (2).mp4") << "numbered in the last component";
  EXPECT_EQ(claims.ClaimImageStem("图", 3, {}, "p9"), "图 (2)");
  EXPECT_EQ(claims.ClaimImageStem("图", 3, {}, "p4"), "图") << "p4's own image is replaced";
  // A live photo's clip counts: image 1 of 相册 has a clip, and 相册_1.mp4 belongs to another post.
  EXPECT_EQ(claims.ClaimImageStem("相册", 2, {1}, "p9"), "相册 (2)");
  EXPECT_EQ(claims.ClaimImageStem("相册x", 2, {}, "p9"), "相册x");
  EXPECT_EQ(ClipFileName("相册 (2)", 1), "相册 (2)_1.mp4");
}

// The files kept beside the media take the media's name: a name taken by any of them moves the whole post on, in any
// letter case, and a long title is fitted so that the longest of them still fits.
TEST(FileNameClaims, FilesKeptBesideTheMediaAreClaimedWithThem) {
  const std::vector<Text> extras = {"_cover.jpg", "_music.mp3", ".json"};
  FileNameClaims claims([](const Text& name, const Text&) { return name != "held_music.mp3"; });
  EXPECT_EQ(claims.Claim("a", "p1", extras), "a.mp4");
  EXPECT_EQ(claims.ClaimImageStem("A", 2, {}, "p2", extras), "A (2)") << "A.json and A_cover.jpg meet a's";
  EXPECT_EQ(claims.Claim("held", "p3", extras), "held (2).mp4") << "held_music.mp3 is another's on disk";
  EXPECT_EQ(claims.Claim("held", "p4"), "held.mp4") << "without extras held_music.mp3 is no concern";
  // An image post's sidecar "x.json" is a video's "x.json" too.
  EXPECT_EQ(claims.ClaimImageStem("x", 1, {}, "p5", {".json"}), "x");
  EXPECT_EQ(claims.Claim("X", "p6", {".json"}), "X (2).mp4");
  EXPECT_EQ(claims.Claim("y", "p7", {".json"}), "y.mp4");
  EXPECT_EQ(claims.Claim("Y", "p8"), "Y (2).mp4") << "y.mp4 is claimed";
  // Fitted against "_music.mp3", the longest suffix, so every name of the post stays within 255 bytes.
  const Text video = claims.Claim(Text(300, 'v'), "p9", extras);
  const Text base = video.substr(0, video.size() - 4);
  EXPECT_EQ((base + "_music.mp3").size(), 255u);
  EXPECT_EQ(video, Text(245, 'v') + ".mp4");
  const Text stem = claims.ClaimImageStem(Text(300, 'w'), 3, {}, "p10", extras);
  EXPECT_EQ((stem + "_music.mp3").size(), 255u);
}

TEST(FileNameClaims, SubfolderStemsFitOnlyTheirLastComponent) {
  FileNameClaims claims;
  const Text folder(200, 'f');
  const Text name = claims.Claim(folder + "/" + Text(300, 'n'));
  ASSERT_EQ(name.rfind('/'), folder.size());
  EXPECT_EQ(name.substr(0, folder.size()), folder);
  EXPECT_EQ(name.size() - folder.size() - 1, 255u);
}

}  // namespace
}  // namespace tavrimo
