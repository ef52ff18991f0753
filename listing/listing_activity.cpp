// The listing's words for the status line.
#include "listing/listing_activity.h"

#include <string>

namespace tavrimo {
namespace {

// What the source lists, as a person names it.
const char* SourceWord(SourceKind kind) {
  switch (kind) {
    case SourceKind::kHomepage:
      return "主页";
    case SourceKind::kPost:
      return "作品";
    case SourceKind::kMix:
      return "合集";
    case SourceKind::kLikes:
      return "我的喜欢";
    case SourceKind::kCollections:
      return "我的收藏";
  }
  return "主页";
}

bool Holds(const Text& text, const char* words) { return text.find(words) != Text::npos; }

}  // namespace

Text OpeningText(const ListSource& source) { return Text("正在打开") + SourceWord(source.kind) + "…"; }

Text PagesListedText(int rows, int pages) {
  return "已获取" + std::to_string(rows) + "个作品（第" + std::to_string(pages) + "页）";
}

Text ListingFinishedText(const ListSource& source, int rows) {
  if (rows > 0) return "获取完成，共" + std::to_string(rows) + "个作品";
  if (source.kind == SourceKind::kHomepage) return "获取完成，该主页没有作品";
  return Text("获取完成，") + SourceWord(source.kind) + "中没有作品";
}

ShownPage ReadShownPage(const Text& shownText) {
  // The page's own words: a visible check asks to complete it or to drag its piece; the missing user's page says so.
  if (Holds(shownText, "用户不存在")) return ShownPage::kNoSuchUser;
  if (Holds(shownText, "完成下列验证") || Holds(shownText, "完成验证") || Holds(shownText, "拖动完成上方拼图")) {
    return ShownPage::kCheck;
  }
  return ShownPage::kOther;
}

}  // namespace tavrimo
