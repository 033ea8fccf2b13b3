#include "installer/register_conduit.h"

#include <vector>

namespace zn {

namespace {

constexpr int kRestartIdleWaitMs = 10000;
constexpr int kWaitStepMs = 50;

int32_t registerConduit(ConduitManager& manager, InstallerSystem& system) {
  manager.unregisterCreator(kConduitCreator);  // none to end is no failure
  if (int32_t r = manager.registerCreator(kConduitCreator, kConduitType)) return r;
  const std::string path = conduitPath(system.installFolder());
  if (int32_t r = manager.setConduitFile(kConduitCreator, path.c_str())) return r;
  if (int32_t r = manager.setName(kConduitCreator, kConduitName)) return r;
  if (int32_t r = manager.setTitle(kConduitCreator, kConduitName)) return r;
  return manager.setPriority(kConduitCreator, kConduitPriority);
}

// Until the wall clock, in whole seconds, has moved on by two: between one and two
// seconds, whatever the system's sleep granularity.
void waitTwoClockSeconds(InstallerSystem& system) {
  const std::time_t start = system.now();
  while (system.now() - start < 2) system.sleepMs(kWaitStepMs);
}

void restartHotSync(ConduitManager& manager, InstallerSystem& system) {
  if (system.hotSyncWindowExists()) return;  // it did not quit: never a second copy
  std::vector<char> path(kHotSyncPathRoom, '\0');
  int32_t size = kHotSyncPathRoom;
  if (manager.hotSyncPath(path.data(), &size) != 0) return;
  path.back() = '\0';  // whatever the manager wrote, the text ends in the buffer
  system.startProgram(path.data(), kRestartIdleWaitMs);
}

}  // namespace

std::string conduitPath(const std::string& folder) {
  if (folder.size() + sizeof kConduitFile > kConduitPathRoom) return kConduitFile;
  return folder + kConduitFile;
}

int32_t registerConduitAndRestart(ConduitManager& manager, InstallerSystem& system) {
  const int32_t result = registerConduit(manager, system);
  // Whether or not the registration succeeded, HotSync Manager is restarted.
  if (system.hotSyncWindowExists()) system.askHotSyncToQuit();
  waitTwoClockSeconds(system);
  restartHotSync(manager, system);
  return result;
}

}  // namespace zn
