// Zenset's start-up, portable: the course of the application object's initialisation on
// the few platform operations it needs. startup_win.cpp gives the real ones.
#pragma once
#include <string>
#include <vector>

namespace zn {

class StartupPlatform {
 public:
  virtual ~StartupPlatform() = default;
  // Windows Sockets 1.1 for the process; false when it cannot be started.
  virtual bool startSockets() = 0;
  // A text of the program's string table.
  virtual std::string loadString(int id) = 0;
  // The application's own message box: text, an OK button.
  virtual void showMessage(const std::string& text) = 0;
  // A top-level window captioned exactly so: restored and brought to the front. False when
  // there is none.
  virtual bool bringToFront(const std::string& caption) = 0;
  // The full path of the program's own file.
  virtual std::string programPath() = 0;
  // Starts a program from a command line without showing it; the outcome is not looked at.
  virtual void startHidden(const std::string& commandLine) = 0;
  // The three-dimensional look of the controls.
  virtual void enable3dLook() = 0;
  // The main window: created without a parent, run until it closes, destroyed.
  virtual void runMainWindow() = 0;
};

enum class StartupEnd {
  socketsFailed,     // the box was shown; nothing else happened
  otherInstance,     // a running instance was brought to the front
  mainWindowClosed,  // the program ran
};

// Sockets, title, single-instance probe, first run, look, main window, in this order.
StartupEnd runStartup(StartupPlatform& platform);

// The folder of a program's file: its path up to and including the last "\" or "/".
std::string programFolder(const std::string& programPath);

// The captions by which a running instance is found, in the order looked for: its warning
// boxes, its error boxes, its main window.
std::vector<std::string> instanceCaptions(const std::string& title);

// The first-run marker in the program folder.
constexpr char kFirstRunMarker[] = "condmgr.dat";
// Opens the marker, creating it when missing and keeping what it holds. When it holds
// nothing, writes the line "x" into it and returns true: this start is the first. False
// when it already held something or any file operation failed.
bool claimFirstRun(const std::string& markerPath);

// The conduit installer beside the program, as a quoted command line (blanks in the
// folder stay part of the path).
constexpr char kInstallerFile[] = "_znsetup.exe";
std::string installerCommandLine(const std::string& programFolder);

}  // namespace zn
