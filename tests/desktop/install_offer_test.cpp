// The installation offer and the queueing for chosen users, on a recording Install Aide
// and window side, with "users.dat" in a real folder: every message with its exact text
// and caption, and what the record holds afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "desktop/install_offer.h"
#include "lib/base/files.h"
#include "lib/base/system.h"
#include "tests/desktop/install_texts.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zntest::TempDir;

using zntest::kNoneHighlighted;
using zntest::kNoUsers;
using zntest::kOneUserFailed;
using zntest::kUserFailed;

// Plays Install Aide from values a test sets beforehand and logs what the code under test asks of
// it. An attempted install always lands in calls, but only a successful one reaches queued, so a
// test can tell "tried and failed" from "never tried".
class RecordingAide : public zn::InstallAide {
 public:
  std::vector<std::string> users;
  // While this stays -99, userCount() follows the size of users. Any other value is returned as it
  // is, which lets a test report 0 or -1.
  int32_t count = -99;  // -99: the number of users
  std::set<std::string> failing;
  std::vector<std::string> calls;
  std::vector<std::string> queued;  // "user|path"

  int32_t userCount() override {
    calls.push_back("count");
    return count == -99 ? int32_t(users.size()) : count;
  }
  std::string userName(int32_t index) override {
    calls.push_back("name " + std::to_string(index));
    // at() throws on an index outside users, so asking for a name that was never set up fails the
    // test instead of reading stray memory.
    return users.at(size_t(index));
  }
  int32_t installFile(const std::string& user, const std::string& path) override {
    calls.push_back("install " + user);
    // The attempt is already logged at this point; the nonzero result marks the failure, and
    // nothing is added to queued.
    if (failing.count(user)) return 7;
    queued.push_back(user + "|" + path);
    return 0;
  }
  std::string userDirectory(const std::string&) override { return std::string(); }
};

struct Box {
  std::string text, caption;
  bool operator==(const Box& o) const { return text == o.text && caption == o.caption; }
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as Box. Without it a failed comparison would print raw bytes instead of the caption and text.
void PrintTo(const Box& b, std::ostream* os) { *os << "{" << b.caption << ": " << b.text << "}"; }

// Two logs work together here: shown holds the order across every kind of window, while boxes
// keeps the exact wording of the warnings alone. A test that checks only boxes would not notice an
// extra confirmation.
class RecordingUi : public zn::InstallUi {
 public:
  std::vector<std::string> shown;  // "box", "installed", "users dialog", in order
  std::vector<Box> boxes;
  std::function<void()> onUsersDialog;

  void warning(const std::string& text, const std::string& caption) override {
    shown.push_back("box");
    boxes.push_back({text, caption});
  }
  void showInstalled() override { shown.push_back("installed"); }
  bool chooseUsers() override {
    shown.push_back("users dialog");
    if (onUsersDialog) onUsersDialog();
    return true;
  }
};

// GoogleTest builds a new fixture for each test, so folder, aide and window side start fresh.
// Rounds of a loop inside one test share them, which is why the loops reset what they check.
class InstallOfferTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Built from dir_.path(), so dir_ must stay declared above it: members are initialised in
  // declaration order.
  zn::InstallPlace place_{dir_.path(), "Zennet 1.51"};
  RecordingAide aide_;
  RecordingUi ui_;

  std::string record() const { return dir_.file("users.dat"); }
  bool recordExists() const { return fs::exists(zn::hostPath(record())); }
  std::string recordText() const { return zntest::readFileBytes(zn::hostPath(record())); }
  std::string prc() const { return dir_.file("Zennet.prc"); }
  // Builds the expected record, one name per line: {"Ann", "Cid"} becomes "Ann\nCid\n" before
  // zn::asTextFile is applied.
  std::string lines(std::initializer_list<std::string> names) const {
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    return zn::asTextFile(text);
  }
};

TEST_F(InstallOfferTest, ARecordedUserEndsTheOfferBeforeAnyQuestion) {
  // Only the first content names the known user; "x" matches nobody and has no line end, and the
  // last is a bare line end. All three end the offer, so what counts is that the record is not
  // empty, not whom it names.
  for (const std::string& held : {std::string("SmithJ\n"), std::string("x"), std::string("\n")}) {
    SCOPED_TRACE(held);
    zntest::writeFileBytes(zn::hostPath(record()), held);
    aide_.users = {"SmithJ"};
    aide_.calls.clear();
    zn::installOffer(place_, aide_, ui_);
    EXPECT_TRUE(aide_.calls.empty());
    EXPECT_TRUE(ui_.shown.empty());
    EXPECT_EQ(recordText(), held);
  }
}

TEST_F(InstallOfferTest, TheOnlyUserIsQueuedAndRecorded) {
  for (bool emptyRecord : {false, true}) {
    SCOPED_TRACE(emptyRecord ? "users.dat empty" : "users.dat missing");
    // The first round leaves a name in the record, which would end the second round's offer at
    // once. Removing a file that is not there is no error.
    fs::remove(zn::hostPath(record()));
    if (emptyRecord) zntest::writeFileBytes(zn::hostPath(record()), "");
    aide_ = RecordingAide();
    aide_.users = {"Jane Smith"};
    ui_ = RecordingUi();
    zn::installOffer(place_, aide_, ui_);
    EXPECT_EQ(aide_.calls, (std::vector<std::string>{"count", "name 0", "install Jane Smith"}));
    EXPECT_EQ(aide_.queued, (std::vector<std::string>{"Jane Smith|" + prc()}));
    EXPECT_EQ(ui_.shown, (std::vector<std::string>{"installed"}));
    EXPECT_EQ(recordText(), lines({"Jane Smith"}));
  }
}

TEST_F(InstallOfferTest, TheOnlyUserFailingIsReportedAndNotRecorded) {
  for (bool emptyRecord : {false, true}) {
    SCOPED_TRACE(emptyRecord ? "users.dat empty" : "users.dat missing");
    fs::remove(zn::hostPath(record()));
    if (emptyRecord) zntest::writeFileBytes(zn::hostPath(record()), "");
    aide_ = RecordingAide();
    aide_.users = {"SmithJ"};
    aide_.failing = {"SmithJ"};
    ui_ = RecordingUi();
    zn::installOffer(place_, aide_, ui_);
    EXPECT_EQ(ui_.shown, (std::vector<std::string>{"box"}));
    EXPECT_EQ(ui_.boxes, (std::vector<Box>{{kOneUserFailed, "Zennet 1.51 Error"}}));
    // A failure leaves the record as it was: a missing file is not created and an empty one stays
    // empty, so the next start can make the offer again.
    EXPECT_EQ(recordExists(), emptyRecord);
    if (emptyRecord) {
      EXPECT_EQ(recordText(), "");
    }
  }
}

TEST_F(InstallOfferTest, NoUserIsWarnedAbout) {
  // A negative count is treated like zero: the warning comes and no name is asked for.
  for (int32_t count : {0, -1}) {
    SCOPED_TRACE(count);
    aide_ = RecordingAide();
    aide_.count = count;
    ui_ = RecordingUi();
    zn::installOffer(place_, aide_, ui_);
    EXPECT_EQ(aide_.calls, (std::vector<std::string>{"count"}));
    EXPECT_EQ(ui_.boxes, (std::vector<Box>{{kNoUsers, "Zennet 1.51 Warning"}}));
    EXPECT_FALSE(recordExists());
  }
}

TEST_F(InstallOfferTest, SeveralUsersGetTheUsersDialog) {
  aide_.users = {"b", "a", "c"};
  zn::installOffer(place_, aide_, ui_);
  // With several users the offer stops after the count and hands over to the dialog; it neither
  // reads names nor installs anything itself.
  EXPECT_EQ(aide_.calls, (std::vector<std::string>{"count"}));
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{"users dialog"}));
  EXPECT_FALSE(recordExists());
}

TEST_F(InstallOfferTest, NothingHighlightedIsWarnedAboutAndNothingRecorded) {
  zn::queueForUsers({}, place_, aide_, ui_);
  EXPECT_EQ(ui_.boxes, (std::vector<Box>{{kNoneHighlighted, "Warning"}}));
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{"box"}));
  EXPECT_TRUE(aide_.calls.empty());
  EXPECT_FALSE(recordExists());
}

TEST_F(InstallOfferTest, AFailedUserIsReportedAndTheOthersGoOn) {
  aide_.failing = {"Bob"};
  zn::queueForUsers({"Ann", "Bob", "Cid"}, place_, aide_, ui_);
  // Bob's failure does not cut the run short: Cid is still tried, and the record then skips only
  // Bob.
  EXPECT_EQ(aide_.calls,
            (std::vector<std::string>{"install Ann", "install Bob", "install Cid"}));
  EXPECT_EQ(ui_.boxes, (std::vector<Box>{{kUserFailed, "Error"}}));
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{"box"}));  // no confirmation
  EXPECT_EQ(recordText(), lines({"Ann", "Cid"}));
}

TEST_F(InstallOfferTest, AtMostTwentyUsersAreQueuedInListOrder) {
  std::vector<std::string> names;
  // Gives "User A" to "User U". The limit of 20 keeps A to T, and "User U" is dropped without a
  // box, since only the confirmation is shown.
  for (int i = 0; i < 21; ++i) names.push_back("User " + std::string(1, char('A' + i)));
  zn::queueForUsers(names, place_, aide_, ui_);
  ASSERT_EQ(aide_.queued.size(), 20u);
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(aide_.queued[size_t(i)], names[size_t(i)] + "|" + prc());
    expected += names[size_t(i)] + "\n";
  }
  EXPECT_EQ(recordText(), zn::asTextFile(expected));
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{"installed"}));
}

TEST_F(InstallOfferTest, NamesAreAppendedEvenForAUserQueuedBefore) {
  // The record already holds Ann, and queueing her again adds a second line: existing content is
  // kept and duplicates are not filtered.
  zntest::writeFileBytes(zn::hostPath(record()), lines({"Ann"}));
  zn::queueForUsers({"Ann", "Bob"}, place_, aide_, ui_);
  EXPECT_EQ(recordText(), lines({"Ann", "Ann", "Bob"}));
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{"installed"}));
}

// The queueing does not depend on the record: a record that cannot be written is said
// once, after the queueing, and the confirmation still follows.
TEST_F(InstallOfferTest, ARecordThatCannotBeWrittenIsReportedOnce) {
  // A directory under the record's name makes opening it as a file for writing fail.
  fs::create_directory(zn::hostPath(record()));  // users.dat cannot be a file
  const Box recordBox{"Error writing to file " + record() + ".", "Error"};

  zn::queueForUsers({"Ann", "Bob"}, place_, aide_, ui_);
  EXPECT_EQ(aide_.queued.size(), 2u);
  EXPECT_EQ(ui_.boxes, (std::vector<Box>{recordBox}));
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{"box", "installed"}));

  aide_ = RecordingAide();
  aide_.users = {"Ann"};
  ui_ = RecordingUi();
  // The offer meets the same directory and still goes ahead, so a record that is no file does not
  // count as one holding a user.
  zn::installOffer(place_, aide_, ui_);
  EXPECT_EQ(aide_.queued.size(), 1u);
  EXPECT_EQ(ui_.boxes, (std::vector<Box>{recordBox}));
  EXPECT_EQ(ui_.shown, (std::vector<std::string>{"box", "installed"}));

  // Nobody queued: nothing to record, nothing to say about the record.
  aide_ = RecordingAide();
  aide_.failing = {"Ann"};
  ui_ = RecordingUi();
  zn::queueForUsers({"Ann"}, place_, aide_, ui_);
  EXPECT_EQ(ui_.boxes, (std::vector<Box>{{kUserFailed, "Error"}}));
}

}  // namespace
