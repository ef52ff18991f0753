// The stored script of the JSON document engines and the value bridge. Duktape has a native JSON object, so
// no JSON implementation is stored.
#include "script/json_script.h"

namespace tavrimo {

// get__count counts what a for-in loop visits, starting at -2 for the two prototype methods below; its loop
// variable is deliberately undeclared. The methods are plain assignments and so enumerable.
const char kJsonStoredScript[] = R"js(
function get__count(c) { var n = -2; for (v in c) { n++; } return n; }
(function () {
  if (typeof Object.prototype.toJSONString !== 'function') {
    Object.prototype.toJSONString = function (filter) { return JSON.stringify(this, filter); };
    Object.prototype.parseJSON = function (filter) { return JSON.parse(this, filter); };
  }
}());
)js";

// new Function gives the code global scope: it sees the document's root and the value, nothing else.
const char kJsonValueBridge[] = R"js(
function __tavrimo_with(code, value) { return new Function('__tavrimo_v', code)(value); }
)js";

}  // namespace tavrimo
