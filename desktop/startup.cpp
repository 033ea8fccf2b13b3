/*
 * Runs the program's start as one fixed sequence over StartupPlatform and returns which of three
 * ways it ended. A socket failure or a running instance returns before the first-run marker is
 * touched, so neither uses up the first run. The helpers work on plain strings and one file,
 * without the platform object.
 */
#include "desktop/startup.h"

#include <cstdio>

#include "lib/base/files.h"
#include "lib/base/system.h"
#include "resources/desktop/zenset_ids.h"

namespace zn {

StartupEnd runStartup(StartupPlatform& platform) {
  if (!platform.startSockets()) {
    platform.showMessage(platform.loadString(IDS_SOCKETS_FAILED));
    return StartupEnd::socketsFailed;
  }
  const std::string title = platform.loadString(IDS_PROGRAM_TITLE);
  for (const std::string& caption : instanceCaptions(title)) {
    if (platform.bringToFront(caption)) return StartupEnd::otherInstance;
  }
  const std::string folder = programFolder(platform.programPath());
  if (claimFirstRun(folder + kFirstRunMarker)) {
    platform.startHidden(installerCommandLine(folder));
  }
  platform.enable3dLook();
  platform.runMainWindow();
  return StartupEnd::mainWindowClosed;
}

std::string programFolder(const std::string& programPath) {
  const size_t cut = programPath.find_last_of("\\/");
  // "C:\Zenset\a.exe" gives "C:\Zenset\"; a bare "a.exe" gives an empty folder, which leaves the
  // marker and installer names relative.
  return cut == std::string::npos ? std::string() : programPath.substr(0, cut + 1);
}

std::vector<std::string> instanceCaptions(const std::string& title) {
  return {title + " Warning", title + " Error", title};
}

bool claimFirstRun(const std::string& markerPath) {
  // Append mode creates a missing file and never truncates one.
  std::FILE* f = openFile(markerPath, "a+b");
  if (f == nullptr) return false;
  bool first = false;
  // Where an append stream first reads is up to the C library, so the seek makes the test below
  // look at the first byte.
  if (std::fseek(f, 0, SEEK_SET) == 0) {
    // fgetc also returns EOF on a read error, which must not pass for an empty marker.
    const bool empty = std::fgetc(f) == EOF && !std::ferror(f);
    if (empty && std::fseek(f, 0, SEEK_END) == 0) {
      const std::string line = asTextFile("x\n");
      // On the disk before the installer starts: a failed write must not start it, and a
      // later start must find the marker.
      first = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fflush(f) == 0;
    }
  }
  // Closing can still report a failed write, which withdraws the claim.
  if (std::fclose(f) != 0) first = false;
  return first;
}

std::string installerCommandLine(const std::string& programFolder) {
  return "\"" + programFolder + kInstallerFile + "\"";
}

}  // namespace zn
