// Texts the program shows in more than one place, each written once.
#pragma once

namespace tavrimo {

// The main window's caption, also the title of the message boxes the program shows over it.
inline constexpr char kProgramCaption[] = "TavrimoV1.0";

// What a post without a usable title is called, followed by a number: its index in its list answer in the list, its
// row number in a file name.
inline constexpr char kBlankTitleNote[] = "标题为空白,请自己手动修改标题";

// The menu items that list the signed-in person's own likes and collections; the window shows the same words above a
// list of them.
inline constexpr char kLikesListName[] = "我的喜欢";
inline constexpr char kCollectionsListName[] = "我的收藏";

}  // namespace tavrimo
