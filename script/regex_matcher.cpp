// Regular expressions on the script engine's RegExp: one engine per search holds the expression and the matches.
#include "script/regex_matcher.h"

#include <string>

#include "util/text_utils.h"
#include "platform/script/engine_text.h"
#include "platform/script/script_engine.h"
#include "script/number_text.h"

namespace tavrimo {
namespace {

// Loaded into every regex engine. Values arrive as string arguments, never as script text. A global search
// lists every match as String.prototype.match would, stepping over empty matches.
constexpr char kRegexScript[] = R"js(
var __tavrimo_re = null;
var __tavrimo_m = [];
function __tavrimo_search(pattern, flags, subject) {
  var re = new RegExp(pattern, flags), list = [], m;
  __tavrimo_re = re;
  if (!re.global) {
    m = re.exec(subject);
    if (m !== null) list.push(m);
  } else {
    re.lastIndex = 0;
    while ((m = re.exec(subject)) !== null) {
      list.push(m);
      if (m[0].length === 0) re.lastIndex = m.index + 1;
    }
  }
  __tavrimo_m = list;
  return true;
}
function __tavrimo_group(n, g) {
  var m = __tavrimo_m[n];
  return m ? m[g] : undefined;
}
function __tavrimo_start(n, g) {
  var m = __tavrimo_m[n];
  return (m && g < m.length) ? m.index : -1;
}
function __tavrimo_replace(subject, replacement) {
  if (__tavrimo_re === null) throw new Error('no expression');
  return subject.replace(__tavrimo_re, replacement);
}
)js";

}  // namespace

struct RegexMatcher::Expression {
  std::unique_ptr<ScriptEngine> engine;
  Text pattern;
};

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(const RegexMatcher& other) : expression_(other.expression_), subject_(other.subject_) {}

bool RegexMatcher::Search(const Text& pattern, const Text& subject, std::optional<bool> caseSensitive,
                          std::optional<bool> multiline, std::optional<bool> global,
                          std::optional<bool> quoteMarker) {
  expression_.reset();
  subject_.clear();
  auto expression = std::make_shared<Expression>();
  expression->engine = ScriptEngine::Create();
  if (!expression->engine || !expression->engine->Run(kRegexScript)) return false;
  expression->pattern = quoteMarker.value_or(false) ? ReplaceAll(pattern, kQuoteMarker, "\"") : pattern;
  expression_ = expression;
  subject_ = subject;

  Text flags;
  if (!caseSensitive.value_or(false)) flags += 'i';
  if (multiline.value_or(true)) flags += 'm';
  if (global.value_or(true)) flags += 'g';
  return expression_->engine->CallFlag("__tavrimo_search", {expression_->pattern, flags, subject_});
}

Text RegexMatcher::GetPattern() const { return expression_ ? expression_->pattern : Text(); }

Text RegexMatcher::ReplaceMatches(const Text& replacement) const {
  if (!expression_) return Text();
  return expression_->engine->CallText("__tavrimo_replace", {subject_, replacement});
}

int RegexMatcher::MatchCount() const {
  if (!expression_) return 0;
  return TruncateToInt(expression_->engine->EvalNumber("__tavrimo_m.length"));
}

Text RegexMatcher::GetMatch(int n, int* position) const { return Group(n, 0, position); }

Text RegexMatcher::GetSubMatch(int n, int m, int* position) const {
  if (m < 1) {
    if (position != nullptr) *position = -1;
    return Text();
  }
  return Group(n, m, position);
}

int RegexMatcher::SubMatchCount() const {
  if (!expression_) return 0;
  return TruncateToInt(expression_->engine->EvalNumber("__tavrimo_m.length ? __tavrimo_m[0].length - 1 : 0"));
}

Text RegexMatcher::Group(int n, int g, int* position) const {
  if (!expression_) {
    if (position != nullptr) *position = -1;
    return Text();
  }
  const std::string index = std::to_string(static_cast<long long>(n) - 1);
  const std::string group = std::to_string(g);
  Text text = expression_->engine->CallText("__tavrimo_group", {index, group});
  if (position != nullptr) {
    const double start = expression_->engine->CallNumber("__tavrimo_start", {index, group});
    if (start < 0) {
      *position = -1;
    } else {
      // The engine counts UTF-16 code units; find the byte offset of that character, then the first exact
      // occurrence of the text from there. The text differs from the subject's bytes only where the subject
      // holds invalid UTF-8 (cleaned to U+FFFD); the character's own offset stands in then.
      const std::size_t from = ByteOffsetOfEngineIndex(subject_, static_cast<std::size_t>(start));
      const std::size_t found = subject_.find(text, from);
      *position = static_cast<int>(found == Text::npos ? from : found);
    }
  }
  return text;
}

}  // namespace tavrimo
