// The description text of the About window.
#pragma once

#include <vector>

#include "util/types.h"

namespace tavrimo {

// The sixteen lines of the About description, in order.
const std::vector<Text>& AboutDescriptionLines();

// The lines joined by CR LF.
Text AboutDescriptionText();

}  // namespace tavrimo
