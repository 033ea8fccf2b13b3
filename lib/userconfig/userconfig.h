// zn.dat: one handheld user's news server, login, identity and newsgroups.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zn {

class HotSyncLog;
class Clock;

struct GroupConfig {
  // Each option is one bit of flags, so they combine freely and are tested one by one with the
  // methods below.
  enum : uint32_t {
    kNewMessagesOnly = 1u << 0,
    kLeaveOldMessages = 1u << 1,
    kGroupBySubject = 1u << 2,
    kOldToNew = 1u << 3,
    kUseAlternateServer = 1u << 4,
  };
  std::string name;
  int32_t maxMessages = 0;
  int32_t maxSize = 0;
  std::string lastUpdated;
  bool disabled = false;
  // A new newsgroup starts with two options set, 2 | 4 = 6.
  uint32_t flags = kLeaveOldMessages | kGroupBySubject;
  std::string altServer;
  int32_t altPort = 0;
  uint32_t altAuthRequired = 0;
  std::string altUserName;
  std::string altPassword;  // plain, in memory only

  bool newMessagesOnly() const { return flags & kNewMessagesOnly; }
  bool leaveOldMessages() const { return flags & kLeaveOldMessages; }
  bool groupBySubject() const { return flags & kGroupBySubject; }
  bool oldToNew() const { return flags & kOldToNew; }
  bool useAlternateServer() const { return flags & kUseAlternateServer; }
};

// The initial values matter: readUserConfig leaves a member alone when the file holds no value for
// it, so port then stays at 119, the standard port for news.
struct UserConfig {
  std::string server;
  bool authRequired = false;
  std::string userName;
  std::string password;  // plain, in memory only
  int32_t port = 119;
  std::string realName;
  std::string email;
  std::vector<GroupConfig> groups;
};

}  // namespace zn
