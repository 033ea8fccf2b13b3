// hslog20.dll, the stand-in HotSync log: entries go to the file HotSync.exe names.
#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hslog/hslog20_standin.h"
#include "platform/hslog/logfile.h"
#include "sdk/hotsync/hotsync_api.h"

namespace {

// Guards only the gLog pointer; writing is serialized by the lock inside LogFile.
std::mutex gMutex;
// One file object for both sources: its lock keeps lines from different threads whole.
std::shared_ptr<zn::LogFile> gLog;


// Returns a shared copy, so an entry being written keeps its LogFile alive even if ZnLogSetFile
// replaces it meanwhile.
std::shared_ptr<zn::LogFile> logFile() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLog;
}

constexpr int32_t kNoLogFile = 1;

}  // namespace

extern "C" {

int32_t ZN_HSAPI ZnLogSetFile(const char* path) {
  try {
    std::shared_ptr<zn::LogFile> next;
    // Built before the lock is taken; if this throws, the old log stays in use.
    if (path && *path) next = std::make_shared<zn::LogFile>(path);
    std::lock_guard<std::mutex> lock(gMutex);
    // After the swap next holds the old log, which is released once the lock is gone, as locals
    // are destroyed in reverse order.
    gLog.swap(next);
    return 0;
  } catch (...) {
    return kNoLogFile;
  }
}

int32_t ZN_HSAPI ZnLogAddHotSyncEntry(const char* text, int32_t activity, int32_t flag) {
  try {
    auto l = logFile();
    if (!l) return kNoLogFile;
    return l->append({"hotsync", activity, flag, text ? text : ""}) ? 0 : kNoLogFile;
  } catch (...) {
    return kNoLogFile;
  }
}

int32_t ZN_HSAPI ZnLogAddEntry(const char* text, int32_t activity, int32_t flag) {
  try {
    auto l = logFile();
    if (!l) return kNoLogFile;
    return l->append({"conduit", activity, flag, text ? text : ""}) ? 0 : kNoLogFile;
  } catch (...) {
    return kNoLogFile;
  }
}

int32_t ZN_HSAPI LogAddFormattedEntry(int32_t activity, int32_t flag, const char* format, ...) {
  try {
    auto l = logFile();
    if (!l) return kNoLogFile;
    va_list args;
    va_start(args, format);
    // Formatted before append is called, so a slow format does not hold up other threads' entries.
    std::string text = zn::formatV(format, args);
    va_end(args);
    return l->append({"conduit", activity, flag, text}) ? 0 : kNoLogFile;
  } catch (...) {
    return kNoLogFile;
  }
}

}  // extern "C"
