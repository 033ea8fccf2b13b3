// Shared by the news client's fuzz targets: the input plays the server.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "tests/support/fake_clock.h"
#include "tests/support/nntp/memory_net.h"
#include "tests/support/nntp/recording_events.h"

namespace znfuzz {

// Cuts the provider's remaining bytes into receive-sized pieces of 1 to 300 bytes.
inline std::vector<std::string> pieces(FuzzedDataProvider& in) {
  std::vector<std::string> out;
  while (in.remaining_bytes() > 0) {
    size_t n = in.ConsumeIntegralInRange<size_t>(1, 300);
    out.push_back(in.ConsumeBytesAsString(n));
  }
  return out;
}

}  // namespace znfuzz
