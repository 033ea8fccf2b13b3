// HotSync.exe end to end: a HotSync of a desktop user with the test conduit against a
// handheld folder, the log it leaves, the stored action, and the resident window.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/condmgr/condmgr_standin.h"
#include "platform/hotsync/actions.h"
#include "platform/hslog/logfile.h"
#include "platform/syncmgr/handheld.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/hotsync_process.h"

namespace fs = std::filesystem;
using zn::LogEntry;
using zntest::TempDir;

namespace {

using zntest::binDir;

// Keeps only the process handle, which is null when the process could not be started.
HANDLE start(const std::vector<std::string>& args) { return zntest::startHotSync(args).handle; }

DWORD waitExit(HANDLE process) { return zntest::waitHotSync({process, 0}); }

std::string noSlash(std::string p) {
  while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return p;
}

// A desktop user and a handheld as folders under one temporary root. They live as long as the
// object, so a second sync finds the records, the stored action and the log of the first.
struct Desktop {
  TempDir root;
  std::string user, handheld, log;
  Desktop() {
    user = root.file("SmithJ");
    handheld = root.file("handheld");
    log = root.file("HotSync.log");
    fs::create_directory(user);
    fs::create_directory(handheld);
  }
  // Runs HotSync.exe to its end and returns its exit code. Extra options go after the usual ones,
  // and an empty conduit means the test conduit. As it waits for the process, the log and the
  // handheld can be read as soon as it returns.
  DWORD sync(std::vector<std::string> extra = {}, const std::string& conduit = "") {
    std::vector<std::string> args = {"sync",      "--user-folder", user,  "--handheld",
                                     handheld,    "--log",         log,   "--conduit",
                                     conduit.empty() ? binDir() + "TestConduit.dll" : conduit};
    args.insert(args.end(), extra.begin(), extra.end());
    HANDLE p = start(args);
    EXPECT_NE(p, nullptr);
    // If the process did not start, this value also fails any comparison with an expected exit
    // code.
    return p ? waitExit(p) : 0xFFFFFFFF;
  }
  // Reads the whole log each time. HotSyncs append to it, so after two of them the entries of both
  // are returned in order.
  std::vector<LogEntry> entries(const char* source) const {
    std::vector<LogEntry> out;
    for (const LogEntry& e : zn::parseLogFile(log))
      if (e.source == source) out.push_back(e);
    return out;
  }
  std::vector<std::string> texts(const char* source) const {
    std::vector<std::string> out;
    for (const LogEntry& e : entries(source)) out.push_back(e.text);
    return out;
  }
  // The records of a database on the handheld, as texts.
  std::vector<std::string> records(const std::string& db) {
    zn::Handheld hh(handheld);
    std::vector<std::string> out;
    uint32_t h = 0;
    // Databases can only be opened while a conduit is registered. A failure here, or a missing
    // database, gives an empty list, which then fails the comparison in the test.
    if (hh.registerConduit(h) != 0) return out;
    uint8_t d = 0;
    if (hh.openDatabase(db, 0, zn::kOpenMode, d) == 0) {
      char buf[256];
      uint32_t id = 0, size = 0;
      // There is no count to ask for: the first index that cannot be read ends the loop.
      for (uint16_t i = 0; hh.readRecordByIndex(d, i, buf, sizeof buf, id, size) == 0; ++i)
        out.push_back(buf);
    }
    hh.unregisterConduit(h);
    return out;
  }
};

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(HotSyncExe, RunsOneHotSyncWithTheConduit) {
  Desktop d;
  // The conduit writes the sync type it was given into a record, so the 2 can be followed from the
  // command line to the handheld.
  ASSERT_EQ(d.sync({"--sync-type", "2"}), 0u);

  const std::vector<LogEntry> conduit = d.entries("conduit");
  const std::vector<LogEntry> expected = {
      {"conduit", -1, 0, "TestConduit - path " + d.user + "\\Zennet"},
      {"conduit", -1, 1, "TestConduit - 1 records"},
      {"conduit", -1, 1, "TestConduit - card 0: 0 4194304"},
      {"conduit", 19, 0, ""},
      {"conduit", 20, 0, "TestConduit"},
  };
  // The list is compared whole, so an extra, missing or reordered line from the conduit fails.
  // HotSync's own lines are looked up one by one, as there may be others between them.
  EXPECT_EQ(conduit, expected);
  const std::vector<std::string> hotsync = d.texts("hotsync");
  // Stops here if the log is short, since front() and back() need at least one entry.
  ASSERT_GE(hotsync.size(), 6u);
  EXPECT_EQ(hotsync.front(), "HotSync started");
  EXPECT_EQ(hotsync.back(), "HotSync ended");
  EXPECT_TRUE(contains(hotsync,
                       "Conduit TestConduit version 258; info name TestConduit (0), default "
                       "action 1280 (0), class library 0 (0)"));
  EXPECT_TRUE(contains(hotsync, "OpenConduit sync type 2 path " + d.user + "\\Zennet"));
  EXPECT_TRUE(contains(hotsync, "OpenConduit returned 0"));
  EXPECT_TRUE(contains(hotsync, "Sync Manager yields 1"));
  EXPECT_TRUE(contains(hotsync, "InitPdcmn5DLL call 1"));
  // Within one HotSync the library must be initialised only once.
  EXPECT_FALSE(contains(hotsync, "InitPdcmn5DLL call 2"));
  EXPECT_EQ(d.records("ZNTest"), std::vector<std::string>{"sync type 2"});
  EXPECT_TRUE(fs::is_directory(d.user + "\\Zennet")) << "the conduit's folder is made";

  // A second HotSync is a new process: the library is initialised again, once.
  ASSERT_EQ(d.sync({"--sync-type", "0"}), 0u);
  const std::vector<std::string> both = d.texts("hotsync");
  // The call number starts again in each process, so two HotSyncs give "call 1" twice and never
  // "call 2".
  EXPECT_EQ(std::count(both.begin(), both.end(), std::string("InitPdcmn5DLL call 1")), 2);
  // The second run adds its record to the database that the first one made.
  EXPECT_EQ(d.records("ZNTest"), (std::vector<std::string>{"sync type 2", "sync type 0"}));
}

TEST(HotSyncExe, UsesTheStoredActionWhenNoSyncTypeIsGiven) {
  Desktop d;
  // The choice is stored under the conduit's own name, by which HotSync looks it up. 6 means do
  // nothing.
  ASSERT_TRUE(zn::applyPreference(noSlash(d.user), "TestConduit", zn::kPreferenceNextOnly, 6));
  ASSERT_EQ(d.sync(), 0u);
  EXPECT_TRUE(contains(d.texts("conduit"), "TestConduit - Configured to do nothing"));
  // Doing nothing must not even create the database.
  EXPECT_FALSE(fs::exists(d.handheld + "\\ZNTest.pdb"));
  ASSERT_EQ(d.sync(), 0u);
  EXPECT_EQ(d.records("ZNTest"), std::vector<std::string>{"sync type 0"})
      << "the next-HotSync-only choice is used once, then the default";
}

TEST(HotSyncExe, ExitsWithTheConduitsResult) {
  Desktop d;
  // The line makes registration fail with 77. The conduit returns that from OpenConduit, and
  // HotSync passes it on as its exit code.
  zntest::writeFileBytes(d.handheld + "\\faults.txt", "register * 77\n");
  EXPECT_EQ(d.sync({"--sync-type", "0"}), 77u);
  EXPECT_TRUE(contains(d.texts("hotsync"), "OpenConduit returned 77"));
  EXPECT_EQ(d.texts("conduit").size(), 1u) << "only the path line before registering";

  // A fault file with a mistake refuses registration, and the log says why.
  zntest::writeFileBytes(d.handheld + "\\faults.txt", "write ZNTest\n");
  // The line lacks its code. The cast is needed because an exit code is unsigned.
  EXPECT_EQ(d.sync({"--sync-type", "0"}), uint32_t(zn::kHhErrBadArgument));
  EXPECT_TRUE(contains(d.texts("hotsync"),
                       "Handheld: faults.txt line 1: expected <operation> <database> <code> [<n>]"));
}

TEST(HotSyncExe, InstallsQueuedFiles) {
  Desktop d;
  fs::create_directory(d.user + "\\Install");
  zntest::writeFileBytes(d.user + "\\Install\\Zennet.prc", "handheld application");
  // With sync type 6 the conduit itself does nothing, so the copying is the work of HotSync.
  ASSERT_EQ(d.sync({"--sync-type", "6"}), 0u);
  EXPECT_EQ(zntest::readFileBytes(d.handheld + "\\Zennet.prc"), "handheld application");
  // An installed file leaves the queue, or it would be installed again at every HotSync.
  EXPECT_FALSE(fs::exists(d.user + "\\Install\\Zennet.prc"));
  EXPECT_TRUE(contains(d.texts("hotsync"), "Installed Zennet.prc"));
}

TEST(HotSyncExe, RefusesBadCommandLinesAndLibrariesThatAreNoConduit) {
  Desktop d;
  // 87 is Windows' ERROR_INVALID_PARAMETER, given here for missing options and below for an
  // unknown command.
  EXPECT_EQ(waitExit(start({"sync", "--user-folder", d.user})), 87u);
  EXPECT_EQ(waitExit(start({"explode"})), 87u);
  // 126 is ERROR_MOD_NOT_FOUND: there is no such file to load.
  EXPECT_EQ(d.sync({}, d.root.file("missing.dll")), 126u);
  // This library exists but has no conduit's entry points, hence 127, ERROR_PROC_NOT_FOUND.
  EXPECT_EQ(d.sync({}, binDir() + "hslog20.dll"), 127u);
  EXPECT_TRUE(contains(d.texts("hotsync"), "Not a conduit: " + binDir() + "hslog20.dll"));
}

TEST(HotSyncExe, RunsTheRegisteredConduitsWhenNoneIsNamed) {
  const char* key = "Software\\ZnTests\\hotsync_registered";
  SHDeleteKeyA(HKEY_CURRENT_USER, key);
  // Set before the first start, so that the new process and zn::conduitsKey() below both work
  // under the test's key and not the user's real registrations.
  SetEnvironmentVariableA("ZN_CONDMGR_KEY", key);
  Desktop d;
  const std::vector<std::string> sync = {"sync", "--user-folder", d.user, "--handheld", d.handheld,
                                         "--log", d.log, "--sync-type", "2"};
  // Having nothing to run is no error: the HotSync starts, says so in the log and ends with 0.
  EXPECT_EQ(waitExit(start(sync)), 0u);
  EXPECT_TRUE(contains(d.texts("hotsync"), "No conduit registered"));
  EXPECT_TRUE(contains(d.texts("hotsync"), "HotSync ended"));

  // A registration as the Conduit Manager keeps it.
  HKEY reg = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (zn::conduitsKey() + "\\Test").c_str(), 0, nullptr, 0,
                            KEY_WRITE, nullptr, &reg, nullptr),
            ERROR_SUCCESS);
  const std::string file = binDir() + "TestConduit.dll";
  // The length of a REG_SZ value counts the closing zero, hence the + 1.
  RegSetValueExA(reg, zn::kConduitFileValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                 DWORD(file.size() + 1));
  const DWORD priority = 2;
  RegSetValueExA(reg, zn::kConduitPriorityValue, 0, REG_DWORD,
                 reinterpret_cast<const BYTE*>(&priority), sizeof priority);
  RegCloseKey(reg);
  EXPECT_EQ(waitExit(start(sync)), 0u);
  // A single record shows that only the second HotSync ran the conduit.
  EXPECT_EQ(d.records("ZNTest"), std::vector<std::string>{"sync type 2"});
  EXPECT_TRUE(contains(d.texts("hotsync"), "OpenConduit returned 0"));
  // Later tests in this process must not pick up the key that is deleted next.
  SetEnvironmentVariableA("ZN_CONDMGR_KEY", nullptr);
  SHDeleteKeyA(HKEY_CURRENT_USER, key);
}

TEST(HotSyncExe, ResidentWindowQuitsOnItsMessage) {
  // Without arguments the program stays resident and does not exit by itself.
  HANDLE p = start({});
  ASSERT_NE(p, nullptr);
  HWND hwnd = nullptr;
  // The window appears some time after the process starts, so it is looked for every 100 ms, up to
  // 600 times: about a minute.
  for (int i = 0; i < 600 && !hwnd; ++i) {
    hwnd = FindWindowA("KittyHawk", nullptr);
    if (!hwnd) Sleep(100);
  }
  ASSERT_NE(hwnd, nullptr) << "no window of class KittyHawk";
  EXPECT_TRUE(PostMessageA(hwnd, 48837, 0, 0));
  // The exit shows that the posted message was handled, since nothing else here ends the process.
  EXPECT_EQ(waitExit(p), 0u);
}

// The conduit binds the Sync Manager and the log by ordinal where they expect it.
TEST(HotSyncExe, TheConduitImportsByOrdinal) {
  // Maps the library without running its code or loading the libraries it imports. Sections lie at
  // their virtual addresses, so an offset from the headers can simply be added to the base.
  HMODULE m = LoadLibraryExA((binDir() + "TestConduit.dll").c_str(), nullptr,
                             DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(m, nullptr);
  // A module handle is the address at which the image begins.
  auto base = reinterpret_cast<const BYTE*>(m);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::map<std::string, std::vector<std::string>> imports;
  // The table has no count; a descriptor whose Name is zero closes it.
  for (auto desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       desc->Name; ++desc) {
    std::string dll = reinterpret_cast<const char*>(base + desc->Name);
    // Windows ignores case in library names, so they are lowered to match the keys used below.
    for (char& c : dll) c = char(tolower(c));
    // The original table keeps the ordinals and names, while the other one receives addresses once
    // the library is bound. The second serves only when the first is absent.
    auto thunk = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk));
    for (; thunk->u1.AddressOfData; ++thunk) {
      // The top bit marks an import by ordinal, written here as "#52". Otherwise the value is the
      // offset of an entry holding the name.
      if (IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal))
        imports[dll].push_back("#" + std::to_string(IMAGE_ORDINAL(thunk->u1.Ordinal)));
      else
        imports[dll].push_back(reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(
                                   base + thunk->u1.AddressOfData)->Name);
    }
  }
  // The map holds copies of all the names, so the image can go before they are compared.
  FreeLibrary(m);
  // The linker's order does not matter. "#" sorts before letters, so the ordinals come first in
  // the lists below.
  for (auto& [dll, names] : imports) std::sort(names.begin(), names.end());
  // The lists are compared whole, so a new import, or an ordinal turned into a name, fails. A
  // library not imported at all gives an empty list and fails too.
  EXPECT_EQ(imports["sync20.dll"],
            (std::vector<std::string>{"#22", "#23", "#26", "#27", "#28", "#32", "#33", "#36",
                                      "#41", "SyncReadSingleCardInfo", "SyncYieldCycles"}));
  EXPECT_EQ(imports["hslog20.dll"], (std::vector<std::string>{"#52", "LogAddFormattedEntry"}));
  EXPECT_EQ(imports["pdcmn21.dll"], (std::vector<std::string>{"InitPdcmn5DLL"}));
}
