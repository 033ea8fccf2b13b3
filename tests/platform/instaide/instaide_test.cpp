// instaide.dll as the desktop program binds it, by ordinal only, against a desktop of the
// test's own; and HotSync.exe taking a named user's queue to the handheld at that user's
// next HotSync.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/hslog/logfile.h"
#include "platform/instaide/desktop_users.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win/hotsync_process.h"

namespace {

namespace fs = std::filesystem;
using zntest::TempDir;

using CountFn = int32_t(__cdecl*)();
using NameFn = int32_t(__cdecl*)(int32_t, char*, int32_t*);
using InstallFn = int32_t(__cdecl*)(const char*, const char*);
using FolderFn = int32_t(__cdecl*)(const char*, char*, int32_t*);

// Removes trailing separators of both kinds, however many there are, so the root and folders
// compare equal to what the library returns.
std::string noSlash(std::string p) {
  while (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return p;
}

// The stand-in loaded from a file, its calls found by ordinal; freed afterwards.
struct InstAide {
  // Stays null when loading fails, and so do the four pointers below; complete() is then false.
  // The pointers are usable only while this object lives, since its destructor frees the library.
  HMODULE dll = nullptr;
  CountFn count = nullptr;
  NameFn name = nullptr;
  InstallFn install = nullptr;
  FolderFn folder = nullptr;

  // Finds the calls by number alone. Ordinals 101 to 103 and 300 have to match the library's
  // export table, as GetProcAddress cannot check the signatures they are cast to.
  explicit InstAide(const std::string& path) {
    dll = LoadLibraryA(path.c_str());
    if (dll == nullptr) return;
    count = reinterpret_cast<CountFn>(GetProcAddress(dll, MAKEINTRESOURCEA(101)));
    name = reinterpret_cast<NameFn>(GetProcAddress(dll, MAKEINTRESOURCEA(102)));
    install = reinterpret_cast<InstallFn>(GetProcAddress(dll, MAKEINTRESOURCEA(103)));
    folder = reinterpret_cast<FolderFn>(GetProcAddress(dll, MAKEINTRESOURCEA(300)));
  }
  ~InstAide() {
    if (dll != nullptr) FreeLibrary(dll);
  }
  bool complete() const { return count && name && install && folder; }
  // Passes room as the buffer size, so a test can claim less than the real 100 bytes; it must not
  // claim more. The "#" fill and strnlen keep the read inside the buffer and make a missing
  // closing zero visible in the returned text.
  std::string nameOf(int32_t user, int32_t* result = nullptr, int32_t room = 100) const {
    char buffer[100];
    std::memset(buffer, '#', sizeof buffer);
    int32_t size = room;
    const int32_t r = name(user, buffer, &size);
    if (result != nullptr) *result = r;
    return std::string(buffer, strnlen(buffer, sizeof buffer));
  }
  // Returns the text up to its closing zero. The "Nobody" case expects the call to store an empty
  // string along with its error.
  std::string folderOf(const std::string& user, int32_t* result = nullptr) const {
    char buffer[256];
    int32_t size = sizeof buffer;
    const int32_t r = folder(user.c_str(), buffer, &size);
    if (result != nullptr) *result = r;
    return buffer;
  }
};

class InstAideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before a test loads the library. The two users cover both kinds of folder: Jane Smith's
    // lies under the root by name, Bob's is a separate directory given in the file.
    ASSERT_TRUE(SetEnvironmentVariableA("ZN_DESKTOP_ROOT", noSlash(root_.path()).c_str()));
    zntest::writeFileBytes(root_.file("handheld-users.txt"),
                           "Jane Smith\r\nBob\t" + noSlash(other_.path()) + "\r\n");
    prc_ = root_.file("Zennet.prc");
    zntest::writeFileBytes(prc_, "handheld application");
  }
  // Passing null removes the variable, so it does not leak into later tests in this process.
  void TearDown() override { SetEnvironmentVariableA("ZN_DESKTOP_ROOT", nullptr); }

  TempDir root_, other_;
  std::string prc_;
};

TEST_F(InstAideTest, TheFourCallsByOrdinal) {
  InstAide aide(zntest::binDir() + "instaide.dll");
  ASSERT_NE(aide.dll, nullptr);
  ASSERT_TRUE(aide.complete());
  // Bound by ordinal only, as the program imports them.
  EXPECT_EQ(GetProcAddress(aide.dll, "UserCount"), nullptr);

  EXPECT_EQ(aide.count(), 2);
  int32_t r = -1;
  EXPECT_EQ(aide.nameOf(0, &r), "Jane Smith");
  EXPECT_EQ(r, 0);
  EXPECT_EQ(aide.nameOf(1), "Bob");
  // A room of 5 holds four characters and the closing zero, so "Jane Smith" comes back as "Jane".
  EXPECT_EQ(aide.nameOf(0, &r, 5), "Jane");
  EXPECT_EQ(r, zn::kAideTextCut);
  // Two users make 0 and 1 the valid indexes; 2 is the first one past the end.
  for (int32_t bad : {2, -1}) {
    EXPECT_EQ(aide.nameOf(bad, &r), "");
    EXPECT_EQ(r, zn::kAideBadArgument);
  }

  EXPECT_EQ(aide.folderOf("Jane Smith"), root_.file("Jane Smith"));
  EXPECT_EQ(aide.folderOf("Bob"), noSlash(other_.path()));
  EXPECT_EQ(aide.folderOf("Nobody", &r), "");
  EXPECT_EQ(r, zn::kAideNoSuchUser);

  EXPECT_EQ(aide.install("Jane Smith", prc_.c_str()), 0);
  EXPECT_EQ(zntest::readFileBytes(root_.file("Jane Smith\\Install\\Zennet.prc")),
            "handheld application");
  EXPECT_EQ(aide.install("Bob", prc_.c_str()), 0);
  EXPECT_TRUE(fs::exists(other_.file("Install\\Zennet.prc")));
  EXPECT_EQ(aide.install("Nobody", prc_.c_str()), zn::kAideNoSuchUser);
  EXPECT_EQ(aide.install("Bob", root_.file("missing.prc").c_str()), zn::kAideUnreadableFile);
  // A null user is treated as an unknown one, while a null file is a bad argument.
  EXPECT_EQ(aide.install(nullptr, prc_.c_str()), zn::kAideNoSuchUser);
  EXPECT_EQ(aide.install("Bob", nullptr), zn::kAideBadArgument);

  // The users file is read by every call.
  zntest::writeFileBytes(root_.file("handheld-users.txt"), "");
  // The count falls from 2 to 0 with the library still loaded, so no list is kept from the first
  // call.
  EXPECT_EQ(aide.count(), 0);
}

TEST_F(InstAideTest, WithoutARootTheDesktopLiesBesideTheLibrary) {
  TempDir elsewhere;
  // The copy gives the library a directory of its own, so the Desktop folder beside it belongs to
  // this test and not to the build output.
  ASSERT_TRUE(CopyFileA((zntest::binDir() + "instaide.dll").c_str(),
                        elsewhere.file("instaide.dll").c_str(), FALSE));
  fs::create_directory(elsewhere.file("Desktop"));
  zntest::writeFileBytes(elsewhere.file("Desktop\\handheld-users.txt"), "A\nB\nC\n");
  // SetUp has set the variable, which would otherwise take precedence over the folder beside the
  // library.
  SetEnvironmentVariableA("ZN_DESKTOP_ROOT", nullptr);
  // Declared after elsewhere and so destroyed before it: the library is unloaded before its
  // directory goes.
  InstAide aide(elsewhere.file("instaide.dll"));
  ASSERT_TRUE(aide.complete());
  EXPECT_EQ(aide.count(), 3);
  EXPECT_EQ(aide.folderOf("C"), elsewhere.file("Desktop\\C"));
}

TEST_F(InstAideTest, HotSyncOfANamedUserInstallsItsQueue) {
  {
    // The inner scope unloads the library before HotSync runs. The queue outlives it because it is
    // a file in the user's folder.
    InstAide aide(zntest::binDir() + "instaide.dll");
    ASSERT_TRUE(aide.complete());
    ASSERT_EQ(aide.install("Jane Smith", prc_.c_str()), 0);
  }
  const std::string handheld = root_.file("handheld");
  fs::create_directory(handheld);
  const std::string log = root_.file("HotSync.log");
  // With sync type 6 the conduit logs its path and returns without opening a database, so the file
  // on the handheld can only come from the install step.
  EXPECT_EQ(zntest::runHotSync({"sync", "--user", "Jane Smith", "--handheld", handheld, "--log",
                                log, "--conduit", zntest::binDir() + "TestConduit.dll",
                                "--sync-type", "6"}),
            0u);
  EXPECT_EQ(zntest::readFileBytes(handheld + "\\Zennet.prc"), "handheld application");
  // An installed file leaves the queue, or it would be installed again at the next HotSync.
  EXPECT_FALSE(fs::exists(root_.file("Jane Smith\\Install\\Zennet.prc")));
  bool installed = false;
  // Other entries surround this one, so the loop remembers a match wherever it stands.
  for (const zn::LogEntry& e : zn::parseLogFile(log)) installed |= e.text == "Installed Zennet.prc";
  EXPECT_TRUE(installed);
  // The conduit was given that user's folder.
  EXPECT_TRUE(fs::is_directory(root_.file("Jane Smith\\Zennet")));

  // An unknown user makes the run fail with exit code 87 instead of syncing into a folder made up
  // from the name.
  EXPECT_EQ(zntest::runHotSync({"sync", "--user", "Nobody", "--handheld", handheld, "--log", log,
                                "--conduit", zntest::binDir() + "TestConduit.dll"}),
            87u);
}

}  // namespace
