// The download of one row's video into the day's folder.
#pragma once

#include <cstdint>

#include "download/download_run.h"

namespace tavrimo {

inline constexpr char kStatusStarted[] = "下载开始";
inline constexpr char kStatusResolveFailed[] = "解析失败";
inline constexpr char kStatusResolved[] = "解析成功";
inline constexpr char kStatusDownloading[] = "正在下载!";
inline constexpr char kStatusSaved[] = "下载成功!";
inline constexpr char kStatusFailed[] = "下载失败!";

// The title with the nine characters a file name cannot hold removed: \ / : * ? " > < |
Text CleanTitle(const Text& title);

// Pool task: downloads row `row` of the list; context is the DownloadRun of the run. Walks the row's status cell
// through 下载开始, 解析失败 (and ends) or 解析成功, 正在下载!, then 下载成功! or 下载失败!. Only one video body is
// downloaded at a time in the whole process (the run's lock is held for the whole request). A row that a new
// listing replaced while its video came in (its address changed) is left alone and nothing is saved for it.
void VideoDownloadTask(std::int32_t row, std::intptr_t context);

}  // namespace tavrimo
