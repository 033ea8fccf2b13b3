// filters.dat from outside: the reader on any bytes, the writer on what it read, and each
// rule read against its own text.
//   build/native-sanitizers/fuzz/fuzz_filters -max_total_time=180 corpus/
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/userconfig/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t skipped = 0;
  const std::vector<zn::FilterRule> rules = zn::parseFilters(input, &skipped);
  if (rules.size() > zn::kMaxFilterRules || skipped > size) std::abort();

  // What was read is written and read back unchanged.
  const std::string written = zn::formatFilters(rules);
  if (zn::parseFilters(written) != rules) std::abort();
  if (zn::formatFilters(zn::parseFilters(written)) != written) std::abort();

  for (const zn::FilterRule& r : rules) {
    if (!zn::validFilterRule(r)) std::abort();
    zn::FilterRule again;
    if (!zn::parseFilterLine(zn::formatFilterLine(r), again) || !(again == r)) std::abort();
    // A rule matches an article whose header is its own text, in its own newsgroup.
    const zn::FilterSet one({r});
    if (one.empty()) continue;  // a thread rule of nothing but "Re:"
    const std::string group = r.newsgroup.empty() ? "any.group" : r.newsgroup;
    const bool fromOnly = r.header == zn::FilterHeader::From;
    if (!one.matches(group, fromOnly ? "" : r.text, fromOnly ? r.text : "")) std::abort();
  }
  // The whole set on the input's own bytes as headers: no crash, no leak.
  const zn::FilterSet all(rules);
  all.matches("any.group", input, input);
  return 0;
}
