/*
 * Reads decimal digits into an unsigned magnitude that stops at a limit, then applies the sign.
 * parseWholeDecimal builds on parseDecimal and turns its saturation and leftover text into
 * failure.
 */
#include "lib/base/numbers.h"

namespace zn {

DecimalNumber parseDecimal(std::string_view text, const DecimalRules& rules) {
  DecimalNumber out;
  size_t i = 0;
  while (i < text.size() && rules.skip.find(text[i]) != std::string_view::npos) ++i;
  bool negative = false;
  if (rules.sign && i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  // A sign without digits counts as no number, and end stays 0.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return out;
  // The magnitude grows up to the limit on its side; digits beyond it are still consumed.
  const int64_t bound = negative ? rules.min : rules.max;
  // Adding 1 before negating keeps INT64_MIN from overflowing; its limit becomes 2^63.
  const uint64_t limit = negative ? (bound < 0 ? uint64_t(-(bound + 1)) + 1 : 0)
                                  : (bound > 0 ? uint64_t(bound) : 0);
  uint64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = uint64_t(text[i] - '0');
    if (out.overflow) continue;
    // Tests before multiplying, so nothing wraps. With limit 255 and magnitude 25, digit 5 passes
    // (250 / 10 = 25) but digit 6 saturates (249 / 10 = 24).
    if (digit > limit || magnitude > (limit - digit) / 10) {
      magnitude = limit;
      out.overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  out.found = true;
  out.end = i;
  out.value = negative ? (magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1) : int64_t(magnitude);
  return out;
}

bool parseWholeDecimal(std::string_view text, int64_t min, int64_t max, int64_t& value) {
  // parseDecimal would take these signs, so they are refused here; even "-0" fails when min is 0.
  if (text.empty() || text[0] == '+' || (text[0] == '-' && min >= 0)) return false;
  DecimalRules rules;
  rules.skip = "";
  rules.min = min;
  rules.max = max;
  const DecimalNumber n = parseDecimal(text, rules);
  if (!n.found || n.overflow || n.end != text.size()) return false;
  value = n.value;
  return true;
}

int32_t clampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace zn
