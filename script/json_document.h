// One JSON value held in a JavaScript engine, answered and edited by path.
//
// The value is the engine's global variable "da" (the root). Every operation builds a short script text and has
// the engine evaluate it. Keys and paths are script text, written by the program: whatever member-access syntax
// they hold is evaluated as written. Caller values and JSON texts never become script text: they reach the engine
// as string arguments and are stored as strings or read by JSON.parse. Texts are UTF-8 on our side (invalid
// bytes arrive as U+FFFD). A failed evaluation gives the empty value of its kind ("", 0, false) and leaves the
// document usable.
//
// Paths: the bracket-aware join (GetValue, GetSubDocument, Count) writes "da" + path when the path starts with
// "[", else "da." + path; every other key or path is joined as "da." + key.
//
// A copy shares the engine: changes through one handle are seen through the other. Parse gives the parsing handle
// a new engine. A document is used by one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "util/types.h"

namespace tavrimo {

class ScriptEngine;

// Kind codes of TypeOf and Reset.
enum JsonKind : int {
  kJsonOther = -1,  // anything else, a function for instance
  kJsonNull = 0,    // null, or nothing at the path
  kJsonBoolean = 1,
  kJsonNumber = 2,
  kJsonObject = 4,
  kJsonArray = 5,
  kJsonString = 6,
};

class JsonDocument {
 public:
  // A document whose root is an empty object; without an engine when none can be made (then Parse fails and
  // every question gives its empty value).
  JsonDocument();
  ~JsonDocument();
  JsonDocument(const JsonDocument& other);
  JsonDocument& operator=(const JsonDocument& other);
  JsonDocument(JsonDocument&& other) noexcept;
  JsonDocument& operator=(JsonDocument&& other) noexcept;

  // Replaces this handle's engine by a new one and parses text into its root. True when the root is neither null
  // nor undefined afterwards; text that is not JSON (or the text null) leaves the root null.
  bool Parse(const Text& text);
  // The whole document as compact JSON ("null" after a failed parse).
  Text ToJson();

  // The member named by the key becomes the value as a string, or with asObject the JSON.parse result of the
  // value (an empty value counts as "{}"); a value that does not parse leaves the member as it was.
  void SetProperty(const Text& key, const Text& value, std::optional<bool> asObject = {});
  // The member becomes the JSON.parse result of jsonText; an empty or invalid text leaves it as it was.
  void SetObjectProperty(const Text& key, const Text& jsonText);
  void SetNumberProperty(const Text& key, double number);
  // The member's value as a number; 0 when it is missing or not numeric.
  double GetNumber(const Text& key);
  // The member as JSON text; "" when it is missing.
  Text GetPropertyJson(const Text& key);

  // The value at the path as text. With asJson: as JSON text. Otherwise a number reached by a dot path comes in
  // the program's number form (NumberText), anything else (and every path starting with "[") in the engine's own
  // text form: strings as they are, true/false, null and missing values as "", objects as "[object Object]".
  Text GetValue(const Text& path, std::optional<bool> asJson = {});
  // A new, independent document holding a copy of the value at the path.
  JsonDocument GetSubDocument(const Text& path);
  // Elements of an array or own members of an object at the path (the root for ""); -2 for a missing member or
  // null, 0 when the path runs through a missing member.
  int Count(const Text& path = Text());

  // Pushes the value (a string, or with asObject its JSON.parse result) onto the array at arrayPath (the root
  // for ""); a target that is not an array is first replaced by an empty one.
  void Append(const Text& value, const Text& arrayPath = Text(), std::optional<bool> asObject = {});
  // A new, independent document holding a copy of element index of the array at arrayPath (the root for "").
  JsonDocument GetElementDocument(int index, const Text& arrayPath = Text());
  Text GetElement(int index, const Text& arrayPath = Text(), std::optional<bool> asJson = {});
  // Element index of the root becomes the value (a string, or with asObject its JSON.parse result).
  void SetElement(int index, const Text& value, std::optional<bool> asObject = {});
  // Removes element index of the root array.
  void RemoveElement(int index);
  // Removes one element of an array member of the root, the path written as key[index]: "list[1]" removes
  // element 1 of the member list. Only the first bracket pair counts; a path without "[" changes nothing.
  void RemoveAtPath(const Text& path);

  // kJsonNull or kJsonObject: the root becomes {}; kJsonArray: []; any other kind: nothing.
  void Reset(int kind);
  // The root becomes the value as a string, or with asObject its JSON.parse result.
  void SetRoot(const Text& value, std::optional<bool> asObject = {});
  // True when the member exists and is not null.
  bool HasMember(const Text& key);
  // Replaces names by the member names of the object (or the indices of the array) at the path, the root for "",
  // in the engine's enumeration order; returns how many.
  int ListKeys(std::vector<Text>& names, const Text& path = Text());
  // The JsonKind of the value at the path (dot join), the root for "". A path starting with "[" gives kJsonOther.
  int TypeOf(const Text& path = Text());
  // The root becomes an empty object.
  void Clear();

 private:
  // Makes a new engine with the stored script and an empty object as root; the engine stays empty on failure.
  void CreateEngine();
  // Runs code with value reachable as the string __tavrimo_v; false when it fails.
  bool RunWithValue(const Text& code, const Text& value);

  std::shared_ptr<ScriptEngine> engine_;
  // The engine's execution count right after CreateEngine: while it is unchanged and no other handle shares the
  // engine, the engine is as new and Parse need not make another.
  unsigned long long executionsAtCreation_ = 0;
};

}  // namespace tavrimo
