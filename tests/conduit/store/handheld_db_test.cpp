// The handheld databases through the Sync Manager: layouts, numbering, counts, failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "conduit/download/download.h"
#include "conduit/store/handheld_db.h"
#include "conduit/store/list_files.h"
#include "conduit/sync/store_steps.h"
#include "tests/support/store/store_world.h"

using namespace zn;
using namespace std::string_literals;
using zntest::LogLine;
using zntest::readFileBytes;
using zntest::writeFileBytes;

namespace {

using zntest::text;

constexpr int32_t kFault = 0x4444;

// The download's first steps, as it takes them with the synchronization's state.
int32_t writeBatchMarker(SyncContext& ctx) {
  ctx.batchNumber = takeBatchNumber(ctx.conduitFolder());
  return writeBatchMarker(ctx.services.sync, ctx.services.log, ctx.batchNumber);
}
int32_t readGroupCounts(SyncContext& ctx) {
  return readGroupCounts(ctx.services.sync, ctx.services.log, ctx.handheld, ctx.countsRebuilt);
}


class HandheldDb : public ::testing::Test {
 protected:
  zntest::StoreWorld world;
  SyncContext* cx = &world.ctx();
  SyncContext& ctx() { return *cx; }

  void put(const std::string& db, uint32_t type, std::vector<std::string> records) {
    world.put(db, type, records);
  }
  // A new handheld session with these faults; the table and the files stay.
  void restart(const std::string& faults) {
    std::vector<GroupEntry> table = std::move(ctx().table);
    world.restart(faults);
    cx = &world.ctx();
    ctx().table = std::move(table);
  }
  void configure(const std::string& name, uint32_t flags, int32_t max = 5) {
    GroupEntry row;
    row.config.name = name;
    row.config.flags = flags;
    row.config.maxMessages = max;
    ctx().table.push_back(row);
  }
  // The worker's preparation of the databases, before posting and downloading.
  int32_t prepare() {
    if (int32_t err = writeBatchMarker(ctx())) return err;
    if (int32_t err = readGroupCounts(ctx())) return err;
    (void)freeHandheldMemory(ctx().services.sync);
    return 0;
  }
  // The course of a synchronization in which nothing is downloaded.
  int32_t synchronize() {
    readHandheldGroups(ctx());
    pruneListFiles(ctx().conduitFolder(), ctx().handheld);
    resetGroupHistory(ctx().conduitFolder(), ctx().table);
    ctx().workerResult = prepare();
    if (ctx().workerResult != 0) return ctx().workerResult;
    mergeHandheldGroups(ctx().table, ctx().handheld);
    if (!ctx().table.empty())
      if (int32_t err = writeGroupList(ctx().services.sync, ctx().services.log, ctx().table))
        return err;
    return writeArticlesAndCounts(ctx());
  }
  std::vector<uint32_t> ids(const std::string& db) { return world.ids(db); }
  std::vector<LogLine> failures(std::initializer_list<const char*> texts) {
    std::vector<LogLine> out;
    for (const char* t : texts) out.push_back(LogLine{t, 22, 1});
    return out;
  }
  std::vector<int32_t> numbers() {
    std::vector<int32_t> out;
    for (auto& row : ctx().table) out.push_back(row.groupNumber.value_or(-1));
    return out;
  }
};

TEST_F(HandheldDb, FirstSynchronization) {
  configure("a.one", GroupConfig::kLeaveOldMessages | GroupConfig::kGroupBySubject);
  configure("b.two", GroupConfig::kOldToNew);
  EXPECT_EQ(synchronize(), 0);
  EXPECT_TRUE(world.log.lines.empty());
  EXPECT_EQ(readFileBytes(world.file("syncf.dat")), text("1\n"));

  for (auto [name, type] : {std::pair{"ZNMain", "ZDta"}, {"ZNNumbers", "ZNms"}, {"ZNInfo", "ZInf"},
                            {"ZNSecondary", "ZNws"}}) {
    auto d = world.database(name);
    ASSERT_TRUE(d) << name;
    EXPECT_EQ(d->type, (uint32_t(type[0]) << 24 | uint32_t(type[1]) << 16 |
                       uint32_t(type[2]) << 8 | uint32_t(type[3])))
        << name;
    EXPECT_EQ(d->creator, fourCC("Zvqk"));
    EXPECT_EQ(d->attributes, 0u);
    EXPECT_EQ(d->version, 1);
  }
  EXPECT_EQ(world.records("ZNInfo"), std::vector<std::string>{"unsorted0\0"s});
  EXPECT_EQ(world.records("ZNMain"),
            (std::vector<std::string>{"a.one\x0B\0"s "0\0"s, "b.two\x09\x08\0"s "1\0"s}));
  EXPECT_EQ(ids("ZNMain"), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(world.records("ZNNumbers"), (std::vector<std::string>{"0\0"s, "0\0"s}));
  EXPECT_EQ(ids("ZNNumbers"), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(world.records("ZNSecondary").empty());
  EXPECT_EQ(readFileBytes(world.file("sortlst.dat")), text("a.one 0 0\nb.two 1 0\n\n"));
  EXPECT_EQ(world.handheld().openDatabaseCount(), 0u);

  // The next synchronization of the same user raises the batch number.
  ctx().table.clear();
  ctx().handheld.clear();
  configure("a.one", GroupConfig::kLeaveOldMessages);
  EXPECT_EQ(synchronize(), 0);
  EXPECT_EQ(readFileBytes(world.file("syncf.dat")), text("2\n"));
  EXPECT_EQ(world.records("ZNInfo"), std::vector<std::string>{"unsorted1\0"s});
  // b.two is no longer configured but stays as the handheld has it.
  EXPECT_EQ(world.records("ZNMain"),
            (std::vector<std::string>{"a.one\0"s "0\0"s, "b.two\0"s "1\0"s}));
}

TEST_F(HandheldDb, BatchNumberFromSyncFile) {
  writeFileBytes(world.file("syncf.dat"), "41\n");
  EXPECT_EQ(writeBatchMarker(ctx()), 0);
  EXPECT_EQ(ctx().batchNumber, 41u);
  EXPECT_EQ(readFileBytes(world.file("syncf.dat")), text("42\n"));
  EXPECT_EQ(world.records("ZNInfo"), std::vector<std::string>{"unsorted41\0"s});
  writeFileBytes(world.file("syncf.dat"), "no number");
  EXPECT_EQ(writeBatchMarker(ctx()), 0);
  EXPECT_EQ(ctx().batchNumber, 0u);
  EXPECT_EQ(world.records("ZNInfo"), std::vector<std::string>{"unsorted0\0"s});
}

TEST_F(HandheldDb, NumbersFillTheGapsAndHandheldGroupsStay) {
  put("ZNMain", fourCC("ZDta"),
      {"g0\0"s "0\0"s, "g1\x0B\0"s "1\0"s, "g3\x09\x08\x0B\0"s "3\0"s, "gone\0"s "7\0"s});
  put("ZNNumbers", fourCC("ZNms"), {"5\0"s, "6\0"s, "7\0"s, "8\0"s});
  configure("new.a", GroupConfig::kLeaveOldMessages);
  configure("g1", GroupConfig::kLeaveOldMessages);
  configure("new.b", GroupConfig::kLeaveOldMessages);
  configure("gone", GroupConfig::kLeaveOldMessages);
  ctx().table.back().config.disabled = true;  // disabled: the handheld's row stays
  EXPECT_EQ(synchronize(), 0);
  EXPECT_TRUE(world.log.lines.empty());
  // Disabled rows hold no number and go last.
  EXPECT_EQ(numbers(), (std::vector<int32_t>{0, 1, 2, 3, 4, 7, -1}));
  EXPECT_EQ(world.records("ZNMain"),
            (std::vector<std::string>{"g0\0"s "0\0"s, "g1\0"s "1\0"s, "new.a\0"s "2\0"s,
                                      "g3\x0B\0"s "3\0"s, "new.b\0"s "4\0"s, "gone\0"s "7\0"s}));
  EXPECT_EQ(ids("ZNMain"), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(world.records("ZNNumbers"),
            (std::vector<std::string>{"5\0"s, "6\0"s, "0\0"s, "7\0"s, "0\0"s, "8\0"s}));
  EXPECT_FALSE(ctx().table[0].fromConfig);
  EXPECT_TRUE(ctx().table[1].fromConfig);
}

TEST_F(HandheldDb, ReadingTheGroupList) {
  std::vector<std::string> records;
  for (int i = 0; i < 35; ++i) records.push_back("g" + std::to_string(i) + "\0"s + std::to_string(i));
  records[1] = std::string(300, 'n');  // longer than the buffer, no terminator in it
  records[2] = "odd\0"s "x\0"s;
  put("ZNMain", fourCC("ZDta"), records);
  readHandheldGroups(ctx());
  ASSERT_EQ(ctx().handheld.size(), 30u);
  EXPECT_EQ(ctx().handheld[0].name, "g0");
  EXPECT_EQ(ctx().handheld[1].name, std::string(256, 'n'));
  EXPECT_EQ(ctx().handheld[1].groupNumber, 0);
  EXPECT_EQ(ctx().handheld[2].groupNumber, 0);
  EXPECT_EQ(ctx().handheld[29].groupNumber, 29);
}

TEST_F(HandheldDb, ArticlesGetSequenceThreadsAndRecords) {
  writeFileBytes(world.file("sortlst.dat"),
                 text("c.l 4 1\n\n4 12 0 15 <root@x> \"(null)\" \"\"\x95 Topic\"\"\n"));
  put("ZNMain", fourCC("ZDta"), {"c.l\0"s "4\0"s});
  put("ZNNumbers", fourCC("ZNms"), {"9\0"s});
  configure("c.l", GroupConfig::kLeaveOldMessages, 5);
  readHandheldGroups(ctx());
  ASSERT_EQ(prepare(), 0);
  GroupEntry& row = ctx().table[0];
  loadGroupHistory(ctx().conduitFolder(), row);
  auto article = [](const std::string& id, const std::string& subject,
                    std::optional<std::string> refs, bool withText = true) {
    Article a;
    a.messageId = id;
    a.subject = subject;
    a.references = refs;
    a.hasRecordText = withText;
    a.recordSubject = subject;
    a.recordBody = "Sender: s\nSubject: %\nDate: d\n\n" + id;
    return a;
  };
  row.articles = {article("<n3@x>", "\x95 Fresh", std::nullopt),
                  article("<n2@x>", "\x95 Re: Topic", "<root@x>"),
                  article("<n1@x>", "\x95 Gone", std::nullopt, false)};
  row.newCount = row.totalCount = 3;
  mergeHandheldGroups(ctx().table, ctx().handheld);
  ASSERT_EQ(writeGroupList(ctx().services.sync, ctx().services.log, ctx().table), 0);
  ASSERT_EQ(writeArticlesAndCounts(ctx()), 0);

  // top = 15 + 1 + 5 = 21; new threads from 13 + 5 = 18.
  auto recs = world.records("ZNSecondary");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0], "4\0" "18\0" "0\0" "0\0" "21\0"s "\x95 Fresh\0"s
                     "Sender: s\nSubject: %\nDate: d\n\n<n3@x>\0"s);
  EXPECT_EQ(recs[1].substr(0, 13), "4\0" "12\0" "-1\0" "0\0" "20\0"s);
  EXPECT_EQ(row.newCount, 2);
  EXPECT_EQ(row.totalCount, 2 + 9);
  EXPECT_EQ(world.records("ZNNumbers"), std::vector<std::string>{"11\0"s});
  // The articles that reached the handheld are remembered, in thread order.
  EXPECT_EQ(readFileBytes(world.file("sortlst.dat")),
            text("c.l 4 3\n\n4 12 0 15 <root@x> \"(null)\" \"\"\x95 Topic\"\"\n"
                 "4 18 0 21 <n3@x> \"(null)\" \"\"\x95 Fresh\"\"\n"
                 "4 12 -1 20 <n2@x> \"<root@x>\" \"\"\x95 Re: Topic\"\"\n"));
}

TEST_F(HandheldDb, FreeMemoryOfAllCards) {
  world.setCards("1000\n2000\n3000\n");
  restart("");
  EXPECT_EQ(freeHandheldMemory(ctx().services.sync), 6000);
  world.setCards("4294967280\n4294967280\n");
  restart("");
  EXPECT_EQ(freeHandheldMemory(ctx().services.sync), INT32_MAX);
}

// Each failure of the preparation: its line, its result, and what it leaves behind.
TEST_F(HandheldDb, PreparationFailures) {
  struct Case {
    const char* op;
    const char* db;
    bool infoExists;
    const char* line;
  } cases[] = {
      {"create", "ZNInfo", false, "Zennet - Couldn't Create Database. (Out of memory?) 6"},
      {"removeall", "ZNInfo", true, "Zennet - synchronization error."},
      {"write", "ZNInfo", false, "Zennet - Couldn't create record. (Out of memory?) 4"},
      {"create", "ZNNumbers", false, "Zennet - Couldn't Create Database. (Out of memory?) 3"},
  };
  for (const Case& c : cases) {
    zntest::StoreWorld w(std::string(c.op) + " " + c.db + " 17476\n");
    if (c.infoExists) w.put("ZNInfo", fourCC("ZInf"), {"unsorted7\0"s});
    EXPECT_EQ(downloadNewsgroups(w.ctx()), kFault) << c.line;
    EXPECT_EQ(w.log.lines, failures({c.line})) << c.line;
    EXPECT_EQ(w.handheld().openDatabaseCount(), 0u) << c.line;
    // The worker stops before ZNNumbers when ZNInfo fails.
    if (std::string(c.db) == "ZNInfo") {
      EXPECT_FALSE(w.database("ZNNumbers")) << c.line;
    }
  }
}

// A ZNMain read that fails is tried once more; one that keeps failing ends the list there.
// Missing counts are rebuilt; more counts than listed newsgroups mean the list was not read
// whole, and every count is taken again at the end.
TEST_F(HandheldDb, ReadFailures) {
  put("ZNMain", fourCC("ZDta"), {"a\0"s "0\0"s, "b\0"s "1\0"s, "c\0"s "2\0"s});
  put("ZNNumbers", fourCC("ZNms"), {"4\0"s, "5\0"s});
  put("ZNSecondary", fourCC("ZNws"), {"1\0" "5\0" "0\0" "3\0" "1\0" "s\0" "t\0"s});
  restart("read ZNMain 17476 3\nread ZNNumbers 17476 2\n");
  readHandheldGroups(ctx());
  ASSERT_EQ(ctx().handheld.size(), 3u);
  EXPECT_TRUE(world.log.lines.empty());
  EXPECT_EQ(readGroupCounts(ctx()), 0);
  EXPECT_EQ(world.log.lines,
            failures({"Zennet - Newsgroup counts missing on Palm, counts rebuilt."}));
  EXPECT_EQ(ctx().handheld[0].count, 4);
  EXPECT_EQ(ctx().handheld[1].count, 1);  // from the one stored article of group 1
  EXPECT_EQ(ctx().handheld[2].count, 0);
  EXPECT_TRUE(ctx().countsRebuilt);
  EXPECT_EQ(world.handheld().openDatabaseCount(), 0u);

  restart("read ZNMain 17476\n");
  world.log.lines.clear();
  ctx().countsRebuilt = false;
  readHandheldGroups(ctx());
  EXPECT_TRUE(ctx().handheld.empty());
  EXPECT_EQ(readGroupCounts(ctx()), 0);
  EXPECT_TRUE(world.log.lines.empty());
  EXPECT_TRUE(ctx().countsRebuilt);
  EXPECT_FALSE(ctx().handheldUnread);
}

TEST_F(HandheldDb, GroupListFailures) {
  restart("create ZNMain 17476\n");
  readHandheldGroups(ctx());
  EXPECT_TRUE(ctx().handheld.empty());
  configure("a", GroupConfig::kLeaveOldMessages);
  configure("b", GroupConfig::kLeaveOldMessages);
  mergeHandheldGroups(ctx().table, ctx().handheld);
  EXPECT_EQ(writeGroupList(ctx().services.sync, ctx().services.log, ctx().table), kFault);
  EXPECT_EQ(world.log.lines, failures({"Zennet - Couldn't Create Database! (Out of memory?) 1",
                                       "Zennet - Couldn't Create Database! (Out of memory?) 1"}));

  // The first row's record only fails.
  zntest::StoreWorld w2("removeall ZNMain 17476\nwrite ZNMain 17476 1\n");
  w2.put("ZNMain", fourCC("ZDta"), {"old\0"s "0\0"s, "x\0"s "1\0"s});
  w2.ctx().table = ctx().table;
  // The rows after a failure are still written; the first failure is the result.
  EXPECT_EQ(writeGroupList(w2.ctx().services.sync, w2.ctx().services.log, w2.ctx().table),
            kFault);
  EXPECT_EQ(w2.log.lines, failures({"Zennet - synchronization error",
                                    "Zennet - Could not create record. (Out of memory?) 2"}));
  EXPECT_EQ(w2.records("ZNMain"),
            (std::vector<std::string>{"old\0"s "0\0"s, "b\0"s "1\0"s}));

  zntest::StoreWorld w3("write ZNMain 17476 2\n");
  w3.ctx().table = ctx().table;
  EXPECT_EQ(writeGroupList(w3.ctx().services.sync, w3.ctx().services.log, w3.ctx().table),
            kFault);
  EXPECT_EQ(w3.records("ZNMain"), std::vector<std::string>{"a\0"s "0\0"s});
}

TEST_F(HandheldDb, FinalWriteFailures) {
  struct Case {
    const char* op;
    const char* db;
    uint32_t nth;
    bool numbersExist;
    int32_t result;
    const char* line;
    std::vector<std::string> counts;  // ZNNumbers afterwards
    size_t articles;                  // ZNSecondary records afterwards
    std::string remembered;           // sortlst.dat afterwards
    std::string lastNumbers;          // zensetlst.dat afterwards: only once all arrived
  } cases[] = {
      {"create", "ZNSecondary", 0, true, kFault,
       "Zennet - Could not create database. (Out of memory?) 5", {"3\0"s}, 0, "", ""},
      {"write", "ZNSecondary", 2, true, 0,
       "Zennet - Could not create record. (Out of memory?) 8", {"1\0"s, "1\0"s}, 1,
       "a 0 1\n\n0 6 0 5 <0> \"(null)\" \"\"\x95 S0\"\"\n", ""},
      {"create", "ZNNumbers", 0, false, kFault,
       "Zennet - Couldn't Create Database. (Out of memory?) 6", {}, 3, "a 0 3\n", "a 9\r\n"},
      {"removeall", "ZNNumbers", 0, true, kFault, "Zennet - synchronization error.", {"3\0"s},
       3, "a 0 3\n", "a 9\r\n"},
      // The counts stop at the first that fails, so none stands in another's place.
      {"write", "ZNNumbers", 1, true, kFault,
       "Zennet - Couldn't create record. (Out of memory?) 7", {}, 3, "a 0 3\n", "a 9\r\n"},
  };
  for (const Case& c : cases) {
    std::string fault = std::string(c.op) + " " + c.db + " 17476";
    if (c.nth) fault += " " + std::to_string(c.nth);
    zntest::StoreWorld w(fault + "\n");
    SyncContext& cx = w.ctx();
    if (c.numbersExist) w.put("ZNNumbers", fourCC("ZNms"), {"3\0"s});
    GroupEntry row;
    row.config.name = "a";
    row.config.maxMessages = 5;
    row.groupNumber = 0;
    for (int i = 0; i < 3; ++i) {
      Article a;
      a.messageId = "<" + std::to_string(i) + ">";
      a.subject = "\x95 S" + std::to_string(i);
      a.hasRecordText = true;
      row.articles.push_back(a);
    }
    row.newCount = 3;
    row.totalCount = 3;
    row.walkedTo = "9";
    cx.table.push_back(row);
    GroupEntry only;
    only.config.name = "h";
    only.fromConfig = false;
    only.groupNumber = 1;
    only.totalCount = 1;
    cx.table.push_back(only);
    EXPECT_EQ(writeArticlesAndCounts(cx), c.result) << c.line;
    EXPECT_EQ(w.log.lines, failures({c.line})) << c.line;
    EXPECT_EQ(w.records("ZNSecondary").size(), c.articles) << c.line;
    EXPECT_EQ(w.records("ZNNumbers"), c.counts) << c.line;
    EXPECT_EQ(w.handheld().openDatabaseCount(), 0u) << c.line;
    EXPECT_EQ(readFileBytes(w.file("sortlst.dat")).substr(0, text(c.remembered).size()),
              text(c.remembered))
        << c.line;
    EXPECT_EQ(readFileBytes(w.file("zensetlst.dat")), c.lastNumbers) << c.line;
  }
}

// ZNSecondary does not close: its new records may never reach the handheld (HotSync may
// end before the Sync Manager writes them), so neither sortlst.dat nor zensetlst.dat
// remembers them and the next HotSync fetches them again.
TEST_F(HandheldDb, ArticlesNotSurelyOnTheHandheldAreNotRemembered) {
  restart("close ZNSecondary 17476\n");
  configure("a", GroupConfig::kLeaveOldMessages);
  GroupEntry& row = ctx().table[0];
  row.groupNumber = 0;
  row.walkedTo = "9";
  Article a;
  a.messageId = "<1@x>";
  a.subject = a.recordSubject = "\x95 S";
  a.hasRecordText = true;
  row.articles = {a};
  row.newCount = row.totalCount = 1;
  EXPECT_EQ(writeArticlesAndCounts(ctx()), kFault);
  world.handheld().abandonForTest();
  EXPECT_TRUE(world.records("ZNSecondary").empty());
  EXPECT_TRUE(world.records("ZNNumbers").empty());
  EXPECT_EQ(readFileBytes(world.file("sortlst.dat")).find("<1@x>"), std::string::npos);
  EXPECT_EQ(readFileBytes(world.file("zensetlst.dat")), "");
}

TEST_F(HandheldDb, AStoppedWorkerWritesNothing) {
  configure("a", GroupConfig::kLeaveOldMessages);
  ctx().table[0].groupNumber = 0;
  ctx().table[0].walkedTo = "7";
  ctx().workerResult = kFault;
  EXPECT_EQ(writeArticlesAndCounts(ctx()), kFault);
  for (const char* db : {"ZNMain", "ZNNumbers", "ZNInfo", "ZNSecondary"})
    EXPECT_FALSE(world.database(db)) << db;
  EXPECT_FALSE(std::filesystem::exists(world.file("sortlst.dat")));
  EXPECT_FALSE(std::filesystem::exists(world.file("zensetlst.dat")));
}

// Whether ZNNumbers agrees with ZNMain and ZNSecondary: one count per newsgroup, each the
// number of its stored articles; when not whole, fewer counts than newsgroups (which the
// next synchronization counts again), each of them right.
::testing::AssertionResult countsAgree(const zntest::StoreWorld& w, bool whole) {
  std::map<std::string, int> stored;
  for (const std::string& r : w.records("ZNSecondary")) ++stored[r.substr(0, r.find('\0'))];
  std::vector<std::string> groups = w.records("ZNMain"), counts = w.records("ZNNumbers");
  if (counts.size() > groups.size() || (whole && counts.size() != groups.size()))
    return ::testing::AssertionFailure()
           << counts.size() << " counts for " << groups.size() << " newsgroups";
  for (size_t i = 0; i < counts.size(); ++i) {
    std::string number = groups[i].substr(groups[i].find('\0') + 1);
    number = number.substr(0, number.find('\0'));
    if (std::stoi(counts[i]) != stored[number])
      return ::testing::AssertionFailure() << "newsgroup " << number << ": count " << counts[i].c_str()
                                           << ", " << stored[number] << " stored";
  }
  return ::testing::AssertionSuccess();
}

// A synchronization that fails part way (a Sync Manager call refused, or HotSync ended
// before a database was closed) leaves no count that disagrees with ZNMain or ZNSecondary,
// and the next synchronization makes them whole. Three newsgroups with one stored article
// each; the faulty synchronization brings a second article to b.
TEST(HandheldDbCounts, StayTrueWhenASynchronizationFailsPartWay) {
  struct Case {
    const char* fault;
    bool ended;  // HotSync ends before the synchronization's end: open databases are lost
  } cases[] = {
      {"write ZNMain 17476 2", false},       {"removeall ZNMain 17476", false},
      {"removeall ZNNumbers 17476", false},  {"removeall ZNNumbers 17476 2", false},
      {"create ZNSecondary 17476", false},   {"write ZNSecondary 17476 1", false},
      {"write ZNNumbers 17476 2", false},    {"open ZNSecondary 17476 2", false},
      {"close ZNNumbers 17476 2", true},     {"close ZNSecondary 17476", true},
      {"open ZNMain 17476 1", false},        {"read ZNMain 17476", false},
      {"write ZNMain 17476", false}};
  for (const Case& c : cases) {
    const std::string fault = c.fault + std::string(c.ended ? ", then HotSync ended" : "");
    zntest::StoreWorld w(c.fault + "\n"s);
    w.put("ZNMain", fourCC("ZDta"), {"a\0"s "0\0"s, "b\0"s "1\0"s, "c\0"s "2\0"s});
    w.put("ZNNumbers", fourCC("ZNms"), {"1\0"s, "1\0"s, "1\0"s});
    w.put("ZNSecondary", fourCC("ZNws"),
          {"0\0" "5\0" "0\0" "0\0" "1\0" "s\0" "t\0"s, "1\0" "5\0" "0\0" "0\0" "1\0" "s\0" "t\0"s,
           "2\0" "5\0" "0\0" "0\0" "1\0" "s\0" "t\0"s});
    auto synchronize = [&w](bool newArticle) {
      SyncContext& cx = w.ctx();
      cx.table.clear();
      for (const char* name : {"a", "b", "c"}) {
        GroupEntry row;
        row.config.name = name;
        row.config.flags = GroupConfig::kLeaveOldMessages;
        row.config.maxMessages = 5;
        cx.table.push_back(row);
      }
      readHandheldGroups(cx);
      if (cx.handheldUnread) return;
      if ((cx.workerResult = writeBatchMarker(cx)) != 0) return;
      if ((cx.workerResult = readGroupCounts(cx)) != 0) return;
      mergeHandheldGroups(cx.table, cx.handheld);
      if (newArticle) {
        Article a;
        a.messageId = "<new@x>";
        a.subject = a.recordSubject = "\x95 New";
        a.recordBody = "Sender: s\nSubject: %\nDate: d\n\nnew";
        a.hasRecordText = true;
        cx.table[1].articles.push_back(a);
        cx.table[1].newCount = 1;
        cx.table[1].totalCount += 1;
      }
      if (writeGroupList(cx.services.sync, cx.services.log, cx.table) == 0)
        writeArticlesAndCounts(cx);
    };
    synchronize(true);
    if (c.ended) w.handheld().abandonForTest();
    EXPECT_TRUE(countsAgree(w, false)) << fault;
    w.restart();
    synchronize(false);
    EXPECT_TRUE(countsAgree(w, true)) << fault;
    EXPECT_EQ(w.records("ZNMain").size(), 3u) << fault;
  }
}

// A first synchronization counts what ZNSecondary holds at its end; when ZNSecondary,
// created a moment before, will not open for that count, no count is written rather than 0.
TEST(HandheldDbCounts, AreNotWrittenWhenTheArticlesCannotBeCounted) {
  zntest::StoreWorld w("open ZNSecondary 17476\n");
  SyncContext& cx = w.ctx();
  GroupEntry row;
  row.config.name = "a";
  row.config.maxMessages = 5;
  cx.table.push_back(row);
  readHandheldGroups(cx);
  ASSERT_EQ(writeBatchMarker(cx), 0);
  ASSERT_EQ(readGroupCounts(cx), 0);
  mergeHandheldGroups(cx.table, cx.handheld);
  Article a;
  a.messageId = "<new@x>";
  a.subject = a.recordSubject = "\x95 New";
  a.hasRecordText = true;
  cx.table[0].articles = {a};
  cx.table[0].newCount = cx.table[0].totalCount = 1;
  ASSERT_EQ(writeGroupList(cx.services.sync, cx.services.log, cx.table), 0);
  EXPECT_NE(writeArticlesAndCounts(cx), 0);
  EXPECT_EQ(w.records("ZNSecondary").size(), 1u);
  EXPECT_TRUE(w.records("ZNNumbers").empty());
  EXPECT_TRUE(countsAgree(w, false));
}

// ZNNumbers lost on the handheld while ZNMain still lists groups: the synchronization says
// so, takes the counts from the stored articles and writes ZNNumbers whole again.
TEST_F(HandheldDb, MissingCountsAreRebuilt) {
  put("ZNMain", fourCC("ZDta"), {"a\0"s "0\0"s, "b\0"s "1\0"s, "c\0"s "2\0"s});
  put("ZNNumbers", fourCC("ZNms"), {"4\0"s});
  put("ZNSecondary", fourCC("ZNws"),
      {"1\0" "5\0" "0\0" "3\0" "1\0" "s\0" "t\0"s, "2\0" "5\0" "0\0" "3\0" "1\0" "s\0" "t\0"s,
       "1\0" "5\0" "1\0" "3\0" "0\0" "s\0" "t\0"s, "junk"s});
  configure("a", GroupConfig::kLeaveOldMessages);
  EXPECT_EQ(synchronize(), 0);
  EXPECT_EQ(world.log.lines,
            failures({"Zennet - Newsgroup counts missing on Palm, counts rebuilt."}));
  // Every count is taken again, the one ZNNumbers still held too.
  EXPECT_EQ(world.records("ZNNumbers"), (std::vector<std::string>{"0\0"s, "2\0"s, "1\0"s}));
  EXPECT_EQ(world.records("ZNInfo"), std::vector<std::string>{"unsorted0\0"s});

  // Deleted altogether: created empty, every count from the stored articles.
  std::filesystem::remove(world.handheld().databasePath("ZNNumbers"));
  world.log.lines.clear();
  ctx().table.clear();
  configure("a", GroupConfig::kLeaveOldMessages);
  EXPECT_EQ(synchronize(), 0);
  EXPECT_EQ(world.log.lines.size(), 1u);
  EXPECT_EQ(world.records("ZNNumbers"), (std::vector<std::string>{"0\0"s, "2\0"s, "1\0"s}));

  // Whole again: nothing to report.
  world.log.lines.clear();
  EXPECT_EQ(synchronize(), 0);
  EXPECT_TRUE(world.log.lines.empty());
}

}  // namespace
