// _znsetup's whole course, apart from the system: register the conduit with the Conduit
// Manager, ask a running HotSync Manager to quit, wait, and start it again.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace zn {

constexpr char kConduitCreator[] = "Zvqk";
constexpr char kConduitName[] = "Zennet";
constexpr char kConduitFile[] = "\\Zennet.dll";
// Room for the conduit's full path, its NUL included.
constexpr size_t kConduitPathRoom = 512;
// Room for HotSync Manager's path, asked of the Conduit Manager.
constexpr int32_t kHotSyncPathRoom = 1024;
constexpr int kConduitType = 1;
constexpr int kConduitPriority = 2;

// The Conduit Manager's calls, in the order the registration makes them.
class ConduitManager {
 public:
  virtual ~ConduitManager() = default;
  virtual int32_t unregisterCreator(const char* creator) = 0;                 // 1
  virtual int32_t registerCreator(const char* creator, int32_t type) = 0;     // 2
  virtual int32_t setConduitFile(const char* creator, const char* path) = 0;  // 3
  virtual int32_t setName(const char* creator, const char* name) = 0;         // 4
  virtual int32_t setTitle(const char* creator, const char* title) = 0;       // 5
  virtual int32_t setPriority(const char* creator, int32_t priority) = 0;     // 6
  // buffer holds *size bytes.
  virtual int32_t hotSyncPath(char* buffer, int32_t* size) = 0;               // 7
};

// What the installer needs of the system around it.
class InstallerSystem {
 public:
  virtual ~InstallerSystem() = default;
  // The App Paths "Path" value of the installed system; empty when there is none or it
  // is not a string.
  virtual std::string installFolder() = 0;
  virtual bool hotSyncWindowExists() = 0;
  // Sends the quit message to HotSync Manager's window and waits until it returns.
  virtual void askHotSyncToQuit() = 0;
  virtual std::time_t now() = 0;  // wall-clock seconds
  virtual void sleepMs(int ms) = 0;
  // Starts path as a new process and waits up to waitMs for it to be idle for input;
  // false when it did not start.
  virtual bool startProgram(const std::string& path, int waitMs) = 0;
};

// The conduit's full path from the installed system's folder: the folder followed by
// "\Zennet.dll"; "\Zennet.dll" alone when the whole path would not fit in kConduitPathRoom
// bytes, as when there is no folder.
std::string conduitPath(const std::string& folder);

// Runs the installer's course; gives its exit code, the result of the last registration
// call made (0 when all succeeded).
int32_t registerConduitAndRestart(ConduitManager& manager, InstallerSystem& system);

}  // namespace zn
