// sortlst.dat and zensetlst.dat on disk: tidying, resetting, loading and extending.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "conduit/posting/outgoing.h"
#include "conduit/store/list_files.h"
#include "conduit/store/list_format.h"
#include "tests/support/store/store_world.h"
#include "tests/support/temp_dir.h"

using namespace zn;
using zntest::readFileBytes;
using zntest::TempDir;
using zntest::writeFileBytes;

namespace {

using zntest::text;

const std::string kSort =
    "comp.lang.c 4 2\n"
    "alt.test 1 1\n"
    "misc.old 9 1\n"
    "\n"
    "4 12 0 15 <c1@x> \"(null)\" \"\"\x95 Hello\"\"\n"
    "1 3 0 2 <t1@x> \"<c1@x>\" \"\"\x95 Test\"\"\n"
    "9 1 0 1 <o1@x> \"(null)\" \"\"\x95 Old\"\"\n"
    "4 12 1 14 <c2@x> \"<c1@x>\" \"\"\x95 Re: Hello\"\"\n";

class ListFiles : public ::testing::Test {
 protected:
  zntest::StoreWorld world;
  SyncContext& ctx = world.ctx();

  void handheld(std::initializer_list<std::pair<const char*, int32_t>> groups) {
    for (auto& g : groups) ctx.handheld.push_back(HandheldGroup{g.first, g.second, 0, false});
  }
  GroupEntry& configured(const std::string& name, uint32_t flags) {
    GroupEntry row;
    row.config.name = name;
    row.config.flags = flags;
    row.config.maxMessages = 10;
    ctx.table.push_back(row);
    return ctx.table.back();
  }
  std::string sortList() { return readFileBytes(world.file("sortlst.dat")); }
};

TEST_F(ListFiles, PruneKeepsWhatIsStillOnTheHandheld) {
  writeFileBytes(world.file("zensetlst.dat"),
                 text("comp.lang.c 120\nmisc.old 7\nalt.test 33\ncomp.lang.cc 5\n"));
  writeFileBytes(world.file("sortlst.dat"), text(kSort));
  handheld({{"comp.lang.c", 4}, {"alt.test", 1}});
  pruneListFiles(ctx.conduitFolder(), ctx.handheld);
  // zensetlst.dat has CR LF lines on every system, as the news client writes it.
  EXPECT_EQ(readFileBytes(world.file("zensetlst.dat")), "comp.lang.c 120\r\nalt.test 33\r\n");
  EXPECT_EQ(sortList(), text("comp.lang.c 4 2\n"
                             "alt.test 1 1\n"
                             "\n"
                             "4 12 0 15 <c1@x> \"(null)\" \"\"\x95 Hello\"\"\n"
                             "1 3 0 2 <t1@x> \"<c1@x>\" \"\"\x95 Test\"\"\n"
                             "4 12 1 14 <c2@x> \"<c1@x>\" \"\"\x95 Re: Hello\"\"\n"));
}

TEST_F(ListFiles, OtherOperationsReadLinesOf2047Characters) {
  // The rest of a longer line is a line of its own.
  writeFileBytes(world.file("zensetlst.dat"), std::string(2047, 'x') + "alt.test 5\nmisc.old 1\n");
  handheld({{"alt.test", 1}});
  pruneListFiles(ctx.conduitFolder(), ctx.handheld);
  EXPECT_EQ(readFileBytes(world.file("zensetlst.dat")), "alt.test 5\r\n");
}

TEST_F(ListFiles, TidyingWritesTheNewsClientsBytes) {
  const std::string path = world.file("zensetlst.dat");
  recordLastArticle(path, "comp.lang.c", "120");
  recordLastArticle(path, "misc.old", "7");
  recordLastArticle(path, "alt.test", "33");
  handheld({{"comp.lang.c", 4}, {"alt.test", 1}});
  pruneListFiles(ctx.conduitFolder(), ctx.handheld);
  EXPECT_EQ(readFileBytes(path), "comp.lang.c 120\r\nalt.test 33\r\n");
  EXPECT_FALSE(std::filesystem::exists(world.file("templst.dat")));
  recordLastArticle(path, "alt.test", "34");
  EXPECT_EQ(readFileBytes(path), "comp.lang.c 120\r\nalt.test 34\r\n");
}

TEST_F(ListFiles, PruneOfMissingFiles) {
  handheld({{"comp.lang.c", 4}});
  pruneListFiles(ctx.conduitFolder(), ctx.handheld);
  EXPECT_EQ(readFileBytes(world.file("zensetlst.dat")), "");
  EXPECT_EQ(sortList(), text("\n"));
  EXPECT_TRUE(std::filesystem::exists(world.file("zensetlst.dat")));
}

TEST_F(ListFiles, ResetEmptiesTheHistoryOfGroupsThatDropOldMessages) {
  writeFileBytes(world.file("sortlst.dat"), text(kSort));
  configured("comp.lang.c", GroupConfig::kGroupBySubject);                 // drops old ones
  configured("alt.test", GroupConfig::kLeaveOldMessages);                  // keeps them
  configured("misc.old", 0).config.disabled = true;                        // skipped
  resetGroupHistory(ctx.conduitFolder(), ctx.table);
  EXPECT_EQ(sortList(), text("comp.lang.c 4 0\n"
                             "alt.test 1 1\n"
                             "misc.old 9 1\n"
                             "\n"
                             "1 3 0 2 <t1@x> \"<c1@x>\" \"\"\x95 Test\"\"\n"
                             "9 1 0 1 <o1@x> \"(null)\" \"\"\x95 Old\"\"\n"));
  // A group without a line leaves every article line in place.
  ctx.table.clear();
  configured("new.group", 0);
  std::string before = sortList();
  resetGroupHistory(ctx.conduitFolder(), ctx.table);
  EXPECT_EQ(sortList(), before);
}

TEST_F(ListFiles, LoadGroupHistory) {
  writeFileBytes(world.file("sortlst.dat"), text(kSort));
  GroupEntry& row = configured("comp.lang.c", GroupConfig::kLeaveOldMessages);
  loadGroupHistory(ctx.conduitFolder(), row);
  ASSERT_EQ(row.history.size(), 2u);
  EXPECT_EQ(row.history[0].messageId, "<c1@x>");
  EXPECT_EQ(row.history[0].threadId, 12);
  EXPECT_EQ(row.history[0].sequence, 15);
  EXPECT_FALSE(row.history[0].references);
  EXPECT_EQ(row.history[1].messageId, "<c2@x>");
  EXPECT_EQ(row.history[1].threadPos, 1);
  EXPECT_EQ(row.history[1].references, "<c1@x>");
  EXPECT_EQ(row.history[1].subject, "\x95 Re: Hello");

  // Reading stops after the count; a name must match exactly.
  writeFileBytes(world.file("sortlst.dat"), text("comp.lang.c 4 1\n\n" + kSort.substr(kSort.find("4 12"))));
  loadGroupHistory(ctx.conduitFolder(), row);
  ASSERT_EQ(row.history.size(), 1u);
  GroupEntry& other = configured("comp.lang", 0);
  loadGroupHistory(ctx.conduitFolder(), other);
  EXPECT_TRUE(other.history.empty());

  // A long line is read in pieces of 4999 characters; the piece that follows is no entry.
  std::string longSubject(6000, 's');
  writeFileBytes(world.file("sortlst.dat"),
                 text("comp.lang.c 4 3\n\n4 1 0 1 <l@x> \"(null)\" \"\"" + longSubject +
                      "\"\"\n4 2 0 2 <m@x> \"(null)\" \"\"\x95 M\"\"\n"));
  GroupEntry& again = ctx.table[0];
  loadGroupHistory(ctx.conduitFolder(), again);
  ASSERT_EQ(again.history.size(), 2u);
  EXPECT_EQ(again.history[0].subject, "uninitialized");
  EXPECT_EQ(again.history[1].messageId, "<m@x>");

  removeFile(world.file("sortlst.dat"));
  loadGroupHistory(ctx.conduitFolder(), again);
  EXPECT_TRUE(again.history.empty());
}

TEST_F(ListFiles, AppendGroupHistory) {
  writeFileBytes(world.file("sortlst.dat"), text(kSort));
  Article a;
  a.messageId = "<n1@x>";
  a.subject = "\x95 New";
  a.threadId = 21;
  a.threadPos = 0;
  a.sequence = 20;
  Article b = a;
  b.messageId = "<n2@x>";
  b.references = "<n1@x>";
  b.threadPos = 1;
  b.sequence = 19;
  Article noId = a;
  noId.messageId.clear();
  // The line keeps its file number 4 though the group now has number 6.
  appendGroupHistory(ctx.conduitFolder(), "comp.lang.c", 6, {a, noId, b});
  EXPECT_EQ(sortList(), text("comp.lang.c 4 4\n"
                             "alt.test 1 1\n"
                             "misc.old 9 1\n"
                             "\n" +
                             kSort.substr(kSort.find("4 12 0")) +
                             "4 21 0 20 <n1@x> \"(null)\" \"\"\x95 New\"\"\n"
                             "4 21 1 19 <n2@x> \"<n1@x>\" \"\"\x95 New\"\"\n"));

  // A group without a line gets one with its number, also when nothing was downloaded.
  appendGroupHistory(ctx.conduitFolder(), "brand.new", 7, {});
  std::string s = sortList();
  EXPECT_NE(s.find(text("misc.old 9 1\nbrand.new 7 0\n\n")), std::string::npos) << s;
}

TEST_F(ListFiles, AppendToAFileThatEndsMidLine) {
  writeFileBytes(world.file("sortlst.dat"), "g 2 1\n\n2 1 0 1 <a@x> \"(null)\" \"\"\x95 A\"\"");
  Article a;
  a.messageId = "<b@x>";
  a.subject = "\x95 B";
  appendGroupHistory(ctx.conduitFolder(), "g", 2, {a});
  GroupEntry& row = configured("g", GroupConfig::kLeaveOldMessages);
  loadGroupHistory(ctx.conduitFolder(), row);
  ASSERT_EQ(row.history.size(), 2u);
  EXPECT_EQ(row.history[1].messageId, "<b@x>");
}

TEST_F(ListFiles, AFailedRewriteLeavesTheOldFile) {
  writeFileBytes(world.file("sortlst.dat"), text(kSort));
  // templst.dat cannot be written: a folder of that name stands in its place.
  std::filesystem::create_directory(world.file("templst.dat"));
  writeFileBytes(world.file("templst.dat") + "/keep", "x");
  Article a;
  a.messageId = "<n@x>";
  appendGroupHistory(ctx.conduitFolder(), "alt.test", 1, {a});
  handheld({{"alt.test", 1}});
  pruneListFiles(ctx.conduitFolder(), ctx.handheld);
  configured("comp.lang.c", 0);
  resetGroupHistory(ctx.conduitFolder(), ctx.table);
  EXPECT_EQ(sortList(), text(kSort));
}

TEST_F(ListFiles, ALeftOverScratchFileDoesNotMatter) {
  writeFileBytes(world.file("sortlst.dat"), text(kSort));
  writeFileBytes(world.file("templst.dat"), "garbage from an earlier crash");
  appendGroupHistory(ctx.conduitFolder(), "misc.old", 9, {});
  EXPECT_EQ(sortList(), text(kSort));
  EXPECT_FALSE(std::filesystem::exists(world.file("templst.dat")));
}

TEST_F(ListFiles, GarbledFilesAreReadWithoutHarm) {
  const std::string garbage = std::string("\x01\x02 \" \"\"\n\n\n-5 x\n\"\"\"\"\n", 17) +
                              std::string("\0\0\0", 3) + "4 4 4 4\n\r\r\n";
  writeFileBytes(world.file("sortlst.dat"), garbage);
  writeFileBytes(world.file("zensetlst.dat"), garbage);
  GroupEntry& row = configured("\"", GroupConfig::kLeaveOldMessages);
  loadGroupHistory(ctx.conduitFolder(), row);
  EXPECT_TRUE(row.history.empty());
  handheld({{"\x01\x02", 4}});
  pruneListFiles(ctx.conduitFolder(), ctx.handheld);
  // Only the line of the newsgroup still on the handheld stays, in the news client's form.
  EXPECT_EQ(readFileBytes(world.file("zensetlst.dat")), "\x01\x02 \" \"\"\r\n");
  resetGroupHistory(ctx.conduitFolder(), ctx.table);
  appendGroupHistory(ctx.conduitFolder(), "x", 4, {});
  // Nothing of the garbage survives: the file holds the one newsgroup written since.
  EXPECT_EQ(sortList(), text("x 4 0\n\n"));
  loadGroupHistory(ctx.conduitFolder(), row);
  EXPECT_TRUE(row.history.empty());
}

// Both readers of sortlst.dat (the history of a group and the References of a reply) end
// its first section at the same line: an empty one, with or without its CR.
TEST_F(ListFiles, BothReadersEndTheFirstSectionAtTheSameLine) {
  const std::vector<std::string> lines = {
      "comp.lang.c 4 2",
      "4 30 0 99 <decoy@x> \"<decoy-ref@x> \" \"\"\x95 Decoy\"\"",  // a group line that looks like an article
      "",
      "4 12 0 15 <root@x> \"(null)\" \"\"\x95 Hello\"\"",
      "4 12 1 14 <child@x> \"<root@x> \" \"\"\x95 Re: Hello\"\"",
  };
  struct Case {
    ReplyKey key;
    std::optional<std::string> refs;
  } cases[] = {
      {{4, 12, 0}, "<root@x>"},
      {{4, 12, 1}, "<root@x> <child@x>"},
      {{4, 30, 0}, std::nullopt},  // in the first section: not an article
  };
  for (const char* end : {"\n", "\r\n"}) {
    std::string file;
    for (const std::string& line : lines) file += line + end;
    writeFileBytes(world.file("sortlst.dat"), file);
    for (const Case& c : cases)
      EXPECT_EQ(lookupReferences(world.file("sortlst.dat"), c.key), c.refs)
          << (end[0] == '\r' ? "CR LF, " : "LF, ") << c.key.threadId << "/" << c.key.threadPos;
    GroupEntry row;
    row.config.name = "comp.lang.c";
    loadGroupHistory(ctx.conduitFolder(), row);
    ASSERT_EQ(row.history.size(), 2u) << (end[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(row.history[0].messageId, "<root@x>");
    EXPECT_EQ(row.history[1].references, "<root@x> ");
  }
}

// A line holding a CR and more is no empty line: both readers go on with the first section.
TEST_F(ListFiles, ALineWithACrAndMoreDoesNotEndTheFirstSection) {
  writeFileBytes(world.file("sortlst.dat"),
                 "g 1 1\n\r\r\n1 2 0 1 <a@x> \"(null)\" \"\"\x95 A\"\"\n");
  EXPECT_EQ(lookupReferences(world.file("sortlst.dat"), ReplyKey{1, 2, 0}), std::nullopt);
  GroupEntry row;
  row.config.name = "g";
  loadGroupHistory(ctx.conduitFolder(), row);
  EXPECT_TRUE(row.history.empty());
  // As the readers see lines: a CR LF line end as LF, a CR before it as text.
  size_t next = 0;
  EXPECT_TRUE(isEmptyLine(lineAt("\r\nx", 0, next)));
  EXPECT_EQ(next, 2u);
  EXPECT_TRUE(isEmptyLine(lineAt("\n", 0, next)));
  EXPECT_FALSE(isEmptyLine(lineAt("\r\r\n", 0, next)));
  EXPECT_FALSE(isEmptyLine(lineAt("\r", 0, next)));  // a lone CR at the end of the file
}

TEST(LastArticleFile, RecordCreatesReplacesAndAppends) {
  TempDir dir;
  const std::string path = dir.file("zensetlst.dat");
  recordLastArticle(path, "comp.test", "119");
  EXPECT_EQ(readFileBytes(path), "comp.test 119\r\n");

  writeFileBytes(path, "alt.one 5\r\ncomp.test 119\r\nalt.two 7 extra\r\ncomp.test 3\r\n");
  recordLastArticle(path, "comp.test", "120");
  EXPECT_EQ(readFileBytes(path),
            "alt.one 5\r\ncomp.test 120\r\nalt.two 7 extra\r\ncomp.test 120\r\n");
  EXPECT_EQ(readFileBytes(dir.file("templst.dat")),
            "alt.one 5\r\ncomp.test 119\r\nalt.two 7 extra\r\ncomp.test 3\r\n");

  recordLastArticle(path, "comp", "1");  // a prefix is another name
  EXPECT_EQ(readFileBytes(path),
            "alt.one 5\r\ncomp.test 120\r\nalt.two 7 extra\r\ncomp.test 120\r\ncomp 1\r\n");
}

TEST(LastArticleFile, ReadGivesTheFirstMatchingLine) {
  TempDir dir;
  const std::string path = dir.file("zensetlst.dat");
  EXPECT_EQ(readLastArticle(path, "comp.test"), std::nullopt);  // no file
  writeFileBytes(path, "comp.testing 9\r\ncomp.test 00119\r\ncomp.test 5\nalone\r\n");
  EXPECT_EQ(readLastArticle(path, "comp.test"), std::optional<std::string>("00119"));
  EXPECT_EQ(readLastArticle(path, "comp.testing"), std::optional<std::string>("9"));
  EXPECT_EQ(readLastArticle(path, "alone"), std::nullopt);
  EXPECT_EQ(readLastArticle(path, "comp"), std::nullopt);
}

TEST(LastArticleFile, PathInTheUserFolder) {
  EXPECT_EQ(lastArticleFilePath("C:\\Palm\\Alice\\"), "C:\\Palm\\Alice\\Zennet\\zensetlst.dat");
}

}  // namespace
