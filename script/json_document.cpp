// JSON document on the script engine: every operation is one or a few evaluations of short script texts.
#include "script/json_document.h"

#include <charconv>
#include <string>

#include "util/text_utils.h"
#include "platform/script/script_engine.h"
#include "script/json_script.h"
#include "script/number_text.h"

namespace tavrimo {
namespace {

// The engine's global variable that holds the document.
constexpr char kRoot[] = "da";

bool StartsWithBracket(const Text& path) { return !path.empty() && path.front() == '['; }

// The bracket-aware join: "da[...]" for a path that starts with "[", "da.path" for any other.
Text BracketAwareJoin(const Text& path) { return StartsWithBracket(path) ? kRoot + path : kRoot + ("." + path); }

// The dot join, always "da.key".
Text DotJoin(const Text& key) { return kRoot + ("." + key); }

// The root itself for "", else the dot join.
Text DotTarget(const Text& path) { return path.empty() ? Text(kRoot) : DotJoin(path); }

// How the caller's value is written in a script text: the string itself, or what JSON.parse makes of it.
Text ValueExpression(std::optional<bool> asObject) {
  return asObject.value_or(false) ? "JSON.parse(" + Text(kJsonValueName) + ")" : Text(kJsonValueName);
}

// The index of a bracket in a path as an integer; text that is not a number gives 0.
int IndexFromText(const Text& text) {
  const Text trimmed = TrimSpaces(text);
  int value = 0;
  const auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  return result.ec == std::errc() ? value : 0;
}

}  // namespace

JsonDocument::JsonDocument() { CreateEngine(); }
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(const JsonDocument& other) = default;
JsonDocument& JsonDocument::operator=(const JsonDocument& other) = default;
JsonDocument::JsonDocument(JsonDocument&& other) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept = default;

void JsonDocument::CreateEngine() {
  engine_.reset();
  std::unique_ptr<ScriptEngine> engine = ScriptEngine::Create();
  if (!engine || !engine->Run(kJsonStoredScript) || !engine->Run(kJsonValueBridge) ||
      !engine->Run("var " + Text(kRoot) + "={}")) {
    return;
  }
  executionsAtCreation_ = engine->ExecutionCount();
  engine_ = std::move(engine);
}

bool JsonDocument::RunWithValue(const Text& code, const Text& value) {
  return engine_ && engine_->Call(kJsonValueFunction, {code, value});
}

bool JsonDocument::Parse(const Text& text) {
  // Every parse starts on a fresh engine; copies of this handle keep the old one. A handle whose engine could
  // not be made stays without one. An engine nobody has used since it was made is as fresh as a new one.
  const bool untouched = engine_ && engine_.use_count() == 1 && engine_->ExecutionCount() == executionsAtCreation_;
  if (engine_ && !untouched) CreateEngine();
  if (!engine_) return false;
  engine_->Run("var " + Text(kRoot) + "=null");
  RunWithValue(Text(kRoot) + "=JSON.parse(" + kJsonValueName + ")", text);
  return engine_->EvalFlag("null !=" + Text(kRoot));
}

Text JsonDocument::ToJson() { return engine_ ? engine_->EvalText("JSON.stringify(" + Text(kRoot) + ")") : Text(); }

void JsonDocument::SetProperty(const Text& key, const Text& value, std::optional<bool> asObject) {
  const bool parse = asObject.value_or(false);
  RunWithValue(DotJoin(key) + "=" + ValueExpression(asObject), parse && value.empty() ? Text("{}") : value);
}

void JsonDocument::SetObjectProperty(const Text& key, const Text& jsonText) {
  RunWithValue(DotJoin(key) + "=" + ValueExpression(true), jsonText);
}

void JsonDocument::SetNumberProperty(const Text& key, double number) {
  if (engine_) engine_->Run(DotJoin(key) + "=" + NumberText(number));
}

double JsonDocument::GetNumber(const Text& key) { return engine_ ? engine_->EvalNumber(DotJoin(key)) : 0; }

Text JsonDocument::GetPropertyJson(const Text& key) {
  return engine_ ? engine_->EvalText("JSON.stringify(" + DotJoin(key) + ")") : Text();
}

Text JsonDocument::GetValue(const Text& path, std::optional<bool> asJson) {
  if (!engine_) return Text();
  const Text expression = BracketAwareJoin(path);
  if (asJson.value_or(false)) return engine_->EvalText("JSON.stringify(" + expression + ")");
  // TypeOf joins with a dot, so for a path that starts with "[" both of its probes are syntax errors and it
  // answers kJsonOther: such paths are always read in the engine's text form, and the probes are skipped.
  const int kind = StartsWithBracket(path) ? kJsonOther : TypeOf(path);
  if (kind == kJsonNumber) return NumberText(GetNumber(path));
  return engine_->EvalText(expression);
}

JsonDocument JsonDocument::GetSubDocument(const Text& path) {
  JsonDocument scratch;
  scratch.Parse(engine_ ? engine_->EvalText("JSON.stringify(" + BracketAwareJoin(path) + ")") : Text());
  return scratch;
}

int JsonDocument::Count(const Text& path) {
  if (!engine_) return 0;
  const Text expression = path.empty() ? Text(kRoot) : BracketAwareJoin(path);
  return TruncateToInt(engine_->EvalNumber("get__count(" + expression + ")"));
}

void JsonDocument::Append(const Text& value, const Text& arrayPath, std::optional<bool> asObject) {
  const Text target = DotTarget(arrayPath);
  RunWithValue("if(Object.prototype.toString.call(" + target + ")!=='[object Array]'){" + target +
                   "=new Array();}" + target + ".push(" + ValueExpression(asObject) + ")",
               value);
}

JsonDocument JsonDocument::GetElementDocument(int index, const Text& arrayPath) {
  JsonDocument scratch;
  const Text code = "JSON.stringify(" + DotTarget(arrayPath) + "[" + std::to_string(index) + "])";
  scratch.Parse(engine_ ? engine_->EvalText(code) : Text());
  return scratch;
}

Text JsonDocument::GetElement(int index, const Text& arrayPath, std::optional<bool> asJson) {
  if (!engine_) return Text();
  const Text element = DotTarget(arrayPath) + "[" + std::to_string(index) + "]";
  return engine_->EvalText(asJson.value_or(false) ? "JSON.stringify(" + element + ")" : element);
}

void JsonDocument::SetElement(int index, const Text& value, std::optional<bool> asObject) {
  RunWithValue(Text(kRoot) + "[" + std::to_string(index) + "]=" + ValueExpression(asObject), value);
}

void JsonDocument::RemoveElement(int index) {
  if (engine_) engine_->Run(Text(kRoot) + ".splice(" + std::to_string(index) + ",1)");
}

void JsonDocument::RemoveAtPath(const Text& path) {
  // The array travels through JSON text into a scratch document, loses the element there and comes back.
  const Text key = TextBefore(path, "[");
  const int index = IndexFromText(TextBetween(path, "[", "]"));
  JsonDocument scratch;
  scratch.Parse(GetValue(key, true));
  scratch.RemoveElement(index);
  SetObjectProperty(key, scratch.ToJson());
}

void JsonDocument::Reset(int kind) {
  if (!engine_) return;
  if (kind == kJsonNull || kind == kJsonObject) {
    engine_->Run("var " + Text(kRoot) + "={}");
  } else if (kind == kJsonArray) {
    engine_->Run("var " + Text(kRoot) + "=new Array()");
  }
}

void JsonDocument::SetRoot(const Text& value, std::optional<bool> asObject) {
  RunWithValue(Text(kRoot) + "=" + ValueExpression(asObject), value);
}

bool JsonDocument::HasMember(const Text& key) { return engine_ && engine_->EvalFlag(DotJoin(key) + " !=null"); }

int JsonDocument::ListKeys(std::vector<Text>& names, const Text& path) {
  names.clear();
  if (!engine_) return 0;
  // The names are collected in an engine array and read one by one, so that a name holding "," stays whole.
  const int count = TruncateToInt(
      engine_->EvalNumber("var ary=[]; for (var key in " + DotTarget(path) + ") {ary.push(key);} ary.length"));
  for (int i = 0; i < count; ++i) {
    Text name = engine_->EvalText("ary[" + std::to_string(i) + "]");
    if (name != "toJSONString" && name != "parseJSON") names.push_back(std::move(name));
  }
  engine_->Run("ary=null");
  return static_cast<int>(names.size());
}

int JsonDocument::TypeOf(const Text& path) {
  if (!engine_) return kJsonOther;
  const Text expression = DotTarget(path);
  if (engine_->EvalFlag(expression + "==null")) return kJsonNull;
  const Text type = engine_->EvalText("typeof (" + expression + ")");
  if (type == "string") return kJsonString;
  if (type == "object") {
    const bool isArray =
        engine_->EvalFlag("Object.prototype.toString.call(" + expression + ")==='[object Array]'");
    return isArray ? kJsonArray : kJsonObject;
  }
  if (type == "number") return kJsonNumber;
  if (type == "boolean") return kJsonBoolean;
  return kJsonOther;
}

void JsonDocument::Clear() {
  if (engine_) engine_->Run(Text(kRoot) + "={}");
}

}  // namespace tavrimo
