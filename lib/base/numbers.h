// Decimal numbers in text, read the way scanf's "%d" and strtol read them, and the clamp of
// a wide value to 32 bits. Every reader of numbers in the programs' files uses these.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zn {

// What a reader accepts before and around the digits, and the range the value saturates to.
struct DecimalRules {
  std::string_view skip = " \t\n\v\f\r";  // leading characters passed over (scanf's white space)
  bool sign = true;                        // an optional '+' or '-' before the digits
  int64_t min = INT64_MIN;                 // a value beyond these reads as the limit
  int64_t max = INT64_MAX;
};

struct DecimalNumber {
  bool found = false;     // digits were read
  int64_t value = 0;      // 0 when none were
  size_t end = 0;         // just past the last digit; 0 when none were read
  bool overflow = false;  // the value lay beyond min or max and reads as that limit
};

// The number at the start of text. Stops at the first character that is not a digit (a NUL
// included), so the rest of text is never looked at.
DecimalNumber parseDecimal(std::string_view text, const DecimalRules& rules = DecimalRules());

// A field that is one number and nothing else: no leading blanks, an optional '-' when
// min is negative, digits to the end, within min and max. False for anything else.
bool parseWholeDecimal(std::string_view text, int64_t min, int64_t max, int64_t& value);

// The value, or INT32_MIN / INT32_MAX when it lies beyond them.
int32_t clampToInt32(int64_t v);

}  // namespace zn
