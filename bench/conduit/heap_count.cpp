// Linked only into the benchmark's copy of the conduit (ZennetHeap.dll): counts the bytes
// the conduit's own code holds through new and delete, and prints the peak on standard
// error when the DLL is unloaded, so that the benchmark can tell the conduit's memory
// from the host process's and Wine's.
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Every block carries its size in front; 16 bytes keep the caller's block aligned.
constexpr size_t kHeader = 16;
std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

void* take(size_t n) {
  void* raw = std::malloc(n + kHeader);
  if (!raw) return nullptr;
  *static_cast<size_t*>(raw) = n;
  size_t now = live.fetch_add(n) + n;
  size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
  return static_cast<char*>(raw) + kHeader;
}

void give(void* p) {
  if (!p) return;
  void* raw = static_cast<char*>(p) - kHeader;
  live.fetch_sub(*static_cast<size_t*>(raw));
  std::free(raw);
}

struct PeakReport {
  ~PeakReport() {
    std::fprintf(stderr, "conduit heap peak: %zu bytes\n", peak.load());
    std::fflush(stderr);
  }
} report;

}  // namespace

void* operator new(size_t n) {
  if (void* p = take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return take(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return take(n); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, size_t) noexcept { give(p); }
void operator delete[](void* p, size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }
