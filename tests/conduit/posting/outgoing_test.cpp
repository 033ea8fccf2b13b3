#include "conduit/posting/outgoing.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <limits>
#include <set>

#include "tests/support/temp_dir.h"
#include "text/encoded_words.h"

namespace {

using zn::OutgoingArticle;
using zn::UserConfig;

std::string record(std::initializer_list<std::string> texts) {
  std::string r;
  for (const auto& t : texts) {
    r += t;
    r.push_back('\0');
  }
  return r;
}

// Undoes what a reader undoes: unfolds the header and decodes the encoded words, dropping
// the blanks between two of them. Fails the test on a line over 78 characters that could
// have been folded, a continuation line that does not begin with a blank, or a malformed
// encoded word.
std::string decodeHeader(const std::string& line) {
  std::string value;
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t end = line.find("\r\n", start);
    std::string part = line.substr(start, end == std::string::npos ? end : end - start);
    // Longer only when a single word leaves no blank to fold at.
    size_t from = first ? part.find(": ") + 2 : part.find_first_not_of(" \t");
    EXPECT_TRUE(part.size() <= 78 || part.find_first_of(" \t", from) == std::string::npos)
        << part;
    if (!first) {
      EXPECT_TRUE(!part.empty() && (part[0] == ' ' || part[0] == '\t')) << part;
    }
    value += part;
    if (end == std::string::npos) break;
    start = end + 2;
  }
  value = value.substr(value.find(": ") + 2);
  const std::string open = "=?windows-1252?Q?";
  std::string out, pendingBlanks;
  bool lastEncoded = false;
  for (size_t i = 0; i < value.size();) {
    size_t e = i;
    if (value[i] == ' ' || value[i] == '\t') {
      while (e < value.size() && (value[e] == ' ' || value[e] == '\t')) ++e;
      pendingBlanks = value.substr(i, e - i);
      i = e;
      continue;
    }
    while (e < value.size() && value[e] != ' ' && value[e] != '\t') ++e;
    std::string word = value.substr(i, e - i);
    bool encoded = word.compare(0, open.size(), open) == 0;
    if (!(encoded && lastEncoded)) out += pendingBlanks;
    pendingBlanks.clear();
    if (encoded) {
      EXPECT_LE(word.size(), 75u) << word;
      EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
      std::string q = word.substr(open.size(), word.size() - open.size() - 2);
      for (size_t k = 0; k < q.size(); ++k) {
        char c = q[k];
        if (c == '_') {
          out += ' ';
        } else if (c == '=') {
          bool hex = k + 2 < q.size() && std::isxdigit(static_cast<unsigned char>(q[k + 1])) &&
                     std::isxdigit(static_cast<unsigned char>(q[k + 2]));
          EXPECT_TRUE(hex) << word;
          if (!hex) break;
          out += static_cast<char>(std::stoi(q.substr(k + 1, 2), nullptr, 16));
          k += 2;
        } else {
          // Only what RFC 2047 lets stand in a phrase.
          EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                      std::strchr("!*+-/", c) != nullptr)
              << word;
          out += c;
        }
      }
    } else {
      out += word;
    }
    lastEncoded = encoded;
    i = e;
  }
  return out + pendingBlanks;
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
  a = zn::parseOutgoingRecord(cut.data(), cut.size(), 1);
  EXPECT_EQ(a.newsgroup, "test.b");
  EXPECT_EQ(a.replyKey, "");
}

TEST(OutgoingRecord, ReplyKeys) {
  EXPECT_FALSE(zn::parseReplyKey("none"));
  EXPECT_FALSE(zn::parseReplyKey("nonexyz"));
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
  // A name with bytes above 127 is encoded whole, quotes and all, and never quoted.
  c.realName = "Jos\xe9 \xd1\xfa\xf1" "ez";
  EXPECT_EQ(zn::fromLine(c), "From: =?windows-1252?Q?Jos=E9_=D1=FA=F1ez?= <ann@example.org>");
  c.realName = "Zo\xeb \"Z\" O'Brien, Jr.";
  EXPECT_EQ(zn::fromLine(c),
            "From: =?windows-1252?Q?Zo=EB_=22Z=22_O=27Brien=2C_Jr=2E?= <ann@example.org>");
  // A long name folds; the address goes to a line of its own when it does not fit.
  c.realName = std::string(35, '\xe9');  // fills two lines of encoded words
  std::string line = zn::fromLine(c);
  EXPECT_EQ(line.substr(line.size() - 22), "?=\r\n <ann@example.org>") << line;
  EXPECT_EQ(decodeHeader(line), c.realName + " <ann@example.org>") << line;
}

TEST(OutgoingArticleText, DateLineInUtcWithEnglishNames) {
  // 14 December 1999, 16:32 UTC.
  EXPECT_EQ(zn::dateLine(945189120), "Date: Tue, 14 Dec 1999 16:32:00 GMT");
  EXPECT_EQ(zn::dateLine(0), "Date: Thu, 01 Jan 1970 00:00:00 GMT");
}

TEST(OutgoingArticleText, LineCount) {
  struct {
    const char* body;
    int lines;
  } cases[] = {{"", 1}, {"one", 1}, {"a\nb\nc", 3}, {"\nb", 1}, {"\n\n", 2}, {"a\r\nb\r\n", 3}};
  for (const auto& c : cases) EXPECT_EQ(zn::countLines(c.body), c.lines) << c.body;
}

TEST(OutgoingArticleText, DotRule) {
  struct {
    const char* body;
    const char* sent;
  } cases[] = {
      {"a\r\n.\r\nb", "a\r\n,\r\nb"},          // CR LF lines
      {"a\r\n.\r\n.\r\nb", "a\r\n,\r\n,\r\nb"},
      {"a\n.\nb", "a\n,\nb"},                  // bare LF lines, as the handheld writes them
      {".\nb", ",\nb"},                        // first line
      {"a\n.", "a\n,"},                        // last line without a line end
      {".", ","},
      {".\r", ",\r"},                          // last line ending in a lone CR
      {"a\n..\nb", "a\n...\nb"},               // a line beginning with a dot gets a second one
      {"a\r\n..\r\nb", "a\r\n...\r\nb"},
      {".x\n.. y", "..x\n... y"},
      {". \n", ".. \n"},
      {"a\r.\rb\n", "a\r.\rb\n"},              // a lone CR does not end a line
      {"a\r.\n", "a\r.\n"},
      {".\r.\n", "..\r.\n"},                   // content ".\r." is more than a dot
      {".\r\r\n", "..\r\r\n"},                 // content ".\r"
      {"a.\nb.", "a.\nb."},                    // dots elsewhere stay
      {"", ""},
      {"\n\n", "\n\n"},                        // empty lines
      {"\r\n", "\r\n"},
  };
  for (const auto& c : cases) {
    std::string sent = zn::applyDotRule(c.body);
    EXPECT_EQ(sent, c.sent) << testing::PrintToString(std::string(c.body));
    // However the server reads the line ends, no line sent is the end of the article.
    std::string framed = sent + "\r\n";
    for (size_t start = 0, lf; (lf = framed.find('\n', start)) != std::string::npos;
         start = lf + 1) {
      std::string line = framed.substr(start, lf - start);
      EXPECT_TRUE(line != "." && line != ".\r" && line != ".\r\r")
          << testing::PrintToString(std::string(c.body));
    }
  }
}

TEST(OutgoingArticleText, EncodedHeaderWords) {
  struct {
    const char* text;
    bool whole;
    const char* line;
  } cases[] = {
      // ASCII stays as it is, even where it looks like an encoded word.
      {"Hello =?x?Q?y?= world", false, "Subject: Hello =?x?Q?y?= world"},
      {"Re: Caf\xe9", false, "Subject: Re: =?windows-1252?Q?Caf=E9?="},
      {"Caf\xe9 au lait", false, "Subject: =?windows-1252?Q?Caf=E9?= au lait"},
      {"Caf\xe9 \xfc" "ber Stra\xdf" "e \x96 ok", false,
       "Subject: =?windows-1252?Q?Caf=E9_=FCber_Stra=DFe_=96?= ok"},
      // From the first to the last word that needs it, including one like an encoded word.
      {"a =?b?= \xe9 c", false, "Subject: a =?windows-1252?Q?=3D=3Fb=3F=3D_=E9?= c"},
      {"x\t\xe9", false, "Subject: x\t=?windows-1252?Q?=E9?="},
      // Every special of a phrase is encoded.
      {"\xe9\"\\(),.:;<>", true,
       "Subject: =?windows-1252?Q?=E9=22=5C=28=29=2C=2E=3A=3B=3C=3E?="},
      {"\xe9@[]=?_ \t!*+-/aZ9", true,
       "Subject: =?windows-1252?Q?=E9=40=5B=5D=3D=3F=5F_=09!*+-/aZ9?="},
  };
  for (const auto& c : cases) {
    std::string line = zn::encodedHeader("Subject", c.text, c.whole);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(decodeHeader(line), c.text) << line;
  }
}

TEST(OutgoingArticleText, LongEncodedHeadersFoldAndDecodeToTheText) {
  std::string manyAccents;
  for (int i = 0; i < 60; ++i) manyAccents += "\xe9\xe8";
  std::string words;
  for (int i = 0; i < 30; ++i) words += (i % 3 ? "word " : "w\xf6rd ");
  std::string longAscii(90, 'x');
  const std::string texts[] = {
      manyAccents,
      words + "end",
      "Re: Re: Re: Re: Re: Re: Re: Re: Re: Re: Re: Re: Re: Re: Re: Re: Re: \xc4rger",
      longAscii + " \xe4 " + longAscii,
      "\xe4" + std::string(70, ' ') + "b \xe4",
      "tail blanks \xe4  ",
  };
  for (const std::string& text : texts) {
    for (bool whole : {false, true}) {
      std::string line = zn::encodedHeader("Subject", text, whole);
      EXPECT_EQ(decodeHeader(line), text) << line;
      if (text.size() > 78 - 9) {
        EXPECT_NE(line.find("\r\n "), std::string::npos) << line;
      }
    }
  }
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

TEST(OutgoingArticleText, ComposesAnArticleWithTextOutsideAscii) {
  UserConfig c;
  c.email = "jose@example.org";
  c.realName = "Jos\xe9 \xd1\xfa\xf1" "ez";
  OutgoingArticle a;
  a.subject = "Re: Caf\xe9 \xfc" "ber Stra\xdf" "e \x96 ok";
  a.body = "Gr\xfc\xdf" "e\n.\nbis bald";
  a.newsgroup = "test.a";
  EXPECT_EQ(zn::composeArticle(c, a, std::string("<p@x>"), 945189120),
            "From: =?windows-1252?Q?Jos=E9_=D1=FA=F1ez?= <jose@example.org>\r\n"
            "Newsgroups: test.a\r\n"
            "Subject: Re: =?windows-1252?Q?Caf=E9_=FCber_Stra=DFe_=96?= ok\r\n"
            "Date: Tue, 14 Dec 1999 16:32:00 GMT\r\n"
            "References: <p@x>\r\n"
            "X-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=windows-1252\r\n"
            "Content-Transfer-Encoding: 8bit\r\n"
            "Lines: 3\r\n"
            "\r\n"
            "Gr\xfc\xdf" "e\n,\nbis bald\r\n.\r\n");
  // Only a body outside ASCII is declared; the headers alone need no declaration.
  a.body = "plain";
  EXPECT_EQ(zn::composeArticle(c, a, std::nullopt, 0).find("MIME-Version"), std::string::npos);
}

TEST(OutgoingArticleText, TheMessageIdFollowsTheDate) {
  UserConfig c;
  c.email = "ann@example.org";
  OutgoingArticle a;
  a.subject = "Hello";
  a.body = "text";
  a.newsgroup = "test.a";
  EXPECT_EQ(zn::composeArticle(c, a, std::string("<p@x>"), 945189120,
                               "<zn.38567100.0.0123456789abcdef@example.org>"),
            "From: ann@example.org\r\n"
            "Newsgroups: test.a\r\n"
            "Subject: Hello\r\n"
            "Date: Tue, 14 Dec 1999 16:32:00 GMT\r\n"
            "Message-ID: <zn.38567100.0.0123456789abcdef@example.org>\r\n"
            "References: <p@x>\r\n"
            "X-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n"
            "Lines: 1\r\n"
            "\r\n"
            "text\r\n.\r\n");
}

TEST(MessageId, FormOfTimeCounterAndRandomBits) {
  EXPECT_EQ(zn::formatMessageId(945189120, 7, 0x0123456789abcdefull, "example.org"),
            "<zn.38567100.7.0123456789abcdef@example.org>");
  EXPECT_EQ(zn::formatMessageId(0, 0, 0, "zennet.invalid"),
            "<zn.0.0.0000000000000000@zennet.invalid>");
  EXPECT_EQ(zn::formatMessageId(0x7fffffff, 0xffffffffu, ~0ull, "example.org"),
            "<zn.7fffffff.ffffffff.ffffffffffffffff@example.org>");
}

// The e-mail address's domain when it is a valid domain name; else zennet.invalid.
TEST(MessageId, DomainOfTheUsersAddress) {
  const std::string label63(63, 'a'), label64(64, 'a');
  // The longest domain that fits in 250 octets beside the rest: 202 octets; one more fails.
  std::string longest;
  for (int i = 0; i < 3; ++i) longest += std::string(50, 'b') + ".";
  longest += std::string(45, 'c') + ".org";
  const std::string tooLong = "c" + longest;
  ASSERT_EQ(longest.size(), 202u);
  const struct {
    std::string email, domain;
  } cases[] = {
      {"ann@example.org", "example.org"},
      {"Ann.Smith@Mail.Example.ORG", "Mail.Example.ORG"},
      {"ann@example.org  ", "example.org"},
      {"a@b@news.example.net", "news.example.net"},
      {"ann@xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"ann@my-host.example.org", "my-host.example.org"},
      {"ann@" + label63 + ".org", label63 + ".org"},
      {"ann@" + longest, longest},
      {"", "zennet.invalid"},
      {"ann", "zennet.invalid"},
      {"ann@", "zennet.invalid"},
      {"ann@localhost", "zennet.invalid"},
      {"ann@10.0.0.1", "zennet.invalid"},
      {"ann@[10.0.0.1]", "zennet.invalid"},
      {"ann@example..org", "zennet.invalid"},
      {"ann@.example.org", "zennet.invalid"},
      {"ann@example.org.", "zennet.invalid"},
      {"ann@-example.org", "zennet.invalid"},
      {"ann@example-.org", "zennet.invalid"},
      {"ann@exa mple.org", "zennet.invalid"},
      {"ann@example.org>", "zennet.invalid"},
      {"ann@b\xfc" "cher.de", "zennet.invalid"},
      {"ann@ex_ample.org", "zennet.invalid"},
      {"ann@" + label64 + ".org", "zennet.invalid"},
      {"ann@" + tooLong, "zennet.invalid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zn::messageIdDomain(c.email), c.domain) << c.email;
    std::string id = zn::formatMessageId(std::numeric_limits<std::time_t>::max(), 0xffffffffu,
                                         ~0ull, c.domain);
    EXPECT_LE(id.size(), 250u) << id;
  }
}

TEST(MessageId, NewOnesDifferInTheirRandomBits) {
  UserConfig c;
  c.email = "ann@example.org";
  std::set<std::string> ids, randomParts;
  for (int i = 0; i < 10000; ++i) {
    std::optional<std::string> id = zn::newMessageId(c, 945189120);
    ASSERT_TRUE(id.has_value());
    ASSERT_EQ(id->rfind("<zn.38567100.", 0), 0u) << *id;
    ASSERT_EQ(id->size() - id->find('@'), std::string("@example.org>").size()) << *id;
    ids.insert(*id);
    randomParts.insert(id->substr(id->find('@') - 16, 16));
  }
  EXPECT_EQ(ids.size(), 10000u);
  EXPECT_EQ(randomParts.size(), 10000u);
}

TEST(OutgoingArticleText, HandheldTextCannotAddHeadersOrEndTheArticle) {
  UserConfig c;
  OutgoingArticle a;
  a.subject = "Hi\r\nApproved: yes";
  a.newsgroup = "test.a\r\nControl: cancel <x>";
  a.body = ".\r\nmiddle\r\n.";
  std::string text = zn::composeArticle(c, a, std::nullopt, 0);
  EXPECT_NE(text.find("Subject: Hi  Approved: yes\r\n"), std::string::npos);
  EXPECT_NE(text.find("Newsgroups: test.a  Control: cancel <x>\r\n"), std::string::npos);
  // A "." line at either end of the body is changed like one in the middle.
  EXPECT_NE(text.find("\r\n\r\n,\r\nmiddle\r\n,\r\n.\r\n"), std::string::npos);
  EXPECT_EQ(text.find("\r\n.\r\n"), text.size() - 5);
}

}  // namespace
