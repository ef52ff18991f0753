// The script every JSON document engine receives when it is created.
#pragma once

namespace tavrimo {

// Our stored script: get__count and the two enumerable Object.prototype methods toJSONString and parseJSON,
// on which JsonDocument's Count (starting at -2) and ListKeys (dropping the two names) rely.
extern const char kJsonStoredScript[];

// The bridge through which caller values enter the engine: a function taking script text (built by the program
// from keys and paths) and one string argument (the caller's value), which the text reaches as __tavrimo_v.
extern const char kJsonValueBridge[];
inline constexpr char kJsonValueFunction[] = "__tavrimo_with";
inline constexpr char kJsonValueName[] = "__tavrimo_v";

}  // namespace tavrimo
