// Base64 as the DevTools protocol carries binary data (screencast pictures, binary answer bodies).
#pragma once

#include <string>

namespace tavrimo::devtools {

// Decodes standard base64; stops at the first character outside the alphabet or at '='.
std::string DecodeBase64(const std::string& text);

}  // namespace tavrimo::devtools
