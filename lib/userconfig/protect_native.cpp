// Natively there is no per-user protection facility. This stand-in keeps the same contract:
// a reversible transform behind a marker, and it refuses anything without the marker, so
// that plain passwords of older files are told apart exactly as with the real facility.
#include <string>

#include "lib/userconfig/protect.h"

namespace zn {

namespace {

constexpr char kMarker[] = "ZNPROT1:";
constexpr size_t kMarkerSize = sizeof kMarker - 1;

char scramble(char c, size_t i) { return static_cast<char>(c ^ static_cast<char>(0x5A + i * 7)); }

class StandInProtector : public PasswordProtector {
 public:
  std::optional<std::string> protect(const std::string& plain) override {
    std::string blob(kMarker);
    for (size_t i = 0; i < plain.size(); ++i) blob += scramble(plain[i], i);
    return blob;
  }
  std::optional<std::string> unprotect(const std::string& blob) override {
    if (blob.size() < kMarkerSize || blob.compare(0, kMarkerSize, kMarker) != 0) return std::nullopt;
    std::string plain;
    for (size_t i = kMarkerSize; i < blob.size(); ++i) plain += scramble(blob[i], i - kMarkerSize);
    return plain;
  }
};

}  // namespace

PasswordProtector& systemProtector() {
  static StandInProtector protector;
  return protector;
}

}  // namespace zn
