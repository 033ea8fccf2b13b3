// Installing the handheld application, portable: the offer made at start while no user
// has been recorded, and the queueing for the users chosen in the users dialog. The
// queue is the Install Aide's; "users.dat" in the program folder records, one name per
// line, every user for whom the file was queued.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "sdk/instaide/install_aide.h"

namespace zn {

// What the installation shows, owned by a window of the program.
class InstallUi {
 public:
  virtual ~InstallUi() = default;
  // A box with a warning icon and an OK button.
  virtual void warning(const std::string& text, const std::string& caption) = 0;
  // "Users Succesfully Installed" (template 137), modal.
  virtual void showInstalled() = 0;
  // The users dialog (template 136), modal; true when it ended with OK.
  virtual bool chooseUsers() = 0;
};

struct InstallPlace {
  std::string programFolder;  // ends in a separator
  std::string title;          // the program title
};

constexpr char kUsersRecordFile[] = "users.dat";
constexpr char kHandheldAppFile[] = "Zennet.prc";
// The users dialog queues for at most this many of the highlighted users.
constexpr size_t kMostUsersQueued = 20;

extern const char kOneUserFailedText[];
extern const char kNoUsersText[];
extern const char kNoneHighlightedText[];
extern const char kUserFailedText[];

// Does nothing while "users.dat" holds something; otherwise queues for the only user,
// opens the users dialog for several, or says that there is none.
void installOffer(const InstallPlace& place, InstallAide& aide, InstallUi& ui);

// The users dialog's OK: queues for the first kMostUsersQueued of the highlighted users
// (names in list order) and records each user queued.
void queueForUsers(const std::vector<std::string>& highlighted, const InstallPlace& place,
                   InstallAide& aide, InstallUi& ui);

}  // namespace zn
