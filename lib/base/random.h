// The system's random source: RtlGenRandom on Windows, getrandom elsewhere. Its own seam,
// so that no portable file needs the platform's headers.
#pragma once
#include <cstddef>

namespace zn {

// Fills buffer with size bytes from the system's random source; false when it failed (the
// buffer's content is then of no use).
bool systemRandomBytes(void* buffer, size_t size);

}  // namespace zn
