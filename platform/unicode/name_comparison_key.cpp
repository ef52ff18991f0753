// Name comparison keys with ICU.
#include "platform/unicode/name_comparison_key.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cstdint>

namespace tavrimo {
namespace {

// Without ICU's data no key can be folded; ASCII letter case still is, which covers the common case.
Text AsciiFolded(Text text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Text NameComparisonKey(const Text& utf8) {
  if (utf8.size() > kMaxComparedNameBytes) return utf8;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return AsciiFolded(utf8);
  // fromUTF8 turns each ill-formed sequence into U+FFFD.
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  // Case folding is applied to the decomposed form and the result composed again: folding a precomposed character
  // can leave a sequence that is no longer normalised ("ǰ" folds to "j" and a combining caron).
  const icu::UnicodeString decomposed = decompose->normalize(text, status);
  if (U_FAILURE(status)) return AsciiFolded(utf8);
  icu::UnicodeString upper;
  for (std::int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 c = decomposed.char32At(i);
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) continue;
    upper.append(u_toupper(c));
  }
  upper.foldCase(U_FOLD_CASE_DEFAULT);
  const icu::UnicodeString key = compose->normalize(upper, status);
  if (U_FAILURE(status) || key.isBogus()) return AsciiFolded(utf8);
  std::string out;
  key.toUTF8String(out);
  return out;
}

}  // namespace tavrimo
