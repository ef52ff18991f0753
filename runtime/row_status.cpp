// The texts of the row statuses.
#include "runtime/row_status.h"

#include <string>

namespace tavrimo {
namespace {

struct StatusText {
  RowStatus status;
  const char* text;
};

// One line for each status, in the enum's order.
constexpr StatusText kStatusTexts[] = {
    {RowStatus::kNone, ""},
    {RowStatus::kAlreadySaved, "已下载"},
    {RowStatus::kStarted, "下载开始"},
    {RowStatus::kResolveFailed, "解析失败"},
    {RowStatus::kResolved, "解析成功"},
    {RowStatus::kDownloading, "正在下载!"},
    {RowStatus::kRetrying, "重试中"},
    {RowStatus::kSaved, "下载成功!"},
    {RowStatus::kFailed, "下载失败!"},
    {RowStatus::kStopped, "已停止"},
    {RowStatus::kIgnored, "不再下载"},
    {RowStatus::kWaiting, "等待中"},
};

// The table is read by index: a line out of place would give a status another's text.
constexpr bool InEnumOrder() {
  for (std::size_t i = 0; i < std::size(kStatusTexts); ++i) {
    if (static_cast<std::size_t>(kStatusTexts[i].status) != i) return false;
  }
  return true;
}
static_assert(InEnumOrder() && std::size(kStatusTexts) == static_cast<std::size_t>(RowStatus::kWaiting) + 1);

// "(k/n)" with k and n written in ASCII digits, k from 1.
bool IsRetryCount(const Text& text) {
  if (text.size() < 5 || text.front() != '(' || text.back() != ')') return false;
  const std::size_t slash = text.find('/');
  if (slash == Text::npos || slash == 1 || slash + 2 >= text.size()) return false;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (i != slash && (text[i] < '0' || text[i] > '9')) return false;
  }
  return text[1] != '0' && text[slash + 1] != '0';
}

}  // namespace

const char* RowStatusText(RowStatus status) {
  const auto index = static_cast<std::size_t>(status);
  return index < std::size(kStatusTexts) ? kStatusTexts[index].text : "";
}

Text RetryingStatusText(int retry, int retries) {
  return RowStatusText(RowStatus::kRetrying) + ("(" + std::to_string(retry) + "/" + std::to_string(retries) + ")");
}

std::optional<RowStatus> RowStatusOf(const Text& cell) {
  for (const StatusText& entry : kStatusTexts) {
    if (cell == entry.text) return entry.status;
  }
  const Text retrying = RowStatusText(RowStatus::kRetrying);
  if (cell.compare(0, retrying.size(), retrying) == 0 && IsRetryCount(cell.substr(retrying.size()))) {
    return RowStatus::kRetrying;
  }
  return std::nullopt;
}

}  // namespace tavrimo
