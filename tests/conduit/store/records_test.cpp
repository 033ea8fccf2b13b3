// Record bytes of the handheld databases, syncf.dat, and the line formats of sortlst.dat.
#include <gtest/gtest.h>

#include <string>

#include "conduit/store/handheld_records.h"
#include "conduit/store/list_format.h"

using namespace zn;
using namespace std::string_literals;

namespace {

// Checks the exact bytes that go to and come from the handheld databases, and the text lines of
// the list file. Group and article records are encoded from small hand-made values and compared
// with whole byte strings, while the decoders are fed short, cut or oversized input to pin down
// what they fall back to. The list line tests split raw text into lines, parse them and write them
// back, so the format and parse functions are held to the same layout. The tests share no state,
// so they can run in any order.
GroupEntry row(const std::string& name, int32_t number, uint32_t flags) {
  GroupEntry r;
  r.config.name = name;
  r.config.flags = flags;
  r.groupNumber = number;
  return r;
}

TEST(GroupRecord, CompLangCExampleByteForByte) {
  GroupEntry r = row("comp.lang.c", 4, GroupConfig::kOldToNew | GroupConfig::kGroupBySubject);
  // The s suffix keeps the zero bytes inside the expected string. The literal is split before "4"
  // because "\04" would be read as one octal escape.
  EXPECT_EQ(encodeGroupRecord(r), "comp.lang.c\x09\x08\x0B\0"s "4\0"s);
}

// The first byte depends on an absent option: 0x09 is written when kLeaveOldMessages is not set,
// so flags 0 still give "g\x09". 0x08 stands for kOldToNew and 0x0B for kGroupBySubject, in the
// order 09, 08, 0B.
TEST(GroupRecord, FlagBytesFollowTheOptions) {
  struct Case {
    uint32_t flags;
    std::string bytes;
  } cases[] = {
      {GroupConfig::kLeaveOldMessages, "g\0"s "7\0"s},
      {0, "g\x09\0"s "7\0"s},
      {GroupConfig::kLeaveOldMessages | GroupConfig::kGroupBySubject, "g\x0B\0"s "7\0"s},
      {GroupConfig::kLeaveOldMessages | GroupConfig::kOldToNew, "g\x08\0"s "7\0"s},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeGroupRecord(row("g", 7, c.flags)), c.bytes);
}

TEST(GroupRecord, Decoding) {
  struct Case {
    std::string bytes;
    std::string name;
    int32_t number;
    // True when 0x0B is among the bytes after the name, in whatever place: both "\x09\x08\x0B" and
    // "\x0B\x09" set it.
    bool bySubject;
  } cases[] = {
      {"comp.lang.c\x09\x08\x0B\0"s "4\0"s, "comp.lang.c", 4, true},
      {"a.b\0"s "12\0"s, "a.b", 12, false},
      {"a.b\x0B\x09\0"s "3\0"s, "a.b", 3, true},        // cut at 0x09 too
      {"a\x08" "b\0"s "1\0"s, "a", 1, false},            // cut at the first 0x08
      {"a.b\0"s "x1\0"s, "a.b", 0, false},               // no number: 0
      {"a.b\0"s "42abc\0"s, "a.b", 42, false},           // leading digits
      {"a.b\0"s, "a.b", 0, false},                       // no second string
      {"a.b"s, "a.b", 0, false},                         // no terminator at all
      {""s, "", 0, false},
      {"a\0"s "99999999999999\0"s, "a", INT32_MAX, false},  // saturated
  };
  for (const Case& c : cases) {
    // The size goes along with the pointer, so a record without a terminator, such as "a.b", has
    // to be read by its length.
    HandheldGroup g = decodeGroupRecord(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(g.name, c.name) << c.bytes;
    EXPECT_EQ(g.groupNumber, c.number) << c.bytes;
    EXPECT_EQ(g.groupBySubject, c.bySubject) << c.bytes;
  }
}

TEST(CountMarkerArticleRecords, Bytes) {
  EXPECT_EQ(encodeCountRecord(17), "17\0"s);
  EXPECT_EQ(decodeCountRecord("17\0"s.data(), 3), 17);
  EXPECT_EQ(decodeCountRecord("x\0"s.data(), 2), 0);
  // All 15 digits are passed with no terminator among them, and the value is held at INT32_MAX
  // instead of wrapping.
  EXPECT_EQ(decodeCountRecord("123456789012345", 15), INT32_MAX);
  EXPECT_EQ(encodeMarkerRecord(12), "unsorted12\0"s);
  // The largest 32-bit value is printed as unsigned; a signed conversion would give "unsorted-1".
  EXPECT_EQ(encodeMarkerRecord(4294967295u), "unsorted4294967295\0"s);

  Article a;
  a.threadId = -3;
  a.threadPos = -1;
  a.sequence = 15;
  a.recordSubject = "\x95 Hi";
  a.recordBody = "Sender: x\nSubject: %\nDate: d\n\nbody";
  std::string r = encodeArticleRecord(4, 9, a);
  // The two arguments are not neighbours in the record: 4 comes first, then threadId and
  // threadPos, then 9, then the sequence. The % in the body must come out unchanged.
  EXPECT_EQ(r, "4\0-3\0-1\0" "9\0" "15\0"s "\x95 Hi\0"s "Sender: x\nSubject: %\nDate: d\n\nbody\0"s);
  // The five numbers take 8 characters and each of the seven fields ends in a zero byte: 8 + 4 +
  // 34 + 7 = 53.
  EXPECT_EQ(r.size(), 1 + 2 + 2 + 1 + 2 + a.recordSubject.size() + a.recordBody.size() + 7);
}

TEST(BatchFile, Number) {
  EXPECT_EQ(parseBatchFile(""), 0u);
  EXPECT_EQ(parseBatchFile("1\n"), 1u);
  EXPECT_EQ(parseBatchFile("1\r\n"), 1u);
  EXPECT_EQ(parseBatchFile("  27x"), 27u);
  EXPECT_EQ(parseBatchFile("abc"), 0u);
  // A number too large for 32 bits stays at the maximum, while text without leading digits gives
  // 0.
  EXPECT_EQ(parseBatchFile("99999999999"), 4294967295u);
}

TEST(ListLines, SplitAsALineBufferReadsThem) {
  // Each piece keeps its "\n", CR LF is reduced to "\n", and a last line without an end is
  // returned as it is.
  EXPECT_EQ(splitLines("a\nb\r\n\nc", 2048), (std::vector<std::string>{"a\n", "b\n", "\n", "c"}));
  // A buffer of 4 holds 3 characters: a longer line comes as several.
  EXPECT_EQ(splitLines("abcdefg\nh\n", 4),
            (std::vector<std::string>{"abc", "def", "g\n", "h\n"}));
  EXPECT_TRUE(splitLines("", 10).empty());
  std::string longLine(5000, 'x');
  auto lines = splitLines(longLine + "\n", kHistoryLineBuffer);
  ASSERT_EQ(lines.size(), 2u);
  // One place of the buffer is kept for the terminator, so the 5001 characters come as 4999 and 2.
  EXPECT_EQ(lines[0].size(), 4999u);
  EXPECT_EQ(lines[1], "x\n");
}

TEST(ListLines, GroupLines) {
  GroupLine g = parseGroupLine("comp.lang.c 4 1\n");
  EXPECT_EQ(g.name, "comp.lang.c");
  EXPECT_EQ(g.fileNumber, 4);
  EXPECT_EQ(g.count, 1);
  g = parseGroupLine("lonely\n");
  EXPECT_EQ(g.name, "lonely");
  EXPECT_FALSE(g.fileNumber);
  g = parseGroupLine("  \n");
  // A blank line leaves the name at this placeholder, whereas firstToken below returns an empty
  // string for one.
  EXPECT_EQ(g.name, "uninitialized");
  g = parseGroupLine("a x 3\n");  // once a field fails, the rest are not read
  EXPECT_FALSE(g.fileNumber);
  EXPECT_FALSE(g.count);
  EXPECT_EQ(formatGroupLine("comp.lang.c", 4, 1), "comp.lang.c 4 1\n");
  EXPECT_EQ(firstToken("  alt.test 119\n"), "alt.test");
  EXPECT_EQ(firstToken(" \n"), "");
}

TEST(ListLines, ArticleLineExample) {
  Article a;
  a.threadId = 12;
  a.threadPos = 0;
  a.sequence = 15;
  a.messageId = "<m1@x>";
  a.subject = "\x95 Hello";
  std::string line = formatArticleLine(4, a);
  EXPECT_EQ(line, "4 12 0 15 <m1@x> \"(null)\" \"\"\x95 Hello\"\"\n");
  ArticleLine back = parseArticleLine(line);
  EXPECT_EQ(back.fileNumber, 4);
  EXPECT_EQ(back.article.threadId, 12);
  EXPECT_EQ(back.article.threadPos, 0);
  EXPECT_EQ(back.article.sequence, 15);
  EXPECT_EQ(back.article.messageId, "<m1@x>");
  EXPECT_FALSE(back.article.references);  // "(null)" reads as none
  EXPECT_EQ(back.article.subject, "\x95 Hello");
  EXPECT_FALSE(back.article.hasRecordText);

  // The space between the two ids shows that the field is read up to its closing quote, not up to
  // the next blank.
  a.references = "<r1@x> <r2@x>";
  a.threadPos = -2;
  back = parseArticleLine(formatArticleLine(-1, a));
  EXPECT_EQ(back.fileNumber, -1);
  EXPECT_EQ(back.article.threadPos, -2);
  EXPECT_EQ(back.article.references, "<r1@x> <r2@x>");
}

TEST(ListLines, ArticleLineReadingRules) {
  struct Case {
    std::string line;
    std::string messageId;
    // An empty optional comes from "(null)" and differs from an empty string, which comes from two
    // quotes with nothing between them.
    std::optional<std::string> references;
    std::string subject;
  } cases[] = {
      // A subject with a double quote is cut there.
      {"1 2 3 4 <a> \"(null)\" \"\"say \"hi\"\"\"\n", "<a>", std::nullopt, "say "},
      // Lines that lack text fields read them as "uninitialized".
      {"1 2 3 4\n", "uninitialized", "uninitialized", "uninitialized"},
      {"1 2 3 4 <a> \"<r>\n", "<a>", "uninitialized", "uninitialized"},
      {"1 2 3 4 <a> \"<r>\" \"\"unterminated\n", "<a>", "<r>", "uninitialized"},
      {"1 2 3 4 <a> \"<r>\" \"", "<a>", "<r>", "uninitialized"},
      {"1 2 3 4 <a> \"\" \"\"\"\"\n", "<a>", "", ""},
  };
  for (const Case& c : cases) {
    ArticleLine a = parseArticleLine(c.line);
    EXPECT_EQ(a.fileNumber, 1) << c.line;
    EXPECT_EQ(a.article.messageId, c.messageId) << c.line;
    EXPECT_EQ(a.article.references, c.references) << c.line;
    EXPECT_EQ(a.article.subject, c.subject) << c.line;
  }
  EXPECT_FALSE(parseArticleLine("x 1 2 3 <a>\n").fileNumber);
  EXPECT_FALSE(firstNumber("\n"));
  EXPECT_EQ(firstNumber("-7 1"), -7);
  EXPECT_EQ(firstNumber("99999999999 1"), INT32_MAX);
}

}  // namespace
