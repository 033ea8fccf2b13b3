// RtlGenRandom (advapi32's SystemFunction036): there since Windows XP, which the
// deliverables still run on; BCryptGenRandom came with Vista.
#include <windows.h>
#include <ntsecapi.h>

#include "lib/base/random.h"

namespace zn {

bool systemRandomBytes(void* buffer, size_t size) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ULONG n = size > 0x10000 ? 0x10000 : ULONG(size);
    if (!RtlGenRandom(at, n)) return false;
    at += n;
    size -= n;
  }
  return true;
}

}  // namespace zn
