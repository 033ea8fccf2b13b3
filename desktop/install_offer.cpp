#include "desktop/install_offer.h"

#include <cstdio>

#include "lib/base/files.h"
#include "lib/base/system.h"

namespace zn {

const char kOneUserFailedText[] =
    "Couldn't install Zennet prc.Correct the problem and re-installlater by choosing Add User "
    "in the Zennet File menu.";
const char kNoUsersText[] = "There are no PalmPilots installed on this system.";
const char kNoneHighlightedText[] =
    "You did not select any users for which to install\nthe Zennet prc. This means Zennet will "
    "not\nbe installed to your Palm Pilot. To add users later\nchoose Add Users from the file "
    "menu.";
const char kUserFailedText[] =
    "Couldn't install Zennet prc.\nCorrect the problem and re-install later by choosing Add "
    "User in the Zennet File menu.";

namespace {

std::string recordPath(const InstallPlace& place) { return place.programFolder + kUsersRecordFile; }
std::string appPath(const InstallPlace& place) { return place.programFolder + kHandheldAppFile; }

// Whether the record holds at least one byte; a record that cannot be opened or read
// holds nothing as far as the offer goes.
bool recordHoldsSomething(const InstallPlace& place) {
  std::FILE* f = openFile(recordPath(place), "rb");
  if (f == nullptr) return false;
  const bool some = std::fgetc(f) != EOF;
  std::fclose(f);
  return some;
}

// The record, opened for appending (created when missing); lines are added, never
// rewritten. A record that cannot be written is reported once, after the queueing,
// which does not depend on it.
class UsersRecord {
 public:
  explicit UsersRecord(const InstallPlace& place)
      : path_(recordPath(place)), file_(openFile(path_, "ab")) {}
  ~UsersRecord() {
    if (file_ != nullptr) std::fclose(file_);
  }
  UsersRecord(const UsersRecord&) = delete;
  UsersRecord& operator=(const UsersRecord&) = delete;

  void add(const std::string& name) {
    wanted_ = true;
    const std::string line = asTextFile(name + "\n");
    if (file_ == nullptr || std::fwrite(line.data(), 1, line.size(), file_) != line.size()) {
      failed_ = true;
    }
  }
  // Closes the record; a box when a name could not be recorded.
  void close(InstallUi& ui) {
    if (file_ != nullptr) {
      if (std::fclose(file_) != 0) failed_ = true;
      file_ = nullptr;
    }
    if (wanted_ && failed_) ui.warning("Error writing to file " + path_ + ".", "Error");
  }

 private:
  std::string path_;
  std::FILE* file_;
  bool wanted_ = false;
  bool failed_ = false;
};

}  // namespace

void installOffer(const InstallPlace& place, InstallAide& aide, InstallUi& ui) {
  if (recordHoldsSomething(place)) return;
  const int32_t count = aide.userCount();
  if (count == 1) {
    const std::string name = aide.userName(0);
    if (aide.installFile(name, appPath(place)) != 0) {
      ui.warning(kOneUserFailedText, place.title + " Error");
      return;
    }
    UsersRecord record(place);
    record.add(name);
    record.close(ui);
    ui.showInstalled();
  } else if (count > 1) {
    ui.chooseUsers();
  } else {
    ui.warning(kNoUsersText, place.title + " Warning");
  }
}

void queueForUsers(const std::vector<std::string>& highlighted, const InstallPlace& place,
                   InstallAide& aide, InstallUi& ui) {
  const size_t taken = highlighted.size() < kMostUsersQueued ? highlighted.size() : kMostUsersQueued;
  if (taken == 0) {
    ui.warning(kNoneHighlightedText, "Warning");
    return;
  }
  UsersRecord record(place);
  bool allQueued = true;
  for (size_t i = 0; i < taken; ++i) {
    const std::string& name = highlighted[i];
    if (aide.installFile(name, appPath(place)) != 0) {
      ui.warning(kUserFailedText, "Error");
      allQueued = false;
      continue;
    }
    record.add(name);
  }
  record.close(ui);
  if (allQueued) ui.showInstalled();
}

}  // namespace zn
