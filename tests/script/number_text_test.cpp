// The program's number-to-text conversion and the truncation of evaluated numbers.
#include "script/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tavrimo {
namespace {

// Below 1e21 an integral value is written out in full digits, but only as many significant ones as
// it takes to identify the double. 123456789012345678901 needs 17, 12345678901234568, and four
// zeros fill it up to its 21 places. Negative zero loses its sign.
TEST(NumberText, IntegralValuesHaveNoDecimalPoint) {
  struct Case {
    double value;
    Text expected;
  };
  const Case cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {3, "3"},
      {-2, "-2"},
      {20, "20"},
      {1700000000000, "1700000000000"},
      {9007199254740992.0, "9007199254740992"},
      {1e20, "100000000000000000000"},
      {123456789012345678901.0, "123456789012345680000"},
      {1e21, "1e+21"},  // from here on JavaScript's exponent form, still without a decimal point
      {-1e21, "-1e+21"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.expected) << c.value;
}

TEST(NumberText, OtherValuesInTheShortestRoundTripForm) {
  struct Case {
    double value;
    Text expected;
  };
  const Case cases[] = {
      {1.5, "1.5"},
      {-0.25, "-0.25"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {123.456, "123.456"},
      {0.000001, "0.000001"},
      {0.0000001, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1.5e300, "1.5e+300"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.expected) << c.expected;
    // NaN compares unequal to itself, so non-finite values are checked by text alone. For finite
    // ones the text must parse back to the same double, which is why 0.1 + 0.2 needs 17 digits.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(NumberText(c.value).c_str(), nullptr), c.value) << "reads back exactly";
    }
  }
}

// The fraction is dropped toward zero, not rounded down, so -2.9 gives -2. NaN gives 0 and values
// outside the int range stop at its ends, where a plain cast would be undefined behaviour.
TEST(NumberText, TruncateToInt) {
  EXPECT_EQ(TruncateToInt(2.9), 2);
  EXPECT_EQ(TruncateToInt(-2.9), -2);
  EXPECT_EQ(TruncateToInt(-2), -2);
  EXPECT_EQ(TruncateToInt(std::nan("")), 0);
  EXPECT_EQ(TruncateToInt(1e12), std::numeric_limits<int>::max());
  EXPECT_EQ(TruncateToInt(-1e12), std::numeric_limits<int>::min());
}

}  // namespace
}  // namespace tavrimo
