// What the status line says of a listing: its progress and, in a person's words, how it ended.
#pragma once

#include "listing/list_source.h"
#include "util/types.h"

namespace tavrimo {

inline constexpr char kSiteUnreachableText[] = "无法访问该网站，请检查网络和主页链接";
inline constexpr char kNoSuchUserText[] = "该用户不存在，请检查主页链接";
inline constexpr char kCheckShownText[] = "需要完成验证，请在弹出的窗口中完成验证";
inline constexpr char kNeedsCheckText[] = "需要完成验证才能获取作品";
inline constexpr char kLoginShownText[] = "需要登录才能继续获取，请在弹出的窗口中登录";
inline constexpr char kNeedsLoginText[] = "需要登录才能继续获取";
inline constexpr char kCheckClosedText[] = "验证窗口已关闭，获取已停止";

// "正在打开主页…", or the post, the mix, the own likes or collections being opened.
Text OpeningText(const ListSource& source);
// "已获取N个作品（第k页）": rows listed so far, over pages pages.
Text PagesListedText(int rows, int pages);
// "获取完成，共N个作品"; a listing that ended with no row says the source has no posts.
Text ListingFinishedText(const ListSource& source, int rows);

// What the shown text of a page that asked for no list says of it.
enum class ShownPage {
  kOther,       // nothing known: the check time runs on
  kNoSuchUser,  // the service's page for a user who does not exist
  kCheck,       // the service's check is on the page
};
ShownPage ReadShownPage(const Text& shownText);

}  // namespace tavrimo
