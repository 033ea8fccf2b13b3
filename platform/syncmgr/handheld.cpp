/*
 * Carries out a conduit's database calls on in-memory copies of Palm database files. A conduit
 * registers, opens or creates databases to get handles, works on records through those handles,
 * then closes them or unregisters; changes reach the disk through writeBack. Public calls that
 * touch the shared tables hold mutex_, while the private helpers expect it to be held already and
 * must not lock it again, since it is not recursive. Most calls also consult the fault rules,
 * which can make an operation fail before it changes any database.
 */
#include "platform/syncmgr/handheld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "lib/base/numbers.h"
#include "lib/base/system.h"

namespace fs = std::filesystem;

namespace zn {

namespace {

// Well below the 255 possible handles, so allocateHandle finds a free one whenever this limit lets
// it search.
constexpr size_t kMaxOpenDatabases = 32;

// Opens at the end so that tellg gives the size. The output is swapped in only after a full read,
// so a failure leaves the caller's string as it was.
bool readWhole(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  std::streamoff size = in.tellg();
  if (size < 0) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  in.seekg(0);
  if (size > 0 && !in.read(&bytes[0], size)) return false;
  out.swap(bytes);
  return true;
}

// Writes the bytes to the file and forces them to the disk before returning.
bool writeDurably(const fs::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The new step stands before "&& ok" so that it runs even after an earlier failure; the other
  // way round, a short write would skip fclose and leak the file. The flush must precede the sync,
  // which sees only what stdio has handed to the system.
  ok = std::fflush(f) == 0 && ok;
#ifdef _WIN32
  ok = _commit(_fileno(f)) == 0 && ok;
#else
  ok = fsync(fileno(f)) == 0 && ok;
#endif
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// A database name becomes a file name: it must stay inside the folder and mean the same
// file on every system.
bool validDatabaseName(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  if (name == "." || name == "..") return false;
  if (name.front() == ' ' || name.back() == ' ' || name.back() == '.') return false;
  for (unsigned char c : name) {
    // This test also keeps a zero byte away from strchr below, which would match it against the
    // terminator of its list.
    if (c < 0x20 || c == 0x7F) return false;
    if (std::strchr("\\/:*?\"<>|", c)) return false;
  }
  return true;
}

std::vector<std::string> words(const std::string& line) {
  std::string content = line.substr(0, line.find('#'));
  std::istringstream in(content);
  std::vector<std::string> out;
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool parseUnsigned(const std::string& s, uint64_t max, uint64_t& value) {
  int64_t v = 0;
  // The limit is capped at INT64_MAX because parseWholeDecimal works on signed 64-bit values.
  if (!parseWholeDecimal(s, 0, max > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(max), v))
    return false;
  value = uint64_t(v);
  return true;
}

bool parseSigned32(const std::string& s, int32_t& value) {
  bool neg = !s.empty() && s[0] == '-';
  uint64_t v = 0;
  // The magnitude may be one larger for a negative number, so "-2147483648" is accepted and
  // "2147483648" is not. Negating in 64 bits keeps that lowest value from overflowing.
  if (!parseUnsigned(neg ? s.substr(1) : s, neg ? 0x80000000ull : 0x7FFFFFFFull, v)) return false;
  value = neg ? int32_t(-int64_t(v)) : int32_t(v);
  return true;
}

bool lineError(std::string* error, const char* file, int lineNo, const std::string& why) {
  if (error) *error = std::string(file) + " line " + std::to_string(lineNo) + ": " + why;
  return false;
}

const char* const kOperations[] = {"create", "open",      "close",    "write", "read",
                                   "remove", "removeall", "register", "card"};

}  // namespace

// Rules are gathered aside and handed over only when the whole text parses; after an error the
// caller's list is unchanged.
bool parseFaults(const std::string& text, std::vector<FaultRule>& rules, std::string* error) {
  std::istringstream in(text);
  std::string line;
  std::vector<FaultRule> out;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    if (w.size() < 3 || w.size() > 4)
      return lineError(error, "faults.txt", lineNo, "expected <operation> <database> <code> [<n>]");
    FaultRule r;
    r.operation = w[0];
    if (std::find(std::begin(kOperations), std::end(kOperations), r.operation) ==
        std::end(kOperations))
      return lineError(error, "faults.txt", lineNo, "unknown operation " + w[0]);
    r.database = w[1];
    if (r.database != "*" && !validDatabaseName(r.database))
      return lineError(error, "faults.txt", lineNo, "bad database name " + w[1]);
    // Zero is refused because fault() returns it to mean that no rule applies.
    if (!parseSigned32(w[2], r.code) || r.code == 0)
      return lineError(error, "faults.txt", lineNo, "the code must be a nonzero integer");
    if (w.size() == 4) {
      uint64_t n = 0;
      // Zero is refused here since nth 0 is the mark for a rule that fires on every call.
      if (!parseUnsigned(w[3], 0xFFFFFFFFull, n) || n == 0)
        return lineError(error, "faults.txt", lineNo, "n must be a count from 1");
      r.nth = uint32_t(n);
    }
    out.push_back(r);
  }
  rules = std::move(out);
  return true;
}

bool parseCards(const std::string& text, std::vector<uint32_t>& freeBytes, std::string* error) {
  std::istringstream in(text);
  std::string line;
  std::vector<uint32_t> out;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    uint64_t v = 0;
    if (w.size() != 1 || !parseUnsigned(w[0], 0xFFFFFFFFull, v))
      return lineError(error, "cards.txt", lineNo, "expected the card's free bytes");
    out.push_back(uint32_t(v));
  }
  freeBytes = std::move(out);
  return true;
}

// The first setup error is kept: when cards.txt is bad, faults.txt is not parsed at all. A missing
// file is no error.
Handheld::Handheld(std::string folder) : folder_(std::move(folder)) {
  fs::path dir(hostPath(folder_));
  std::string text;
  if (readWhole(dir / "cards.txt", text)) {
    if (!parseCards(text, cards_, &setupError_)) cards_.clear();
  } else {
    cards_.push_back(kDefaultCardFreeBytes);
  }
  if (readWhole(dir / "faults.txt", text) && setupError_.empty()) {
    if (!parseFaults(text, faults_, &setupError_)) faults_.clear();
  }
}

// Results of the last write-back are dropped here, so a caller that must know of a failure has to
// close or unregister first.
Handheld::~Handheld() {
  std::lock_guard<std::mutex> lock(mutex_);
  flushAll();
}

std::string Handheld::databasePath(const std::string& name) const {
  return (fs::path(hostPath(folder_)) / (name + ".pdb")).string();
}

// Each matching rule counts the call, even after an earlier rule has supplied the code, so the
// n-th call means the same for each of them. The first firing rule in file order wins. With "write
// * 5 2" and "write Memo 7 1", the first write to Memo returns 7 and the second returns 5.
int32_t Handheld::fault(const char* operation, const std::string& database) {
  int32_t result = 0;
  for (FaultRule& r : faults_) {
    if (r.operation != operation || (r.database != "*" && r.database != database)) continue;
    ++r.calls;
    if (result == 0 && (r.nth == 0 || r.calls == r.nth)) result = r.code;
  }
  return result;
}

// Card 0 always holds the databases, whatever the card file says of its memory; another
// card only when the card file lists it. All cards share the folder.
bool Handheld::cardHoldsDatabases(uint8_t card) const { return card == 0 || card < cards_.size(); }

Handheld::OpenDb* Handheld::find(uint8_t db) {
  auto it = open_.find(db);
  return it == open_.end() ? nullptr : it->second.get();
}

// Gives the lowest free number from 1 up; 0 is never a handle. Numbers are reused: with 1, 2 and 3
// open, closing 2 makes the next open return 2. The slot is not reserved until the caller stores
// into open_.
int32_t Handheld::allocateHandle(uint8_t& db) {
  if (open_.size() >= kMaxOpenDatabases) return kHhErrTooManyOpen;
  for (unsigned h = 1; h <= 255; ++h) {
    if (!open_.count(uint8_t(h))) {
      db = uint8_t(h);
      return 0;
    }
  }
  return kHhErrTooManyOpen;
}

// Rebuilds the map from record ID to position, needed whenever positions shift. If a file holds
// the same ID twice, the later record is the one found by ID.
void Handheld::reindex(OpenDb& db) {
  db.indexOfId.clear();
  for (size_t i = 0; i < db.pdb.records.size(); ++i) db.indexOfId[db.pdb.records[i].uniqueId] = i;
}

int32_t Handheld::writeBack(OpenDb& db) {
  // A database that was only read keeps its file, modification date and modification number.
  if (!db.dirty) return 0;
  db.pdb.modificationDate = palmTimeNow();
  ++db.pdb.modificationNumber;
  fs::path target(databasePath(db.name));
  fs::path aside(target.string() + ".tmp");
  // The old file stays untouched until the complete new one is on the disk, so a failure at this
  // step costs only the side file.
  if (!writeDurably(aside, serializePdb(db.pdb))) {
    std::error_code ec;
    fs::remove(aside, ec);
    return kHhErrIo;
  }
  std::error_code ec;
  fs::rename(aside, target, ec);
  if (ec) {
    fs::remove(aside, ec);
    return kHhErrIo;
  }
  // Cleared only after the rename; after a failure the database still counts as changed and a
  // later call tries again.
  db.dirty = false;
  return 0;
}

void Handheld::flushAll() {
  for (auto& [handle, db] : open_) writeBack(*db);
}

int32_t Handheld::registerConduit(uint32_t& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!setupError_.empty()) return kHhErrBadArgument;
  // Checked before the test for an existing registration, so refused attempts count towards an
  // n-th call rule too.
  if (int32_t f = fault("register", "*")) return f;
  if (registered_) return kHhErrAlreadyRegistered;
  registered_ = true;
  // A new number for each registration makes a handle left from an earlier one fail in
  // unregisterConduit.
  registration_ = nextRegistration_++;
  handle = registration_;
  return 0;
}

int32_t Handheld::unregisterConduit(uint32_t handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_ || handle != registration_) return kHhErrNotRegistered;
  // Databases the conduit left open are closed for it.
  int32_t result = 0;
  // A failed write does not stop the loop: the remaining databases are still written, and the
  // first error is returned.
  for (auto& [h, db] : open_) {
    int32_t r = writeBack(*db);
    if (result == 0) result = r;
  }
  open_.clear();
  registered_ = false;
  return result;
}

int32_t Handheld::openDatabase(const std::string& name, uint8_t card, uint8_t /*mode*/, uint8_t& db) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) return kHhErrNotRegistered;
  if (!validDatabaseName(name)) return kHhErrBadArgument;
  if (int32_t f = fault("open", name)) return f;
  if (!cardHoldsDatabases(card)) return kHhErrNotFound;
  // One name may be open only once, because two copies in memory would overwrite each other's
  // changes in the same file.
  for (auto& [h, o] : open_)
    if (o->name == name) return kHhErrAlreadyOpen;
  std::string bytes;
  std::error_code ec;
  fs::path path(databasePath(name));
  if (!fs::is_regular_file(path, ec)) return kHhErrNotFound;
  if (!readWhole(path, bytes)) return kHhErrIo;
  auto o = std::make_unique<OpenDb>();
  if (!parsePdb(bytes, o->pdb)) return kHhErrCorrupt;
  uint8_t h = 0;
  if (int32_t r = allocateHandle(h)) return r;
  o->name = name;
  reindex(*o);
  // Stored last, so a missing, unreadable or corrupt file takes up no handle.
  open_[h] = std::move(o);
  db = h;
  return 0;
}

int32_t Handheld::createDatabase(const DbCreateInfo& info, uint8_t& db) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) return kHhErrNotRegistered;
  if (!validDatabaseName(info.name)) return kHhErrBadArgument;
  if (int32_t f = fault("create", info.name)) return f;
  if (!cardHoldsDatabases(info.card)) return kHhErrNotFound;
  for (auto& [h, o] : open_)
    if (o->name == info.name) return kHhErrExists;
  std::error_code ec;
  if (fs::exists(fs::path(databasePath(info.name)), ec)) return kHhErrExists;
  // The handle is found before the file is written, so reaching the open limit leaves no new file
  // behind.
  uint8_t h = 0;
  if (int32_t r = allocateHandle(h)) return r;
  auto o = std::make_unique<OpenDb>();
  o->name = info.name;
  PdbDatabase& p = o->pdb;
  p.name = info.name;
  // The resource-database bit is never set: these are record databases.
  p.attributes = uint16_t(info.flags & 0xFFFE);
  p.version = info.version;
  p.creationDate = p.modificationDate = palmTimeNow();
  p.type = info.type;
  p.creator = info.creator;
  p.uniqueIdSeed = 1;
  o->dirty = true;
  // The new database exists on the handheld at once, empty.
  if (int32_t r = writeBack(*o)) return r;
  open_[h] = std::move(o);
  db = h;
  return 0;
}

int32_t Handheld::closeDatabase(uint8_t db) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) return kHhErrNotRegistered;
  OpenDb* o = find(db);
  if (!o) return kHhErrBadHandle;
  // An injected fault returns before anything happens: the database stays open and the close can
  // be repeated. After a real write error the handle is gone all the same.
  if (int32_t f = fault("close", o->name)) return f;
  int32_t r = writeBack(*o);
  open_.erase(db);
  return r;
}

// Replacing a record this way resets its attributes and category to 0, and an ID chosen for
// recordId 0 is not reported; writeRecordEx serves callers that need either.
int32_t Handheld::writeRecord(uint8_t db, uint32_t recordId, const void* data, uint32_t size) {
  uint32_t newId = 0;
  return writeRecordEx(db, recordId, 0, 0, data, size, newId);
}

int32_t Handheld::writeRecordEx(uint8_t db, uint32_t recordId, uint8_t attributes,
                                uint16_t category, const void* data, uint32_t size,
                                uint32_t& newId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) return kHhErrNotRegistered;
  OpenDb* o = find(db);
  if (!o) return kHhErrBadHandle;
  if (int32_t f = fault("write", o->name)) return f;
  // Null data is allowed for an empty record. The category must fit the low four bits of the
  // attribute byte, hence 15 at most.
  if (recordId > kPdbMaxUniqueId || size > kMaxRecordSize || (size && !data) || category > 15)
    return kHhErrBadArgument;
  PdbDatabase& p = o->pdb;
  // At the limit of 65535 records a new one is refused, but an existing ID can still be
  // overwritten.
  if (p.records.size() >= 0xFFFF && !(recordId && o->indexOfId.count(recordId)))
    return kHhErrBadArgument;
  uint32_t id = recordId;
  if (id == 0) {
    // A fresh ID: the seed, skipping IDs in use and 0.
    id = p.uniqueIdSeed;
    for (;;) {
      if (id == 0 || id > kPdbMaxUniqueId) id = 1;
      if (!o->indexOfId.count(id)) break;
      ++id;
    }
  }
  PdbRecord rec;
  rec.uniqueId = id;
  // The caller's low bits are dropped in favour of the category: attributes 0x4A with category 3
  // are stored as 0x43.
  rec.attributes = uint8_t((attributes & 0xF0) | (category & 0x0F));
  rec.bytes.assign(static_cast<const char*>(data), size);
  // A known ID is replaced in place and keeps its index; an unknown one, even if the caller chose
  // it, goes to the end.
  auto it = o->indexOfId.find(id);
  if (it != o->indexOfId.end()) {
    p.records[it->second] = std::move(rec);
  } else {
    o->indexOfId[id] = p.records.size();
    p.records.push_back(std::move(rec));
  }
  // Keeps the seed beyond the ID just used, including one the caller supplied: with seed 7,
  // writing ID 500 moves it to 501, while ID 3 leaves it at 7. Past the highest ID it starts again
  // at 1, where the search above skips IDs in use.
  if (id >= p.uniqueIdSeed) p.uniqueIdSeed = id + 1 > kPdbMaxUniqueId ? 1 : id + 1;
  o->dirty = true;
  newId = id;
  return 0;
}

// Later records move down one index, so the map is rebuilt and a caller walking by index must stay
// on the same index after a removal. The cost grows with the number of records.
int32_t Handheld::removeRecord(uint8_t db, uint32_t recordId) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) return kHhErrNotRegistered;
  OpenDb* o = find(db);
  if (!o) return kHhErrBadHandle;
  if (int32_t f = fault("remove", o->name)) return f;
  auto it = o->indexOfId.find(recordId);
  if (it == o->indexOfId.end()) return kHhErrNotFound;
  o->pdb.records.erase(o->pdb.records.begin() + std::ptrdiff_t(it->second));
  reindex(*o);
  o->dirty = true;
  return 0;
}

int32_t Handheld::readRecordByIndex(uint8_t db, uint16_t index, void* buffer, uint16_t bufferSize,
                                    uint32_t& recordId, uint32_t& size) {
  uint8_t attributes = 0;
  uint16_t category = 0;
  return readRecordByIndexEx(db, index, buffer, bufferSize, recordId, size, attributes, category);
}

int32_t Handheld::readRecordByIndexEx(uint8_t db, uint16_t index, void* buffer,
                                      uint16_t bufferSize, uint32_t& recordId, uint32_t& size,
                                      uint8_t& attributes, uint16_t& category) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) return kHhErrNotRegistered;
  OpenDb* o = find(db);
  if (!o) return kHhErrBadHandle;
  if (int32_t f = fault("read", o->name)) return f;
  // Running past the last record gives kHhErrNotFound, which can end a loop over the indexes. The
  // output parameters are set only on success.
  if (index >= o->pdb.records.size()) return kHhErrNotFound;
  if (bufferSize && !buffer) return kHhErrBadArgument;
  const PdbRecord& r = o->pdb.records[index];
  // A short buffer is not an error: a 10-byte record read into 4 bytes copies 4, sets size to 10
  // and returns 0. The caller must compare size with its buffer; a bufferSize of 0 just asks for
  // the size.
  size_t n = std::min<size_t>(bufferSize, r.bytes.size());
  if (n) std::memcpy(buffer, r.bytes.data(), n);
  recordId = r.uniqueId;
  size = uint32_t(r.bytes.size());
  attributes = uint8_t(r.attributes & 0xF0);
  category = uint16_t(r.attributes & 0x0F);
  return 0;
}

// The ID seed is left alone, so new records do not start again from the first IDs. The file keeps
// its old records until the next write-back.
int32_t Handheld::removeAllRecords(uint8_t db) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) return kHhErrNotRegistered;
  OpenDb* o = find(db);
  if (!o) return kHhErrBadHandle;
  if (int32_t f = fault("removeall", o->name)) return f;
  o->pdb.records.clear();
  o->indexOfId.clear();
  o->dirty = true;
  return 0;
}

int32_t Handheld::yieldCycles(uint16_t cycles) {
  // Not under the lock: the HotSync thread yields while the worker may be in another call.
  (void)cycles;
  yields_.fetch_add(1);
  return 0;
}

int32_t Handheld::readCardInfo(uint8_t card, uint32_t& freeBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!registered_) return kHhErrNotRegistered;
  if (int32_t f = fault("card", "*")) return f;
  // Unlike the check for databases, card 0 gets no exception here: a cards.txt without entries
  // makes it kHhErrNotFound.
  if (card >= cards_.size()) return kHhErrNotFound;
  freeBytes = cards_[card];
  return 0;
}

size_t Handheld::openDatabaseCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_.size();
}

bool Handheld::registered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registered_;
}

// With open_ emptied, the destructor has nothing to flush, so the files keep their last written
// state. Clearing the registration lets a conduit register again on the same object.
void Handheld::abandonForTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_.clear();
  registered_ = false;
}

}  // namespace zn
