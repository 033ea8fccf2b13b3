/*
 * Builds the surroundings of one conduit test from two temporary folders, one for the user's files
 * and one for the handheld's. The constructor and restart both go through start, which settles the
 * faults file, makes the handheld, builds the sync context on it and registers the conduit. Test
 * and handheld exchange databases as PDB files, so put and the reading methods work on the disk.
 */
#include "tests/support/store/store_world.h"

#include <filesystem>
#include <stdexcept>

namespace zntest {

StoreWorld::StoreWorld(const std::string& faults, bool network)
    : net_(network ? zn::systemNetStack() : noNet_) {
  if (network) net_.receiveTimeoutMs = 5000;
  std::filesystem::create_directory(user_.path() + "Zennet");
  start(faults);
}

StoreWorld::~StoreWorld() {
  if (handheld_) handheld_->unregisterConduit(ctx_->syncHandle);
}

// An empty text removes the faults file, so the faults of an earlier session do not carry over;
// removing a file that is not there is no error.
void StoreWorld::start(const std::string& faults) {
  if (faults.empty())
    std::filesystem::remove(palm_.file("faults.txt"));
  else
    writeFileBytes(palm_.file("faults.txt"), faults);
  handheld_ = std::make_unique<zn::Handheld>(palm_.path());
  ctx_ = std::make_unique<zn::SyncContext>(
      zn::SyncServices{*handheld_, log, progress, zn::systemClock(), net_, protector_});
  ctx_->userFolder = user_.path();
  if (handheld_->registerConduit(ctx_->syncHandle) != 0)
    throw std::runtime_error("the stand-in handheld refused registration: " +
                             handheld_->setupError());
}

void StoreWorld::restart(const std::string& faults) {
  handheld_->unregisterConduit(ctx_->syncHandle);
  // The context was built on the handheld, so it goes first, as it also does when the members are
  // destroyed in reverse order.
  ctx_.reset();
  handheld_.reset();
  start(faults);
}

std::string StoreWorld::file(const std::string& name) const {
  return zn::hostPath(user_.path() + "Zennet\\" + name);
}

void StoreWorld::put(const std::string& name, uint32_t type,
                     const std::vector<std::string>& records) {
  zn::PdbDatabase db;
  db.name = name;
  db.version = 1;
  db.type = type;
  db.creator = zn::kCreator;
  uint32_t id = 1;
  for (const std::string& r : records) db.records.push_back(zn::PdbRecord{id++, 0, r});
  // The seed is the next free ID: three records get IDs 1, 2 and 3 and leave 4; no records leave
  // 1.
  db.uniqueIdSeed = id;
  writeFileBytes(handheld_->databasePath(name), zn::serializePdb(db));
}

std::optional<zn::PdbDatabase> StoreWorld::database(const std::string& name) const {
  std::string path = handheld_->databasePath(name);
  if (!std::filesystem::exists(path)) return std::nullopt;
  zn::PdbDatabase db;
  if (!zn::parsePdb(readFileBytes(path), db)) throw std::runtime_error("bad PDB " + path);
  return db;
}

// A missing database and one without records both give an empty list; only database() tells them
// apart.
std::vector<std::string> StoreWorld::records(const std::string& name) const {
  std::vector<std::string> out;
  if (auto db = database(name))
    for (const zn::PdbRecord& r : db->records) out.push_back(r.bytes);
  return out;
}

std::vector<uint32_t> StoreWorld::ids(const std::string& name) const {
  std::vector<uint32_t> out;
  if (auto db = database(name))
    for (const zn::PdbRecord& r : db->records) out.push_back(r.uniqueId);
  return out;
}

void StoreWorld::setCards(const std::string& text) {
  writeFileBytes(palm_.file("cards.txt"), text);
}

}  // namespace zntest
