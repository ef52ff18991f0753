// The program's number-to-text conversion for the script services.
#pragma once

#include "util/types.h"

namespace tavrimo {

// Decimal text of a double: integral values below 1e21 in magnitude as plain digits without a decimal point
// ("3", "-2", "9007199254740992"); every other value in the shortest form that reads back to the same double,
// laid out as JavaScript does ("1.5", "0.1", "0.000001", "1e-7", "1.5e+300", "1e+21"). -0 gives "0"; NaN and
// the infinities give "NaN", "Infinity" and "-Infinity", which are also valid in script text.
Text NumberText(double value);

// A double truncated toward zero to an int; NaN gives 0, values beyond the int range the nearest bound.
int TruncateToInt(double value);

}  // namespace tavrimo
