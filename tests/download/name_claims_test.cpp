// The names a run hands out: numbered within the run, never over another post's file, subfolders and clips.
#include "download/name_claims.h"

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
