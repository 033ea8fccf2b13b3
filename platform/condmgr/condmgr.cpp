// condmgr.dll, the stand-in Conduit Manager: conduit registrations by creator, kept in the
// registry (condmgr_standin.h), and HotSync Manager's path.
// For tests, the environment variable ZN_CONDMGR_FAULTS ("67=5,46=-1001") makes the call
// of each named ordinal return the given result without doing anything.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/condmgr/condmgr_standin.h"

namespace {

// Null is tested first because strlen must not be given it.
bool validCreator(const char* creator) {
  return creator != nullptr && std::strlen(creator) == 4;
}

// Walks the pairs from the left and stops at the first match. With "67=5,46=-1001" and ordinal 46,
// the first pair is passed over, p moves behind the comma and result becomes -1001. Malformed text
// ends the walk with false, though pairs before it still count. result is written only when true
// is returned.
bool injectedFault(int ordinal, int32_t& result) {
  char faults[512];
  const DWORD n = GetEnvironmentVariableA("ZN_CONDMGR_FAULTS", faults, sizeof faults);
  // A return of sizeof faults or more is the size that would be needed, not a length of text in
  // the buffer; such a list is ignored whole, like an unset one.
  if (n == 0 || n >= sizeof faults) return false;
  for (const char* p = faults; *p;) {
    char* end = nullptr;
    const long which = std::strtol(p, &end, 10);
    if (end == p || *end != '=') return false;
    p = end + 1;
    const long value = std::strtol(p, &end, 10);
    if (end == p) return false;
    if (which == ordinal) {
      result = int32_t(value);
      return true;
    }
    p = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != '\0') return false;
  }
  return false;
}

std::string conduitKey(const char* creator) { return zn::conduitsKey() + "\\" + creator; }

// Opens the key of a registered creator for writing.
int32_t openRegistration(const char* creator, HKEY& key) {
  if (!validCreator(creator)) return zn::kCmBadArgument;
  const LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, conduitKey(creator).c_str(), 0,
                               KEY_READ | KEY_WRITE, &key);
  // Opening instead of creating the key keeps the setters from making a registration of their own.
  if (r == ERROR_FILE_NOT_FOUND) return zn::kCmNotRegistered;
  // key is open only when 0 is returned, and the caller must then close it.
  return r == ERROR_SUCCESS ? 0 : zn::kCmRegistryError;
}

int32_t setText(const char* creator, const char* value, const char* text) {
  if (text == nullptr) return zn::kCmBadArgument;
  HKEY key = nullptr;
  if (int32_t r = openRegistration(creator, key)) return r;
  // The size of a REG_SZ value counts the terminating null: "Mail" is stored as 5 bytes.
  const LONG w = RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                DWORD(std::strlen(text) + 1));
  RegCloseKey(key);
  return w == ERROR_SUCCESS ? 0 : zn::kCmRegistryError;
}

int32_t setNumber(const char* creator, const char* value, int32_t number) {
  HKEY key = nullptr;
  if (int32_t r = openRegistration(creator, key)) return r;
  const DWORD n = DWORD(number);
  const LONG w = RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
  RegCloseKey(key);
  return w == ERROR_SUCCESS ? 0 : zn::kCmRegistryError;
}

}  // namespace

extern "C" {

int32_t ZN_CMAPI CmEndRegistration(const char* creator) {
  // Faults are looked up before any argument check, so a test gets its chosen result even for
  // arguments that would be refused.
  int32_t fault;
  if (injectedFault(65, fault)) return fault;
  if (!validCreator(creator)) return zn::kCmBadArgument;
  // The values go with the key. RegDeleteKeyA refuses a key that has subkeys, which comes back as
  // kCmRegistryError.
  const LONG r = RegDeleteKeyA(HKEY_CURRENT_USER, conduitKey(creator).c_str());
  if (r == ERROR_FILE_NOT_FOUND) return zn::kCmNotRegistered;
  return r == ERROR_SUCCESS ? 0 : zn::kCmRegistryError;
}

int32_t ZN_CMAPI CmRegisterCreator(const char* creator, int32_t type) {
  int32_t fault;
  if (injectedFault(67, fault)) return fault;
  if (!validCreator(creator)) return zn::kCmBadArgument;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, conduitKey(creator).c_str(), 0, nullptr, 0,
                      KEY_READ | KEY_WRITE, nullptr, &key, &disposition) != ERROR_SUCCESS)
    return zn::kCmRegistryError;
  RegCloseKey(key);
  // RegCreateKeyExA also succeeds on a key that exists already, and only disposition tells the two
  // cases apart. An existing registration keeps its type and other values.
  if (disposition != REG_CREATED_NEW_KEY) return zn::kCmAlreadyRegistered;
  return setNumber(creator, zn::kConduitTypeValue, type);
}

int32_t ZN_CMAPI CmSetConduitFile(const char* creator, const char* path) {
  int32_t fault;
  if (injectedFault(46, fault)) return fault;
  return setText(creator, zn::kConduitFileValue, path);
}

int32_t ZN_CMAPI CmSetConduitName(const char* creator, const char* name) {
  int32_t fault;
  if (injectedFault(48, fault)) return fault;
  return setText(creator, zn::kConduitNameValue, name);
}

int32_t ZN_CMAPI CmSetConduitTitle(const char* creator, const char* title) {
  int32_t fault;
  if (injectedFault(63, fault)) return fault;
  return setText(creator, zn::kConduitTitleValue, title);
}

int32_t ZN_CMAPI CmSetConduitPriority(const char* creator, int32_t priority) {
  int32_t fault;
  if (injectedFault(40, fault)) return fault;
  // Tested before the creator, so a priority of 5 gives kCmBadArgument even when the creator is
  // not registered.
  if (priority < 0 || priority > 4) return zn::kCmBadArgument;
  return setNumber(creator, zn::kConduitPriorityValue, priority);
}

// *size comes in as the buffer's capacity and goes out, on success or kCmBufferTooSmall, as the
// bytes needed with the terminating null. A path of 8 characters needs 9: with *size 8 the caller
// gets an empty buffer and *size 9, and can call again with more room.
int32_t ZN_CMAPI CmHotSyncPath(char* buffer, int32_t* size) {
  int32_t fault;
  if (injectedFault(90, fault)) return fault;
  if (buffer == nullptr || size == nullptr || *size <= 0) return zn::kCmBadArgument;
  char path[2048] = "";
  HKEY key = nullptr;
  LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, zn::conduitManagerKey().c_str(), 0, KEY_READ, &key);
  // One byte is held back because registry text can lack its terminating null. A value longer than
  // 2047 bytes makes the query fail and ends as kCmNoHotSyncPath.
  DWORD type = 0, got = sizeof path - 1;
  if (r == ERROR_SUCCESS) {
    r = RegQueryValueExA(key, zn::kHotSyncPathValue, nullptr, &type, reinterpret_cast<BYTE*>(path),
                         &got);
    RegCloseKey(key);
  }
  buffer[0] = '\0';
  // got counts the terminating null, so 1 means an empty path, which is treated like none. *size
  // is left as it came in.
  if (r != ERROR_SUCCESS || type != REG_SZ || got <= 1) return zn::kCmNoHotSyncPath;
  path[sizeof path - 1] = '\0';
  const int32_t needed = int32_t(std::strlen(path) + 1);
  if (needed > *size) {
    *size = needed;
    return zn::kCmBufferTooSmall;
  }
  std::memcpy(buffer, path, size_t(needed));
  *size = needed;
  return 0;
}

// Creates the key when it is missing, so no conduit has to be registered first. An empty path is
// stored as one byte, which CmHotSyncPath then answers with kCmNoHotSyncPath.
int32_t ZN_CMAPI ZnCmSetHotSyncPath(const char* path) {
  if (path == nullptr) return zn::kCmBadArgument;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, zn::conduitManagerKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return zn::kCmRegistryError;
  const LONG w = RegSetValueExA(key, zn::kHotSyncPathValue, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(path), DWORD(std::strlen(path) + 1));
  RegCloseKey(key);
  return w == ERROR_SUCCESS ? 0 : zn::kCmRegistryError;
}

}
