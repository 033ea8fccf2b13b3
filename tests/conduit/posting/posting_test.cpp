#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "conduit/posting/posting.h"
#include "nntp/connection.h"
#include "tests/support/conduit/download_world.h"
#include "tests/support/failing_files.h"
#include "tests/support/fake_clock.h"
#include "tests/support/nntp/memory_net.h"

namespace {

using dltest::World;
using zntest::ScriptedNntpServer;

const char kGreeting[] = "200 news.test ready (posting ok)\r\n";

// Takes the n lines of an article, then answers it.
zntest::ServerScript& article(zntest::ServerScript& s, int lines, const std::string& answer) {
  for (int i = 0; i < lines; ++i) s.readLine();
  return s.send(answer);
}

std::string record(const std::string& subject, const std::string& body,
                   const std::string& group, const std::string& key) {
  return subject + '\0' + body + '\0' + group + '\0' + key + '\0';
}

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
  if (w.handheld().openDatabase("ZNPosted", 0, zn::kOpenMode, db) != 0) return out;
  char buf[512];
  uint32_t id, size;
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
    pos += 6;
    size_t end = sent.find("\r\n.\r\n", pos);
    if (end == std::string::npos) break;
    out.push_back(sent.substr(pos, end + 5 - pos));
    pos = end + 5;
  }
  return out;
}

// The value of the article's Message-ID line; empty without one.
std::string messageIdIn(const std::string& article) {
  size_t at = article.find("\r\nMessage-ID: ");
  if (at == std::string::npos) return std::string();
  at += 14;
  return article.substr(at, article.find("\r\n", at) - at);
}

// The article without its Message-ID line.
std::string withoutMessageId(const std::string& article) {
  size_t at = article.find("\r\nMessage-ID: ");
  if (at == std::string::npos) return article;
  return article.substr(0, at) + article.substr(article.find("\r\n", at + 2));
}

// <zn.TIME.COUNTER.RANDOM@domain>: RFC 5536's msg-id, its local part a dot-atom.
bool wellFormedId(const std::string& id, const std::string& domain) {
  static const std::regex form("<zn\\.[0-9a-f]{1,16}\\.[0-9a-f]{1,8}\\.[0-9a-f]{16}@([^>]*)>");
  std::smatch m;
  return std::regex_match(id, m, form) && m[1] == domain && id.size() <= 250;
}

// The greeting, then replies: what one in-memory connection plays.
std::vector<std::string> greeted(const std::vector<std::string>& replies) {
  std::vector<std::string> all = {kGreeting};
  all.insert(all.end(), replies.begin(), replies.end());
  return all;
}

// The world's connection on an in-memory network (net outlives the world's connection).
void useMemoryNet(World& w, zntest::MemoryNet& net, zntest::FakeClock& clock) {
  w.ctx().connection = std::make_unique<zn::NntpConnection>(net, w.ctx().newsEvents, clock);
  w.ctx().config.server = "news.test";
  w.ctx().config.port = 119;
}

TEST(Posting, RefusedArticlesStayAndTheOthersLeaveTheHandheld) {
  World w;
  w.ctx().config.email = "ann@example.org";
  w.ctx().config.realName = "Ann \"A\" Smith";
  zntest::writeFileBytes(w.userFile("sortlst.dat"),
                         "test.a 0 1\n\n0 7 0 3 <parent@x> \"<root@x> \" \"\"\x95 Hi\"\"\n");
  putPosted(w, {record("First", "one\r\ntwo", "test.a", "none"),
                record("Second", "body", "test.a", "none"),
                record("Re: Hi", "reply\r\n.\r\nend", "test.a", "0\n7\n0\n")});
  ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send(kGreeting);
  article(s.reply("340 send it\r\n"), 11, "240 Article received\r\n");
  article(s.reply("340 send it\r\n"), 10, "441 Header line too long\r\n");
  article(s.reply("340 send it\r\n"), 13, "240 Article received\r\n");
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10);

  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  std::string sent = server.finish()[0];
  auto articles = articlesIn(sent);
  ASSERT_EQ(articles.size(), 3u) << sent;
  // Each article has a Message-ID of its own, right after the Date.
  std::set<std::string> ids;
  for (const std::string& a : articles) {
    EXPECT_TRUE(wellFormedId(messageIdIn(a), "example.org")) << a;
    EXPECT_NE(a.find(" GMT\r\nMessage-ID: <zn."), std::string::npos) << a;
    ids.insert(messageIdIn(a));
  }
  EXPECT_EQ(ids.size(), 3u);
  for (std::string& a : articles) a = withoutMessageId(a);
  EXPECT_EQ(articles[0].rfind("From: \"Ann \\\"A\\\" Smith\" <ann@example.org>\r\n"
                              "Newsgroups: test.a\r\nSubject: First\r\nDate: ",
                              0),
            0u)
      << articles[0];
  EXPECT_NE(articles[0].find(" GMT\r\nX-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n"
                             "Lines: 2\r\n\r\none\r\ntwo\r\n.\r\n"),
            std::string::npos)
      << articles[0];
  EXPECT_EQ(articles[1].find("References:"), std::string::npos);
  EXPECT_NE(articles[2].find("\r\nReferences: <root@x> <parent@x>\r\n"), std::string::npos)
      << articles[2];
  EXPECT_NE(articles[2].find("\r\nreply\r\n,\r\nend\r\n.\r\n"), std::string::npos);
  EXPECT_EQ(w.log.texts(),
            std::vector<std::string>{"Zennet - Couldn't post message to server, bad header error."});
  EXPECT_EQ(postedSubjects(w), std::vector<std::string>{"Second"});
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
  // Eight header lines with the blank one, seven body lines, the final ".".
  article(s.reply("340 send it\r\n"), 16, "240 Article received\r\n");
  article(s.reply("340 send it\r\n"), 10, "240 Article received\r\n");
  server.start();
  w.useServer(server);

  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  std::string sent = server.finish()[0];
  auto articles = articlesIn(sent);
  ASSERT_EQ(articles.size(), 2u) << sent;
  EXPECT_TRUE(wellFormedId(messageIdIn(articles[0]), "example.org")) << articles[0];
  for (std::string& a : articles) a = withoutMessageId(a);
  EXPECT_EQ(articles[0].rfind("From: =?windows-1252?Q?Jos=E9?= <jose@example.org>\r\n"
                              "Newsgroups: test.a\r\n"
                              "Subject: =?windows-1252?Q?Caf=E9?=\r\nDate: ",
                              0),
            0u)
      << articles[0];
  EXPECT_NE(articles[0].find(" GMT\r\nX-Newsreader: Zennet 1.5 PalmPilot newsreader\r\n"
                             "Lines: 7\r\n\r\n"),
            std::string::npos)
      << articles[0];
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
  s.reply("440 Posting not allowed\r\n");
  article(s.reply("340 ok\r\n"), 10, "437 Rejected\r\n");
  s.readLine().hangUp();
  server.start();
  w.useServer(server);
  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  server.finish();
  std::vector<std::string> expected = {"Zennet - Couldn't post message to server.",
                                       "Zennet - Couldn't post message to server"};
  EXPECT_EQ(w.log.texts(), expected);
  EXPECT_EQ(postedSubjects(w), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(Posting, ShortSendKeepsTheRecordAndEndsPosting) {
  struct Case {
    const char* name;
    size_t room;  // bytes the connection takes
  } cases[] = {{"article in part", 6 + 40}, {"POST in part", 2}, {"send error", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zntest::MemoryNet net;  // outlives the world's connection
    World w;
    putPosted(w, {record("A", "a", "test.a", "none"), record("B", "b", "test.a", "none")});
    net.add({kGreeting, "340 send it\r\n", "240 Article received\r\n", "340 send it\r\n",
             "240 Article received\r\n"})
        .sendRoom = c.room;
    zntest::FakeClock clock;
    w.ctx().connection = std::make_unique<zn::NntpConnection>(net, w.ctx().newsEvents, clock);
    w.ctx().config.server = "news.test";
    w.ctx().config.port = 119;

    zn::postOutgoing(w.ctx());
    const zntest::MemoryConnection& wire = net.connections[0];
    EXPECT_EQ(wire.sent.size(), c.room) << wire.sent;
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
  for (ScriptedNntpServer* server : {&alt, &main}) {
    zntest::ServerScript& s = server->nextConnection().send(kGreeting);
    s.reply("381 more\r\n").reply("281 ok\r\n");
    article(s.reply("340 ok\r\n"), 10, "240 ok\r\n");
  }
  alt.start();
  main.start();
  w.useServer(main);
  w.ctx().config.authRequired = true;
  w.ctx().config.userName = "defaultuser";
  w.ctx().config.password = "defaultpass";
  zn::GroupEntry& g = w.addGroup("test.alt", 10, zn::GroupConfig::kUseAlternateServer);
  g.config.altServer = "localhost";
  g.config.altPort = alt.port();
  g.config.altAuthRequired = 1;
  g.config.altUserName = "altuser";
  g.config.altPassword = "altpass";

  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  std::string toAlt = alt.finish()[0];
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
    w.restart(c.faults);
    ScriptedNntpServer server;
    zntest::ServerScript& s = server.nextConnection().send(kGreeting);
    article(s.reply("340 send it\r\n"), 10, "240 Article received\r\n");
    article(s.reply("340 send it\r\n"), 10, "240 Article received\r\n");
    server.start();
    w.useServer(server);
    zn::postOutgoing(w.ctx());
    w.ctx().connection->close();
    EXPECT_EQ(articlesIn(server.finish()[0]).size(), 2u);
    if (c.ended) w.handheld().abandonForTest();
    w.restart();
    EXPECT_EQ(postedSubjects(w), c.left);

    zn::postOutgoing(w.ctx());  // no server configured: a post would fail and log
    EXPECT_TRUE(postedSubjects(w).empty());
    EXPECT_TRUE(w.log.texts().empty());
    EXPECT_FALSE(std::filesystem::exists(w.userFile("posted.dat")));
  }
}

// Every record is given its own Message-ID before its first POST, and keeps it: 10,000
// records, refused at two HotSyncs, carry 10,000 different Message-IDs of the one form,
// the same ones both times. (Refused rather than posted: each acceptance rewrites
// posted.dat, a few lines on a handheld's scale, 10,000 here.)
TEST(Posting, MessageIdsAreWellFormedUniqueAndKeptOverTenThousandRecords) {
  constexpr int kRecords = 10000;
  World w;
  std::vector<std::string> records;
  for (int i = 0; i < kRecords; ++i)
    records.push_back(record("S" + std::to_string(i), "b", "test.a", "none"));
  w.put("ZNPosted", zn::fourCC("ZPst"), records);

  std::vector<std::string> sentIds[2];
  for (int hotSync = 0; hotSync < 2; ++hotSync) {
    SCOPED_TRACE(hotSync);
    zntest::MemoryNet net;
    zntest::FakeClock clock;
    std::vector<std::string> replies = {kGreeting};
    for (int i = 0; i < kRecords; ++i) {
      replies.push_back("340 send it\r\n");
      replies.push_back("441 posting failed\r\n");
    }
    net.add(replies);
    w.restart();
    w.log.lines.clear();
    useMemoryNet(w, net, clock);
    w.ctx().config.email = "Ann.Smith@Mail.Example.org";
    zn::postOutgoing(w.ctx());
    w.ctx().connection->close();

    for (const std::string& a : articlesIn(net.connections[0].sent))
      sentIds[hotSync].push_back(messageIdIn(a));
    ASSERT_EQ(sentIds[hotSync].size(), size_t(kRecords));
    EXPECT_EQ(w.log.lines.size(), size_t(kRecords));
  }
  EXPECT_EQ(w.records("ZNPosted").size(), size_t(kRecords));

  std::set<std::string> ids, randomParts;
  for (const std::string& id : sentIds[0]) {
    ASSERT_TRUE(wellFormedId(id, "Mail.Example.org")) << id;
    ids.insert(id);
    randomParts.insert(id.substr(id.find('@') - 16, 16));
  }
  EXPECT_EQ(ids.size(), size_t(kRecords));
  // Not the counter alone: the 64 random bits differ too.
  EXPECT_EQ(randomParts.size(), size_t(kRecords));
  EXPECT_EQ(sentIds[1], sentIds[0]);
}

// The server's answer to the article, and what becomes of its record: a 441 that names the
// article a duplicate (the server took it at an earlier attempt) counts as posted, without
// a line in the log; every other refusal keeps today's line and the record.
TEST(Posting, ADuplicateIsPostedEveryOtherRefusalKeepsTheRecord) {
  const std::string kBadHeader = "Zennet - Couldn't post message to server, bad header error.";
  const struct {
    const char* name;
    std::vector<std::string> replies;  // after the greeting
    bool posted;
    std::vector<std::string> log;
  } cases[] = {
      // What INN 2.7.1 answers to a POST whose Message-ID it has (tried on loopback:
      // /work/shared/notes/inn/NOTES.md, and the e2e_posting test).
      {"INN's 441 435 Duplicate", {"340 Ok, recommended Message-ID <x@y>\r\n", "441 435 Duplicate\r\n"}, true, {}},
      {"441 duplicate article", {"340 send it\r\n", "441 duplicate article\r\n"}, true, {}},
      {"441 with the word in capitals", {"340 send it\r\n", "441 Article is a DUPLICATE\r\n"}, true, {}},
      {"240", {"340 send it\r\n", "240 Article received\r\n"}, true, {}},
      {"441 posting failed", {"340 send it\r\n", "441 posting failed\r\n"}, false, {kBadHeader}},
      {"441 alone", {"340 send it\r\n", "441\r\n"}, false, {kBadHeader}},
      {"441 with 435 inside its text", {"340 send it\r\n", "441 Error 435\r\n"}, false, {kBadHeader}},
      {"437 Duplicate", {"340 send it\r\n", "437 Duplicate\r\n"}, false,
       {"Zennet - Couldn't post message to server"}},
      {"435 Duplicate", {"340 send it\r\n", "435 Duplicate\r\n"}, false,
       {"Zennet - Couldn't post message to server"}},
      {"440 to POST", {"440 Posting not allowed\r\n"}, false,
       {"Zennet - Couldn't post message to server."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zntest::MemoryNet net;
    zntest::FakeClock clock;
    World w;
    putPosted(w, {record("A", "a", "test.a", "none")});
    net.add(greeted(c.replies));
    useMemoryNet(w, net, clock);
    zn::postOutgoing(w.ctx());
    EXPECT_EQ(w.log.texts(), c.log);
    EXPECT_EQ(postedSubjects(w), c.posted ? std::vector<std::string>{}
                                          : std::vector<std::string>{"A"});
    std::vector<std::string> progress = {"range 1: Posting outgoing messages..."};
    if (c.posted) progress.push_back("step");
    EXPECT_EQ(w.progress.calls, progress);
    // posted.dat keeps the Message-ID of a record still waiting, and forgets a posted one.
    EXPECT_EQ(std::filesystem::exists(w.userFile("posted.dat")), !c.posted);
  }
}

// Whatever cut the first attempt short, the next HotSync posts the article with the same
// Message-ID, and the server's "duplicate" then ends it as posted.
TEST(Posting, TheSameMessageIdAtEveryAttempt) {
  using Fault = zntest::FailingFiles::Fault;
  const struct {
    const char* name;
    std::vector<std::string> first;  // the server's replies after the greeting
    const char* faults;              // the handheld's faults.txt at the first HotSync
    // posted.dat cannot be written after its Message-IDs: the state HotSync.exe killed
    // between the server's 240 and posted.dat leaves on the disk.
    bool noteFails;
    bool killed;  // the handheld session ends without ZNPosted closed
    std::string second;  // the server's answer to the second attempt
  } cases[] = {
      {"the 240 lost", {"340 send it\r\n"}, "", false, false, "441 435 Duplicate\r\n"},
      {"killed before posted.dat", {"340 send it\r\n", "240 Article received\r\n"},
       "close ZNPosted 17476\n", true, true, "441 435 Duplicate\r\n"},
      {"ZNPosted removal failed and posted.dat not written",
       {"340 send it\r\n", "240 Article received\r\n"}, "remove ZNPosted 17476 1\n", true, false,
       "441 duplicate article\r\n"},
      {"refused", {"340 send it\r\n", "441 posting failed\r\n"}, "", false, false,
       "240 Article received\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zntest::MemoryNet net;
    zntest::FakeClock clock;
    World w;
    putPosted(w, {record("A", "a", "test.a", "none")});
    w.restart(c.faults);
    net.add(greeted(c.first));
    net.add({kGreeting, "340 send it\r\n", c.second});
    useMemoryNet(w, net, clock);
    w.ctx().config.email = "ann@example.org";
    zntest::FailingFiles files(c.noteFails ? Fault::kOpen : Fault::kNone, 2);
    zn::postOutgoing(w.ctx(), files);
    w.ctx().connection.reset();
    if (c.killed) w.handheld().abandonForTest();
    w.restart();
    EXPECT_EQ(postedSubjects(w), std::vector<std::string>{"A"});

    w.log.lines.clear();
    useMemoryNet(w, net, clock);
    w.ctx().config.email = "ann@example.org";
    zn::postOutgoing(w.ctx());
    std::vector<std::string> first = articlesIn(net.connections[0].sent);
    std::vector<std::string> second = articlesIn(net.connections[1].sent);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(wellFormedId(messageIdIn(first[0]), "example.org")) << first[0];
    EXPECT_EQ(messageIdIn(second[0]), messageIdIn(first[0]));
    EXPECT_TRUE(postedSubjects(w).empty());
    EXPECT_TRUE(w.log.texts().empty());
    EXPECT_FALSE(std::filesystem::exists(w.userFile("posted.dat")));
  }
}

// A posted.dat of an earlier version (accepted records only, "<ID> <fingerprint>") still
// reads: its record is removed without a POST; the other one is posted, with a Message-ID.
TEST(Posting, AnEarlierPostedDatStillReads) {
  World w;
  putPosted(w, {record("A", "a", "test.a", "none"), record("B", "b", "test.a", "none")});
  ScriptedNntpServer server;
  zntest::ServerScript& s = server.nextConnection().send(kGreeting);
  article(s.reply("340 send it\r\n"), 10, "441 posting failed\r\n");
  article(s.reply("340 send it\r\n"), 10, "240 Article received\r\n");
  server.start();
  // The first HotSync has A refused, and posts B, whose removal fails.
  w.restart("remove ZNPosted 17476 1\n");
  w.useServer(server);
  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  server.finish();
  // B's line as an earlier version wrote it, without A's "waiting" line.
  std::string dat = zntest::readFileBytes(w.userFile("posted.dat"));
  std::string earlier;
  for (size_t at = 0; at < dat.size();) {
    size_t end = dat.find('\n', at);
    std::string line = dat.substr(at, end + 1 - at);
    if (line.rfind("waiting ", 0) != 0) earlier += line;
    at = end + 1;
  }
  ASSERT_FALSE(earlier.empty()) << dat;
  zntest::writeFileBytes(w.userFile("posted.dat"), earlier);
  w.restart();
  EXPECT_EQ(postedSubjects(w), (std::vector<std::string>{"A", "B"}));

  ScriptedNntpServer again;
  zntest::ServerScript& t = again.nextConnection().send(kGreeting);
  article(t.reply("340 send it\r\n"), 10, "240 Article received\r\n");
  again.start();
  w.useServer(again);
  zn::postOutgoing(w.ctx());
  w.ctx().connection->close();
  auto articles = articlesIn(again.finish()[0]);
  ASSERT_EQ(articles.size(), 1u);
  EXPECT_NE(articles[0].find("Subject: A\r\n"), std::string::npos);
  EXPECT_TRUE(wellFormedId(messageIdIn(articles[0]), "zennet.invalid")) << articles[0];
  EXPECT_TRUE(postedSubjects(w).empty());
  EXPECT_FALSE(std::filesystem::exists(w.userFile("posted.dat")));
}

TEST(Posting, NothingWaitingOrNoDatabase) {
  World w;
  zn::postOutgoing(w.ctx());  // no ZNPosted at all: nothing is sent, nothing logged
  EXPECT_TRUE(w.log.lines.empty());
  EXPECT_TRUE(w.progress.calls.empty());
}

}  // namespace
