// The About description, line by line.
#include "ui/about_text.h"

namespace tavrimo {

const std::vector<Text>& AboutDescriptionLines() {
  static const std::vector<Text> lines = {
      "说明",
      "2018年7月19日",
      "1.支持最新分享短链接解析. ",
      "2.多线程解析.",
      "3.支持视频预览.",
      "4.支持http://v.douyin.com/****/     支持https://www.iesdouyin.com/share/user/**********?share_type=link  格式",
      "",
      "",
      "5.支持个人主页、单个作品、合集、我的喜欢、我的收藏,获取全部作品.",
      " ",
      "",
      "←微信    支持一下作者吧     支付宝→",
      "",
      "",
      "By:Kestrov  ",
      "联系方式: 请在项目主页提交问题",
  };
  return lines;
}

Text AboutDescriptionText() {
  const std::vector<Text>& lines = AboutDescriptionLines();
  Text text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Written before every line but the first, so the text has no line break at its end.
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace tavrimo
