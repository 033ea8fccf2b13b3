// A synchronization's worker side against a scripted news server: the conduit tests' world
// with real sockets.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "conduit/context/progress.h"
#include "conduit/context/sync_context.h"
#include "lib/base/system.h"
#include "lib/userconfig/protect.h"
#include "platform/syncmgr/handheld.h"
#include "sdk/hotsync/services.h"
#include "tests/support/idle_services.h"
#include "tests/support/nntp/scripted_server.h"
#include "tests/support/recording_log.h"
#include "tests/support/recording_progress.h"
#include "tests/support/store/store_world.h"
#include "tests/support/temp_dir.h"

namespace dltest {

using Entry = zntest::LogLine;
using Log = zntest::RecordingLog;

class World : public zntest::StoreWorld {
 public:
  // cards: the handheld's cards.txt (none when empty).
  explicit World(const std::string& cards = "");
  ~World();
  std::string userFile(const std::string& name) const { return file(name); }
  // A configured newsgroup row on the default server.
  zn::GroupEntry& addGroup(const std::string& name, int32_t maxMessages, uint32_t flags = 0);
  void useServer(const zntest::ScriptedNntpServer& server);
  // Ends the handheld session so that its databases are on disk.
  void closeHandheld();
};

// Builds the replies of a walk: a header block and body per article.
struct FakeArticle {
  std::string number;
  std::string messageId;
  std::string subject;
  std::string references;  // empty: no References header
  std::string body = "Hello.\r\n";
  std::string extraHeaders = std::string();  // whole lines with their CR LF
  std::string from = "Ann <ann@example.org>";
};
std::string headReply(const FakeArticle& a);
std::string bodyReply(const FakeArticle& a);

}  // namespace dltest
