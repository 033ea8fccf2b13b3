// Zenset's start-up course on a recording platform: Windows Sockets, the title, the
// single-instance probe, the first-run marker in a real folder, the installer's command
// line, the look and the main window, in this order, and where each way out ends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "desktop/startup.h"
#include "lib/base/files.h"
#include "lib/base/system.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zntest::TempDir;

// Runs zn::runStartup against a fake platform that answers from preset fields and appends each
// call to one list, so a test can compare both the outcome and the exact order of steps. The
// marker file is not faked: the start-up code reaches it through the path the platform reports, so
// ProgramFolder supplies a real temporary folder that has to outlive the run. A test sets the
// fields first, runs the start-up, then checks the returned end, the calls and the marker's bytes.
// The last two tests call the path and caption helpers directly.
constexpr char kTitle[] = "Zennet 1.51";

// Answers as the platform would and notes every call, in order.
class RecordingPlatform : public zn::StartupPlatform {
 public:
  bool socketsWork = true;
  std::set<std::string> windows;  // captions of the top-level windows that exist
  std::string path;               // the program's file
  std::vector<std::string> calls;

  bool startSockets() override {
    calls.push_back("sockets");
    return socketsWork;
  }
  std::string loadString(int id) override {
    calls.push_back("string " + std::to_string(id));
    // Id 102 is the title the captions are built from. Other ids give a text that names them, so a
    // box showing string 103 is recorded as "box text 103".
    return id == 102 ? kTitle : "text " + std::to_string(id);
  }
  void showMessage(const std::string& text) override { calls.push_back("box " + text); }
  bool bringToFront(const std::string& caption) override {
    // Noted before the answer, so a caption that is found is also the last probe in the list.
    calls.push_back("find " + caption);
    return windows.count(caption) != 0;
  }
  std::string programPath() override {
    calls.push_back("path");
    return path;
  }
  void startHidden(const std::string& commandLine) override { calls.push_back("start " + commandLine); }
  void enable3dLook() override { calls.push_back("3d"); }
  void runMainWindow() override { calls.push_back("main window"); }
};

// The full probe when nothing is found. The order matters: tests that find a window expect a
// leading part of this list.
const std::vector<std::string> kProbe = {"find Zennet 1.51 Warning", "find Zennet 1.51 Error",
                                         "find Zennet 1.51"};

// The first list is taken by value and extended as a copy, which leaves shared lists such as
// kProbe unchanged.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A program folder whose name holds blanks, inside a temporary folder.
struct ProgramFolder {
  TempDir dir;
  // Reuses the last character of the temporary path as the separator, so program() and marker()
  // can append a bare file name. It reads dir, which must therefore stay declared before it.
  std::string folder = dir.file("Zennet Program Files") + std::string(1, dir.path().back());
  ProgramFolder() { fs::create_directory(zn::hostPath(folder)); }
  std::string program() const { return folder + "Zenset.exe"; }
  std::string marker() const { return folder + "condmgr.dat"; }
};

TEST(Startup, SocketsThatCannotStartEndItAfterOneBox) {
  ProgramFolder p;
  RecordingPlatform platform;
  platform.socketsWork = false;
  platform.path = p.program();
  EXPECT_EQ(zn::runStartup(platform), zn::StartupEnd::socketsFailed);
  // Comparing the whole list also proves that neither the title nor a window was asked for after
  // the failure.
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"sockets", "string 103", "box text 103"}));
  EXPECT_FALSE(fs::exists(zn::hostPath(p.marker())));
}

TEST(Startup, ARunningInstanceIsFoundByTheFirstOfItsThreeCaptions) {
  const struct {
    std::set<std::string> windows;
    size_t probes;  // captions looked for before one was found
  } cases[] = {
      {{"Zennet 1.51 Warning", "Zennet 1.51 Error", "Zennet 1.51"}, 1},
      {{"Zennet 1.51 Error", "Zennet 1.51"}, 2},
      {{"Zennet 1.51"}, 3},
      {{"Zennet 1.51 Warning"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probes);
    ProgramFolder p;
    RecordingPlatform platform;
    platform.windows = c.windows;
    platform.path = p.program();
    EXPECT_EQ(zn::runStartup(platform), zn::StartupEnd::otherInstance);
    // Keeps the captions up to and including the one found: with probes = 2 these are the Warning
    // and Error captions.
    const std::vector<std::string> probes(kProbe.begin(), kProbe.begin() + long(c.probes));
    // No "path" call follows, so the start-up ended before it looked for the program's folder.
    EXPECT_EQ(platform.calls, concat({"sockets", "string 102"}, probes));
    EXPECT_FALSE(fs::exists(zn::hostPath(p.marker())));
  }
}

TEST(Startup, OtherWindowsDoNotCountAsAnInstance) {
  ProgramFolder p;
  RecordingPlatform platform;
  // Near misses: another letter case, a trailing blank and a shortened title. The set compares
  // whole strings, so a probe for any of these exact texts would end the start-up early.
  platform.windows = {"Zennet 1.51 error", "Zennet 1.51 ", "Zennet 1.5", "HotSync Manager"};
  platform.path = p.program();
  EXPECT_EQ(zn::runStartup(platform), zn::StartupEnd::mainWindowClosed);
  EXPECT_EQ(platform.calls.back(), "main window");
}

TEST(Startup, FirstRunMarksTheFolderAndStartsTheQuotedInstallerOnce) {
  ProgramFolder p;
  RecordingPlatform first;
  first.path = p.program();
  EXPECT_EQ(zn::runStartup(first), zn::StartupEnd::mainWindowClosed);
  const std::string start = "start \"" + p.folder + "_znsetup.exe\"";
  EXPECT_EQ(first.calls, concat(concat({"sockets", "string 102"}, kProbe),
                                {"path", start, "3d", "main window"}));
  EXPECT_EQ(zntest::readFileBytes(zn::hostPath(p.marker())), zn::asTextFile("x\n"));

  // A fresh recorder on the same folder: the marker file is all that carries over from the first
  // run.
  RecordingPlatform second;
  second.path = p.program();
  EXPECT_EQ(zn::runStartup(second), zn::StartupEnd::mainWindowClosed);
  // The path is still asked for, since the marker is looked up beside the program, but no "start"
  // entry follows it.
  EXPECT_EQ(second.calls,
            concat(concat({"sockets", "string 102"}, kProbe), {"path", "3d", "main window"}));
  EXPECT_EQ(zntest::readFileBytes(zn::hostPath(p.marker())), zn::asTextFile("x\n"));
}

// Whatever the marker holds, or when it cannot be a file, the main window still opens.
TEST(Startup, TheMarkerDecidesAndItsFailuresAreIgnored) {
  const struct {
    const char* name;
    bool exists;
    // A std::string rather than a C string, so the one-NUL case keeps its length of 1 and differs
    // from the empty file.
    std::string content;
    bool folder;  // a folder of the marker's name: the file cannot be opened
    // Expected for a missing or empty marker. One byte of any kind in the table, even NUL or a
    // line break, prevents the start, and so does a marker that cannot be opened.
    bool starts;
    std::string after;
  } cases[] = {
      {"missing", false, "", false, true, zn::asTextFile("x\n")},
      {"empty", true, "", false, true, zn::asTextFile("x\n")},
      {"a line break only", true, "\n", false, false, "\n"},
      {"CR LF only", true, "\r\n", false, false, "\r\n"},
      {"x", true, zn::asTextFile("x\n"), false, false, zn::asTextFile("x\n")},
      {"text without a line end", true, "done", false, false, "done"},
      {"one NUL byte", true, std::string(1, '\0'), false, false, std::string(1, '\0')},
      {"a folder of that name", false, "", true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder p;
    // Writing empty content still creates the file, which keeps "empty" distinct from "missing".
    if (c.exists) zntest::writeFileBytes(zn::hostPath(p.marker()), c.content);
    if (c.folder) fs::create_directory(zn::hostPath(p.marker()));
    RecordingPlatform platform;
    platform.path = p.program();
    EXPECT_EQ(zn::runStartup(platform), zn::StartupEnd::mainWindowClosed);
    int starts = 0;
    // rfind at position 0 tests for a prefix, and the comparison adds 1 or 0. "string 102" does
    // not match "start ".
    for (const std::string& call : platform.calls) starts += call.rfind("start ", 0) == 0;
    EXPECT_EQ(starts, c.starts ? 1 : 0);
    EXPECT_EQ(platform.calls.back(), "main window");
    if (!c.folder) {
      EXPECT_EQ(zntest::readFileBytes(zn::hostPath(p.marker())), c.after);
    }
  }
}

TEST(Startup, ProgramFolderEndsAtTheLastSeparator) {
  // Both slash kinds count, and the separator stays in the result. In the mixed path the last one,
  // a backslash, decides; without a separator the folder is empty.
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Program Files\\Zennet\\Zenset.exe", "C:\\Program Files\\Zennet\\"},
      {"C:/Zennet/Zenset.exe", "C:/Zennet/"},
      {"C:\\mixed/dir\\Zenset.exe", "C:\\mixed/dir\\"},
      {"\\\\server\\share\\Zenset.exe", "\\\\server\\share\\"},
      {"Zenset.exe", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zn::programFolder(c.path), c.folder) << c.path;
}

TEST(Startup, InstallerCommandLineIsTheQuotedFullPath) {
  // The folder already ends in its separator, as programFolder returns it, and the quotes keep the
  // blank in "Program Files" from splitting the path.
  EXPECT_EQ(zn::installerCommandLine("C:\\Program Files\\Zennet\\"),
            "\"C:\\Program Files\\Zennet\\_znsetup.exe\"");
  EXPECT_EQ(zn::instanceCaptions("T"), (std::vector<std::string>{"T Warning", "T Error", "T"}));
}

}  // namespace
