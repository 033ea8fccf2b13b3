// Zennet.dll as HotSync Manager meets it: its exports called directly, and whole HotSyncs
// of HotSync.exe (stand-in) with the real library and nothing configured.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hotsync/conduit_api.h"
#include "platform/hslog/logfile.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/hotsync_process.h"

namespace fs = std::filesystem;
using zn::LogEntry;
using zntest::TempDir;

namespace {

using zntest::binDir;
using zntest::runHotSync;

// A fresh user folder, handheld folder and log path for one test. root must stay the first member,
// because the initialisers of the other three use it.
struct Desktop {
  TempDir root;
  std::string user = root.file("SmithJ");
  std::string handheld = root.file("handheld");
  std::string log = root.file("HotSync.log");
  Desktop() {
    fs::create_directory(user);
    fs::create_directory(handheld);
  }
  // Runs a whole HotSync in a separate process and returns its exit code; what happened inside is
  // visible only through the log and the handheld folder.
  DWORD sync(int syncType) {
    return runHotSync({"sync", "--user-folder", user, "--handheld", handheld, "--log", log,
                       "--conduit", binDir() + "Zennet.dll", "--sync-type",
                       std::to_string(syncType)});
  }
  // Parses the log again on each call and keeps the file's order, so the tests can compare by
  // position. The source tells the conduit's own lines ("conduit") from those of the HotSync
  // program ("hotsync").
  std::vector<LogEntry> entries(const char* source) const {
    std::vector<LogEntry> out;
    for (const LogEntry& e : zn::parseLogFile(log))
      if (e.source == source) out.push_back(e);
    return out;
  }
  bool hotSyncNoted(const std::string& text) const {
    for (const LogEntry& e : entries("hotsync"))
      if (e.text == text) return true;
    return false;
  }
  // The order of a directory listing is unspecified; the callers compare with a single name, so a
  // test that expects more files would have to sort first.
  std::vector<std::string> handheldFiles() const {
    std::vector<std::string> out;
    for (const auto& f : fs::directory_iterator(handheld)) out.push_back(f.path().filename().string());
    return out;
  }
};

class ConduitHotSync : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no process is started.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display for the progress window";
  }
};

TEST_F(ConduitHotSync, NothingConfigured) {
  Desktop d;
  ASSERT_EQ(d.sync(0), 0u);
  const std::vector<LogEntry> conduit = d.entries("conduit");
  ASSERT_EQ(conduit.size(), 4u);
  // The configuration reader's line for the missing zn.dat comes first.
  EXPECT_EQ(conduit[0].activity, -1);
  // rfind with position 0 matches only at the start, which makes this a prefix test; the rest of
  // the line is not compared.
  EXPECT_EQ(conduit[0].text.rfind("Zennet - Can't open database file (", 0), 0u) << conduit[0].text;
  EXPECT_EQ(conduit[1], (LogEntry{"conduit", -1, 0, "Zennet - No newsgroups to download."}));
  EXPECT_EQ(conduit[2], (LogEntry{"conduit", 19, 0, ""}));
  EXPECT_EQ(conduit[3], (LogEntry{"conduit", 20, 0, "Zennet"}));
  EXPECT_TRUE(d.hotSyncNoted("OpenConduit returned 0"));
  EXPECT_TRUE(d.hotSyncNoted(
      "Conduit Zennet version 256; info name Zennet (0), default action 1280 (0), class "
      "library 0 (0)"));
  // The pair proves exactly one initialisation in the whole run: the first call is noted and no
  // second one follows.
  EXPECT_TRUE(d.hotSyncNoted("InitPdcmn5DLL call 1"));
  EXPECT_FALSE(d.hotSyncNoted("InitPdcmn5DLL call 2"));
}

TEST_F(ConduitHotSync, SyncTypeSixNeverCallsTheSyncManager) {
  Desktop d;
  // Registration would fail with 77: a result of 0 shows it was never asked for.
  zntest::writeFileBytes(d.handheld + "\\faults.txt", "register * 77\n");
  ASSERT_EQ(d.sync(6), 0u);
  EXPECT_EQ(d.entries("conduit"),
            (std::vector<LogEntry>{{"conduit", -1, 0, "Zennet - Configured to do nothing"}}));
  EXPECT_TRUE(d.hotSyncNoted("Sync Manager yields 0"));
  // Only the file this test wrote is there, so the run left nothing on the handheld.
  EXPECT_EQ(d.handheldFiles(), std::vector<std::string>{"faults.txt"});
}

// The counterpart of the test above: the same fault file with sync type 0 does take effect, and 77
// becomes the exit code. Even the line about zn.dat, which comes first in NothingConfigured, is
// absent, so the run ends before it would be logged.
TEST_F(ConduitHotSync, RefusedRegistrationIsTheResultWithoutALogLine) {
  Desktop d;
  zntest::writeFileBytes(d.handheld + "\\faults.txt", "register * 77\n");
  EXPECT_EQ(d.sync(0), 77u);
  EXPECT_TRUE(d.entries("conduit").empty());
  EXPECT_EQ(d.handheldFiles(), std::vector<std::string>{"faults.txt"});
}

// The exports called in this process, with the stand-in libraries beside Zennet.dll.
class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    // With this flag the search for the libraries that Zennet.dll needs starts in its own folder
    // instead of the test program's. The flag requires an absolute path.
    module_ = LoadLibraryExA((binDir() + "Zennet.dll").c_str(), nullptr,
                             LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module_, nullptr);
    // GetProcAddress returns an untyped pointer, so the compiler can't check these casts; the
    // types must match the real exports.
    getName = reinterpret_cast<ZnGetConduitNameFn>(GetProcAddress(module_, "GetConduitName"));
    getVersion =
        reinterpret_cast<ZnGetConduitVersionFn>(GetProcAddress(module_, "GetConduitVersion"));
    getInfo = reinterpret_cast<ZnGetConduitInfoFn>(GetProcAddress(module_, "GetConduitInfo"));
    ASSERT_TRUE(getName && getVersion && getInfo);
  }
  void TearDown() override {
    // TearDown also runs when SetUp has failed, and then the module may be null.
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
  ZnGetConduitNameFn getName = nullptr;
  ZnGetConduitVersionFn getVersion = nullptr;
  ZnGetConduitInfoFn getInfo = nullptr;
};

TEST_F(Exports, AreExportedByPlainName) {
  // The lookup needs the exact name, so an export decorated as _Name@8 would not be found.
  for (const char* name :
       {"GetConduitName", "GetConduitVersion", "GetConduitInfo", "OpenConduit", "ConfigureConduit"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
}

TEST_F(Exports, InitialiseTheCommonLibraryOnce) {
  // GetModuleHandleA loads nothing: the library is found only if it is in the process already,
  // here through the load in SetUp. It adds no reference, so there is nothing to free.
  HMODULE pdcmn = GetModuleHandleA("pdcmn21.dll");
  ASSERT_NE(pdcmn, nullptr);
  auto count = reinterpret_cast<int32_t(__cdecl*)()>(GetProcAddress(pdcmn, "ZnPdcmnInitCount"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(), 1);
  // A second load of the loaded library initialises nothing.
  HMODULE again = LoadLibraryExA((binDir() + "Zennet.dll").c_str(), nullptr,
                                 LOAD_WITH_ALTERED_SEARCH_PATH);
  EXPECT_EQ(again, module_);
  // Loading again only raised the reference count; this gives that reference back and leaves the
  // fixture's own for TearDown.
  FreeLibrary(again);
  EXPECT_EQ(count(), 1);
}

TEST_F(Exports, NameAndVersion) {
  EXPECT_EQ(getVersion(), 0x100u);
  const struct {
    uint16_t size;
    // The size includes the NUL: 6 leaves room for five letters, "Zenne", and 7 is the smallest
    // size that holds the whole name.
    const char* text;
  } cases[] = {{1, ""}, {6, "Zenne"}, {7, "Zennet"}, {80, "Zennet"}};
  for (const auto& c : cases) {
    // Larger than the biggest size, 80, so that the byte just after it can be checked too.
    char buffer[100];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(getName(buffer, c.size), 0);
    EXPECT_STREQ(buffer, c.text) << c.size;
    // Every byte of the size is written (zeros after the name), none after it.
    for (int i = int(std::strlen(c.text)); i < c.size; ++i) EXPECT_EQ(buffer[i], '\0') << i;
    // The first byte past the size still has its fill value.
    EXPECT_EQ(buffer[c.size], 'x');
  }
}

TEST_F(Exports, InfoChecksItsArgumentsInOrder) {
  // Each bad request differs from the good one in a single field, so 4213 can be traced to that
  // field.
  ZnConduitNameRequest good{1, 80, {0, 0}}, badVersion{2, 80, {0, 0}}, badSize{1, 79, {0, 0}};
  uint32_t out = 0xAAAAAAAA, four = 4, two = 2;
  // A missing output gives 4209 before anything else is looked at, even with type 7 and no size; a
  // missing size gives 4215 next. After these come the checks that depend on the type: 4212 and
  // 4213 for the request of type 0, 4211 for a wrong output size with types 1 and 2, and 4208 for
  // an unknown type.
  const struct {
    int32_t type;
    void* request;
    void* out;
    uint32_t* size;
    int32_t result;
  } cases[] = {
      {0, &good, nullptr, &four, 4209}, {1, nullptr, nullptr, &four, 4209},
      {7, nullptr, nullptr, nullptr, 4209}, {0, &good, &out, nullptr, 4215},
      {1, nullptr, &out, nullptr, 4215}, {0, nullptr, &out, &four, 4212},
      {0, &badVersion, &out, &four, 4213}, {0, &badSize, &out, &four, 4213},
      {1, nullptr, &out, &two, 4211},    {2, nullptr, &out, &two, 4211},
      {3, &good, &out, &four, 4208},     {-1, nullptr, &out, &four, 4208},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getInfo(c.type, c.request, c.out, c.size), c.result) << c.type;
    EXPECT_EQ(out, 0xAAAAAAAAu) << "a refused call writes nothing";
  }

  // Types 1 and 2 need no request. 0x500 is the 1280 that NothingConfigured finds in the log as
  // the default action.
  EXPECT_EQ(getInfo(1, nullptr, &out, &four), 0);
  EXPECT_EQ(out, 0x500u);
  EXPECT_EQ(getInfo(2, nullptr, &out, &four), 0);
  EXPECT_EQ(out, 0u);

  // The name fills size - 1 bytes; the last byte stays as it was.
  char name[10];
  std::memset(name, 'x', sizeof name);
  uint32_t size = 9;
  EXPECT_EQ(getInfo(0, &good, name, &size), 0);
  // With size 9, bytes 0 to 5 hold the name, 6 and 7 are zero, 8 is the untouched last byte and 9
  // lies outside. GetConduitName differs here: it writes its full size.
  EXPECT_EQ(std::string(name, 10), std::string("Zennet\0\0xx", 10));
}

}  // namespace
