/*
 * Turns what the dialogs' fields hold into configuration values and back, without touching a
 * window. Field texts pass through check functions that stop at the first broken rule and return
 * its message; their results are stored once the checks have passed. A newsgroup goes from
 * GroupConfig to PendingGroup in pendingForEdit, is updated by checkProperties and returns through
 * storePending, where groupFlags keeps the flag bits the dialog does not edit. The filter
 * functions supply the list rows, the newsgroup choices and the final check of a FilterRule.
 */
#include "desktop/dialog_rules.h"

#include <algorithm>
#include <cstdio>

#include "desktop/newsgroup_list.h"

namespace zn {

// Plain comparisons give the same answer in every locale and also take negative char values, for
// which std::isspace is undefined.
bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool containsWhiteSpace(const std::string& s) {
  for (char c : s)
    if (isWhiteSpace(c)) return true;
  return false;
}

std::string withoutWhiteSpace(const std::string& s) {
  std::string out;
  for (char c : s)
    if (!isWhiteSpace(c)) out += c;
  return out;
}

std::string rangeMessage(int32_t low, int32_t high) {
  // Two numbers of 11 characters make a text of 60 characters and its NUL, so the buffer cannot
  // cut it.
  char text[96];
  std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", int(low), int(high));
  return text;
}

// Leaves value untouched when it returns a message. An empty field skips the digit loop and counts
// as 0, which must still lie within the range.
std::optional<std::string> readNumber(const std::string& text, int32_t low, int32_t high,
                                      int32_t& value) {
  size_t begin = 0, end = text.size();
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && text[begin] == '-') {
    negative = true;
    ++begin;
  }
  // Accumulated with a ceiling, so that no count of digits wraps into the range.
  constexpr int64_t kCeiling = int64_t(1) << 40;
  int64_t magnitude = 0;
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    // Reports the wrong form before any range is looked at: "12a", "+5" and "1 2" all end here.
    if (c < '0' || c > '9') return std::string(kNotInteger);
    magnitude = magnitude * 10 + (c - '0');
    // The ceiling, 2^40, is beyond any int32_t, and ten times it plus 9 still fits int64_t.
    // Fourteen nines therefore stay at 2^40 and fail the range check below.
    if (magnitude > kCeiling) magnitude = kCeiling;
  }
  const int64_t v = negative ? -magnitude : magnitude;
  if (v < low || v > high) return rangeMessage(low, high);
  value = int32_t(v);
  return std::nullopt;
}

// Commas and semicolons only decide whether there is a name at all; they are not removed. ", ;"
// gives none, while " a, b " gives "a,b".
std::optional<std::string> cleanGroupName(const std::string& typed) {
  bool anyOther = false;
  for (char c : typed)
    if (c != ',' && c != ';' && !isWhiteSpace(c)) anyOther = true;
  if (!anyOther) return std::nullopt;
  return withoutWhiteSpace(typed);
}

ServerLogin serverLoginOf(const UserConfig& user) {
  // The values must follow the order of ServerLogin's fields: userName and password are both
  // strings, so a swap would still compile.
  return {user.server, user.port, user.authRequired, user.userName, user.password};
}

void storeServerLogin(const ServerLogin& values, UserConfig& user) {
  user.server = values.server;
  user.port = values.port;
  user.authRequired = values.authRequired;
  user.userName = values.userName;
  user.password = values.password;
}

// The login, email and real name are filled in after the last check, so a result with an error
// carries only defaults there.
SettingsResult checkSettings(const SettingsEntries& e) {
  SettingsResult r;
  int32_t port = 0;
  if (auto error = readNumber(e.portText, 0, kMostPort, port)) {
    r.error = *error;
    return r;
  }
  if (e.authRequired) {
    // The comma operator sets the error and then returns r, here and in the checks below.
    if (e.userName.empty()) return r.error = kNoUserName, r;
    if (e.password.empty()) return r.error = kNoPassword, r;
    if (containsWhiteSpace(e.userName)) return r.error = kBadUserName, r;
  }
  // An empty email address passes; only white space inside it is refused, and only for the user's
  // own settings.
  if (e.withIdentity && containsWhiteSpace(e.email)) return r.error = kBadEmail, r;
  if (e.server.empty()) return r.error = kNoServer, r;
  if (containsWhiteSpace(e.server)) return r.error = kBadServer, r;
  if (e.server.size() > size_t(kMostNameChars)) return r.error = kServerTooLong, r;
  r.login.server = e.server;
  r.login.port = port;
  r.login.authRequired = e.authRequired;
  // Unused while no login is required; it still has to fit the file's one field.
  r.login.userName = e.authRequired ? e.userName : withoutWhiteSpace(e.userName);
  r.login.password = e.password;
  r.email = e.email;
  r.realName = e.realName;
  return r;
}

PendingGroup pendingForAdd(const ServerLogin& userServer) {
  PendingGroup p;
  p.alternate = userServer;
  return p;
}

// Merges two sources: the name, state, limits and date come by way of the row's texts, the options
// and the alternate server straight from the GroupConfig.
PendingGroup pendingForEdit(const std::vector<std::string>& rowTexts, const GroupConfig& group,
                            const ServerLogin& userServer) {
  const GroupConfig row = groupFromRow(rowTexts, group);
  PendingGroup p;
  p.name = row.name;
  p.disabled = row.disabled;
  p.maxMessages = row.maxMessages;
  p.maxSize = row.maxSize;
  p.lastUpdated = row.lastUpdated;
  p.newOnly = group.newMessagesOnly();
  p.leaveOld = group.leaveOldMessages();
  p.bySubject = group.groupBySubject();
  p.oldToNew = group.oldToNew();
  p.useAlternate = group.useAlternateServer();
  if (p.useAlternate)
    p.alternate = {group.altServer, group.altPort, (group.altAuthRequired & 1u) != 0,
                   group.altUserName, group.altPassword};
  else
    p.alternate = userServer;
  return p;
}

// The numbers are read into locals and the name is checked before pending is first written, so a
// failed OK leaves pending as it was. lastUpdated and alternate are not touched here.
std::optional<std::string> checkProperties(const PropertiesEntries& e, PendingGroup& pending) {
  int32_t maxMessages = 0, maxSize = 0;
  if (auto error = readNumber(e.maxMessagesText, 0, kMostGroupNumber, maxMessages)) return error;
  if (auto error = readNumber(e.maxSizeText, 0, kMostGroupNumber, maxSize)) return error;
  auto name = cleanGroupName(e.name);
  if (!name) return std::string(kEnterGroupName);
  pending.name = *name;
  pending.disabled = e.disabled;
  pending.maxMessages = maxMessages;
  pending.maxSize = maxSize;
  pending.newOnly = e.newOnly;
  // With newOnly clear the field's check is ignored and the earlier choice survives, ready for
  // when newOnly is set again.
  if (e.newOnly) pending.leaveOld = e.leaveOldChecked;
  pending.bySubject = e.bySubject;
  pending.oldToNew = e.oldToNew;
  pending.useAlternate = e.useAlternate;
  return std::nullopt;
}

uint32_t groupFlags(uint32_t before, const PendingGroup& p) {
  // An option needs its bit both in this mask and in a line below. Missing from the mask, a bit
  // once set could never be cleared again.
  constexpr uint32_t kOurs = GroupConfig::kNewMessagesOnly | GroupConfig::kLeaveOldMessages |
                             GroupConfig::kGroupBySubject | GroupConfig::kOldToNew |
                             GroupConfig::kUseAlternateServer;
  uint32_t flags = before & ~kOurs;
  if (p.newOnly) flags |= GroupConfig::kNewMessagesOnly;
  if (p.leaveOld) flags |= GroupConfig::kLeaveOldMessages;
  if (p.bySubject) flags |= GroupConfig::kGroupBySubject;
  if (p.oldToNew) flags |= GroupConfig::kOldToNew;
  if (p.useAlternate) flags |= GroupConfig::kUseAlternateServer;
  return flags;
}

void storePending(const PendingGroup& p, GroupConfig& g) {
  g.name = p.name;
  g.disabled = p.disabled;
  g.maxMessages = p.maxMessages;
  g.maxSize = p.maxSize;
  g.lastUpdated = p.lastUpdated;
  g.flags = groupFlags(g.flags, p);
  g.altServer = p.alternate.server;
  g.altPort = p.alternate.port;
  // Replaces bit 0 alone: 6 with a login required becomes 7, and 7 without one becomes 6.
  g.altAuthRequired = (g.altAuthRequired & ~1u) | (p.alternate.authRequired ? 1u : 0u);
  g.altUserName = p.alternate.userName;
  g.altPassword = p.alternate.password;
}

GroupConfig newGroupFrom(const PendingGroup& pending) {
  GroupConfig g;
  // groupFlags keeps the bits outside its mask, so the start from 0 ensures that a new group has
  // no flags but the pending ones.
  g.flags = 0;
  storePending(pending, g);
  return g;
}

// The texts must stay in the column order that pendingForEdit takes them back in.
std::vector<std::string> pendingRowTexts(const PendingGroup& p) {
  return {p.name, p.disabled ? kDisabledMark : kEnabledMark, p.lastUpdated,
          std::to_string(p.maxMessages), std::to_string(p.maxSize)};
}

const char* filterHeaderText(FilterHeader header) {
  switch (header) {
    case FilterHeader::Subject:
      return "Subject";
    case FilterHeader::From:
      return "From";
    case FilterHeader::Either:
      return "Subject or From";
  }
  // Reached only by a value outside the three enumerators.
  return "";
}

const char* filterKindText(FilterKind kind) {
  return kind == FilterKind::Thread ? "is the thread" : "contains";
}

std::vector<std::string> filterRowTexts(const FilterRule& rule) {
  return {filterHeaderText(rule.header), filterKindText(rule.kind),
          rule.newsgroup.empty() ? kAllNewsgroups : rule.newsgroup, rule.text};
}

// For newsgroups a, b, a and a rule on c, all valid names, the choices are a, b, c. An empty name
// is left out because it stands for all newsgroups, which the dialog lists itself.
std::vector<std::string> filterGroupChoices(const std::vector<std::string>& userGroups,
                                            const std::string& ruleGroup) {
  std::vector<std::string> choices;
  auto add = [&choices](const std::string& name) {
    FilterRule probe;  // a name the file can hold
    probe.newsgroup = name;
    // A filler, so that the rule is not judged on an empty text.
    probe.text = "x";
    if (!name.empty() && validFilterRule(probe) &&
        std::find(choices.begin(), choices.end(), name) == choices.end())
      choices.push_back(name);
  };
  for (const std::string& name : userGroups) add(name);
  add(ruleGroup);
  return choices;
}

std::optional<std::string> checkFilterRule(FilterRule& rule) {
  // all_of is true for an empty range, so an empty text is refused here too.
  if (std::all_of(rule.text.begin(), rule.text.end(), isWhiteSpace)) return kEnterFilterText;
  if (rule.header != FilterHeader::Subject) rule.kind = FilterKind::Contains;
  return std::nullopt;
}

}  // namespace zn
