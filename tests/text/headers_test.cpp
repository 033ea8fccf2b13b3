// HEAD and the header values the conduit keeps.
#include <gtest/gtest.h>

#include "tests/support/nntp/wire.h"
#include "tests/support/nntp/memory_net.h"
#include "text/header_fields.h"

using zntest::kGreeting;
using zntest::MemoryNet;
using zntest::Wire;
using Lines = std::vector<std::string>;

namespace {

// The lines after the 221 reply of a HEAD, up to and including the dot that ends the block. A line
// that is not a header follows the empty line, so the block is expected to run to the dot and not
// to stop at the empty line.
const std::string kHead =
    "Path: inn-test.invalid!not-for-mail\r\n"
    "From: Fixture Poster <poster@fixtures.invalid>\r\n"
    "Newsgroups: test.fixtures\r\n"
    "Subject: Re: Thread root\r\n"
    "Message-ID: <thread-reply-1@fixtures.invalid>\r\n"
    "Date: Mon, 13 Dec 1999 10:22:33 +0100\r\n"
    "References: <thread-root@fixtures.invalid>\r\n"
    "\r\n"
    "this line is not a header\r\n"
    ".\r\n";

// Swaps characters in place, so the length stays the same and each line of an expected block ends
// in a blank and a line feed.
std::string blanked(std::string s) {
  for (char& c : s)
    if (c == '\r') c = ' ';
  return s;
}

TEST(NntpHead, BlockWithCarriageReturnsAsBlanks) {
  Wire w;
  // The status line goes out whole, then an extra CRLF ahead of the header lines. The expected
  // block starts with that CRLF: everything behind the status line belongs to the block, even an
  // empty first line.
  w.server.nextConnection()
      .send(kGreeting)
      .readLine()
      .send("221 3 <thread-reply-1@fixtures.invalid> head\r\n")
      .sendPieces("\r\n" + kHead, 13, 1);
  w.open();
  std::optional<std::string> block = w.conn.fetchHeaders();
  ASSERT_TRUE(block);
  EXPECT_EQ(*block, blanked("\r\n" + kHead));
  // The terminating line stays in the block, its CR turned into a blank like the others: ".\r\n"
  // ends up as ". \n".
  EXPECT_EQ(block->substr(block->size() - 3), ". \n");
  EXPECT_EQ(w.sent(), Lines{"HEAD\r\n"});
}

// Error replies, a connection lost in the middle of a header line and one lost before any reply
// all give nullopt, so a caller does not get a partial block. HEAD must have been sent exactly
// once, which rules out a silent second try.
TEST(NntpHead, RefusedOrLost) {
  struct Case {
    const char* name;
    std::string reply;
  } cases[] = {
      {"423", "423 No such article number 4\r\n"},
      {"420", "420 Current article number 0 is invalid\r\n"},
      {"closed in block", "221 3 <a@test> head\r\nFrom: a@b\r\nSubj"},
      {"closed before reply", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Wire w;
    w.server.nextConnection().send(kGreeting).readLine().send(c.reply).hangUp();
    w.open();
    EXPECT_EQ(w.conn.fetchHeaders(), std::nullopt);
    EXPECT_EQ(w.sent(), Lines{"HEAD\r\n"});
  }
}

TEST(NntpHead, LongBlockInSmallPiecesGrowsOnlyWhenFull) {
  std::string block;
  // More than 120000 bytes are needed to push the buffer through its third growth, and the 130000
  // here still fit into 240000.
  for (int i = 0; block.size() < 130000; ++i) block += "X-Filler-" + std::to_string(i) + ": abcdefghijklmnopqrstuvwxyz\r\n";
  block += ".\r\n";
  std::vector<std::string> pieces = {"200 hi\r\n", "221 1 <a@test> head\r\n"};
  for (size_t at = 0; at < block.size(); at += 1000) pieces.push_back(block.substr(at, 1000));
  MemoryNet net;
  net.add(pieces);
  zntest::RecordingEvents events;
  zntest::FakeClock clock;
  zn::NntpConnection conn(net, events, clock);
  conn.connect("news.test", 119, std::nullopt);
  std::optional<std::string> got = conn.fetchHeaders();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, blanked(block));
  // The greeting and the reply line come in one receive each; then every receive asks
  // for the rest of the buffer, and the buffer grows 30000, 60000, 120000, 240000 only
  // when it is full.
  const auto& sizes = net.connections[0].receiveSizes;
  const size_t lineReceives = 2;
  // Stops the test before the next loop could index past the end of sizes.
  ASSERT_GT(sizes.size(), lineReceives);
  for (size_t i = 0; i < lineReceives; ++i) EXPECT_EQ(sizes[i], zn::NntpConnection::kReceiveChunk);
  size_t capacity = 30000, have = 0;
  for (size_t i = lineReceives; i < sizes.size(); ++i) {
    // Replays the buffer's growth beside the recorded sizes. The first block receive may ask for
    // 30000 bytes, the next for 29000, and so on; after 30 pieces have equals capacity, so
    // capacity becomes 60000 and the request is 30000 again. The pieces of 1000 bytes fill each
    // buffer size exactly, and only the last piece can be shorter.
    if (have == capacity) capacity = capacity == 30000 ? 60000 : capacity * 2;
    EXPECT_EQ(sizes[i], capacity - have) << "receive " << i;
    have += std::min<size_t>(1000, block.size() - have);
  }
  EXPECT_EQ(capacity, 240000u);
}

// from and date are plain strings because a missing field reads "Unknown"; the other three are
// nullopt when missing, which keeps an empty Subject (an empty string) apart from none.
struct ExtractCase {
  const char* name;
  std::string block;  // as fetchHeaders gives it
  std::string from;
  std::optional<std::string> subject, references, messageId;
  std::string date;
};

TEST(HeaderValues, Extractors) {
  // The blank left by the CR stays at the end of From and References but is dropped from Subject
  // and Message-ID. A date is cut behind the last time digits, so "16:32:00 +0100" gives
  // "16:32:00"; without a colon on its line it keeps the trailing blank. Unfolding removes the
  // line feed and one blank or tab: "\"Ann\" \n  <ann@x>" keeps two blanks between the parts.
  const ExtractCase cases[] = {
      {"full block", blanked(kHead), "Fixture Poster <poster@fixtures.invalid> ",
       std::string("Re: Thread root"), std::string("<thread-root@fixtures.invalid> "),
       std::string("<thread-reply-1@fixtures.invalid>"), "Mon, 13 Dec 1999 10:22:33"},
      {"nothing found", "Path: x \n. \n", "Unknown", std::nullopt, std::nullopt, std::nullopt,
       "Unknown"},
      {"Message-Id spelling, subject Hi", "Subject: Hi \nMessage-Id: <m@x> \n. \n", "Unknown",
       std::string("Hi"), std::nullopt, std::string("<m@x>"), "Unknown"},
      {"first Message-ID field of the block wins, whatever its spelling",
       "message-id: <low@x> \nMessage-id: <mid@x> \n. \n", "Unknown", std::nullopt, std::nullopt,
       std::string("<low@x>"), "Unknown"},
      {"message-ID spelling", "message-ID: <last@x> \n. \n", "Unknown", std::nullopt, std::nullopt,
       std::string("<last@x>"), "Unknown"},
      {"names inside longer names are not the field",
       "X-Original-From: robot@list \nX-Original-Message-ID: <orig@x> \n"
       "Injection-Date: Wed, 01 Dec 2021 08:00:00 +0000 \nX-Original-Subject: other \n"
       "X-References: <xr@x> \nFrom: real@x \nSubject: Real \nMessage-ID: <real@x> \n"
       "Date: Thu, 02 Dec 2021 09:10:11 +0100 \nReferences: <p@x> \n. \n",
       "real@x ", std::string("Real"), std::string("<p@x> "), std::string("<real@x>"),
       "Thu, 02 Dec 2021 09:10:11"},
      {"not found inside longer names alone", "X-From: other@x \nX-Subject: s \n. \n",
       "Unknown", std::nullopt, std::nullopt, std::nullopt, "Unknown"},
      {"date zone dropped", "Date: Tue, 14 Dec 1999 16:32:00 +0100 \n. \n", "Unknown", std::nullopt,
       std::nullopt, std::nullopt, "Tue, 14 Dec 1999 16:32:00"},
      {"date without colon stays on its line",
       "Date: 14 Dec 1999 \nX-Time: 16:32:00 zone \n. \n", "Unknown", std::nullopt, std::nullopt,
       std::nullopt, "14 Dec 1999 "},
      {"date with colon at the end of the line", "Date: 14 Dec 1999 16:32\nX: a b\n. \n",
       "Unknown", std::nullopt, std::nullopt, std::nullopt, "14 Dec 1999 16:32"},
      {"empty subject", "Subject: \n. \n", "Unknown", std::string(), std::nullopt, std::nullopt,
       "Unknown"},
      {"no line feed at the end", "From: a@b", "a@b", std::nullopt, std::nullopt, std::nullopt,
       "Unknown"},
      {"names in any case", "FROM: a@b \nsubject: s \nreferences: <r> \nDATE: x \n"
       "MESSAGE-ID: <up@x> \n. \n", "a@b ", std::string("s"), std::string("<r> "),
       std::string("<up@x>"), "x "},
      {"folded values are unfolded",
       "Subject: a long \n\tsubject line \nFrom: \"Ann\" \n  <ann@x> \n"
       "References: <r1@x> \n <r2@x> \n\t<r3@x> \nMessage-ID: \n <folded@x> \n"
       "Date: Tue, 14 Dec 1999 \n 16:32:00 +0100 \n. \n",
       "\"Ann\"  <ann@x> ", std::string("a long subject line"),
       std::string("<r1@x> <r2@x> <r3@x> "), std::string("<folded@x>"),
       "Tue, 14 Dec 1999 16:32:00"},
      {"a name without its colon is no field; the blank after the colon may be missing",
       "From \nFrom:a@b \n. \n", "a@b ", std::nullopt, std::nullopt, std::nullopt, "Unknown"},
  };
  // Each block goes through all five readers, so a case about one field also checks that the
  // others do not pick up something from it.
  for (const ExtractCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zn::headerFrom(c.block), c.from);
    EXPECT_EQ(zn::headerSubject(c.block), c.subject);
    EXPECT_EQ(zn::headerReferences(c.block), c.references);
    EXPECT_EQ(zn::headerMessageId(c.block), c.messageId);
    EXPECT_EQ(zn::headerDate(c.block), c.date);
  }
}

}  // namespace
