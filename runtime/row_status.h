// Status texts a row can show that more than one road writes: the listing marks what the downloads saved earlier.
#pragma once

namespace tavrimo {

// The post is saved already: every file of it is on disk as recorded.
inline constexpr char kStatusAlreadySaved[] = "已下载";
// The person stopped the run while this row was downloading.
inline constexpr char kStatusStopped[] = "已停止";
// The row waits before trying its body again; followed by "(k/3)".
inline constexpr char kStatusRetrying[] = "重试中";

}  // namespace tavrimo
