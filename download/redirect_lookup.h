// The redirect lookup of a play address, shared by the download task and the preview.
#pragma once

#include "util/types.h"

namespace tavrimo {

// Asks address without following redirects and returns the value of its last "Location: " header line (any letter
// case, one space), "" when there is none or the request failed.
Text LookUpLocation(const Text& address);

}  // namespace tavrimo
