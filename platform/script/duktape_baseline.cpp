// Bare Duktape JSON decoding for the benchmark baseline.
#include "platform/script/duktape_baseline.h"

#include <duktape.h>

namespace tavrimo {
namespace {

// Runs under duk_safe_call because malformed text makes duk_json_decode throw, and an uncaught
// error would end in Duktape's fatal handler.
duk_ret_t DecodeProtected(duk_context* ctx, void* udata) {
  const auto& text = *static_cast<const std::string_view*>(udata);
  duk_push_lstring(ctx, text.data(), text.size());
  duk_json_decode(ctx, -1);
  return 1;
}

}  // namespace

bool BareJsonDecode(std::string_view text) {
  duk_context* ctx = duk_create_heap_default();
  if (ctx == nullptr) return false;
  // Leaves one value on the stack, the decoded result or the error, which goes with the heap.
  const bool ok = duk_safe_call(ctx, DecodeProtected, &text, 0, 1) == DUK_EXEC_SUCCESS;
  duk_destroy_heap(ctx);
  return ok;
}

}  // namespace tavrimo
