// Per-user protection of the passwords stored in zn.dat.
#pragma once
#include <optional>
#include <string>

namespace zn {

class PasswordProtector {
 public:
  virtual ~PasswordProtector() = default;
  virtual std::optional<std::string> protect(const std::string& plain) = 0;
  // None when the facility does not accept the bytes.
  virtual std::optional<std::string> unprotect(const std::string& blob) = 0;
};

// CryptProtectData in the Win32 build; natively a test stand-in bound to nothing.
PasswordProtector& systemProtector();

}  // namespace zn
