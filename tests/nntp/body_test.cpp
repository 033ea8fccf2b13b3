// BODY: the size limit, attachment markers, the notice and the resynchronisation.
#include <gtest/gtest.h>

#include "tests/support/nntp/wire.h"
#include "tests/support/nntp/memory_net.h"

using zntest::kGreeting;
using zntest::MemoryNet;
using zntest::Wire;
using Lines = std::vector<std::string>;

namespace {

// fetchBody returns its text with each CR turned into a blank, so the notice has blanks there too.
// It starts with its own line end, so a cut may drop the one in front of a marker. It is compared
// byte for byte, spelling included.
const std::string kNotice = " \n<-- Attatchment removed by zennet --> \n";  // CRs as blanks
const std::string kEnd = "\r\n.\r\n";

// Puts sent text into the form fetchBody returns: "a\r\n" becomes "a \n". The length stays the
// same, so an offset worked out on the sent bytes also holds for the result.
std::string blanked(std::string s) {
  for (char& c : s)
    if (c == '\r') c = ' ';
  return s;
}

// Builds text of exactly the given size, ending in CR LF. With the default word it holds no dots,
// so no line can pass for the terminator. bytes must be at least 2, because bytes - 2 is unsigned.
std::string lines(size_t bytes, const char* word = "text ") {
  std::string s;
  while (s.size() + 2 < bytes) {
    s += word;
    // The default word adds five bytes a time, so five remainders are enough to catch each
    // multiple of 60 once: at 60 a line end follows and makes 62, and the next comes at 122.
    if (s.size() % 60 < 5) s += "\r\n";
  }
  s.resize(bytes - 2);
  return s + "\r\n";
}

// One fetchBody over the in-memory stack: the first connection sends the given body
// pieces after "222"; a second one is ready for the resynchronisation.
struct MemoryBody {
  MemoryNet net;
  zntest::RecordingEvents events;
  zntest::FakeClock clock;
  zn::NntpConnection conn{net, events, clock};

  // Both connections are scripted before useServer, which connects at once. The second script
  // answers a resynchronisation: greeting, GROUP, STAT 60 for the group's last article, then STAT
  // 57 to get back to the article being read. A body that arrives whole leaves it unused.
  std::optional<std::string> fetch(int32_t maxSize, std::vector<std::string> pieces,
                                   zn::BodyKind kind = zn::BodyKind::Text) {
    pieces.insert(pieces.begin(), {"200 hi\r\n", "222 57 <a@test> body\r\n"});
    net.add(pieces);
    net.add({"200 again\r\n", "211 9 50 60 comp.test\r\n", "223 60 <z@test>\r\n",
             "223 57 <a@test>\r\n"});
    conn.useServer("news.test", 119, std::nullopt);
    conn.setBodyLimit(maxSize);
    return conn.fetchBody("57", "comp.test", kind);
  }
  bool resynced() const { return net.connections[0].closed && !net.connections[1].sent.empty(); }
  // Bytes of the body taken out of the first connection.
  size_t bodyBytesTaken() const {
    // The two reply lines are 8 and 22 bytes, so 130 delivered bytes mean 100 body bytes. The
    // subtraction is unsigned and needs both lines to have been delivered.
    return net.connections[0].delivered - std::string("200 hi\r\n222 57 <a@test> body\r\n").size();
  }
};

// The terminator is CR LF, dot, CR LF, and its first line end is not part of the result: of 300
// bytes sent, 298 come back. BODY goes out without a number, so it reads the server's current
// article.
TEST(NntpBody, CompleteBodyInOnePieceIsGivenWhole) {
  const std::string body = lines(300);
  MemoryBody m;
  std::optional<std::string> got = m.fetch(5000, {body + ".\r\n"});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, blanked(body.substr(0, body.size() - 2)));
  EXPECT_FALSE(m.resynced());
  EXPECT_EQ(m.net.connections[0].sent, "BODY\r\n");
}

// Markers count only while the terminator has not arrived. Here it comes in the same piece as the
// text, so signed, uuencoded and MIME bodies come back untouched.
TEST(NntpBody, CompleteBodiesAreNeverSearchedForMarkers) {
  const std::string cases[] = {
      "-----BEGIN PGP SIGNED MESSAGE-----\r\nHash: SHA256\r\n\r\nsigned\r\n",
      "Here is the file.\r\n\r\nbegin 644 file.bin\r\nM9&%T80``\r\n`\r\nend\r\n",
      "This is a multi-part message in MIME format.\r\n--b\r\nContent-Type: image/png\r\n",
  };
  for (const std::string& body : cases) {
    SCOPED_TRACE(body);
    MemoryBody m;
    std::optional<std::string> got = m.fetch(5000, {body + ".\r\n"});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, blanked(body.substr(0, body.size() - 2)));
    EXPECT_FALSE(m.resynced());
  }
}

// The five terminator bytes are spread over four pieces, so the end has to be looked for in the
// collected text and not in the latest piece alone.
TEST(NntpBody, TerminatorSplitOverPiecesCompletesTheBody) {
  MemoryBody m;
  std::optional<std::string> got = m.fetch(5000, {"line one\r\n", "line two\r", "\n.", "\r", "\n"});
  EXPECT_EQ(got, std::optional<std::string>("line one \nline two"));
  EXPECT_FALSE(m.resynced());
}

// With no text, the dot line follows the reply line directly and has no line end of its own in
// front. It must still end the body, and the result is an empty string, not nullopt.
TEST(NntpBody, EmptyBodies) {
  const std::vector<std::string> cases[] = {{".\r\n"}, {".", "\r\n"}, {".\r", "\n"}};
  for (const auto& pieces : cases) {
    MemoryBody m;
    EXPECT_EQ(m.fetch(5000, pieces), std::optional<std::string>(""));
    EXPECT_FALSE(m.resynced());
  }
}

// NNTP doubles a dot that starts a line. fetchBody leaves that undone, so callers have to remove
// the extra dot themselves. Neither ".." nor "..." at a line start may be taken for the end.
TEST(NntpBody, DoubleDotLinesKeepBothDots) {
  MemoryBody m;
  EXPECT_EQ(m.fetch(5000, {"normal\r\n..two dots\r\n...\r\nend\r\n.\r\n"}),
            std::optional<std::string>("normal \n..two dots \n... \nend"));
}

struct MarkerCase {
  const char* name;
  std::string before;  // text in front of the marker
  std::string marker;  // where the cut falls
  std::string after;
};

// No case sends a terminator, so finding the marker is what ends the read. The marker and what
// follows it are dropped: "Here it is:" is followed straight by the notice, while the PGP case
// keeps the dashes in front of "BEGIN PGP".
TEST(NntpBody, EachMarkerCutsAnIncompleteBodyWithTheNotice) {
  const MarkerCase cases[] = {
      {"uuencode 666", "Here it is:", "\r\nbegin 666 a.exe\r\n", "M1234"},
      {"uuencode 644", "Here it is:", "\r\nbegin 644 a.bin\r\n", "M1234"},
      {"MIME preamble", "This is a multi-part message ", "in MIME format.\r\n", "--b\r\n"},
      {"PGP", "text\r\n-----", "BEGIN PGP SIGNATURE-----\r\n", "iQEz"},
      {"image", "--b\r\n", "Content-Type: image/gif\r\n", "R0lG"},
      {"multipart", "--b\r\n", "Content-Type: multipart/alternative\r\n", "--c"},
      {"yEnc", "Here it is:", "\r\n=ybegin line=128 size=9 name=a.jpg\r\n", "\xC3\x2A"},
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBody m;
    std::optional<std::string> got = m.fetch(5000, {c.before + c.marker + c.after});
    EXPECT_EQ(got, std::optional<std::string>(blanked(c.before) + kNotice));
    EXPECT_TRUE(m.resynced());
  }
}

TEST(NntpBody, MarkersAreTakenInTheirOrderNotByPosition) {
  MemoryBody m;
  // "BEGIN PGP" comes first in the text, but the uuencode marker is first in order.
  std::optional<std::string> got =
      m.fetch(5000, {"BEGIN PGP x\r\nmore\r\nbegin 644 f\r\nM"});
  // The cut falls at the line end before "begin 644", so the earlier PGP line stays in the result.
  EXPECT_EQ(got, std::optional<std::string>("BEGIN PGP x \nmore" + kNotice));
}

// The uuencode marker includes the line end in front of it, so "begin" as the very first word does
// not match. The read goes on to the terminator in the second piece.
TEST(NntpBody, BeginWithoutLineEndInFrontIsNoMarker) {
  MemoryBody m;
  std::optional<std::string> got = m.fetch(5000, {"begin 644 f\r\n", "rest\r\n.\r\n"});
  EXPECT_EQ(got, std::optional<std::string>("begin 644 f \nrest"));
  EXPECT_FALSE(m.resynced());
}

TEST(NntpBody, YEncOnTheFirstLineIsAMarkerToo) {
  // A yEnc post's body usually begins with its "=ybegin" line.
  MemoryBody m;
  std::optional<std::string> got =
      m.fetch(5000, {"=ybegin line=128 size=9 name=a.jpg\r\n\xC3\x2A", "more"});
  EXPECT_EQ(got, std::optional<std::string>(kNotice));
  EXPECT_TRUE(m.resynced());
}

// The Multipart kind turns off both the marker search and the notice, because a cut at a marker
// would lose parts that are still to be decoded. The size limit still applies.
TEST(NntpBody, MultipartBodiesAreCutOnlyAtTheLimit) {
  // Every marker, in a multipart body arriving in pieces: its parts are decoded later.
  const std::vector<std::string> pieces = {
      "This is a multi-part message in MIME format.\r\n--b\r\n",
      "Content-Type: multipart/alternative; boundary=c\r\n\r\n--c\r\n\r\nText\r\n",
      "begin 644 a.bin\r\nM1234\r\nbegin 666 b.exe\r\n=ybegin line=128 name=c\r\n--c--\r\n",
      "--b\r\nContent-Type: image/png\r\n\r\niVBO\r\n--b\r\n\r\n-----BEGIN PGP SIGNATURE-----\r\n",
      "--b--\r\n"};
  std::string whole;
  for (const std::string& p : pieces) whole += p;
  std::vector<std::string> sent = pieces;
  sent.push_back(".\r\n");
  MemoryBody m;
  EXPECT_EQ(m.fetch(5000, sent, zn::BodyKind::Multipart),
            std::optional<std::string>(blanked(whole.substr(0, whole.size() - 2))));
  EXPECT_FALSE(m.resynced());

  // Longer than the limit: cut there, without a notice.
  std::vector<std::string> longer = {pieces[0]};
  // Each round adds 137 bytes, so 40 of them make 5480, well past the limit of 2000, and no
  // terminator is sent.
  for (int i = 0; i < 40; ++i) longer.push_back(pieces[1] + pieces[2]);
  MemoryBody cut;
  std::optional<std::string> got = cut.fetch(2000, longer, zn::BodyKind::Multipart);
  ASSERT_TRUE(got);
  EXPECT_GE(got->size() + 3, 2000u);
  EXPECT_LE(got->size(), 2000u);
  EXPECT_EQ(got->find("Attatchment"), std::string::npos);
  EXPECT_EQ(got->substr(0, pieces[0].size()), blanked(pieces[0]));
  EXPECT_TRUE(cut.resynced());
}

// The notice needs more than 50 bytes of room after what was received: 5000 - 4949 leaves 51 and
// gets it, 5000 - 4950 leaves 50 and does not. Without room the marker still ends the read, but
// the text comes back whole, marker included.
TEST(NntpBody, FiftyByteRule) {
  struct Case {
    int32_t maxSize;
    size_t received;
    bool notice;
  } cases[] = {{60, 20, false}, {5000, 4949, true}, {5000, 4950, false}, {5000, 4960, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    std::string text = std::string(c.received - 9, 'a') + "BEGIN PGP";
    MemoryBody m;
    std::optional<std::string> got = m.fetch(c.maxSize, {text});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.notice ? std::string(c.received - 9, 'a') + kNotice : text);
    EXPECT_LE(got->size(), size_t(c.maxSize));
    EXPECT_TRUE(m.resynced());
  }
}

// The limit bounds both the result and what is taken from the connection. The result may fall up
// to three bytes short of it.
TEST(NntpBody, LargerThanTheLimitIsCutAndNeverHoldsMore) {
  const std::string body = lines(200000);
  for (int32_t maxSize : {1000, 4096, 100000}) {
    SCOPED_TRACE(maxSize);
    std::vector<std::string> pieces;
    for (size_t at = 0; at < body.size(); at += 1460) pieces.push_back(body.substr(at, 1460));
    pieces.push_back(".\r\n");
    MemoryBody m;
    std::optional<std::string> got = m.fetch(maxSize, pieces);
    ASSERT_TRUE(got);
    EXPECT_LE(got->size(), size_t(maxSize));
    EXPECT_GE(got->size() + 3, size_t(maxSize));
    EXPECT_EQ(*got, blanked(body.substr(0, got->size())));
    // The pieces are 1460 bytes, so a limit of 1000 holds only if the receive asks for no more
    // than the room left.
    EXPECT_LE(m.bodyBytesTaken(), size_t(maxSize));
    EXPECT_TRUE(m.resynced());
  }
}

// A limit without room gives an empty string, not a failure. The body still lies unread on the
// connection, so that connection has to be replaced even though the whole body was sent.
TEST(NntpBody, ZeroOrNegativeLimitTakesNothing) {
  for (int32_t maxSize : {0, -5}) {
    MemoryBody m;
    EXPECT_EQ(m.fetch(maxSize, {"body\r\n.\r\n"}), std::optional<std::string>(""));
    EXPECT_TRUE(m.resynced());
  }
}

// A body that ends without its terminator is a failure, and text already received is not handed
// out as if it were complete. No resynchronisation is tried, though a second connection is ready.
TEST(NntpBody, FailuresGiveNone) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
  } cases[] = {
      {"closed before any byte", {}},
      {"closed in the middle", {"some text\r\n", "more"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBody m;
    EXPECT_EQ(m.fetch(5000, c.pieces), std::nullopt);
    EXPECT_FALSE(m.resynced());
  }
}

TEST(NntpBody, RefusedBodyOverTheWire) {
  Wire w;
  w.server.nextConnection().send(kGreeting).reply("423 No such article number 57\r\n");
  w.open();
  EXPECT_EQ(w.conn.fetchBody("57", "comp.test"), std::nullopt);
  EXPECT_EQ(w.sent(), Lines{"BODY\r\n"});
}

TEST(NntpBody, MimePreambleCutResyncsAndTheWalkGoesOn) {
  // The introduction must hold none of the markers, or the cut would fall before the preamble
  // line.
  std::string first = "This message is in several parts.\r\n";
  while (first.size() < 1450) first += "Some words of the introduction to fill the first piece.\r\n";
  const size_t cut = first.size() + std::string("This is a multi-part message ").size();
  first += "This is a multi-part message in MIME format.\r\n--boundary\r\n";
  Wire w;
  // The rest of the article never comes: the client must not wait for it.
  w.server.nextConnection()
      .send(kGreeting)
      .reply("381 Enter password\r\n")
      .reply("281 Authentication succeeded\r\n")
      .readLine()
      .send("222 57 <m@test> body\r\n")
      .send(first);
  // A new connection knows nothing of the old one, so the login is repeated before GROUP. STAT 57
  // then sets the current article, without which the LAST of the walk would start from 60.
  w.server.nextConnection()
      .send(kGreeting)
      .reply("381 Enter password\r\n")
      .reply("281 Authentication succeeded\r\n")
      .reply("211 9 50 60 comp.test\r\n")
      .reply("223 60 <z@test> status\r\n")
      .reply("223 57 <m@test> status\r\n")
      .reply("223 56 <p@test> Article retrieved\r\n");
  w.open(zn::NntpLogin{"alice", "secret"});
  ASSERT_TRUE(w.conn.connected());
  w.conn.setBodyLimit(5000);
  std::optional<std::string> body = w.conn.fetchBody("57", "comp.test");
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, blanked(first.substr(0, cut)) + kNotice);
  EXPECT_TRUE(w.conn.connected());
  EXPECT_FALSE(w.conn.firstCallPending());
  std::string current = "57";
  EXPECT_TRUE(w.conn.previousArticle(current));
  EXPECT_EQ(current, "56");
  EXPECT_EQ(w.sent(), (Lines{"AUTHINFO USER alice\r\nAUTHINFO PASS secret\r\nBODY\r\n",
                             "AUTHINFO USER alice\r\nAUTHINFO PASS secret\r\nGROUP comp.test\r\n"
                             "STAT 60\r\nSTAT 57\r\nLAST\r\n"}));
  // One wait of 250 for each of the two connections.
  EXPECT_EQ(w.clock.sleeps, (std::vector<int>{250, 250}));
  EXPECT_TRUE(w.events.reports.empty());
}

TEST(NntpBody, BodyInSmallPiecesOverTheWire) {
  const std::string body = "first line\r\n..dotted\r\n" + lines(3000);
  Wire w;
  w.server.nextConnection()
      .send(kGreeting)
      .readLine()
      .send("222 57 <m@test> body\r\n")
      .sendPieces(body + ".\r\n", 97, 1);
  w.open();
  w.conn.setBodyLimit(5000);
  std::optional<std::string> got = w.conn.fetchBody("57", "comp.test");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, blanked(body.substr(0, body.size() - 2)));
  EXPECT_EQ(w.sent(), Lines{"BODY\r\n"});
}

}  // namespace
