/*
 * Checks the steps that turn a handheld's outgoing record into article text. The record is split
 * at its NULs into subject, body, newsgroup and reply key; the key selects the parent's line in a
 * sort list file, which yields the References value; headers and body are then joined and closed
 * with a lone dot. Most tests call one step by itself, with fixed times and literal input, so a
 * failure points at that step.
 */
#include "conduit/outgoing.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using zn::OutgoingArticle;
using zn::UserConfig;

// Every text gets a NUL, the last included: the four texts of the first test take 6 + 14 + 7 + 5 =
// 32 bytes.
std::string record(std::initializer_list<std::string> texts) {
  std::string r;
  for (const auto& t : texts) {
    r += t;
    r.push_back('\0');
  }
  return r;
}

TEST(OutgoingRecord, SplitsFourTextsAndToleratesShortRecords) {
  std::string r = record({"Hello", "line 1\nline 2", "test.a", "none"});
  OutgoingArticle a = zn::parseOutgoingRecord(r.data(), r.size(), 7);
  EXPECT_EQ(a.recordId, 7u);
  EXPECT_EQ(a.subject, "Hello");
  EXPECT_EQ(a.body, "line 1\nline 2");
  EXPECT_EQ(a.newsgroup, "test.a");
  EXPECT_EQ(a.replyKey, "none");

  // Cut in the middle of the third text, no terminator: what is there is kept.
  std::string cut("Subj\0Body\0test.b", 16);
  // The explicit length 4+1+4+1+6 = 16 keeps the inner NULs, where a plain C string would stop
  // after "Subj", and leaves out the literal's own final NUL. The absent fourth text comes out
  // empty.
  a = zn::parseOutgoingRecord(cut.data(), cut.size(), 1);
  EXPECT_EQ(a.newsgroup, "test.b");
  EXPECT_EQ(a.replyKey, "");
}

TEST(OutgoingRecord, ReplyKeys) {
  EXPECT_FALSE(zn::parseReplyKey("none"));
  EXPECT_FALSE(zn::parseReplyKey("nonexyz"));
  // Two numbers are too few; a key needs file number, thread id and thread position, and the
  // latter two may be zero or negative.
  EXPECT_FALSE(zn::parseReplyKey("4\n12\n"));
  auto k = zn::parseReplyKey("4\n-2\n0\n");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->fileNumber, 4);
  EXPECT_EQ(k->threadId, -2);
  EXPECT_EQ(k->threadPos, 0);
}

TEST(OutgoingReferences, LooksUpTheParentLine) {
  zntest::TempDir dir;
  std::string path = dir.file("sortlst.dat");
  // The <a@x> line also starts with 4 12 0 but stands before the blank line, so expecting <root@x>
  // proves that it is passed over. A "(null)" field counts as no references; otherwise the
  // parent's own id follows its references.
  zntest::writeFileBytes(path,
                         "comp.lang.c 4 3\n"
                         "4 12 0 15 <a@x> \"(null)\" \"\"\x95 Hello\"\"\n"
                         "\n"
                         "4 12 0 15 <root@x> \"(null)\" \"\"\x95 Hello\"\"\n"
                         "4 12 -1 14 <child@x> \"<root@x> \" \"\"\x95 Re: Hello\"\"\n"
                         "4 12 -1 13 <late@x> \"<other@x> \" \"\"\x95 Re: Hello\"\"\n");
  struct Case {
    zn::ReplyKey key;
    std::optional<std::string> refs;
  } cases[] = {
      {{4, 12, 0}, "<root@x>"},              // parent without references
      {{4, 12, -1}, "<root@x> <child@x>"},   // first matching line decides
      {{4, 13, 0}, std::nullopt},            // no such article
      {{5, 12, 0}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zn::lookupReferences(path, c.key), c.refs)
        << c.key.fileNumber << " " << c.key.threadId << " " << c.key.threadPos;
  }
  EXPECT_FALSE(zn::lookupReferences(dir.file("missing.dat"), {4, 12, 0}));
}

TEST(OutgoingArticleText, FromLineCases) {
  UserConfig c;
  EXPECT_EQ(zn::fromLine(c), "From: ");
  c.email = "ann@example.org";
  EXPECT_EQ(zn::fromLine(c), "From: ann@example.org");
  c.realName = "Ann \"the\" \\ Smith";
  EXPECT_EQ(zn::fromLine(c), "From: \"Ann \\\"the\\\" \\\\ Smith\" <ann@example.org>");
}

TEST(OutgoingArticleText, DateLineInUtcWithEnglishNames) {
  // 14 December 1999, 16:32 UTC.
  EXPECT_EQ(zn::dateLine(945189120), "Date: Tue, 14 Dec 1999 16:32:00 GMT");
  EXPECT_EQ(zn::dateLine(0), "Date: Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(OutgoingArticleText, LineCount) {
  struct {
    // The numbers fit one plus the LFs found after the first byte: "\nb" gives 1, "\n\n" gives 2,
    // and the final CR LF of the last case still adds one.
    const char* body;
    int lines;
  } cases[] = {{"", 1}, {"one", 1}, {"a\nb\nc", 3}, {"\nb", 1}, {"\n\n", 2}, {"a\r\nb\r\n", 3}};
  for (const auto& c : cases) EXPECT_EQ(zn::countLines(c.body), c.lines) << c.body;
}

TEST(OutgoingArticleText, DotRule) {
  EXPECT_EQ(zn::applyDotRule("a\r\n.\r\nb"), "a\r\n,\r\nb");
  // Neighbouring dot lines share one CR LF, so a scan that steps past it after the first change
  // would miss the second.
  EXPECT_EQ(zn::applyDotRule("a\r\n.\r\n.\r\nb"), "a\r\n,\r\n,\r\nb");
  EXPECT_EQ(zn::applyDotRule("a\r\n..\r\nb"), "a\r\n..\r\nb");
  // Only CR LF bounds a line here; a dot between bare LFs stays.
  EXPECT_EQ(zn::applyDotRule("a\n.\nb"), "a\n.\nb");
}

TEST(OutgoingArticleText, ComposesHeadersInOrder) {
  UserConfig c;
  c.email = "ann@example.org";
  OutgoingArticle a;
  a.subject = "Hello";
  a.body = "first\r\n.\r\nlast";
  a.newsgroup = "test.a";
  EXPECT_EQ(zn::composeArticle(c, a, std::string("<p@x> <q@x>"), 945189120),
            "From: ann@example.org\r\n"
            "Newsgroups: test.a\r\n"
            "Subject: Hello\r\n"
            "Date: Tue, 14 Dec 1999 16:32:00 GMT\r\n"
            "References: <p@x> <q@x>\r\n"
            "X-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n"
            "Lines: 3\r\n"
            "\r\n"
            "first\r\n,\r\nlast\r\n.\r\n");
  // No References line for a new article or an empty value.
  EXPECT_EQ(zn::composeArticle(c, a, std::nullopt, 0).find("References:"), std::string::npos);
  EXPECT_EQ(zn::composeArticle(c, a, std::string(), 0).find("References:"), std::string::npos);
}

TEST(OutgoingArticleText, HandheldTextCannotAddHeadersOrEndTheArticle) {
  UserConfig c;
  OutgoingArticle a;
  a.subject = "Hi\r\nApproved: yes";
  a.newsgroup = "test.a\r\nControl: cancel <x>";
  a.body = ".\r\nmiddle\r\n.";
  std::string text = zn::composeArticle(c, a, std::nullopt, 0);
  // CR and LF each become one space, hence the two spaces.
  EXPECT_NE(text.find("Subject: Hi  Approved: yes\r\n"), std::string::npos);
  EXPECT_NE(text.find("Newsgroups: test.a  Control: cancel <x>\r\n"), std::string::npos);
  // A "." line at either end of the body is changed like one in the middle.
  EXPECT_NE(text.find("\r\n\r\n,\r\nmiddle\r\n,\r\n.\r\n"), std::string::npos);
  // The first match must be the last five bytes, so nothing earlier in the text can end the
  // article.
  EXPECT_EQ(text.find("\r\n.\r\n"), text.size() - 5);
}

}  // namespace
