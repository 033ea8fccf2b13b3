// The conduit tests' world: a user folder with its Zennet folder, a stand-in handheld
// folder (PDB files, faults.txt, cards.txt), a log and a progress window that record, and
// either no network or the real one (for a scripted news server).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conduit/context/sync_context.h"
#include "lib/base/system.h"
#include "lib/userconfig/protect.h"
#include "net/socket.h"
#include "platform/syncmgr/handheld.h"
#include "platform/syncmgr/pdb.h"
#include "sdk/hotsync/services.h"
#include "tests/support/idle_services.h"
#include "tests/support/recording_log.h"
#include "tests/support/recording_progress.h"
#include "tests/support/temp_dir.h"

namespace zntest {

// File contents as the program's text files hold them on this system.
inline std::string text(const std::string& s) {
#ifdef _WIN32
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
#else
  return s;
#endif
}

class StoreWorld {
 public:
  // faults: the text of the handheld's faults.txt (none when empty); network: real sockets
  // (with a 5-second receive time-out) instead of a network that refuses every connection.
  explicit StoreWorld(const std::string& faults = "", bool network = false);
  ~StoreWorld();

  zn::SyncContext& ctx() { return *ctx_; }
  zn::Handheld& handheld() { return *handheld_; }
  // Ends the handheld session (databases written back) and starts a new one with these
  // faults; the user's files and the log stay.
  void restart(const std::string& faults = "");

  // Path of a file in the Zennet folder, for the test's own reading and writing.
  std::string file(const std::string& name) const;
  // Path of a file in the handheld folder.
  std::string palmFile(const std::string& name) const { return palm_.file(name); }

  // The handheld's databases as files: write one with these records (IDs 1, 2, ...),
  // read one back (none when it does not exist).
  void put(const std::string& name, uint32_t type, const std::vector<std::string>& records);
  std::optional<zn::PdbDatabase> database(const std::string& name) const;
  std::vector<std::string> records(const std::string& name) const;
  std::vector<uint32_t> ids(const std::string& name) const;
  void setCards(const std::string& text);

  RecordingLog log;
  RecordingProgress progress;

 private:
  void start(const std::string& faults);

  TempDir user_;
  TempDir palm_;
  NoNet noNet_;
  zn::NetStack& net_;
  PlainProtector protector_;
  std::unique_ptr<zn::Handheld> handheld_;
  std::unique_ptr<zn::SyncContext> ctx_;
};

}  // namespace zntest
