// The stand-in Install Aide's store: the users file, the users' folders, the install
// queue and the buffers the calls fill.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/base/system.h"
#include "platform/instaide/desktop_users.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zntest::TempDir;

// The directory's path ends in a separator, which is why names can be appended to it directly. The
// functions tested here get the root without it.
std::string root(const TempDir& dir) {
  std::string r = dir.path();
  r.pop_back();
  return r;
}

// Covers the line forms: blank lines are skipped, a carriage return before the newline is dropped,
// and a tab parts the name from a folder. Without a folder the user's name serves as one. A
// relative folder lies under the root, while drive, server and rooted paths are kept.
TEST(DesktopUsers, TheUsersFileNamesUsersAndTheirFolders) {
  TempDir dir;
  zntest::writeFileBytes(dir.file("handheld-users.txt"),
                         "Jane Smith\r\n"
                         "\n"
                         "Bob\tBob's folder\n"
                         "Cid\tC:\\Palm\\Cid\\\n"
                         "Dee\t\\\\server\\palm\\Dee\n"
                         "Eve\t/srv/palm/eve\r\n"
                         "Fay  ");
  const std::vector<zn::DesktopUser> users = zn::readDesktopUsers(root(dir));
  // Seven lines with one of them blank, and the last without a newline, give six users.
  ASSERT_EQ(users.size(), 6u);
  const std::string r = dir.path();
  const struct {
    const char* name;
    std::string folder;
  } expected[] = {
      {"Jane Smith", r + "Jane Smith"},  {"Bob", r + "Bob's folder"},
      {"Cid", "C:\\Palm\\Cid"},          {"Dee", "\\\\server\\palm\\Dee"},
      {"Eve", "/srv/palm/eve"},          {"Fay  ", r + "Fay  "},
  };
  // Compared as the host names them: the folders under the root are joined with "\".
  for (size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ(users[i].name, expected[i].name);
    EXPECT_EQ(zn::hostPath(users[i].folder), zn::hostPath(expected[i].folder));
  }
  // Names match exactly. "bob" fails on case, and "Fay" fails because the trailing spaces in the
  // file belong to the name.
  ASSERT_NE(zn::findDesktopUser(users, "Bob"), nullptr);
  EXPECT_EQ(zn::findDesktopUser(users, "Bob")->name, "Bob");
  EXPECT_EQ(zn::findDesktopUser(users, "bob"), nullptr);
  EXPECT_EQ(zn::findDesktopUser(users, "Fay"), nullptr);
}

TEST(DesktopUsers, NoUsersFileMeansNoUsers) {
  TempDir dir;
  EXPECT_TRUE(zn::readDesktopUsers(root(dir)).empty());
  // A file of nothing but line ends counts the same as no file.
  zntest::writeFileBytes(dir.file("handheld-users.txt"), "\r\n\n");
  EXPECT_TRUE(zn::readDesktopUsers(root(dir)).empty());
}

TEST(DesktopUsers, AQueuedFileIsCopiedWholeIntoTheUsersQueue) {
  TempDir dir;
  const std::string app = dir.file("Zennet.prc");
  // The length is given because the bytes hold a zero that would end a C string early. The 12
  // bytes are the 11 written out plus the literal's own closing zero.
  const std::string bytes("PRC\0\x01\xff data", 12);
  zntest::writeFileBytes(app, bytes);
  const std::string user = dir.file("SmithJ");  // created by the queueing

  EXPECT_EQ(zn::queueForInstall(user, app), zn::kAideOk);
  const std::string queue = zn::installQueueFolder(user);
  EXPECT_EQ(queue, user + "\\Install");
  // The queue path is joined with "\", so it goes through hostPath before the file system sees it.
  const std::string queued = zn::hostPath(queue + "\\Zennet.prc");
  EXPECT_EQ(zntest::readFileBytes(queued), bytes);
  // Again: the queued copy is replaced, nothing is left beside it.
  EXPECT_EQ(zn::queueForInstall(user, app), zn::kAideOk);
  std::vector<std::string> names;
  // Lists the user's folder itself, so a working copy left next to Install would show up as a
  // second name.
  for (const auto& e : fs::directory_iterator(zn::hostPath(user))) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"Install"}));
}

TEST(DesktopUsers, QueueingFailsWithItsReason) {
  TempDir dir;
  const std::string app = dir.file("Zennet.prc");
  zntest::writeFileBytes(app, "app");
  // A file where the queue folder must be.
  const std::string blocked = dir.file("Blocked");
  fs::create_directory(zn::hostPath(blocked));
  zntest::writeFileBytes(zn::hostPath(blocked + "\\Install"), "not a folder");

  // The queue folder could be made here; it is the source file that cannot be read, and that has
  // its own code.
  EXPECT_EQ(zn::queueForInstall(dir.file("Ann"), dir.file("missing.prc")), zn::kAideUnreadableFile);
  EXPECT_EQ(zn::queueForInstall(blocked, app), zn::kAideQueueFailed);
  // The last folder of a user's path is created when absent, as SmithJ was above, but not a whole
  // chain: here both "no such" and "deeper" are missing.
  EXPECT_EQ(zn::queueForInstall(dir.file("no such") + "\\deeper\\Ann", app), zn::kAideQueueFailed);
  // A directory path ending in a separator names no file to queue.
  EXPECT_EQ(zn::queueForInstall(dir.file("Ann"), dir.path()), zn::kAideBadArgument);
}

TEST(DesktopUsers, BuffersAreFilledToTheirSize) {
  char buffer[8];
  // The size goes in as the room in the buffer and comes out as the bytes the whole text needs
  // with its closing zero: "Smith" gives 5 + 1 = 6.
  int32_t size = sizeof buffer;
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(zn::copyToBuffer("Smith", buffer, &size), zn::kAideOk);
  EXPECT_STREQ(buffer, "Smith");
  EXPECT_EQ(size, 6);

  size = sizeof buffer;
  // Eight bytes hold seven characters and the zero, so the text is cut at "Jane Sm", while the
  // size still reports the full need of 10 + 1 = 11.
  EXPECT_EQ(zn::copyToBuffer("Jane Smith", buffer, &size), zn::kAideTextCut);
  EXPECT_STREQ(buffer, "Jane Sm");
  EXPECT_EQ(size, 11);

  // Room for the closing zero alone: the result is an empty string and counts as cut, not as a bad
  // argument.
  size = 1;
  EXPECT_EQ(zn::copyToBuffer("Jane", buffer, &size), zn::kAideTextCut);
  EXPECT_STREQ(buffer, "");

  // With no room not even the closing zero fits, so this is refused like a null buffer or a null
  // size.
  size = 0;
  EXPECT_EQ(zn::copyToBuffer("Jane", buffer, &size), zn::kAideBadArgument);
  EXPECT_EQ(zn::copyToBuffer("Jane", nullptr, &size), zn::kAideBadArgument);
  EXPECT_EQ(zn::copyToBuffer("Jane", buffer, nullptr), zn::kAideBadArgument);
}

}  // namespace
