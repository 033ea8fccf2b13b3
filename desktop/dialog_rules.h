// The rules of the newsgroup properties and settings dialogs, portable: how a number
// field is read, how a newsgroup name is cleaned, the checks of OK in their order with
// their messages, and what goes back into a GroupConfig.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/userconfig/filters.h"
#include "lib/userconfig/userconfig.h"

namespace zn {

constexpr char kErrorCaption[] = "Error";
constexpr char kNotInteger[] = "Please enter an integer.";
constexpr char kEnterGroupName[] = "Please enter a newsgroup name.";
constexpr char kNoUserName[] = "You have not entered a username.";
constexpr char kNoPassword[] = "You have not entered a password.";
constexpr char kBadUserName[] = "Illegal characters in username.";
constexpr char kBadEmail[] = "Illegal characters in email address.";
constexpr char kNoServer[] = "You have not entered a server.";
constexpr char kBadServer[] = "Illegal characters in server address.";
constexpr char kServerTooLong[] = "The server name may be at most 100 characters long.";

constexpr int32_t kMostGroupNumber = 2000000000;
constexpr int32_t kMostPort = 65535;
// The name and server fields take at most this many characters.
constexpr int kMostNameChars = 100;

// Space, tab, line feed, vertical tab, form feed, carriage return.
bool isWhiteSpace(char c);
bool containsWhiteSpace(const std::string& s);
std::string withoutWhiteSpace(const std::string& s);

// "Please enter an integer between <low> and <high>."
std::string rangeMessage(int32_t low, int32_t high);

// A number field: trimmed, digits with at most one leading "-" (empty or "-" alone is 0),
// then the range; a value beyond 32 bits is out of range, never wrapped. The message of
// the first rule broken, or none with the value in value.
std::optional<std::string> readNumber(const std::string& text, int32_t low, int32_t high,
                                      int32_t& value);

// A newsgroup name: none when it holds nothing but commas, semicolons and white space;
// else the name with every white-space character removed.
std::optional<std::string> cleanGroupName(const std::string& typed);

// A news server with its port and login, as the settings dialog edits it.
struct ServerLogin {
  std::string server;
  int32_t port = 119;
  bool authRequired = false;
  std::string userName;
  std::string password;
};
ServerLogin serverLoginOf(const UserConfig& user);
void storeServerLogin(const ServerLogin& values, UserConfig& user);

// What the settings dialog's fields hold when OK is pressed.
struct SettingsEntries {
  std::string portText;
  std::string server;
  bool authRequired = false;
  std::string userName;
  std::string password;
  std::string email;
  std::string realName;
  bool withIdentity = true;  // the user's own settings, not a newsgroup's server
};
struct SettingsResult {
  std::string error;  // the message of the first failed check, empty when all passed
  ServerLogin login;
  std::string email;
  std::string realName;
};
// The checks of OK in order. With the login flag clear a user name keeps no white space
// (the configuration file cannot hold it): it is written back with it removed.
SettingsResult checkSettings(const SettingsEntries& entries);

// The values the newsgroup properties dialog edits.
struct PendingGroup {
  std::string name;
  bool disabled = false;
  int32_t maxMessages = 50;
  int32_t maxSize = 5000;
  std::string lastUpdated = "Never";
  bool newOnly = true;
  bool leaveOld = true;  // remembered while "download new only" is clear
  bool bySubject = true;
  bool oldToNew = false;
  bool useAlternate = false;
  ServerLogin alternate;
};
// Add mode: the defaults with the user's own server.
PendingGroup pendingForAdd(const ServerLogin& userServer);
// Edit mode: the row's texts (name, "Disabled", "Last Updated", "Max Messages",
// "Max Size") and its GroupConfig; the user's server when the group has none of its own.
PendingGroup pendingForEdit(const std::vector<std::string>& rowTexts, const GroupConfig& group,
                            const ServerLogin& userServer);

// What the properties dialog's fields hold when OK is pressed.
struct PropertiesEntries {
  std::string name;
  bool disabled = false;
  std::string maxMessagesText;
  std::string maxSizeText;
  bool newOnly = false;
  bool leaveOldChecked = false;  // the field's check (counts only with newOnly)
  bool bySubject = false;
  bool newToOld = false;
  bool oldToNew = false;
  bool useAlternate = false;
};
// The checks of OK in order: the message of the first that fails, or none with pending
// updated from the entries (the name cleaned).
std::optional<std::string> checkProperties(const PropertiesEntries& entries, PendingGroup& pending);

// Flags bits 0 to 4 from the pending options; the other bits as they were.
uint32_t groupFlags(uint32_t before, const PendingGroup& pending);
// The pending values into a GroupConfig: name, limits, flags, the alternate server (its
// login flag in bit 0 of altAuthRequired, the other bits kept) whether used or not.
void storePending(const PendingGroup& pending, GroupConfig& group);
// Add mode's new GroupConfig: every field zero or empty, then the pending values.
GroupConfig newGroupFrom(const PendingGroup& pending);
// The row's texts for the pending values.
std::vector<std::string> pendingRowTexts(const PendingGroup& pending);

// The filters window and its rule dialog.
constexpr char kEnterFilterText[] = "Please enter the text to match.";
constexpr char kAllNewsgroups[] = "All newsgroups";
// The header, match and newsgroup choices as the rule dialog lists them, in order.
const char* filterHeaderText(FilterHeader header);
const char* filterKindText(FilterKind kind);
// The rule list's columns: header, match, newsgroup ("All newsgroups" for every one), text.
constexpr int kFilterColumnCount = 4;
std::vector<std::string> filterRowTexts(const FilterRule& rule);
// The rule dialog's newsgroup choices after "All newsgroups": the user's newsgroups, and a
// rule's own newsgroup when the user has it no more, each once, in that order.
std::vector<std::string> filterGroupChoices(const std::vector<std::string>& userGroups,
                                            const std::string& ruleGroup);
// OK of the rule dialog: the message when the text holds nothing but white space, else
// none (a thread rule on a header other than Subject becomes a contains rule).
std::optional<std::string> checkFilterRule(FilterRule& rule);

}  // namespace zn
