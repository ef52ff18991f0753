// Checking the download settings.
#include "settings/settings_check.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "download/task_helpers.h"
#include "naming/name_template.h"
#include "runtime/user_folders.h"

namespace tavrimo {
namespace {

// True when folder exists as a directory, created now when missing, and a file can be made in it.
bool FolderIsWritable(const Text& folder) {
  if (folder.find('\0') != Text::npos) return false;
  std::error_code error;  // the outcome is judged below, by what exists and what can be written
  std::filesystem::create_directories(std::filesystem::path(folder), error);
  return IsDirectory(folder) && CanCreateFileIn(folder);
}

}  // namespace

Text DownloadSettingsProblem(const DownloadSettings& settings) {
  if (Text problem = NameTemplateProblem(settings.nameTemplate); !problem.empty()) return problem;
  if (settings.simultaneousDownloads < 1 || settings.simultaneousDownloads > kMostSimultaneousDownloads) {
    return "同时下载数须在 1 到 " + std::to_string(kMostSimultaneousDownloads) + " 之间";
  }
  // Checked last: the folder is created here, and settings refused for another reason should leave nothing behind.
  if (!settings.folder.empty() && !FolderIsWritable(settings.folder)) return "无法写入下载文件夹: " + settings.folder;
  return Text();
}

}  // namespace tavrimo
