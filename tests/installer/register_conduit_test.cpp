// The installer's course against a recording Conduit Manager and system: the calls and
// their order, the results that stop it, the quit message, the wait and the restart.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "installer/register_conduit.h"

namespace {

using Calls = std::vector<std::string>;

// Records every call as one line, in one list shared by the manager and the system.
struct World : zn::ConduitManager, zn::InstallerSystem {
  Calls calls;
  std::map<int, int32_t> results;  // by call number (1 to 7); 0 when not named
  std::string folder = "C:\\Program Files\\Zennet";
  std::string hotSyncProgram = "C:\\HotSync\\HotSync.exe";
  // The restart logic sees only this flag: askHotSyncToQuit() clears it, startProgram() sets it,
  // and hotSyncWindowExists() reports it.
  bool windowThere = true;
  bool quitsWhenAsked = true;
  bool starts = true;
  long long ms = 0;  // the wall clock, in milliseconds
  // Kept apart from ms, which a test may start at any value, so that the length of the wait can be
  // read off directly.
  long long sleptMs = 0;

  // Asks count() first, because results[call] on a missing key would insert an entry.
  int32_t result(int call) { return results.count(call) ? results[call] : 0; }
  int32_t unregisterCreator(const char* c) override {
    calls.push_back(std::string("1 end ") + c);
    return result(1);
  }
  int32_t registerCreator(const char* c, int32_t type) override {
    calls.push_back(std::string("2 register ") + c + " " + std::to_string(type));
    return result(2);
  }
  int32_t setConduitFile(const char* c, const char* path) override {
    calls.push_back(std::string("3 file ") + c + " " + path);
    return result(3);
  }
  int32_t setName(const char* c, const char* name) override {
    calls.push_back(std::string("4 name ") + c + " " + name);
    return result(4);
  }
  int32_t setTitle(const char* c, const char* title) override {
    calls.push_back(std::string("5 title ") + c + " " + title);
    return result(5);
  }
  int32_t setPriority(const char* c, int32_t priority) override {
    calls.push_back(std::string("6 priority ") + c + " " + std::to_string(priority));
    return result(6);
  }
  // Records the size the caller offers, then copies the path only on success. On a failure the
  // buffer stays as the caller left it. The size is not written back, and strcpy relies on the
  // program path being shorter than the buffer.
  int32_t hotSyncPath(char* buffer, int32_t* size) override {
    calls.push_back("7 path " + std::to_string(*size));
    if (result(7) == 0) std::strcpy(buffer, hotSyncProgram.c_str());
    return result(7);
  }
  // Recorded without a number, since it is no Conduit Manager call, but its place in the order is
  // checked too: after call 2 and before call 3.
  std::string installFolder() override {
    calls.push_back("read folder");
    return folder;
  }
  // Leaves no line in calls, so the expected lists do not depend on how often the window is looked
  // for.
  bool hotSyncWindowExists() override { return windowThere; }
  void askHotSyncToQuit() override {
    calls.push_back("quit message");
    if (quitsWhenAsked) windowThere = false;
  }
  // Whole seconds only, cut off: 999 ms gives 0 and 1000 ms gives 1.
  std::time_t now() override { return std::time_t(ms / 1000); }
  // The clock moves nowhere else. A wait that polled now() without sleeping would never end here.
  void sleepMs(int n) override {
    ms += n;
    sleptMs += n;
  }
  // The attempt is recorded before its outcome, so a failed start still shows in calls and leaves
  // windowThere unchanged.
  bool startProgram(const std::string& path, int waitMs) override {
    calls.push_back("start " + path + " " + std::to_string(waitMs));
    if (starts) windowThere = true;
    return starts;
  }
};

const char kPath[] = "3 file Zvqk C:\\Program Files\\Zennet\\Zennet.dll";

// One World is passed both as manager and as system, so the list fixes the order across the two
// interfaces, not just within each.
TEST(Installer, EverythingSucceeds) {
  World w;
  EXPECT_EQ(zn::registerConduitAndRestart(w, w), 0);
  EXPECT_EQ(w.calls, (Calls{"1 end Zvqk", "2 register Zvqk 1", "read folder", kPath,
                            "4 name Zvqk Zennet", "5 title Zvqk Zennet", "6 priority Zvqk 2",
                            "quit message", "7 path 1024",
                            "start C:\\HotSync\\HotSync.exe 10000"}));
}

TEST(Installer, FirstFailingCallEndsTheRegistrationAndHotSyncStillRestarts) {
  // The same tail follows each case, because the window is there at the start and goes when asked,
  // whatever the registration gave.
  const Calls restart = {"quit message", "7 path 1024", "start C:\\HotSync\\HotSync.exe 10000"};
  struct Case {
    int call;
    int32_t result;
    Calls registration;
  } cases[] = {
      {1, -1001, {"1 end Zvqk", "2 register Zvqk 1", "read folder", kPath, "4 name Zvqk Zennet",
                  "5 title Zvqk Zennet", "6 priority Zvqk 2"}},  // ignored
      {2, 5, {"1 end Zvqk", "2 register Zvqk 1"}},
      {3, -3, {"1 end Zvqk", "2 register Zvqk 1", "read folder", kPath}},
      {4, 4, {"1 end Zvqk", "2 register Zvqk 1", "read folder", kPath, "4 name Zvqk Zennet"}},
      {5, 7, {"1 end Zvqk", "2 register Zvqk 1", "read folder", kPath, "4 name Zvqk Zennet",
              "5 title Zvqk Zennet"}},
      {6, 9, {"1 end Zvqk", "2 register Zvqk 1", "read folder", kPath, "4 name Zvqk Zennet",
              "5 title Zvqk Zennet", "6 priority Zvqk 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    World w;
    // Only this one call fails; the others find no entry and give 0.
    w.results[c.call] = c.result;
    // Call 1 may fail without effect, so the run still gives 0. From call 2 on, the first nonzero
    // result is returned as it is, negative ones such as -3 included.
    EXPECT_EQ(zn::registerConduitAndRestart(w, w), c.call == 1 ? 0 : c.result);
    Calls expected = c.registration;
    expected.insert(expected.end(), restart.begin(), restart.end());
    EXPECT_EQ(w.calls, expected);
  }
}

// The registration succeeds in each case, so the result is 0 even when the restart comes to
// nothing.
TEST(Installer, RestartRules) {
  struct Case {
    const char* name;
    bool running, quits, pathFails, starts;
    Calls afterRegistration;
  } cases[] = {
      {"not running: no message, started after the wait", false, true, false, true,
       {"7 path 1024", "start C:\\HotSync\\HotSync.exe 10000"}},
      {"ignores the quit message: not started twice", true, false, false, true,
       {"quit message"}},
      {"no path from the Conduit Manager: nothing started", true, true, true, true,
       {"quit message", "7 path 1024"}},
      {"the program does not start: nothing reported", true, true, false, false,
       {"quit message", "7 path 1024", "start C:\\HotSync\\HotSync.exe 10000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.windowThere = c.running;
    w.quitsWhenAsked = c.quits;
    w.starts = c.starts;
    if (c.pathFails) w.results[7] = -1006;
    EXPECT_EQ(zn::registerConduitAndRestart(w, w), 0);
    // A successful registration leaves seven lines: calls 1 to 6 and the folder read. What follows
    // them belongs to the restart. With fewer than seven lines this range would be invalid.
    Calls after(w.calls.begin() + 7, w.calls.end());
    EXPECT_EQ(after, c.afterRegistration);
  }
}

TEST(Installer, WaitsUntilTheClockHasMovedOnByTwoSeconds) {
  // Started just before a second ends, the wait is a little over one second; at its
  // start, two.
  for (long long start : {999LL, 0LL, 1500LL}) {
    SCOPED_TRACE(start);
    World w;
    w.ms = start;
    zn::registerConduitAndRestart(w, w);
    // The wait ends when the second count is two higher. From 999 that is at 2000, 1001 ms later;
    // from 0, 2000 ms later; from 1500 at 3000, 1500 ms later.
    const long long end = (start / 1000 + 2) * 1000;
    EXPECT_GE(w.sleptMs, end - start);
    // Overshoot must stay below 100 ms, which limits how long a single sleep in the polling may
    // be.
    EXPECT_LT(w.sleptMs, end - start + 100);
  }
}

// The first run ends with windowThere set again by startProgram(), so the second also meets a
// running HotSync and sends the quit message.
TEST(Installer, ASecondRunRepeatsEverything) {
  World w;
  zn::registerConduitAndRestart(w, w);
  const Calls first = w.calls;
  w.calls.clear();
  EXPECT_EQ(zn::registerConduitAndRestart(w, w), 0);
  EXPECT_EQ(w.calls, first);
}

TEST(Installer, ConduitPathFromTheInstalledFolder) {
  // The file name with its backslash has 11 characters, so the folder gets 512 - 11 - 1 = 500.
  // Together that is 511 characters and the closing zero. One more character needs 513 bytes, and
  // the folder is then dropped whole, not cut short.
  const std::string fits(512 - std::strlen("\\Zennet.dll") - 1, 'f');
  struct Case {
    const char* name;
    std::string folder, path;
  } cases[] = {
      {"a folder", "C:\\Zennet", "C:\\Zennet\\Zennet.dll"},
      {"no value", "", "\\Zennet.dll"},
      {"just fits in 512 bytes", fits, fits + "\\Zennet.dll"},
      {"one byte too long", fits + "x", "\\Zennet.dll"},
      {"far too long", std::string(5000, 'x'), "\\Zennet.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zn::conduitPath(c.folder), c.path);
    World w;
    w.folder = c.folder;
    zn::registerConduitAndRestart(w, w);
    // Index 3 is the file call: calls 1 and 2 and the folder read come before it.
    EXPECT_EQ(w.calls[3], "3 file Zvqk " + c.path);
  }
}

}  // namespace
