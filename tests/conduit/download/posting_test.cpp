/*
 * Puts outgoing messages into the handheld's ZNPosted database, runs the posting step against a
 * scripted server or an in-memory connection, and checks what went over the wire, what was logged
 * and which records are left. An accepted article must leave the handheld; a refused or
 * interrupted one must stay for a later HotSync. Server scripts count the lines of each article,
 * so a change to the headers sent also changes those counts. Tests that read a server's received
 * text close the client connection before they finish the server.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "conduit/posting/posting.h"
#include "nntp/connection.h"
#include "tests/conduit/download/download_world.h"
#include "tests/support/fake_clock.h"
#include "tests/support/nntp/memory_net.h"

namespace {

using dltest::World;
using zntest::ScriptedNntpServer;

const char kGreeting[] = "200 news.test ready (posting ok)\r\n";

// Takes the n lines of an article, then answers it.
zntest::ServerScript& article(zntest::ServerScript& s, int lines, const std::string& answer) {
  // The count must match exactly: with fewer, the answer goes out while the article is still
  // arriving; with more, the script waits for lines that never come. A one-line body makes 9: six
  // headers, the blank line, the body line and the final dot.
  for (int i = 0; i < lines; ++i) s.readLine();
  return s.send(answer);
}

std::string record(const std::string& subject, const std::string& body,
                   const std::string& group, const std::string& key) {
  // Each of the four strings ends in a zero byte, the last one too. Subject "A", body "a", group
  // "test.a" and key "none" make 2 + 2 + 7 + 5 = 16 bytes.
  return subject + '\0' + body + '\0' + group + '\0' + key + '\0';
}

// A failed ASSERT in here ends this helper alone, not the test that called it.
void putPosted(World& w, const std::vector<std::string>& records) {
  zn::DbCreateInfo info;
  info.name = "ZNPosted";
  info.type = zn::fourCC("ZPst");
  uint8_t db = 0;
  ASSERT_EQ(w.handheld().createDatabase(info, db), 0);
  for (const auto& r : records) ASSERT_EQ(w.handheld().writeRecord(db, 0, r.data(), uint32_t(r.size())), 0);
  w.handheld().closeDatabase(db);
}

std::vector<std::string> postedSubjects(World& w) {
  std::vector<std::string> out;
  uint8_t db = 0;
  // A database that cannot be opened gives the same empty list as one without records.
  if (w.handheld().openDatabase("ZNPosted", 0, zn::kOpenMode, db) != 0) return out;
  char buf[512];
  uint32_t id, size;
  // There is no record count to go by: reading stops at the first index the handheld refuses. The
  // subject is the record's first string, so turning the buffer into a string cuts it off at the
  // first zero byte.
  for (uint16_t i = 0; w.handheld().readRecordByIndex(db, i, buf, sizeof buf, id, size) == 0; ++i)
    out.push_back(std::string(buf));
  w.handheld().closeDatabase(db);
  return out;
}

// The articles the server received between each 340 and its reply.
std::vector<std::string> articlesIn(const std::string& sent) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = sent.find("POST\r\n", pos)) != std::string::npos) {
    // Steps over the six bytes of the command and its line end.
    pos += 6;
    size_t end = sent.find("\r\n.\r\n", pos);
    // An article without its closing dot line is left out, so the size of the result counts
    // complete articles only.
    if (end == std::string::npos) break;
    out.push_back(sent.substr(pos, end + 5 - pos));
    // The search goes on behind the closing dot, so the word POST inside an article does not start
    // another one.
    pos = end + 5;
  }
  return out;
}

TEST(Posting, RefusedArticlesStayAndTheOthersLeaveTheHandheld) {
  World w;
  w.ctx().config.email = "ann@example.org";
  w.ctx().config.realName = "Ann \"A\" Smith";
  // The key of the third record repeats this row's first three numbers, 0, 7 and 0. The reply must
  // take its References from here, the root first and the parent after it.
  zntest::writeFileBytes(w.userFile("sortlst.dat"),
                         "test.a 0 1\n\n0 7 0 3 <parent@x> \"<root@x> \" \"\"\x95 Hi\"\"\n");
  putPosted(w, {record("First", "one\r\ntwo", "test.a", "none"),
                record("Second", "body", "test.a", "none"),
                record("Re: Hi", "reply\r\n.\r\nend", "test.a", "0\n7\n0\n")});
  ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send(kGreeting);
  article(s.reply("340 send it\r\n"), 10, "240 Article received\r\n");
  // The refusal comes after the whole article has been taken, so the connection is still in step
  // for the third POST.
  article(s.reply("340 send it\r\n"), 9, "441 Header line too long\r\n");
  article(s.reply("340 send it\r\n"), 12, "240 Article received\r\n");
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10);

  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  std::string sent = server.finish()[0];
  auto articles = articlesIn(sent);
  ASSERT_EQ(articles.size(), 3u) << sent;
  // Quotes within the real name must be escaped, as the name itself stands in quotes.
  EXPECT_EQ(articles[0].rfind("From: \"Ann \\\"A\\\" Smith\" <ann@example.org>\r\n"
                              "Newsgroups: test.a\r\nSubject: First\r\nDate: ",
                              0),
            0u)
      << articles[0];
  EXPECT_NE(articles[0].find(" GMT\r\nX-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n"
                             "Lines: 2\r\n\r\none\r\ntwo\r\n.\r\n"),
            std::string::npos)
      << articles[0];
  // The key "none" marks a message that answers nothing, so it gets no References header.
  EXPECT_EQ(articles[1].find("References:"), std::string::npos);
  EXPECT_NE(articles[2].find("\r\nReferences: <root@x> <parent@x>\r\n"), std::string::npos)
      << articles[2];
  // A body line of a lone dot would end the article early, so it goes out as a comma.
  EXPECT_NE(articles[2].find("\r\nreply\r\n,\r\nend\r\n.\r\n"), std::string::npos);
  EXPECT_EQ(w.log.texts(),
            std::vector<std::string>{"Zennet - Couldn't post message to server, bad header error."});
  EXPECT_EQ(postedSubjects(w), std::vector<std::string>{"Second"});
  // The range counts all three records, but there are just two steps, as many as there are
  // accepted articles.
  std::vector<std::string> progress = {"range 3: Posting outgoing messages...", "step", "step"};
  EXPECT_EQ(w.progress.calls, progress);
}

TEST(Posting, HandheldDotLinesCannotEndTheArticleAndTheDialogueStaysInStep) {
  World w;
  w.ctx().config.email = "jose@example.org";
  w.ctx().config.realName = "Jos\xe9";
  putPosted(w, {record("Caf\xe9", "one\n.\n..\n.x\n\nmid\rdle\n.", "test.a", "none"),
                record("Second", "body", "test.a", "none")});
  ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send(kGreeting);
  // Seven header lines with the blank one, seven body lines, the final ".".
  article(s.reply("340 send it\r\n"), 15, "240 Article received\r\n");
  article(s.reply("340 send it\r\n"), 9, "240 Article received\r\n");
  server.start();
  w.useServer(server);

  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  std::string sent = server.finish()[0];
  auto articles = articlesIn(sent);
  ASSERT_EQ(articles.size(), 2u) << sent;
  // Bytes outside ASCII may not stand raw in a header, so name and subject travel as encoded
  // words, and the encoded name has no quotes around it.
  EXPECT_EQ(articles[0].rfind("From: =?windows-1252?Q?Jos=E9?= <jose@example.org>\r\n"
                              "Newsgroups: test.a\r\n"
                              "Subject: =?windows-1252?Q?Caf=E9?=\r\nDate: ",
                              0),
            0u)
      << articles[0];
  // The body parts at line feeds into seven lines: "one", ".", "..", ".x", an empty one, "mid" and
  // "dle" joined by a bare carriage return, and a last "." with no line end.
  EXPECT_NE(articles[0].find(" GMT\r\nX-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n"
                             "Lines: 7\r\n\r\n"),
            std::string::npos)
      << articles[0];
  // Lone dots turn into commas, while other lines that begin with a dot get a second one: ".."
  // becomes "..." and ".x" becomes "..x". Bare line feeds and the carriage return pass through
  // unchanged.
  EXPECT_EQ(articles[0].substr(articles[0].find("\r\n\r\n") + 4),
            "one\n,\n...\n..x\n\nmid\rdle\n,\r\n.\r\n");
  // The second POST follows the first article's end directly: nothing of the body was
  // taken for a command.
  EXPECT_NE(sent.find(",\r\n.\r\nPOST\r\nFrom: "), std::string::npos) << sent;
  EXPECT_TRUE(w.log.texts().empty());
  EXPECT_TRUE(postedSubjects(w).empty());
}

TEST(Posting, ReplyCodesAndAMissingReply) {
  World w;
  putPosted(w, {record("A", "a", "test.a", "none"), record("B", "b", "test.a", "none"),
                record("C", "c", "test.a", "none")});
  ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send(kGreeting);
  // This refusal answers the POST command itself, so no article lines follow and the script goes
  // straight on to the next POST.
  s.reply("440 Posting not allowed\r\n");
  article(s.reply("340 ok\r\n"), 9, "437 Rejected\r\n");
  // Takes the third POST and closes the connection without a reply.
  s.readLine().hangUp();
  server.start();
  w.useServer(server);
  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  server.finish();
  // Three failures leave two log lines, which differ only in the final full stop, so the texts are
  // compared exactly.
  std::vector<std::string> expected = {"Zennet - Couldn't post message to server.",
                                       "Zennet - Couldn't post message to server"};
  EXPECT_EQ(w.log.texts(), expected);
  EXPECT_EQ(postedSubjects(w), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(Posting, ShortSendKeepsTheRecordAndEndsPosting) {
  struct Case {
    const char* name;
    // The POST command takes 6 bytes. Room for 46 lets it through with 40 bytes of the article,
    // room for 2 cuts the command itself, and 0 takes nothing.
    size_t room;  // bytes the connection takes
  } cases[] = {{"article in part", 6 + 40}, {"POST in part", 2}, {"send error", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zntest::MemoryNet net;  // outlives the world's connection
    World w;
    putPosted(w, {record("A", "a", "test.a", "none"), record("B", "b", "test.a", "none")});
    // Replies for two successful posts are ready, so the short send is the one thing that can stop
    // them.
    net.add({kGreeting, "340 send it\r\n", "240 Article received\r\n", "340 send it\r\n",
             "240 Article received\r\n"})
        .sendRoom = c.room;
    zntest::FakeClock clock;
    // Replaces the context's own connection before posting, so that all traffic goes through the
    // in-memory network.
    w.ctx().connection = std::make_unique<zn::NntpConnection>(net, w.ctx().newsEvents, clock);
    w.ctx().config.server = "news.test";
    w.ctx().config.port = 119;

    zn::postOutgoing(w.ctx());
    const zntest::MemoryConnection& wire = net.connections[0];
    EXPECT_EQ(wire.sent.size(), c.room) << wire.sent;
    // The command and the article are one send each: with room for 46 bytes both are tried,
    // otherwise the command alone.
    EXPECT_EQ(wire.sends, c.room > 6 ? 2 : 1);  // no second POST after the failed send
    // No reply was read for the cut-off send, and nothing more was sent.
    EXPECT_LE(wire.delivered, sizeof kGreeting - 1 + 13);
    EXPECT_TRUE(w.log.texts().empty());
    EXPECT_EQ(postedSubjects(w), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(w.progress.calls, std::vector<std::string>{"range 2: Posting outgoing messages..."});
  }
}

TEST(Posting, AlternateServerOfTheNewsgroupWithItsOwnLogin) {
  World w;
  putPosted(w, {record("To alt", "x", "test.alt", "none"),
                record("To default", "y", "test.other", "none")});
  ScriptedNntpServer alt, main;
  // Both servers get the same script with room for a login and one article, so only the received
  // text shows which login and message went where.
  for (ScriptedNntpServer* server : {&alt, &main}) {
    zntest::ServerScript& s = server->nextConnection().send(kGreeting);
    s.reply("381 more\r\n").reply("281 ok\r\n");
    article(s.reply("340 ok\r\n"), 9, "240 ok\r\n");
  }
  alt.start();
  main.start();
  w.useServer(main);
  w.ctx().config.authRequired = true;
  w.ctx().config.userName = "defaultuser";
  w.ctx().config.password = "defaultpass";
  // The other record's newsgroup has no row in the table, so it has to go to the default server.
  zn::GroupEntry& g = w.addGroup("test.alt", 10, zn::GroupConfig::kUseAlternateServer);
  g.config.altServer = "localhost";
  g.config.altPort = alt.port();
  g.config.altAuthRequired = 1;
  g.config.altUserName = "altuser";
  g.config.altPassword = "altpass";

  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  std::string toAlt = alt.finish()[0];
  // Searching backwards from position 0 can match only at the start, so this checks that the login
  // comes first, directly followed by the POST.
  EXPECT_EQ(toAlt.rfind("AUTHINFO USER altuser\r\nAUTHINFO PASS altpass\r\nPOST\r\n", 0), 0u)
      << toAlt;
  std::string toMain = main.finish()[0];
  EXPECT_EQ(toMain.rfind("AUTHINFO USER defaultuser\r\nAUTHINFO PASS defaultpass\r\n", 0), 0u)
      << toMain;
  EXPECT_TRUE(postedSubjects(w).empty());
}

// The server accepted the articles, but a record stayed on the handheld: its removal was
// refused, or HotSync ended before ZNPosted was closed. The next HotSync removes such a
// record without posting it again, and without a server.
TEST(Posting, AnAcceptedArticleIsNeverPostedTwice) {
  const struct {
    const char* name;
    const char* faults;
    bool ended;
    std::vector<std::string> left;  // records after the first HotSync
  } cases[] = {{"removal refused", "remove ZNPosted 17476 1\n", false, {"A"}},
               {"HotSync ended before ZNPosted was closed", "close ZNPosted 17476\n", true,
                {"A", "B"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    putPosted(w, {record("A", "a", "test.a", "none"), record("B", "b", "test.a", "none")});
    // The faults are set after the records are written, so they strike the HotSync under test and
    // not its preparation.
    w.restart(c.faults);
    ScriptedNntpServer server;
    zntest::ServerScript& s = server.nextConnection().send(kGreeting);
    article(s.reply("340 send it\r\n"), 9, "240 Article received\r\n");
    article(s.reply("340 send it\r\n"), 9, "240 Article received\r\n");
    server.start();
    w.useServer(server);
    zn::postOutgoing(w.ctx());
    w.ctx().connection->close();
    EXPECT_EQ(articlesIn(server.finish()[0]).size(), 2u);
    // Abandoning the handheld before the restart plays a HotSync that broke off, which leaves both
    // records in place although both were accepted.
    if (c.ended) w.handheld().abandonForTest();
    // Restarts without faults, so the second HotSync can carry out the removals.
    w.restart();
    EXPECT_EQ(postedSubjects(w), c.left);

    zn::postOutgoing(w.ctx());  // no server configured: a post would fail and log
    EXPECT_TRUE(postedSubjects(w).empty());
    EXPECT_TRUE(w.log.texts().empty());
    // Once the leftover records are gone, no posted.dat may remain in the user folder.
    EXPECT_FALSE(std::filesystem::exists(w.userFile("posted.dat")));
  }
}

TEST(Posting, NothingWaitingOrNoDatabase) {
  World w;
  zn::postOutgoing(w.ctx());  // no ZNPosted at all: nothing is sent, nothing logged
  EXPECT_TRUE(w.log.lines.empty());
  // Without the database not even the progress range is announced.
  EXPECT_TRUE(w.progress.calls.empty());
}

}  // namespace
