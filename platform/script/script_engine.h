// A JavaScript engine (one Duktape heap) behind a small interface: run code, evaluate it for a text, a number or
// a flag, call a global function with string arguments. The only door to Duktape in the program.
//
// Every evaluation and call runs as a protected call: a syntax error, a throw, a recursion limit or an allocation
// failure yields the empty value of the requested kind ("", 0, false) and leaves the engine usable. Texts cross
// the border as well-formed UTF-8 (see engine_text.h). One engine is used by one thread at a time.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>

#include "util/types.h"

struct duk_hthread;

namespace tavrimo {

struct ScriptRequest;

class ScriptEngine {
 public:
  // A new engine on a heap of its own; nullptr when the heap cannot be created.
  static std::unique_ptr<ScriptEngine> Create();

  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Runs code in the global scope ("var x" declares a global), result discarded. False when it does not compile
  // or throws; whatever ran before the failing point stays done.
  bool Run(std::string_view code);

  // Evaluates code in the global scope; the value is that of the last expression statement executed.
  // Text: a string as it is, undefined and null as "", anything else by JavaScript's ToString ("true", "1.5").
  Text EvalText(std::string_view code);
  // Number: a number as it is, anything else by JavaScript's ToNumber, where that gives NaN it gives 0.
  double EvalNumber(std::string_view code);
  // Flag: JavaScript's ToBoolean of the value.
  bool EvalFlag(std::string_view code);

  // Calls the global function of that name with the texts as string arguments; the result converts as above.
  // Use this, not text spliced into code, for any value that comes from outside the program.
  Text CallText(std::string_view function, std::initializer_list<std::string_view> args);
  double CallNumber(std::string_view function, std::initializer_list<std::string_view> args);
  bool CallFlag(std::string_view function, std::initializer_list<std::string_view> args);
  // Call with the result discarded; false when the call fails or throws.
  bool Call(std::string_view function, std::initializer_list<std::string_view> args);

  // How many evaluations and calls have run on this engine, failed ones included: tells a caller whether anything
  // has touched the engine since a given moment.
  unsigned long long ExecutionCount() const { return executions_; }

 private:
  explicit ScriptEngine(duk_hthread* context);
  // Runs the request as one protected call and fills its result; false when it failed.
  bool Execute(ScriptRequest& request);

  duk_hthread* context_;
  unsigned long long executions_ = 0;
};

}  // namespace tavrimo
