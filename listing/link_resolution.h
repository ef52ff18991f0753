// From the pasted homepage link to the address the hidden browser opens.
#pragma once

#include "runtime/gui_runtime.h"

namespace tavrimo {

// Click handler of 按钮_开始获取: empties the list, resolves a short link ("http" scheme, exact case) through the
// first anchor of its redirect page, and tells the browser to open the result; any other link is opened as typed.
// Returns without waiting for the page.
void OnStartClicked(GuiRuntime& gui);

}  // namespace tavrimo
