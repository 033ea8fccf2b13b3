/*
 * Converts passwords between their plain form in memory and the hexadecimal field in zn.dat.
 * Protecting passes the password to the protector and writes the resulting bytes as digits.
 * Reading reverses both steps, and a field that fails either one is returned unchanged.
 */
#include <optional>

#include "lib/base/ascii.h"
#include "lib/userconfig/config_file.h"
#include "lib/userconfig/protect.h"

namespace zn {

namespace {

// The bytes of an even-length string of hexadecimal digits (either case); none otherwise.
std::optional<std::string> fromHex(const std::string& text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    // "4A" gives 4 and 10, so the byte 4 * 16 + 10 = 74.
    int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return bytes;
}

std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  // The unsigned type keeps bytes from 80 up positive, so the shift gives an index from 0 to 15.
  for (unsigned char b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace

std::string protectPassword(PasswordProtector& protector, const std::string& plain) {
  if (plain.empty()) return std::string();
  std::optional<std::string> blob = protector.protect(plain);
  if (!blob || blob->empty()) return std::string();
  return toHex(*blob);
}

std::string unprotectPassword(PasswordProtector& protector, const std::string& field) {
  if (field.empty()) return std::string();
  if (std::optional<std::string> blob = fromHex(field)) {
    // Valid digits alone prove nothing, since an older plain password may be "beef"; the protector
    // must also accept the bytes.
    if (std::optional<std::string> plain = protector.unprotect(*blob)) return *plain;
  }
  return field;  // written in plain by an earlier version
}

}  // namespace zn
