// The conduit's Win32 binding: the SyncManager and HotSyncLog seams through sync20.dll
// and hslog20.dll, with the packed records, against the stand-ins.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "conduit/hotsync/services_win.h"
#include "platform/hslog/logfile.h"
#include "sdk/hotsync/hotsync_api.h"
#include "tests/support/temp_dir.h"

using zn::LogEntry;
using zntest::TempDir;

namespace {

// GetModuleHandleA only finds a DLL that is already loaded and never loads one, so the result is
// null when the DLL is not in the process or lacks the export. The caller's F must match the
// export's signature and calling convention, since nothing checks the cast.
template <class F>
F standIn(const char* dll, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dll), name)));
}

// An empty folder is passed on as null, which is how TearDown clears the setting. A missing export
// gives -1, so the assertion in SetUp fails instead of calling through null.
int32_t setHandheld(const std::string& folder) {
  auto f = standIn<int32_t(__cdecl*)(const char*)>("sync20.dll", "ZnSyncSetHandheld");
  return f ? f(folder.empty() ? nullptr : folder.c_str()) : -1;
}

int32_t setLog(const std::string& path) {
  auto f = standIn<int32_t(__cdecl*)(const char*)>("hslog20.dll", "ZnLogSetFile");
  return f ? f(path.empty() ? nullptr : path.c_str()) : -1;
}

class ServicesWin : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setHandheld(dir.path()), 0);
    ASSERT_EQ(setLog(dir.file("HotSync.log")), 0);
  }
  // Runs before the fixture's members are destroyed, so both settings are cleared while the
  // temporary folder still exists.
  void TearDown() override {
    setHandheld("");
    setLog("");
  }
  TempDir dir;
  zn::SyncManager& sm = zn::hotSyncManager();
};

}  // namespace

TEST_F(ServicesWin, DatabasesThroughTheRecords) {
  uint32_t handle = 0;
  ASSERT_EQ(sm.registerConduit(handle), 0);
  uint8_t db = 0;
  EXPECT_NE(sm.openDatabase("ZNMain", 0, zn::kOpenMode, db), 0);
  zn::DbCreateInfo info;
  info.name = "ZNMain";
  info.type = zn::fourCC("ZDta");
  ASSERT_EQ(sm.createDatabase(info, db), 0);
  EXPECT_NE(db, 0);

  // The literal is split because \0 followed directly by 1 would be read as one octal escape. The
  // length is explicit to carry the embedded NUL: 8 letters and dot, tab, NUL and "1" make 11.
  const std::string first("alt.test\x09\0" "1", 11);
  ASSERT_EQ(sm.writeRecord(db, 1, first.data(), uint32_t(first.size())), 0);
  // The size counts the terminating NUL, 6 + 1 = 7, which lets the text be compared as a C string
  // after reading.
  ASSERT_EQ(sm.writeRecord(db, 0, "second", 7), 0);
  ASSERT_EQ(sm.writeRecord(db, 0, "third", 6), 0);
  char buffer[32];
  uint32_t id = 0, size = 0;
  ASSERT_EQ(sm.readRecordByIndex(db, 0, buffer, sizeof buffer, id, size), 0);
  EXPECT_EQ(std::string(buffer, size), first);
  EXPECT_EQ(id, 1u);
  // The filler shows where copying stops: with room for 3 bytes, "sec" arrives and the fourth byte
  // must still be '#'.
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(sm.readRecordByIndex(db, 1, buffer, 3, id, size), 0);
  EXPECT_EQ(size, 7u) << "the full size with a short buffer";
  EXPECT_EQ(std::string(buffer, 4), "sec#");
  // Kept apart because the next read overwrites id. Removing this record moves "third" from index
  // 2 to index 1, so index 2 then fails.
  uint32_t secondId = id;
  EXPECT_EQ(sm.removeRecord(db, secondId), 0);
  ASSERT_EQ(sm.readRecordByIndex(db, 1, buffer, sizeof buffer, id, size), 0);
  EXPECT_STREQ(buffer, "third");
  EXPECT_NE(sm.readRecordByIndex(db, 2, buffer, sizeof buffer, id, size), 0);
  EXPECT_EQ(sm.removeAllRecords(db), 0);
  EXPECT_NE(sm.readRecordByIndex(db, 0, buffer, sizeof buffer, id, size), 0);
  EXPECT_EQ(sm.closeDatabase(db), 0);

  uint32_t free = 0;
  EXPECT_EQ(sm.readCardInfo(0, free), 0);
  EXPECT_EQ(free, 4u * 1024 * 1024);
  EXPECT_NE(sm.readCardInfo(1, free), 0);
  EXPECT_EQ(sm.yieldCycles(1), 0);
  EXPECT_EQ(standIn<uint32_t(__cdecl*)()>("sync20.dll", "ZnSyncYieldCount")(), 1u);
  EXPECT_EQ(sm.unregisterConduit(handle), 0);
  // In a PDB header the type is at offset 60 and the creator at 64. ZDta comes from info.type; the
  // test itself sets no creator.
  EXPECT_EQ(zntest::readFileBytes(dir.file("ZNMain.pdb")).substr(60, 8), "ZDtaZvqk");
}

TEST_F(ServicesWin, ErrorCodesPassUnchanged) {
  zntest::writeFileBytes(dir.file("faults.txt"), "write ZNTest -5 2\nopen ZNTest 1234\n");
  // SetUp set this folder before faults.txt existed, so it is set again for the faults to apply.
  ASSERT_EQ(setHandheld(dir.path()), 0);
  uint32_t handle = 0;
  ASSERT_EQ(sm.registerConduit(handle), 0);
  uint8_t db = 0;
  EXPECT_EQ(sm.openDatabase("ZNTest", 0, zn::kOpenMode, db), 1234);
  zn::DbCreateInfo info;
  info.name = "ZNTest";
  ASSERT_EQ(sm.createDatabase(info, db), 0);
  EXPECT_EQ(sm.writeRecord(db, 0, "a", 1), 0);
  // The trailing 2 in the fault line picks the second write: the first and third succeed.
  EXPECT_EQ(sm.writeRecord(db, 0, "b", 1), -5);
  EXPECT_EQ(sm.writeRecord(db, 0, "c", 1), 0);
  EXPECT_EQ(sm.unregisterConduit(handle), 0);
  uint32_t again = 0;
  zntest::writeFileBytes(dir.file("faults.txt"), "register * 4242\n");
  ASSERT_EQ(setHandheld(dir.path()), 0);
  EXPECT_EQ(sm.registerConduit(again), 4242);
}

TEST_F(ServicesWin, LogEntriesAndTheCommonLibrary) {
  zn::HotSyncLog& log = zn::hotSyncLog();
  log.addEntry("Zennet - No newsgroups to download.", -1, 0);
  log.addFormattedEntry(22, 1, "Zennet - Could not open newsgroup %s.", "comp.os.linux");
  // Calls the variadic function directly, not through the log object, with string, signed,
  // unsigned and character arguments.
  LogAddFormattedEntry(22, 1, "%s %d %u %c", "several", -7, 8u, 'z');
  log.addEntry("", 19, 0);
  EXPECT_EQ(zn::initDesktopCommonLibrary(), 0);
  EXPECT_EQ(standIn<int32_t(__cdecl*)()>("pdcmn21.dll", "ZnPdcmnInitCount")(), 1);
  // Entries must appear in call order, and the empty text still makes one. The last comes from the
  // library initialisation, not from a log call here.
  const std::vector<LogEntry> expected = {
      {"conduit", -1, 0, "Zennet - No newsgroups to download."},
      {"conduit", 22, 1, "Zennet - Could not open newsgroup comp.os.linux."},
      {"conduit", 22, 1, "several -7 8 z"},
      {"conduit", 19, 0, ""},
      {"hotsync", -1, 0, "InitPdcmn5DLL call 1"},
  };
  EXPECT_EQ(zn::parseLogFile(dir.file("HotSync.log")), expected);
}
