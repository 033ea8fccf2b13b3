// The stand-in handheld: databases as PDB files, record IDs, faults, cards, crash safety.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/syncmgr/handheld.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using zntest::TempDir;

namespace {

// An independent reader of the PDB format, written from the format's description.
struct PdbView {
  // Header fields are kept as plain numbers in host order, so a test can compare them with what
  // the handheld was asked to store.
  std::string name;
  uint16_t attributes = 0, version = 0;
  uint32_t created = 0, modified = 0, type = 0, creator = 0, seed = 0, appInfo = 0, sortInfo = 0;
  // One entry of the record list together with its data. The offset counts from the start of the
  // file, and the ID takes three bytes there, hence its 24-bit range.
  struct Rec {
    uint32_t offset;
    uint8_t attr;
    uint32_t id;
    std::string bytes;
  };
  std::vector<Rec> recs;
};

// Reads n bytes, at most 4, with the highest first: 01 02 gives 0x0102, or 258. The cast to
// uint8_t stops a byte such as 0xFF from being sign-extended over the bits already read, and at()
// throws when the position is past the end.
uint32_t be(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(b.at(at + size_t(i)));
  return v;
}

// Reports problems with EXPECT and returns what it has so far, because ASSERT cannot be used in a
// function that returns a value. A caller may therefore get a view without records after a failure
// and should check the count before indexing.
PdbView readPdb(const std::string& path) {
  std::string b = zntest::readFileBytes(path);
  PdbView v;
  EXPECT_GE(b.size(), 78u) << path;
  if (b.size() < 78) return v;
  // The name field is 32 bytes with a closing zero. When the zero is missing strnlen stops at 32,
  // which the next check reports.
  v.name = std::string(b.c_str(), strnlen(b.c_str(), 32));
  EXPECT_LT(v.name.size(), 32u);
  v.attributes = uint16_t(be(b, 32, 2));
  v.version = uint16_t(be(b, 34, 2));
  v.created = be(b, 36, 4);
  v.modified = be(b, 40, 4);
  v.appInfo = be(b, 52, 4);
  v.sortInfo = be(b, 56, 4);
  v.type = be(b, 60, 4);
  v.creator = be(b, 64, 4);
  v.seed = be(b, 68, 4);
  EXPECT_EQ(be(b, 72, 4), 0u) << "next record list";
  size_t n = be(b, 76, 2);
  // The list starts after the 78-byte header and takes 8 bytes per record, so four records end it
  // at 110. Record data may begin there or later.
  size_t listEnd = 78 + 8 * n;
  EXPECT_LE(listEnd, b.size());
  if (listEnd > b.size()) return v;
  for (size_t i = 0; i < n; ++i) {
    size_t e = 78 + 8 * i;
    // Each entry is a 4-byte offset, one attribute byte and a 3-byte ID. The data is filled in
    // below, once the following offset is known.
    v.recs.push_back({be(b, e, 4), uint8_t(b[e + 4]), be(b, e + 5, 3), {}});
  }
  for (size_t i = 0; i < n; ++i) {
    uint32_t start = v.recs[i].offset;
    // The format stores no record lengths: a record runs to the start of the next one, and the
    // last to the end of the file. Two equal offsets mean an empty record.
    uint32_t end = i + 1 < n ? v.recs[i + 1].offset : uint32_t(b.size());
    EXPECT_GE(start, listEnd) << "record " << i;
    EXPECT_LE(start, end) << "record offsets ascend, record " << i;
    EXPECT_LE(end, b.size()) << "record " << i;
    // Repeats the checks as a condition because EXPECT does not stop the function, and a
    // descending pair would make the length wrap round.
    if (start >= listEnd && start <= end && end <= b.size())
      v.recs[i].bytes = b.substr(start, end - start);
  }
  return v;
}

// Turns a four-character code back into text, highest byte first, so a mismatch prints as letters
// instead of a number.
std::string str(uint32_t code) {
  std::string s;
  for (int sh = 24; sh >= 0; sh -= 8) s.push_back(char((code >> sh) & 0xFF));
  return s;
}

// Sets the name and type and leaves the rest at the defaults. Tests for another card change that
// field afterwards.
zn::DbCreateInfo info(const std::string& name, uint32_t type = zn::fourCC("ZNws")) {
  zn::DbCreateInfo i;
  i.name = name;
  i.type = type;
  return i;
}

// Keeps a conduit registered for the length of a scope. Declare it after the handheld, so that it
// is destroyed first and unregisters while the handheld still exists. Unregistering also writes
// back the databases left open, which some tests rely on instead of closing them.
struct Reg {
  zn::Handheld& hh;
  uint32_t handle = 0;
  explicit Reg(zn::Handheld& h) : hh(h) { EXPECT_EQ(hh.registerConduit(handle), 0); }
  ~Reg() { hh.unregisterConduit(handle); }
};

// The reported size is the record's full length and not the bytes copied, so the buffer has to be
// larger than the records read through this helper.
std::string readAt(zn::Handheld& hh, uint8_t db, uint16_t index, uint32_t* id = nullptr) {
  char buf[65535];
  uint32_t rid = 0, size = 0;
  EXPECT_EQ(hh.readRecordByIndex(db, index, buf, sizeof buf, rid, size), 0);
  if (id) *id = rid;
  return std::string(buf, size);
}

// Returns the ID the record ended up with: the one passed in, or a fresh one when id is 0.
// Attributes and category are stored as zero.
uint32_t write(zn::Handheld& hh, uint8_t db, uint32_t id, const std::string& bytes) {
  uint32_t newId = 0;
  EXPECT_EQ(hh.writeRecordEx(db, id, 0, 0, bytes.data(), uint32_t(bytes.size()), newId), 0);
  return newId;
}

}  // namespace

TEST(Handheld, RecordsRoundTripByteExactAndTheFileIsAValidPdb) {
  TempDir dir;
  // The literal is split after each \0 because a digit straight after it would join the escape:
  // "\012" is one newline byte, not a zero followed by "12".
  static const char kArticle[] = "3\0" "12\0" "-1\0" "7\0" "42\0" "\x95 Subject\0" "body\r\n";
  // Covers zeros inside a record, an empty record, a long run of high bytes and a record made of
  // zeros alone. sizeof keeps the article's final zero as well.
  const std::vector<std::string> records = {
      std::string(kArticle, sizeof kArticle),
      "", std::string(2048, '\xFF'), std::string("\0\0\0", 3)};
  std::vector<uint32_t> ids;
  {
    // The inner scope ends this handheld, so the checks below see what reached the file and not
    // what was held in memory.
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint8_t db = 0;
    ASSERT_EQ(hh.createDatabase(info("ZNSecondary"), db), 0);
    EXPECT_NE(db, 0);
    for (const std::string& r : records) ids.push_back(write(hh, db, 0, r));
    EXPECT_EQ(hh.closeDatabase(db), 0);
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_NE(ids[i], 0u);
    // Compares each ID with the earlier ones, so a repeat anywhere in the list is caught.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }

  PdbView v = readPdb(dir.file("ZNSecondary.pdb"));
  EXPECT_EQ(v.name, "ZNSecondary");
  EXPECT_EQ(str(v.creator), "Zvqk");
  EXPECT_EQ(str(v.type), "ZNws");
  EXPECT_EQ(v.version, 1);
  EXPECT_EQ(v.attributes & 1, 0) << "a record database, not a resource database";
  EXPECT_EQ(v.appInfo, 0u);
  EXPECT_EQ(v.sortInfo, 0u);
  // The limit is the span from 1904 to 1970: 66 years with 17 leap days are 24107 days of 86400
  // seconds. A time stored in seconds since 1970 would fall below it today.
  EXPECT_GT(v.created, 2082844800u) << "a date after 1970 in seconds since 1904";
  EXPECT_GE(v.modified, v.created);
  ASSERT_EQ(v.recs.size(), records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(v.recs[i].bytes, records[i]) << i;
    EXPECT_EQ(v.recs[i].id, ids[i]) << i;
    EXPECT_EQ(v.recs[i].attr, 0) << i;
    EXPECT_GT(v.seed, ids[i]) << "the seed is past every ID given";
  }

  // Read back through a new handheld: bytes, IDs and sizes.
  zn::Handheld hh(dir.path());
  Reg reg(hh);
  uint8_t db = 0;
  ASSERT_EQ(hh.openDatabase("ZNSecondary", 0, zn::kOpenMode, db), 0);
  // Indexes follow the order of writing, so record i must carry both the bytes and the ID of the
  // i-th write.
  for (uint16_t i = 0; i < records.size(); ++i) {
    uint32_t id = 0;
    EXPECT_EQ(readAt(hh, db, i, &id), records[i]);
    EXPECT_EQ(id, ids[i]);
  }
  char buf[16];
  uint32_t id = 0, size = 0;
  // Four records use the indexes 0 to 3, so 4 is the first one past the end. Loops that read until
  // an error depend on this result.
  EXPECT_EQ(hh.readRecordByIndex(db, uint16_t(records.size()), buf, sizeof buf, id, size),
            zn::kHhErrNotFound);
  // A short buffer gets the first bytes; the full size is reported.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(hh.readRecordByIndex(db, 2, buf, 5, id, size), 0);
  EXPECT_EQ(size, 2048u);
  // The sixth byte must still be the fill character, which shows that the copy stopped at the five
  // bytes allowed.
  EXPECT_EQ(std::string(buf, 6), std::string(5, '\xFF') + "#");
}

TEST(Handheld, RecordIdsFreshGivenAndReplaced) {
  TempDir dir;
  zn::Handheld hh(dir.path());
  Reg reg(hh);
  uint8_t db = 0;
  ASSERT_EQ(hh.createDatabase(info("ZNMain", zn::fourCC("ZDta")), db), 0);
  // An ID that is not yet in use is taken as given and adds a record.
  EXPECT_EQ(write(hh, db, 1, "one"), 1u);
  EXPECT_EQ(write(hh, db, 2, "two"), 2u);
  EXPECT_EQ(write(hh, db, 7, "seven"), 7u);
  EXPECT_EQ(write(hh, db, 2, "TWO"), 2u) << "an existing ID is replaced in place";
  // The highest ID so far is 7, so the fresh one is 8; the gap from 3 to 6 is not filled.
  EXPECT_EQ(write(hh, db, 0, "fresh"), 8u) << "fresh IDs come after every ID in use";
  uint32_t id = 0;
  // The replaced record keeps index 1, and the fresh one stands at index 3, so the second write to
  // ID 2 added nothing to the list.
  EXPECT_EQ(readAt(hh, db, 1, &id), "TWO");
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(readAt(hh, db, 3, &id), "fresh");

  uint32_t newId = 0;
  // IDs have three bytes in the file, so 0xFFFFFF is the largest and this is the first that does
  // not fit.
  EXPECT_EQ(hh.writeRecordEx(db, 0x1000000, 0, 0, "x", 1, newId), zn::kHhErrBadArgument);
  // One byte above the limit, the smallest size that has to be refused.
  std::string big(zn::kMaxRecordSize + 1, 'x');
  EXPECT_EQ(hh.writeRecord(db, 0, big.data(), uint32_t(big.size())), zn::kHhErrBadArgument);
  EXPECT_EQ(hh.writeRecord(99, 0, "x", 1), zn::kHhErrBadHandle);

  // Attributes and category travel with the record.
  ASSERT_EQ(hh.writeRecordEx(db, 0, 0x40, 3, "cat", 3, newId), 0);
  char buf[8];
  uint32_t size = 0;
  uint8_t attr = 0;
  uint16_t cat = 0;
  // Index 4 is the fifth record: one, TWO, seven, fresh, cat.
  ASSERT_EQ(hh.readRecordByIndexEx(db, 4, buf, sizeof buf, id, size, attr, cat), 0);
  EXPECT_EQ(attr, 0x40);
  EXPECT_EQ(cat, 3);
  EXPECT_EQ(hh.closeDatabase(db), 0);
  // The file has one byte for both values, with the category in the low four bits: 0x40 and 3 make
  // 0x43. Reading through the handheld splits them again.
  EXPECT_EQ(readPdb(dir.file("ZNMain.pdb")).recs.at(4).attr, 0x43);
}

TEST(Handheld, RemoveAndRemoveAll) {
  TempDir dir;
  {
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint8_t db = 0;
    ASSERT_EQ(hh.createDatabase(info("ZNPosted"), db), 0);
    // With the third write below, the records a, b and c stand at indexes 0, 1 and 2.
    uint32_t a = write(hh, db, 0, "a"), b = write(hh, db, 0, "b");
    write(hh, db, 0, "c");
    EXPECT_EQ(hh.removeRecord(db, b), 0);
    EXPECT_EQ(hh.removeRecord(db, b), zn::kHhErrNotFound);
    EXPECT_EQ(readAt(hh, db, 0), "a");
    // Removal closes the gap, so "c" moves from index 2 to index 1 and indexes noted earlier no
    // longer hold. IDs do not change.
    EXPECT_EQ(readAt(hh, db, 1), "c");
    EXPECT_EQ(write(hh, db, a, "A"), a) << "IDs still found after a removal";
    EXPECT_EQ(readAt(hh, db, 0), "A");
    EXPECT_EQ(hh.closeDatabase(db), 0);
    EXPECT_EQ(readPdb(dir.file("ZNPosted.pdb")).recs.size(), 2u);

    ASSERT_EQ(hh.openDatabase("ZNPosted", 0, zn::kOpenMode, db), 0);
    EXPECT_EQ(hh.removeAllRecords(db), 0);
    char buf[4];
    uint32_t id = 0, size = 0;
    EXPECT_EQ(hh.readRecordByIndex(db, 0, buf, sizeof buf, id, size), zn::kHhErrNotFound);
    // Removing the records does not set the ID counter back, so an ID remembered from before
    // cannot come to mean a different record.
    uint32_t again = write(hh, db, 0, "d");
    EXPECT_NE(again, a) << "IDs are not reused after remove all";
    // Left open: unregistering writes it back.
  }
  PdbView v = readPdb(dir.file("ZNPosted.pdb"));
  ASSERT_EQ(v.recs.size(), 1u);
  EXPECT_EQ(v.recs[0].bytes, "d");
}

TEST(Handheld, OpenCreateAndRegistrationErrors) {
  TempDir dir;
  zn::Handheld hh(dir.path());
  uint8_t db = 0;
  // Databases are out of reach until a conduit has registered.
  EXPECT_EQ(hh.createDatabase(info("ZNMain"), db), zn::kHhErrNotRegistered);
  uint32_t handle = 0, other = 0;
  ASSERT_EQ(hh.registerConduit(handle), 0);
  EXPECT_NE(handle, 0u);
  // One conduit at a time: a second registration is refused while the first one lasts.
  EXPECT_EQ(hh.registerConduit(other), zn::kHhErrAlreadyRegistered);

  EXPECT_EQ(hh.openDatabase("ZNMain", 0, zn::kOpenMode, db), zn::kHhErrNotFound);
  ASSERT_EQ(hh.createDatabase(info("ZNMain"), db), 0);
  EXPECT_TRUE(fs::exists(dir.file("ZNMain.pdb"))) << "a created database is on the handheld at once";
  uint8_t db2 = 0;
  // While the database is open, creating it again reports that it exists and opening it again
  // reports that it is open, so a caller can tell the two apart.
  EXPECT_EQ(hh.createDatabase(info("ZNMain"), db2), zn::kHhErrExists);
  EXPECT_EQ(hh.openDatabase("ZNMain", 0, zn::kOpenMode, db2), zn::kHhErrAlreadyOpen);
  EXPECT_EQ(hh.closeDatabase(db), 0);
  // The handle ends with the first close, and a second close with it is an error.
  EXPECT_EQ(hh.closeDatabase(db), zn::kHhErrBadHandle);
  // Closing makes no difference here, because the file on the handheld is what makes the name
  // taken.
  EXPECT_EQ(hh.createDatabase(info("ZNMain"), db2), zn::kHhErrExists);
  EXPECT_EQ(hh.openDatabase("ZNMain", 1, zn::kOpenMode, db2), zn::kHhErrNotFound) << "no card 1";

  // A database name becomes a file name, so separators, "..", a colon, a leading space and a
  // trailing dot are refused. A name of 32 characters leaves no room for the closing zero in the
  // 32-byte field. Opening applies the same rules as creating.
  for (const char* bad : {"", "..", "a/b", "a\\b", "..\\up", "c:x", "trailing.", " lead",
                          "name-of-32-characters-exactly-xx"}) {
    EXPECT_EQ(hh.createDatabase(info(bad), db2), zn::kHhErrBadArgument) << bad;
    EXPECT_EQ(hh.openDatabase(bad, 0, zn::kOpenMode, db2), zn::kHhErrBadArgument) << bad;
  }
  // The longest name that fits, 31 characters and a zero. This database stays open, and
  // unregistering below has to close it.
  EXPECT_EQ(hh.createDatabase(info("name-of-31-characters-exactly-x"), db2), 0);

  zntest::writeFileBytes(dir.file("Broken.pdb"), "not a database");
  // The name is fine and the file exists, so the failure comes from its contents and has its own
  // code.
  EXPECT_EQ(hh.openDatabase("Broken", 0, zn::kOpenMode, db2), zn::kHhErrCorrupt);

  // A wrong handle must not end the registration, which is why the right one still works on the
  // next line.
  EXPECT_EQ(hh.unregisterConduit(handle + 1), zn::kHhErrNotRegistered);
  EXPECT_EQ(hh.unregisterConduit(handle), 0);
  EXPECT_EQ(hh.openDatabaseCount(), 0u) << "unregistering closes what was left open";
  EXPECT_EQ(hh.openDatabase("ZNMain", 0, zn::kOpenMode, db), zn::kHhErrNotRegistered);
  EXPECT_EQ(hh.registerConduit(other), 0);
  EXPECT_NE(other, handle) << "each registration has its own handle";
  EXPECT_EQ(hh.unregisterConduit(other), 0);
}

TEST(Handheld, FaultsFailTheNamedOperationEveryTimeOrOnTheNthCall) {
  TempDir dir;
  // Each line names an operation, a database or "*", the code to return, and optionally which
  // matching call is to fail. Without that number each matching call fails. Text after "#" is a
  // comment, and empty lines are skipped.
  zntest::writeFileBytes(dir.file("faults.txt"),
                         "# operation database code [n]\n"
                         "write ZNSecondary 4 3\n"
                         "read ZNMain -7\n"
                         "open ZNInfo 5\n"
                         "removeall ZNNumbers 9 2\n"
                         "create * 11 2   # any database\n"
                         "\n");
  zn::Handheld hh(dir.path());
  ASSERT_EQ(hh.setupError(), "");
  Reg reg(hh);
  uint8_t sec = 0, main = 0, num = 0, info2 = 0;
  // This counts as the first create for the "*" rule, which makes the next one the second. The
  // third create succeeds again.
  ASSERT_EQ(hh.createDatabase(info("ZNSecondary"), sec), 0);
  EXPECT_EQ(hh.createDatabase(info("ZNMain"), main), 11) << "the 2nd create of any database";
  EXPECT_FALSE(fs::exists(dir.file("ZNMain.pdb"))) << "a failed operation has no effect";
  ASSERT_EQ(hh.createDatabase(info("ZNMain"), main), 0);
  ASSERT_EQ(hh.createDatabase(info("ZNNumbers"), num), 0);

  std::vector<int32_t> results;
  for (int i = 0; i < 5; ++i) results.push_back(hh.writeRecord(sec, 0, "r", 1));
  // Only the third write returns the code. It stores nothing, so five calls leave four records, as
  // the file shows at the end of the test.
  EXPECT_EQ(results, (std::vector<int32_t>{0, 0, 4, 0, 0}));
  EXPECT_EQ(write(hh, main, 0, "m"), 1u);
  char buf[4];
  uint32_t id = 0, size = 0;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(hh.readRecordByIndex(main, 0, buf, sizeof buf, id, size), -7) << "every call";
  EXPECT_EQ(hh.readRecordByIndex(sec, 0, buf, sizeof buf, id, size), 0) << "other databases read";
  EXPECT_EQ(hh.removeAllRecords(num), 0);
  // The second call fails and the third works again: a numbered fault fires once.
  EXPECT_EQ(hh.removeAllRecords(num), 9);
  EXPECT_EQ(hh.removeAllRecords(num), 0);
  // No ZNInfo exists, which would normally give kHhErrNotFound. Getting 5 shows that the fault
  // comes before the search for the database.
  EXPECT_EQ(hh.openDatabase("ZNInfo", 0, zn::kOpenMode, info2), 5);
  EXPECT_EQ(hh.closeDatabase(sec), 0);
  EXPECT_EQ(readPdb(dir.file("ZNSecondary.pdb")).recs.size(), 4u);
}

TEST(Handheld, RegisterFaultAndBadSetupFilesRefuseRegistration) {
  struct Case {
    const char* file;
    const char* text;
    // The results expected from the first and the second attempt to register on the same handheld.
    int32_t first, second;
  };
  const Case cases[] = {
      {"faults.txt", "register * 12\n", 12, 12},
      {"faults.txt", "register * 12 2\n", 0, 12},
      {"faults.txt", "write ZNMain\n", zn::kHhErrBadArgument, zn::kHhErrBadArgument},
      {"faults.txt", "explode ZNMain 3\n", zn::kHhErrBadArgument, zn::kHhErrBadArgument},
      {"faults.txt", "write ZNMain 0\n", zn::kHhErrBadArgument, zn::kHhErrBadArgument},
      {"faults.txt", "write ../x 3\n", zn::kHhErrBadArgument, zn::kHhErrBadArgument},
      {"cards.txt", "lots\n", zn::kHhErrBadArgument, zn::kHhErrBadArgument},
  };
  for (const Case& c : cases) {
    TempDir dir;
    zntest::writeFileBytes(dir.file(c.file), c.text);
    zn::Handheld hh(dir.path());
    uint32_t h = 0;
    int32_t r1 = hh.registerConduit(h);
    // A registration that worked has to be given back first, or the second attempt would be
    // refused for being a second one and not because of the fault.
    if (r1 == 0) hh.unregisterConduit(h);
    EXPECT_EQ(r1, c.first) << c.text;
    EXPECT_EQ(hh.registerConduit(h), c.second) << c.text;
    // A register fault is valid setup and leaves no error text. A file that cannot be understood
    // does, and it makes both attempts fail. A fault code of 0 belongs there, as 0 is the result
    // for success.
    EXPECT_EQ(hh.setupError().empty(), c.first != zn::kHhErrBadArgument) << hh.setupError();
  }
}

TEST(Handheld, CardsFromTheCardFileOrOneCardOfFourMegabytes) {
  {
    TempDir dir;
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint32_t free = 0;
    EXPECT_EQ(hh.readCardInfo(0, free), 0);
    // Without a card file there is a single card, number 0, with 4 * 1024 * 1024 = 4194304 bytes
    // free.
    EXPECT_EQ(free, 4u * 1024 * 1024);
    EXPECT_EQ(hh.readCardInfo(1, free), zn::kHhErrNotFound);
  }
  {
    TempDir dir;
    // A card's number is its place among the lines that are not comments. The second value is the
    // largest a uint32_t can hold and must come through unchanged.
    zntest::writeFileBytes(dir.file("cards.txt"), "# free bytes per card\n1000\n4294967295\n");
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint32_t free = 0;
    EXPECT_EQ(hh.readCardInfo(0, free), 0);
    EXPECT_EQ(free, 1000u);
    EXPECT_EQ(hh.readCardInfo(1, free), 0);
    EXPECT_EQ(free, 4294967295u);
    EXPECT_EQ(hh.readCardInfo(2, free), zn::kHhErrNotFound);
  }
  {
    TempDir dir;
    // An empty file is not the same as a missing one: it means no cards instead of the default
    // card.
    zntest::writeFileBytes(dir.file("cards.txt"), "");
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint32_t free = 0;
    EXPECT_EQ(hh.readCardInfo(0, free), zn::kHhErrNotFound) << "an empty card file: no card";
    uint8_t db = 0;
    EXPECT_EQ(hh.createDatabase(info("ZNMain"), db), 0) << "databases stay on card 0";
    zn::DbCreateInfo onCard1 = info("ZNOther");
    onCard1.card = 1;
    // Creating on card 0 works even with no card listed, but any other card has to be in the card
    // file.
    EXPECT_EQ(hh.createDatabase(onCard1, db), zn::kHhErrNotFound);
  }
  {
    TempDir dir;
    zntest::writeFileBytes(dir.file("cards.txt"), "100\n200\n");
    zntest::writeFileBytes(dir.file("faults.txt"), "card * 31 2\n");
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint32_t free = 0;
    // The first card call uses up one count although it asks about a different card, so the next
    // call is the second and fails.
    EXPECT_EQ(hh.readCardInfo(1, free), 0);
    EXPECT_EQ(free, 200u);
    EXPECT_EQ(hh.readCardInfo(0, free), 31) << "the second card call fails";
    EXPECT_EQ(hh.readCardInfo(0, free), 0);
    EXPECT_EQ(free, 100u);
    zn::DbCreateInfo onCard1 = info("ZNOther");
    onCard1.card = 1;
    uint8_t db = 0;
    // The second line of the card file makes card 1 exist, so the same request that failed in the
    // block above succeeds here.
    EXPECT_EQ(hh.createDatabase(onCard1, db), 0);
  }
}

TEST(Handheld, YieldsAreCounted) {
  TempDir dir;
  zn::Handheld hh(dir.path());
  EXPECT_EQ(hh.yieldCount(), 0u);
  // Yielding works without a registered conduit, unlike the database calls.
  EXPECT_EQ(hh.yieldCycles(1), 0);
  EXPECT_EQ(hh.yieldCycles(1), 0);
  EXPECT_EQ(hh.yieldCount(), 2u);
}

TEST(Handheld, ACrashLeavesTheLastWholeDatabase) {
  TempDir dir;
  {
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint8_t db = 0;
    ASSERT_EQ(hh.createDatabase(info("ZNSecondary"), db), 0);
    write(hh, db, 0, "kept");
    ASSERT_EQ(hh.closeDatabase(db), 0);
  }
  // The reference copy, taken after a proper close. The two failed attempts below must leave
  // exactly these bytes.
  const std::string before = zntest::readFileBytes(dir.file("ZNSecondary.pdb"));
  {
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint8_t db = 0;
    ASSERT_EQ(hh.openDatabase("ZNSecondary", 0, zn::kOpenMode, db), 0);
    hh.removeAllRecords(db);
    write(hh, db, 0, "lost");
    // Stands in for a crash: the changes are dropped. The Reg destructor still runs after this and
    // must not write them back.
    hh.abandonForTest();
  }
  EXPECT_EQ(zntest::readFileBytes(dir.file("ZNSecondary.pdb")), before);

  // A write-back that cannot complete leaves the old file whole and reports the failure;
  // a leftover file from an interrupted write-back is not mistaken for the database.
  fs::create_directory(dir.file("ZNSecondary.pdb.tmp"));
  {
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint8_t db = 0;
    ASSERT_EQ(hh.openDatabase("ZNSecondary", 0, zn::kOpenMode, db), 0);
    write(hh, db, 0, "more");
    // The directory made above has the name of the temporary file, so that file cannot be written.
    // The write itself succeeded in memory, and closing is where the failure appears.
    EXPECT_EQ(hh.closeDatabase(db), zn::kHhErrIo);
  }
  EXPECT_EQ(zntest::readFileBytes(dir.file("ZNSecondary.pdb")), before);
  fs::remove(dir.file("ZNSecondary.pdb.tmp"));
  // Now an ordinary file with half a database in it, as an interrupted write-back would leave. It
  // must be ignored on opening and replaced on closing.
  zntest::writeFileBytes(dir.file("ZNSecondary.pdb.tmp"), "half a datab");
  {
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint8_t db = 0;
    ASSERT_EQ(hh.openDatabase("ZNSecondary", 0, zn::kOpenMode, db), 0);
    EXPECT_EQ(readAt(hh, db, 0), "kept");
    write(hh, db, 0, "more");
    EXPECT_EQ(hh.closeDatabase(db), 0);
  }
  EXPECT_FALSE(fs::exists(dir.file("ZNSecondary.pdb.tmp")));
  PdbView v = readPdb(dir.file("ZNSecondary.pdb"));
  // Two records, "kept" and the new "more". The "more" from the failed close is not among them,
  // because it never reached the file.
  ASSERT_EQ(v.recs.size(), 2u);
  EXPECT_EQ(v.recs[1].bytes, "more");
}

TEST(Handheld, ManyRecordsStayValid) {
  TempDir dir;
  // Too many for one byte of the record count in the header, so both of its bytes matter.
  const int n = 3000;
  {
    zn::Handheld hh(dir.path());
    Reg reg(hh);
    uint8_t db = 0;
    ASSERT_EQ(hh.createDatabase(info("ZNSecondary"), db), 0);
    // The filler runs from 0 to 49 characters, so the record lengths vary and a wrong offset shows
    // up as wrong text. Nothing closes the database here; unregistering writes it.
    for (int i = 0; i < n; ++i) write(hh, db, 0, std::to_string(i) + std::string(size_t(i % 50), 'x'));
  }
  PdbView v = readPdb(dir.file("ZNSecondary.pdb"));
  ASSERT_EQ(v.recs.size(), size_t(n));
  // Compares a sample of nine records, from 0 to 2696. The offsets of all 3000 have already been
  // checked in readPdb.
  for (int i = 0; i < n; i += 337)
    EXPECT_EQ(v.recs[size_t(i)].bytes, std::to_string(i) + std::string(size_t(i % 50), 'x'));
}

TEST(Pdb, ParserRejectsMalformedFiles) {
  zn::PdbDatabase db;
  db.name = "ZNMain";
  db.type = zn::fourCC("ZDta");
  db.creator = zn::kCreator;
  db.appInfo = "app";
  db.records.push_back({1, 0, "one"});
  db.records.push_back({2, 0, "two!"});
  const std::string good = zn::serializePdb(db);
  zn::PdbDatabase back;
  // The unpatched bytes have to parse first, otherwise the rejections below would prove nothing.
  ASSERT_TRUE(zn::parsePdb(good, back));
  EXPECT_EQ(back.appInfo, "app");
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_EQ(back.records[1].bytes, "two!");

  // Returns a copy of the good file with some bytes overwritten in place. The length stays the
  // same, so each case is wrong only in the field it aims at.
  auto patched = [&](size_t at, std::string bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // The positions are header and list fields: 33 is the low byte of the attributes, 76 the record
  // count, 78 the first record's offset and 86 the second's, 8 bytes further on. The first case is
  // one byte short of the 78-byte header.
  const std::string bad[] = {
      good.substr(0, 77),
      patched(0, std::string(32, 'N')),                   // name not terminated
      patched(33, "\x01"),                                // resource database
      patched(76, std::string("\x7F\xFF", 2)),            // more entries than the file holds
      patched(78, std::string("\x00\x00\x00\x10", 4)),    // offset inside the record list
      patched(86, std::string("\x00\x00\xFF\x00", 4)),    // offset beyond the end
      patched(86, std::string("\x00\x00\x00\x62", 4)),    // offsets descending
  };
  for (const std::string& b : bad) {
    // Made anew for each case, so the text has to come from this rejection and not from the one
    // before.
    std::string why;
    EXPECT_FALSE(zn::parsePdb(b, back, &why));
    EXPECT_FALSE(why.empty());
  }
}
