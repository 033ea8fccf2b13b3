// Passwords protected with the per-user data protection of Windows (bound to the account
// under which both programs run).
#include <windows.h>
#include <wincrypt.h>

#include <string>

#include "lib/userconfig/protect.h"

namespace zn {

namespace {

class DataProtector : public PasswordProtector {
 public:
  std::optional<std::string> protect(const std::string& plain) override {
    // DATA_BLOB takes a pointer to writable bytes, and a copy of our own can be wiped after the
    // call.
    std::string copy(plain);
    DATA_BLOB in{static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(&copy[0])};
    DATA_BLOB out{};
    BOOL ok = CryptProtectData(&in, L"Zennet", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    // Comes before the result is tested, so the copy is wiped on failure too.
    SecureZeroMemory(&copy[0], copy.size());
    if (!ok) return std::nullopt;
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The system allocates the output and leaves freeing it to the caller; blob already has its
    // own copy of the bytes.
    LocalFree(out.pbData);
    return blob;
  }

  std::optional<std::string> unprotect(const std::string& blob) override {
    std::string copy(blob);
    DATA_BLOB in{static_cast<DWORD>(copy.size()), reinterpret_cast<BYTE*>(&copy[0])};
    DATA_BLOB out{};
    // A blob the system refuses ends here with none, on which unprotectPassword falls back to the
    // field itself.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
      return std::nullopt;
    std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // The buffer holds the plain password, so it must be wiped before it is freed.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
  }
};

}  // namespace

PasswordProtector& systemProtector() {
  static DataProtector protector;
  return protector;
}

}  // namespace zn
