// The shared decimal reader and the 32-bit clamp.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "lib/base/numbers.h"

using namespace std::string_literals;
using zn::DecimalNumber;
using zn::DecimalRules;
using zn::parseDecimal;

namespace {

// A const object with no initialiser compiles only because DecimalRules gives its members
// defaults; the INT64_MIN and INT64_MAX rows show that those cover the full 64-bit range.
const DecimalRules kScanf;                                   // white space, sign, 64 bits
const DecimalRules kInt32{" \t\n\v\f\r", true, INT32_MIN, INT32_MAX};
const DecimalRules kBareDigits{"", false, 0, INT32_MAX};     // no blanks, no sign
const DecimalRules kBlanksOnly{" \t\r\n", false, 0, UINT32_MAX};

// One row of the table. end is the index just past the last digit, with skipped blanks and the
// sign counted: six blanks and 17 give 8. When no number is found, value and end are both 0, even
// if blanks or a sign came first. On overflow found stays true, value is the nearer limit of the
// rules, and end still lies past the whole run of digits.
struct Case {
  // The row's own source line, so that a failure message leads straight to it.
  int line;
  std::string text;
  const DecimalRules* rules;
  bool found;
  int64_t value;
  size_t end;
  bool overflow;
};

TEST(ParseDecimal, SignsBlanksOverflowGarbageAndStopPosition) {
  // The NUL row joins two literals because \0 followed directly by 34 would be read as the single
  // octal escape \034; the s suffix keeps the characters after the NUL.
  const Case cases[] = {
      {__LINE__, "0", &kScanf, true, 0, 1, false},
      {__LINE__, "42 rest", &kScanf, true, 42, 2, false},
      {__LINE__, " \t\r\n\v\f17x", &kScanf, true, 17, 8, false},
      {__LINE__, "\n\n-5\n", &kScanf, true, -5, 4, false},
      {__LINE__, "+007", &kScanf, true, 7, 4, false},
      {__LINE__, "-0", &kScanf, true, 0, 2, false},
      {__LINE__, "9223372036854775807", &kScanf, true, INT64_MAX, 19, false},
      {__LINE__, "9223372036854775808", &kScanf, true, INT64_MAX, 19, true},
      {__LINE__, "-9223372036854775808", &kScanf, true, INT64_MIN, 20, false},
      {__LINE__, "-99999999999999999999999 1", &kScanf, true, INT64_MIN, 24, true},
      {__LINE__, "2147483647", &kInt32, true, INT32_MAX, 10, false},
      {__LINE__, "2147483648", &kInt32, true, INT32_MAX, 10, true},
      {__LINE__, "-2147483648", &kInt32, true, INT32_MIN, 11, false},
      {__LINE__, "-2147483649", &kInt32, true, INT32_MIN, 11, true},
      {__LINE__, "4294967296\n", &kBlanksOnly, true, UINT32_MAX, 10, true},
      {__LINE__, "\r\n 12", &kBlanksOnly, true, 12, 5, false},
      {__LINE__, "\v12", &kBlanksOnly, false, 0, 0, false},  // not one of its blanks
      {__LINE__, "-12", &kBlanksOnly, false, 0, 0, false},   // no sign allowed
      {__LINE__, " 12", &kBareDigits, false, 0, 0, false},
      {__LINE__, "12\0" "34"s, &kBareDigits, true, 12, 2, false},  // NUL ends the number
      // Garbage: nothing, blanks only, a sign alone, a sign before a blank, letters.
      {__LINE__, "", &kScanf, false, 0, 0, false},
      {__LINE__, "   ", &kScanf, false, 0, 0, false},
      {__LINE__, "-", &kScanf, false, 0, 0, false},
      {__LINE__, "- 5", &kScanf, false, 0, 0, false},
      {__LINE__, "+-5", &kScanf, false, 0, 0, false},
      {__LINE__, "x5", &kScanf, false, 0, 0, false},
      {__LINE__, "0x1F", &kScanf, true, 0, 1, false},
  };
  for (const Case& c : cases) {
    DecimalNumber n = parseDecimal(c.text, *c.rules);
    EXPECT_EQ(n.found, c.found) << "line " << c.line;
    EXPECT_EQ(n.value, c.value) << "line " << c.line;
    EXPECT_EQ(n.end, c.end) << "line " << c.line;
    EXPECT_EQ(n.overflow, c.overflow) << "line " << c.line;
  }
}

// Fields of the stand-ins' files and article numbers: the whole text is the number.
TEST(ParseWholeDecimal, TheWholeFieldOrNothing) {
  const struct {
    const char* text;
    // The range refuses where parseDecimal clamps: with a limit of 100, 101 fails and does not
    // become 100. A plus sign is refused even where a minus is allowed, while leading zeros are
    // fine, as 000123 gives 123.
    int64_t min, max;
    bool ok;
    int64_t value;
  } cases[] = {
      {"42", 0, 100, true, 42},
      {"-7", INT32_MIN, INT32_MAX, true, -7},
      {"-7", 0, 100, false, 0},             // no sign where only positives are meant
      {"+7", INT32_MIN, INT32_MAX, false, 0},
      {" 7", 0, 100, false, 0},             // no leading blank
      {"7 ", 0, 100, false, 0},             // nothing after the digits
      {"7x", 0, 100, false, 0},
      {"", 0, 100, false, 0},
      {"-", INT32_MIN, INT32_MAX, false, 0},
      {"101", 0, 100, false, 0},            // beyond max
      {"2147483648", INT32_MIN, INT32_MAX, false, 0},
      {"-2147483648", INT32_MIN, INT32_MAX, true, INT32_MIN},
      {"9223372036854775807", 0, INT64_MAX, true, INT64_MAX},
      {"9223372036854775808", 0, INT64_MAX, false, 0},
      {"000123", 0, 1000, true, 123},
  };
  for (const auto& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(zn::parseWholeDecimal(c.text, c.min, c.max, v), c.ok) << c.text;
    // A refused text leaves the value column without meaning, so v is compared on success only.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ClampToInt32, KeepsValuesInRangeAndSaturatesTheRest) {
  // The sums are done in int64_t, since INT32_MAX + 1 would overflow int. A plain cast would turn
  // INT64_MAX into -1, where the clamp has to give INT32_MAX.
  const std::pair<int64_t, int32_t> cases[] = {
      {0, 0},
      {-7, -7},
      {INT32_MAX, INT32_MAX},
      {INT32_MIN, INT32_MIN},
      {int64_t(INT32_MAX) + 1, INT32_MAX},
      {int64_t(INT32_MIN) - 1, INT32_MIN},
      {INT64_MAX, INT32_MAX},
      {INT64_MIN, INT32_MIN},
  };
  for (auto [in, out] : cases) EXPECT_EQ(zn::clampToInt32(in), out) << in;
}

}  // namespace
