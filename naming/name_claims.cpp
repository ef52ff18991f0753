// File name claims of a run.
#include "naming/name_claims.h"

#include <algorithm>
#include <string>

#include "naming/file_naming.h"
#include "platform/unicode/name_comparison_key.h"

namespace tavrimo {
namespace {

// A stem split into its folder part ("" or ending in '/') and its last component.
std::pair<Text, Text> SplitStem(const Text& stem) {
  const std::size_t slash = stem.rfind('/');
  if (slash == Text::npos) return {Text(), stem};
  return {stem.substr(0, slash + 1), stem.substr(slash + 1)};
}

Text CopyMark(int copy) { return copy == 1 ? Text() : " (" + std::to_string(copy) + ")"; }

// The longest of widest and the extras' suffixes: the one a shared stem is fitted against.
Text Widest(Text widest, const std::vector<Text>& extras) {
  for (const Text& extra : extras) {
    if (extra.size() > widest.size()) widest = extra;
  }
  return widest;
}

}  // namespace

bool FileNameClaims::Free(const Text& name, const Text& postId) const {
  return claimed_.count(NameComparisonKey(name)) == 0 && (!mayWrite_ || mayWrite_(name, postId));
}

Text FileNameClaims::Claim(const Text& stem, const Text& postId, const std::vector<Text>& extras) {
  const auto [folder, last] = SplitStem(stem);
  std::lock_guard lock(mutex_);
  const Text widest = Widest(".mp4", extras);
  for (int copy = 1;; ++copy) {
    Text fitted = FitFileName(last, CopyMark(copy) + widest);
    fitted.resize(fitted.size() - widest.size());
    const Text base = folder + fitted;
    std::vector<Text> names{base + ".mp4"};
    for (const Text& extra : extras) names.push_back(base + extra);
    if (!std::all_of(names.begin(), names.end(), [&](const Text& name) { return Free(name, postId); })) continue;
    for (const Text& name : names) claimed_.insert(NameComparisonKey(name));
    return names.front();
  }
}

Text FileNameClaims::ClaimImageStem(const Text& stem, int count, const std::vector<int>& clips, const Text& postId,
                                   const std::vector<Text>& extras) {
  const auto [folder, last] = SplitStem(stem);
  std::lock_guard lock(mutex_);
  // ".mp4" is as long as ".jpg"
  const Text widest = Widest("_" + std::to_string(count < 1 ? 1 : count) + ".jpg", extras);
  for (int copy = 1;; ++copy) {
    // One stem for every image: fitted against the longest image suffix.
    Text fitted = FitFileName(last, CopyMark(copy) + widest);
    fitted.resize(fitted.size() - widest.size());
    const Text candidate = folder + fitted;
    std::vector<Text> names;
    for (int n = 1; n <= count; ++n) {
      names.push_back(ImageFileName(candidate, n));
      if (std::find(clips.begin(), clips.end(), n) != clips.end()) names.push_back(ClipFileName(candidate, n));
    }
    for (const Text& extra : extras) names.push_back(candidate + extra);
    if (!std::all_of(names.begin(), names.end(), [&](const Text& name) { return Free(name, postId); })) continue;
    for (const Text& name : names) claimed_.insert(NameComparisonKey(name));
    return candidate;
  }
}

Text ImageFileName(const Text& stem, int n) { return stem + "_" + std::to_string(n) + ".jpg"; }
Text ClipFileName(const Text& stem, int n) { return stem + "_" + std::to_string(n) + ".mp4"; }

}  // namespace tavrimo
