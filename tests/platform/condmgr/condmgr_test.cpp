// The stand-in Conduit Manager through its ordinals, as the installer binds them: what each
// call records in the registry and the results of misuse.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/condmgr/condmgr_standin.h"

namespace {

// Every test works under a registry key of its own, removed at the end.
struct Registry {
  // Deletes what an interrupted earlier run may have left, then points the Conduit Manager at this
  // key. Faults are switched off too, so a test that wants them must set them after creating its
  // Registry.
  explicit Registry(const char* name) : key(std::string("Software\\ZnTests\\") + name) {
    SHDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    SetEnvironmentVariableA("ZN_CONDMGR_KEY", key.c_str());
    SetEnvironmentVariableA("ZN_CONDMGR_FAULTS", nullptr);
  }
  ~Registry() {
    SHDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    // A null value removes the variable, so the next test does not inherit this key.
    SetEnvironmentVariableA("ZN_CONDMGR_KEY", nullptr);
    SetEnvironmentVariableA("ZN_CONDMGR_FAULTS", nullptr);
  }
  // A value of the creator's registration; false when there is none of that type.
  bool value(const char* creator, const char* name, DWORD type, void* out, DWORD size) const {
    HKEY k = nullptr;
    // Each creator has a subkey under Conduits, for instance Software\ZnTests\cm1\Conduits\Zvqk.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (key + "\\Conduits\\" + creator).c_str(), 0, KEY_READ,
                      &k) != ERROR_SUCCESS)
      return false;
    DWORD got = 0;
    // The registry reports the stored type whatever the caller hoped for, so it is compared below,
    // and a number stored as text counts as missing.
    const LONG r = RegQueryValueExA(k, name, nullptr, &got, static_cast<BYTE*>(out), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS && got == type;
  }
  std::string text(const char* creator, const char* name) const {
    char buffer[1024] = "";
    // One byte less than the buffer is offered. As the buffer starts zeroed, the text stays
    // terminated even if the stored value has no zero at its end. "(none)" tells a missing value
    // from an empty one.
    if (!value(creator, name, REG_SZ, buffer, sizeof buffer - 1)) return "(none)";
    return buffer;
  }
  // Missing values give -1. The type and priority values the tests store are small and positive,
  // so the two cannot be confused.
  long number(const char* creator, const char* name) const {
    DWORD n = 0;
    return value(creator, name, REG_DWORD, &n, sizeof n) ? long(n) : -1;
  }
  std::string key;
};

// Follows one registration through its life: refused before it exists, filled in value by value,
// refused a second time, ended, and begun again empty.
TEST(ConduitManager, RegistrationIsKeptByCreator) {
  Registry r("cm1");
  EXPECT_EQ(CmEndRegistration("Zvqk"), zn::kCmNotRegistered);
  EXPECT_EQ(CmRegisterCreator("Zvqk", 1), 0);
  EXPECT_EQ(CmSetConduitFile("Zvqk", "C:\\Zennet\\Zennet.dll"), 0);
  EXPECT_EQ(CmSetConduitName("Zvqk", "Zennet"), 0);
  EXPECT_EQ(CmSetConduitTitle("Zvqk", "Zennet news"), 0);
  EXPECT_EQ(CmSetConduitPriority("Zvqk", 2), 0);
  EXPECT_EQ(r.number("Zvqk", zn::kConduitTypeValue), 1);
  EXPECT_EQ(r.text("Zvqk", zn::kConduitFileValue), "C:\\Zennet\\Zennet.dll");
  EXPECT_EQ(r.text("Zvqk", zn::kConduitNameValue), "Zennet");
  EXPECT_EQ(r.text("Zvqk", zn::kConduitTitleValue), "Zennet news");
  EXPECT_EQ(r.number("Zvqk", zn::kConduitPriorityValue), 2);

  // Registered once only, until the registration is ended.
  EXPECT_EQ(CmRegisterCreator("Zvqk", 1), zn::kCmAlreadyRegistered);
  EXPECT_EQ(CmEndRegistration("Zvqk"), 0);
  EXPECT_EQ(r.text("Zvqk", zn::kConduitFileValue), "(none)");
  EXPECT_EQ(CmRegisterCreator("Zvqk", 1), 0);
  EXPECT_EQ(r.text("Zvqk", zn::kConduitFileValue), "(none)");  // nothing left of before
}

TEST(ConduitManager, Misuse) {
  Registry r("cm2");
  EXPECT_EQ(CmSetConduitFile("Zvqk", "x.dll"), zn::kCmNotRegistered);
  EXPECT_EQ(CmSetConduitPriority("Zvqk", 2), zn::kCmNotRegistered);
  // A creator has exactly four characters, so lengths 0, 3 and 5 are refused. Nothing is
  // registered yet, which shows that ending checks the argument before it looks for the
  // registration.
  for (const char* creator : {"", "Zvq", "Zvqkk"}) {
    SCOPED_TRACE(creator);
    EXPECT_EQ(CmRegisterCreator(creator, 1), zn::kCmBadArgument);
    EXPECT_EQ(CmEndRegistration(creator), zn::kCmBadArgument);
  }
  EXPECT_EQ(CmRegisterCreator(nullptr, 1), zn::kCmBadArgument);
  // The bad values below need a registered creator, or the calls could fail for the lack of one
  // instead.
  ASSERT_EQ(CmRegisterCreator("Abcd", 1), 0);
  EXPECT_EQ(CmSetConduitName("Abcd", nullptr), zn::kCmBadArgument);
  EXPECT_EQ(CmSetConduitPriority("Abcd", 5), zn::kCmBadArgument);
  EXPECT_EQ(CmSetConduitPriority("Abcd", -1), zn::kCmBadArgument);
  // 4 is the highest priority accepted; 5 and -1 just above were refused.
  EXPECT_EQ(CmSetConduitPriority("Abcd", 4), 0);
}

TEST(ConduitManager, HotSyncPath) {
  Registry r("cm3");
  // The old text shows that a failing call empties the buffer and does not leave it as it was.
  char buffer[64] = "old";
  int32_t size = sizeof buffer;
  EXPECT_EQ(CmHotSyncPath(buffer, &size), zn::kCmNoHotSyncPath);
  EXPECT_STREQ(buffer, "");
  const std::string path = "C:\\Program Files\\HotSync\\HotSync.exe";
  ASSERT_EQ(ZnCmSetHotSyncPath(path.c_str()), 0);
  // The size is both input and output: room in the buffer going in, length with the closing zero
  // coming back. It has to be set again before each call.
  size = sizeof buffer;
  EXPECT_EQ(CmHotSyncPath(buffer, &size), 0);
  EXPECT_EQ(buffer, path);
  // The path has 36 characters, so 37 comes back.
  EXPECT_EQ(size, int32_t(path.size() + 1));
  // A buffer too small is not overrun; the size needed comes back.
  char small[8] = "";
  size = sizeof small;
  EXPECT_EQ(CmHotSyncPath(small, &size), zn::kCmBufferTooSmall);
  EXPECT_EQ(size, int32_t(path.size() + 1));
  EXPECT_STREQ(small, "");
  // No room at all is a bad argument, unlike a buffer that is merely too small.
  size = 0;
  EXPECT_EQ(CmHotSyncPath(buffer, &size), zn::kCmBadArgument);
}

TEST(ConduitManager, FaultsNamedInTheEnvironment) {
  Registry r("cm4");
  // Each entry pairs a function's number with the result it must return: 67 makes
  // CmRegisterCreator give 5, and 46 makes CmSetConduitFile give -7.
  SetEnvironmentVariableA("ZN_CONDMGR_FAULTS", "67=5,46=-7");
  EXPECT_EQ(CmRegisterCreator("Zvqk", 1), 5);
  EXPECT_EQ(CmSetConduitFile("Zvqk", "x"), -7);
  EXPECT_EQ(CmEndRegistration("Zvqk"), zn::kCmNotRegistered);  // not named: works
  EXPECT_EQ(r.number("Zvqk", zn::kConduitTypeValue), -1);      // the fault did nothing
}

}  // namespace
