/*
 * Checks how a password becomes a field of the config file and comes back from it. Protected bytes
 * are stored as upper-case hex, and a field that isn't hex or that the protector refuses is taken
 * as the password itself. The tests use the system protector, or TagProtector where the protected
 * form has to be known or a failure forced.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "tests/lib/userconfig/userconfig_support.h"

using namespace zn;
using namespace zntest;

namespace {

bool isUpperHex(const std::string& s) {
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
  return true;
}

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The platform's facility in the Win32 build (CryptProtectData), the stand-in natively.
TEST(PasswordField, SystemProtectionRoundTrip) {
  // The length 8 keeps what follows the NUL; without it the string would end at "nul".
  const std::string passwords[] = {"a", "secret", "with blank", std::string("nul\0byte", 8), "\xF2\xF5\xFF", std::string(300, 'x')};
  for (const std::string& plain : passwords) {
    SCOPED_TRACE(plain);
    std::string field = protectPassword(systemProtector(), plain);
    ASSERT_FALSE(field.empty());
    EXPECT_EQ(field.size() % 2, 0u);
    EXPECT_TRUE(isUpperHex(field)) << field;
    // Not the plain bytes; a plain text of a byte or two can turn up in the protected
    // bytes by chance, so only longer ones are looked for.
    if (plain.size() >= 6) {
      EXPECT_EQ(field.find(hexOf(plain)), std::string::npos);
    }
    EXPECT_EQ(unprotectPassword(systemProtector(), field), plain);
    EXPECT_EQ(unprotectPassword(systemProtector(), lowered(field)), plain);
  }
}

TEST(PasswordField, EmptyPasswordIsAnEmptyField) {
  EXPECT_EQ(protectPassword(systemProtector(), ""), "");
  EXPECT_EQ(unprotectPassword(systemProtector(), ""), "");
}

TEST(PasswordField, FieldsTheFacilityRefusesArePlainPasswords) {
  // BEEF and beef00 are proper hex and fail only in the protector; ABC has an odd length and 0g a
  // character that is no hex digit.
  const std::string fields[] = {"plain", "ABC", "BEEF", "0g", "beef00", "P(x", "not hex at all"};
  for (const std::string& f : fields) {
    SCOPED_TRACE(f);
    EXPECT_EQ(unprotectPassword(systemProtector(), f), f);
  }
  TagProtector tags;
  EXPECT_EQ(unprotectPassword(tags, hexOf("P(pw)")), "pw");
  EXPECT_EQ(unprotectPassword(tags, lowered(hexOf("P(pw)"))), "pw");
  EXPECT_EQ(unprotectPassword(tags, hexOf("Q(pw)")), hexOf("Q(pw)"));
}

TEST(PasswordField, AFailedProtectionNeverWritesThePlainPassword) {
  TagProtector failing;
  failing.failProtect = true;
  EXPECT_EQ(protectPassword(failing, "secret"), "");

  TempDir dir;
  std::string path = dir.file("zn.dat");
  UserConfig c;
  c.userName = "me";
  c.password = "secret";
  ASSERT_TRUE(writeUserConfig(path, c, failing));
  // The line ends at the blank before the password, so that field is empty although the write
  // itself succeeds.
  EXPECT_EQ(decodeConfigFile(readFileBytes(path))[0], " 0 me ");
}

}  // namespace
