// A JavaScript engine on one Duktape heap; every evaluation runs inside duk_safe_call.
#include "platform/script/script_engine.h"

#include <duktape.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/script/engine_text.h"

namespace tavrimo {
namespace {

enum class ResultKind { kNothing, kText, kNumber, kFlag };

// Reached only for an error thrown outside any protected call, which our code never makes: every push, compile,
// call and conversion runs inside duk_safe_call. Duktape requires that this handler not return.
void FatalHandler(void*, const char* message) {
  std::fprintf(stderr, "script engine: fatal error: %s\n", message ? message : "(none)");
  std::abort();
}

// One text in the engine's form; converts (and copies) only when the text holds invalid bytes or non-BMP
// characters, so a large valid answer goes in without a copy.
class EngineArgument {
 public:
  explicit EngineArgument(std::string_view text) : view_(text) {
    if (ConvertToEngineText(text, converted_)) view_ = converted_;
  }
  EngineArgument(const EngineArgument&) = delete;
  EngineArgument& operator=(const EngineArgument&) = delete;
  std::string_view View() const { return view_; }

 private:
  std::string converted_;
  std::string_view view_;
};

}  // namespace

// One evaluation or call and, once executed, its result.
struct ScriptRequest {
  bool isCall = false;
  std::string_view code;  // the code to evaluate, or the function's name (engine form)
  std::vector<std::string_view> args;
  ResultKind kind = ResultKind::kNothing;
  Text text;
  double number = 0;
  bool flag = false;
};

namespace {

ScriptRequest CallRequest(std::string_view function, std::initializer_list<std::string_view> args,
                          ResultKind kind) {
  ScriptRequest request;
  request.isCall = true;
  request.code = function;
  request.args.assign(args.begin(), args.end());
  request.kind = kind;
  return request;
}

// The body of every protected call: compile and run, or call, then coerce the result on the value stack to the
// requested kind. Returns 1: the coerced result stays on the stack for Execute to read.
duk_ret_t ExecuteProtected(duk_context* ctx, void* udata) {
  auto& request = *static_cast<ScriptRequest*>(udata);
  if (request.isCall) {
    duk_get_global_lstring(ctx, request.code.data(), request.code.size());
    duk_require_stack(ctx, static_cast<duk_idx_t>(request.args.size()) + 1);
    for (const std::string_view arg : request.args) duk_push_lstring(ctx, arg.data(), arg.size());
    duk_call(ctx, static_cast<duk_idx_t>(request.args.size()));
  } else {
    duk_push_lstring(ctx, request.code.data(), request.code.size());
    duk_eval(ctx);
  }
  switch (request.kind) {
    case ResultKind::kNothing:
      break;
    case ResultKind::kText:
      if (duk_is_null_or_undefined(ctx, -1)) {
        duk_pop(ctx);
        duk_push_lstring(ctx, "", 0);
      } else {
        duk_to_string(ctx, -1);
      }
      break;
    case ResultKind::kNumber: {
      const bool isNumber = duk_is_number(ctx, -1) != 0;
      double value = duk_to_number(ctx, -1);
      if (!isNumber && std::isnan(value)) value = 0;
      duk_pop(ctx);
      duk_push_number(ctx, value);
      break;
    }
    case ResultKind::kFlag: {
      const bool flag = duk_to_boolean(ctx, -1) != 0;
      duk_pop(ctx);
      duk_push_boolean(ctx, flag);
      break;
    }
  }
  return 1;
}

}  // namespace

std::unique_ptr<ScriptEngine> ScriptEngine::Create() {
  duk_context* context = duk_create_heap(nullptr, nullptr, nullptr, nullptr, FatalHandler);
  if (context == nullptr) return nullptr;
  ScriptEngine* engine = new (std::nothrow) ScriptEngine(context);
  if (engine == nullptr) duk_destroy_heap(context);
  return std::unique_ptr<ScriptEngine>(engine);
}

ScriptEngine::ScriptEngine(duk_hthread* context) : context_(context) {}

ScriptEngine::~ScriptEngine() { duk_destroy_heap(context_); }

bool ScriptEngine::Execute(ScriptRequest& request) {
  ++executions_;
  // The texts are converted here, outside the engine's frames, so that no C++ allocation happens under Duktape;
  // running out of memory for a copy fails the one evaluation like any other error.
  EngineArgument* code = nullptr;
  std::vector<std::unique_ptr<EngineArgument>> converted;
  try {
    converted.reserve(request.args.size() + 1);
    converted.push_back(std::make_unique<EngineArgument>(request.code));
    code = converted.back().get();
    for (std::string_view& arg : request.args) {
      converted.push_back(std::make_unique<EngineArgument>(arg));
      arg = converted.back()->View();
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  request.code = code->View();

  bool ok = duk_safe_call(context_, ExecuteProtected, &request, 0, 1) == DUK_EXEC_SUCCESS;
  if (ok) {
    switch (request.kind) {
      case ResultKind::kNothing:
        break;
      case ResultKind::kText: {
        duk_size_t length = 0;
        const char* bytes = duk_get_lstring(context_, -1, &length);
        try {
          if (bytes != nullptr) request.text = Utf8FromEngineText(std::string_view(bytes, length));
        } catch (const std::bad_alloc&) {
          ok = false;
        }
        break;
      }
      case ResultKind::kNumber:
        request.number = duk_get_number(context_, -1);
        break;
      case ResultKind::kFlag:
        request.flag = duk_get_boolean(context_, -1) != 0;
        break;
    }
  }
  duk_pop(context_);
  return ok;
}

bool ScriptEngine::Run(std::string_view code) {
  ScriptRequest request;
  request.code = code;
  return Execute(request);
}

Text ScriptEngine::EvalText(std::string_view code) {
  ScriptRequest request;
  request.code = code;
  request.kind = ResultKind::kText;
  Execute(request);
  return request.text;
}

double ScriptEngine::EvalNumber(std::string_view code) {
  ScriptRequest request;
  request.code = code;
  request.kind = ResultKind::kNumber;
  Execute(request);
  return request.number;
}

bool ScriptEngine::EvalFlag(std::string_view code) {
  ScriptRequest request;
  request.code = code;
  request.kind = ResultKind::kFlag;
  Execute(request);
  return request.flag;
}

Text ScriptEngine::CallText(std::string_view function, std::initializer_list<std::string_view> args) {
  ScriptRequest request = CallRequest(function, args, ResultKind::kText);
  Execute(request);
  return request.text;
}

double ScriptEngine::CallNumber(std::string_view function, std::initializer_list<std::string_view> args) {
  ScriptRequest request = CallRequest(function, args, ResultKind::kNumber);
  Execute(request);
  return request.number;
}

bool ScriptEngine::CallFlag(std::string_view function, std::initializer_list<std::string_view> args) {
  ScriptRequest request = CallRequest(function, args, ResultKind::kFlag);
  Execute(request);
  return request.flag;
}

bool ScriptEngine::Call(std::string_view function, std::initializer_list<std::string_view> args) {
  ScriptRequest request = CallRequest(function, args, ResultKind::kNothing);
  return Execute(request);
}

}  // namespace tavrimo
