// The stand-ins' readers of outside files: PDB files in the handheld folder, the card and
// fault files, and log lines. The first byte chooses the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hslog/logfile.h"
#include "platform/syncmgr/handheld.h"
#include "platform/syncmgr/pdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // A database that parses is written back to bytes that parse to the same database.
      zn::PdbDatabase db;
      if (!zn::parsePdb(input, db)) break;
      zn::PdbDatabase again;
      if (!zn::parsePdb(zn::serializePdb(db), again)) std::abort();
      if (again.records.size() != db.records.size() || again.appInfo != db.appInfo ||
          again.sortInfo != db.sortInfo || again.name != db.name)
        std::abort();
      for (size_t i = 0; i < db.records.size(); ++i)
        if (again.records[i].bytes != db.records[i].bytes ||
            again.records[i].uniqueId != db.records[i].uniqueId)
          std::abort();
      break;
    }
    case 1: {
      std::vector<zn::FaultRule> rules;
      std::vector<uint32_t> cards;
      std::string error;
      zn::parseFaults(input, rules, &error);
      zn::parseCards(input, cards, &error);
      break;
    }
    case 2: {
      // A log line that parses is written out again byte for byte.
      zn::LogEntry e;
      if (zn::parseLogLine(input, e)) {
        zn::LogEntry back;
        if (!zn::parseLogLine(zn::formatLogLine(e), back) || !(back == e)) std::abort();
      }
      zn::LogEntry any{"conduit", 1, 0, input};
      if (!zn::parseLogLine(zn::formatLogLine(any), e) || !(e == any)) std::abort();
      break;
    }
  }
  return 0;
}
