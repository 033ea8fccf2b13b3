/*
 * Runs zn::downloadNewsgroups against a scripted local news server and checks the commands sent,
 * the articles left in the group table, the log lines and the progress calls. A test scripts the
 * server's replies first, starts it, points the World's configuration at it, adds groups and then
 * runs the download. The connection stays in the context afterwards, so tests that connected close
 * it before finish() hands back the commands, one string per connection. The helpers come in
 * pairs: one scripts the replies of a walk from the newest article to older ones, the other builds
 * the commands that walk must send. The remembered state lies in files of the user folder, which
 * have to be written before the download runs.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "conduit/download/download.h"
#include "conduit/store/grouping.h"
#include "conduit/store/handheld_records.h"
#include "nntp/connection.h"
#include "tests/support/conduit/download_world.h"

namespace {

using dltest::bodyReply;
using dltest::FakeArticle;
using dltest::headReply;
using dltest::World;
using zn::GroupConfig;
using zntest::ScriptedNntpServer;
using zntest::ServerScript;

const char kGreeting[] = "200 news.test ready (posting ok)\r\n";

// Newest first, the order in which the walk meets them. The references of article 3 end in a space
// on purpose: the first walk test checks what becomes of it.
std::vector<FakeArticle> threeArticles() {
  return {{"3", "<a3@x>", "Third", "<a1@x> "},
          {"2", "<a2@x>", "Second", ""},
          {"1", "<a1@x>", "First", ""}};
}

// GROUP and STAT for a group whose newest article is the first given, then the walk:
// HEAD, BODY and LAST per article; the last LAST finds no older article.
ServerScript& scriptWalk(ServerScript& s, const std::string& group,
                         const std::vector<FakeArticle>& arts, size_t served) {
  // The newest article's number serves as the group's last number and is also the one the client
  // asks for with STAT, so arts must not be empty.
  s.reply("211 " + std::to_string(arts.size()) + " 1 " + arts[0].number + " " + group + "\r\n");
  s.reply("223 " + arts[0].number + " " + arts[0].messageId + " status\r\n");
  // With served below the number of articles, the final LAST is still answered with the next older
  // one. For three articles and served 2, the replies end with "223 1": the client learns of
  // article 1 and must stop by itself. With served 0 only GROUP and STAT are answered.
  for (size_t i = 0; i < served && i < arts.size(); ++i) {
    s.reply(headReply(arts[i])).reply(bodyReply(arts[i]));
    if (i + 1 < arts.size())
      s.reply("223 " + arts[i + 1].number + " " + arts[i + 1].messageId + " retrieved\r\n");
    else
      s.reply("422 No previous article to retrieve\r\n");
  }
  return s;
}

// lasts is smaller than articles when a connection is given up after a body: 2 articles with 1
// LAST means that the second BODY was the last command on that connection.
std::string walkCommands(const std::string& group, const std::string& newest, int articles,
                         int lasts) {
  std::string c = "GROUP " + group + "\r\nSTAT " + newest + "\r\n";
  for (int i = 0; i < articles; ++i) {
    c += "HEAD\r\nBODY\r\n";
    if (i < lasts) c += "LAST\r\n";
  }
  return c;
}

// The walk of three articles whose second body is cut off: the first connection up to
// that body; the new one selects the group (which moves to its newest article), is put
// back on the cut-off article, and the walk goes on from there.
void scriptCutOffWalk(ScriptedNntpServer& server, const std::vector<FakeArticle>& arts,
                      const std::string& secondHead) {
  ServerScript& first = server.nextConnection().send(kGreeting);
  first.reply("211 3 1 3 test.a\r\n").reply("223 3 <a3@x> status\r\n");
  first.reply(headReply(arts[0])).reply(bodyReply(arts[0])).reply("223 2 <a2@x> r\r\n");
  // Nothing is scripted after this body, because the client leaves the connection while the body
  // is still arriving.
  first.reply(secondHead).reply(bodyReply(arts[1]));
  ServerScript& second = server.nextConnection().send(kGreeting);
  second.reply("211 3 1 3 test.a\r\n").reply("223 3 <a3@x> status\r\n");
  // Answers the STAT 2 that puts the client back on the cut-off article. Without that step the
  // following LAST would start at article 3 and lead to article 2 a second time.
  second.reply("223 2 <a2@x> status\r\n");
  second.reply("223 1 <a1@x> r\r\n").reply(headReply(arts[2])).reply(bodyReply(arts[2]));
  second.reply("422 No previous article to retrieve\r\n");
}

TEST(Download, WalksFromTheNewestArticleAndComposesRecords) {
  World w;
  ScriptedNntpServer server;
  scriptWalk(server.nextConnection().send(kGreeting), "test.a", threeArticles(), 3);
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  const auto& sent = server.finish();
  // The whole walk has to fit on one connection; a second entry would mean that the client
  // reconnected.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], walkCommands("test.a", "3", 3, 3));

  const zn::GroupEntry& row = w.ctx().table[0];
  EXPECT_EQ(row.newCount, 3);
  EXPECT_EQ(row.totalCount, 3);
  ASSERT_EQ(row.articles.size(), 3u);
  const zn::Article& a = row.articles[0];
  EXPECT_EQ(a.subject, "\x95 Third");
  EXPECT_EQ(a.messageId, "<a3@x>");
  // The field was given with one trailing space and is stored with two.
  EXPECT_EQ(a.references, std::optional<std::string>("<a1@x>  "));
  EXPECT_TRUE(a.hasRecordText);
  EXPECT_EQ(a.recordSubject, "\x95 Third");
  // Searching backwards from position 0 tests that the text starts with these lines. The Subject
  // line holds a bare % here, while the subject itself is in recordSubject.
  EXPECT_EQ(a.recordBody.rfind(
                "Sender: Ann <ann@example.org> \nSubject: %\nDate: Mon, 13 Dec 1999 10:22:33\n\n", 0),
            0u)
      << a.recordBody;
  EXPECT_NE(a.recordBody.find("Hello."), std::string::npos);
  EXPECT_EQ(row.articles[2].messageId, "<a1@x>");
  EXPECT_FALSE(row.articles[2].references);

  // Progress: the group's range, one pending text and step per article, then the rest
  // of the bar in steps.
  std::vector<std::string> expected = {"range 10: Downloading test.a 1/10",
                                       "pending: Downloading test.a 1/10", "step",
                                       "pending: Downloading test.a 2/10", "step",
                                       "pending: Downloading test.a 3/10", "step"};
  // The range is the group's maximum of 10, and three articles made three steps, so seven more
  // fill the bar.
  for (int i = 0; i < 7; ++i) expected.push_back("step");
  EXPECT_EQ(w.progress.calls, expected);
  // The walk ended normally; the number is written once the articles are on the handheld.
  EXPECT_EQ(row.walkedTo, std::optional<std::string>("3"));
  EXPECT_FALSE(zn::fileExists(w.userFile("zensetlst.dat")));
  // The streamed message is evaluated only when the check fails, so lines[0] is not touched while
  // the log is empty.
  EXPECT_TRUE(w.log.lines.empty()) << w.log.lines[0];
}

TEST(Download, EncodedSubjectsAndBodiesAreStoredReadable) {
  World w;
  ScriptedNntpServer server;
  std::vector<FakeArticle> arts = {
      {"2", "<a2@x>", "Re: =?ISO-8859-1?Q?Gr=FC=DFe?=", ""},
      {"1", "<a1@x>", "=?UTF-8?B?R3LDvMOfZQ==?=", ""},
  };
  // The two articles use different transfer encodings and character sets, both in the subject and
  // in the body, yet must end up in the same one-byte Latin form.
  arts[0].extraHeaders =
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n";
  // The = at the end of the first line is a soft line break: the halves join to "sehr schön"
  // without a newline. The pair C3 B6 is one UTF-8 letter and becomes the single byte F6.
  arts[0].body = "K=C3=B6ln, sehr =\r\nsch=C3=B6n.\r\n";
  arts[1].extraHeaders = "Content-Type: text/plain; charset=koi8-r\r\n";
  // The text is Cyrillic, which has no place in the one-byte Latin set, so it is expected spelled
  // in Latin letters.
  arts[1].body = "\xF0\xD2\xC9\xD7\xC5\xD4\r\n";
  scriptWalk(server.nextConnection().send(kGreeting), "test.a", arts, 2);
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  server.finish();
  const zn::GroupEntry& row = w.ctx().table[0];
  ASSERT_EQ(row.articles.size(), 2u);
  // The literal is split before the e because e is a hex digit and would otherwise be read as part
  // of the \xDF escape.
  EXPECT_EQ(row.articles[0].subject, "\x95 Re: Gr\xFC\xDF" "e");
  EXPECT_EQ(row.articles[1].subject, "\x95 Gr\xFC\xDF" "e");
  // Threading has to work on the decoded subjects: the raw headers differ in encoding as well as
  // in the "Re: ".
  EXPECT_TRUE(zn::sameThread(row.articles[0], row.articles[1]));
  const std::string& reply = row.articles[0].recordBody;
  // The record's own header lines end at the first blank line, so the article text starts two
  // characters after the place found.
  EXPECT_EQ(reply.substr(reply.find("\n\n") + 2), "K\xF6ln, sehr sch\xF6n.");
  const std::string& root = row.articles[1].recordBody;
  EXPECT_EQ(root.substr(root.find("\n\n") + 2), "Privet");
}

TEST(Download, AMultipartBodyArrivingInPiecesIsNotCutAtItsPreamble) {
  // The usual preamble is an attachment marker while a body arrives: a multipart body is
  // fetched without the markers, and its parts say what the handheld shows.
  World w;
  ScriptedNntpServer server;
  FakeArticle a{"1", "<m1@x>", "Zwei Formate", ""};
  a.extraHeaders = "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"b\"\r\n";
  a.body = "This is a multi-part message in MIME format.\r\n--b\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nK\xC3\xB6ln im Regen.\r\n--b\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n<p>K&ouml;ln im Regen.</p>\r\n--b--\r\n";
  // The BODY command is read as a separate step so that its answer can go out in pieces; reply()
  // is used for the other answers. The client therefore sees the preamble before the parts have
  // arrived.
  server.nextConnection()
      .send(kGreeting)
      .reply("211 1 1 1 test.a\r\n")
      .reply("223 1 <m1@x> status\r\n")
      .reply(headReply(a))
      .readLine()
      .sendPieces(bodyReply(a), 40, 5)
      .reply("422 No previous article to retrieve\r\n");
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  EXPECT_EQ(server.finish(), std::vector<std::string>{walkCommands("test.a", "1", 1, 1)});
  const zn::GroupEntry& row = w.ctx().table[0];
  ASSERT_EQ(row.articles.size(), 1u);
  // Only the plain text part is left: the preamble, the boundary lines and the HTML version of the
  // same sentence are gone.
  const std::string& body = row.articles[0].recordBody;
  EXPECT_EQ(body.substr(body.find("\n\n") + 2), "K\xF6ln im Regen.");
}

struct StopCase {
  const char* name;
  // Also the number of progress steps expected, however few articles are taken.
  int32_t maxMessages;
  uint32_t flags;
  std::string zensetlst;  // before the walk
  size_t served;          // articles the server gives
  std::string commands;   // what the client must send
  // Expected both as newCount and as the number of articles in the row.
  int taken;
};

class DownloadStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(DownloadStops, StopsWhereItShould) {
  const StopCase& c = GetParam();
  World w;
  // The file has to be in place before the download, which compares its number with the articles
  // it meets.
  if (!c.zensetlst.empty()) zntest::writeFileBytes(w.userFile("zensetlst.dat"), c.zensetlst);
  ScriptedNntpServer server;
  scriptWalk(server.nextConnection().send(kGreeting), "test.a", threeArticles(), c.served);
  server.start();
  w.useServer(server);
  w.addGroup("test.a", c.maxMessages, c.flags);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  EXPECT_EQ(server.finish()[0], c.commands);
  EXPECT_EQ(w.ctx().table[0].newCount, c.taken);
  EXPECT_EQ(int(w.ctx().table[0].articles.size()), c.taken);
  // A walk that ends early still fills the bar: with a maximum of 10 and two articles taken, eight
  // steps are added at the end. With a maximum of 0 there are none.
  EXPECT_EQ(w.progress.steps(), c.maxMessages);
  // Each of these stops counts as a completed walk, so the group's newest number is noted even
  // when the maximum of 0 let no article through.
  EXPECT_EQ(w.ctx().table[0].walkedTo, std::optional<std::string>("3"));
}

// In "lastSeen" the walk takes 3 and 2, and the second LAST leads to article 1, the remembered
// number, so it ends before another HEAD. In "maximum" that LAST is sent too, although two
// articles are already enough. "maximumZero" still selects the group and its newest article, but
// fetches nothing.
INSTANTIATE_TEST_SUITE_P(
    Walk, DownloadStops,
    ::testing::Values(
        StopCase{"maximum", 2, 0, "", 2, walkCommands("test.a", "3", 2, 2), 2},
        StopCase{"maximumZero", 0, 0, "", 0, "GROUP test.a\r\nSTAT 3\r\n", 0},
        StopCase{"lastSeen", 10, GroupConfig::kNewMessagesOnly, "test.a 1\n", 2,
                 walkCommands("test.a", "3", 2, 2), 2},
        StopCase{"noOlderArticle", 10, 0, "", 3, walkCommands("test.a", "3", 3, 3), 3},
        // Without "new messages only" the remembered number is not used.
        StopCase{"lastSeenIgnored", 10, 0, "test.a 1\n", 3, walkCommands("test.a", "3", 3, 3),
                 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Download, NewestArticlesGoneTheWalkStartsAtTheNewestThatExists) {
  World w;
  ScriptedNntpServer server;
  ServerScript& s = server.nextConnection().send(kGreeting);
  // Articles 5 and 4 were cancelled; GROUP still reports 5 as the last number.
  s.reply("211 5 1 5 test.a\r\n").reply("423 No such article number 5\r\n");
  // The client counts down from GROUP's last number one STAT at a time until one is answered with
  // 223: 5 and 4 are gone, 3 exists.
  s.reply("423 No such article number 4\r\n").reply("223 3 <a3@x> status\r\n");
  auto arts = threeArticles();
  for (size_t i = 0; i < arts.size(); ++i) {
    s.reply(headReply(arts[i])).reply(bodyReply(arts[i]));
    s.reply(i + 1 < arts.size() ? "223 " + arts[i + 1].number + " " + arts[i + 1].messageId + "\r\n"
                                : std::string("422 No previous article to retrieve\r\n"));
  }
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10, GroupConfig::kNewMessagesOnly);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  // The first 22 characters of walkCommands are "GROUP test.a" and "STAT 3" with their line ends,
  // 14 and 8 characters. They are cut off because two more STATs stand between them here.
  EXPECT_EQ(server.finish()[0], "GROUP test.a\r\nSTAT 5\r\nSTAT 4\r\nSTAT 3\r\n" +
                                    walkCommands("test.a", "3", 3, 3).substr(22));
  const zn::GroupEntry& row = w.ctx().table[0];
  ASSERT_EQ(row.articles.size(), 3u);
  EXPECT_EQ(row.articles[0].messageId, "<a3@x>");
  EXPECT_EQ(row.articles[2].messageId, "<a1@x>");
  // GROUP's number is the one remembered: the next HotSync has nothing new.
  EXPECT_EQ(row.walkedTo, std::optional<std::string>("5"));
  EXPECT_TRUE(w.log.lines.empty());
}

// Article 2 of three is answered as gone when the walk asks for it: 420, 423 or 430 pass it
// over (not counted toward the maximum of 2), anything else still ends the download.
TEST(Download, AnArticleThatIsGoneIsPassedOver) {
  struct Case {
    const char* name;
    // A HEAD refused with 503 or 400 needs two replies, because the client still sends BODY before
    // it gives up. After a reply that says the article is gone it goes straight to LAST.
    std::vector<std::string> replies;  // to HEAD (and BODY) of article 2
    std::string commands;               // sent for article 2
    bool gone;
  } cases[] = {
      {"HEAD 430 (cancelled since LAST)", {"430 No such article\r\n"}, "HEAD\r\n", true},
      {"HEAD 423", {"423 No such article number 2\r\n"}, "HEAD\r\n", true},
      {"HEAD 420 (no article selected)", {"420 No article selected\r\n"}, "HEAD\r\n", true},
      {"BODY 423", {headReply({"2", "<a2@x>", "Second", ""}), "423 No such article number 2\r\n"},
       "HEAD\r\nBODY\r\n", true},
      {"HEAD 503", {"503 could not read\r\n", "503 could not read\r\n"}, "HEAD\r\nBODY\r\n",
       false},
      // Refusals that say nothing of the article: it is not passed over for good.
      {"HEAD 400 (going down)", {"400 Service going down\r\n", "400 Service going down\r\n"},
       "HEAD\r\nBODY\r\n", false},
      {"BODY 480", {headReply({"2", "<a2@x>", "Second", ""}), "480 Authentication required\r\n"},
       "HEAD\r\nBODY\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto arts = threeArticles();
    ScriptedNntpServer server;
    ServerScript& s = server.nextConnection().send(kGreeting);
    s.reply("211 3 1 3 test.a\r\n").reply("223 3 <a3@x> status\r\n");
    s.reply(headReply(arts[0])).reply(bodyReply(arts[0])).reply("223 2 <a2@x> r\r\n");
    for (const std::string& r : c.replies) s.reply(r);
    // Used only when article 2 is passed over. In the other cases the client has stopped by then
    // and these replies stay unsent.
    s.reply("223 1 <a1@x> r\r\n").reply(headReply(arts[2])).reply(bodyReply(arts[2]));
    s.reply("422 No previous article to retrieve\r\n");
    server.start();
    w.useServer(server);
    w.addGroup("test.a", 2);

    EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
    w.ctx().connection->close();
    const zn::GroupEntry& row = w.ctx().table[0];
    std::string expected = "GROUP test.a\r\nSTAT 3\r\nHEAD\r\nBODY\r\nLAST\r\n" + c.commands;
    if (c.gone) {
      // LAST moves from the missing article 2 to article 1. Articles 3 and 1 together make the
      // maximum of 2, which shows that the missing one was not counted.
      expected += "LAST\r\nHEAD\r\nBODY\r\nLAST\r\n";
      ASSERT_EQ(row.articles.size(), 2u);
      EXPECT_EQ(row.articles[1].messageId, "<a1@x>");
      EXPECT_TRUE(w.log.lines.empty());
      EXPECT_FALSE(w.ctx().cancelRequested);
      EXPECT_EQ(row.walkedTo, std::optional<std::string>("3"));
    } else {
      EXPECT_EQ(row.articles.size(), 1u);
      EXPECT_EQ(w.log.texts(), std::vector<std::string>{"Zennet - Connection lost during transfer."});
      EXPECT_TRUE(w.ctx().cancelRequested);
      // No number is noted after a broken-off walk, so the next HotSync does not take article 2 as
      // already seen.
      EXPECT_EQ(row.walkedTo, std::nullopt);
    }
    EXPECT_EQ(server.finish()[0], expected);
  }
}

// Articles top down to 1 on the server, newest first; those from `known` up are
// remembered for test.a in sortlst.dat.
std::vector<FakeArticle> knownArticles(World& w, int top, int known) {
  std::vector<FakeArticle> arts;
  std::string sortlst = "test.a 0 5\n\n";
  // Articles below `known` exist only on the server and are new to the download. With top 7 and
  // known 3, articles 7 to 3 are remembered while 2 and 1 are not.
  for (int n = top; n >= 1; --n) {
    std::string id = "<k" + std::to_string(n) + "@x>";
    arts.push_back({std::to_string(n), id, "S" + std::to_string(n), ""});
    if (n >= known) sortlst += "0 1 0 " + std::to_string(n) + " " + id + " \"(null)\" \"\"\x95 S\"\"\n";
  }
  // The file is written into the World's user folder as a side effect, so the helper has to be
  // called before the download.
  zntest::writeFileBytes(w.userFile("sortlst.dat"), sortlst);
  return arts;
}

TEST(Download, FiveKnownArticlesInARowStopTheGroup) {
  World w;
  // Six articles on the server, the newest five remembered for the group.
  std::vector<FakeArticle> arts = knownArticles(w, 6, 2);
  ScriptedNntpServer server;
  ServerScript& s = server.nextConnection().send(kGreeting);
  s.reply("211 6 1 6 test.a\r\n").reply("223 6 <k6@x> status\r\n");
  // Articles 6, 5, 4 and 3 get a HEAD each and no BODY. The fourth LAST names article 2, whose
  // message ID makes it the fifth known one in a row, and the walk ends without asking for its
  // header.
  for (int i = 0; i < 4; ++i)
    s.reply(headReply(arts[i])).reply("223 " + arts[i + 1].number + " " + arts[i + 1].messageId + " r\r\n");
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10, GroupConfig::kLeaveOldMessages);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  std::string expected = "GROUP test.a\r\nSTAT 6\r\n";
  for (int i = 0; i < 4; ++i) expected += "HEAD\r\nLAST\r\n";
  EXPECT_EQ(server.finish()[0], expected);
  EXPECT_EQ(w.ctx().table[0].newCount, 0);
  EXPECT_EQ(w.ctx().table[0].history.size(), 5u);
  // The walk counts as completed although it took nothing, so the newest number is noted.
  EXPECT_EQ(w.ctx().table[0].walkedTo, std::optional<std::string>("6"));
  // Passed-over articles show no progress text of their own.
  EXPECT_EQ(std::count(w.progress.calls.begin(), w.progress.calls.end(),
                       "pending: Downloading test.a 1/10"),
            1);
}

// A "new messages only" group walks on however many known articles come first: an article
// an earlier HotSync could not store may lie below them. Five known, then the unknown
// article 2, then 1: the last seen one, or (before any HotSync completed the group) one
// more to fetch.
TEST(Download, NewMessagesOnlyWalksPastKnownArticles) {
  for (bool lastSeen : {true, false}) {
    SCOPED_TRACE(lastSeen ? "last seen 1" : "no last seen");
    World w;
    std::vector<FakeArticle> arts = knownArticles(w, 7, 3);
    // The line ends in CR LF here and in a bare LF in the stop cases above; both have to be read
    // as number 1.
    if (lastSeen) zntest::writeFileBytes(w.userFile("zensetlst.dat"), "test.a 1\r\n");
    ScriptedNntpServer server;
    ServerScript& s = server.nextConnection().send(kGreeting);
    s.reply("211 7 1 7 test.a\r\n").reply("223 7 <k7@x> status\r\n");
    // Articles 7 to 3 are known and get HEAD and LAST only. Unlike in the test above, the fifth
    // one does not stop the walk, so its header is asked for as well.
    for (int i = 0; i < 5; ++i)
      s.reply(headReply(arts[i])).reply("223 " + arts[i + 1].number + " " + arts[i + 1].messageId + " r\r\n");
    s.reply(headReply(arts[5])).reply(bodyReply(arts[5])).reply("223 1 <k1@x> r\r\n");
    // With 1 remembered as last seen, the LAST reply naming it ends the walk. Otherwise article 1
    // is fetched too, and the next LAST finds nothing older.
    if (!lastSeen)
      s.reply(headReply(arts[6])).reply(bodyReply(arts[6])).reply("422 No previous article\r\n");
    server.start();
    w.useServer(server);
    w.addGroup("test.a", 10, GroupConfig::kLeaveOldMessages | GroupConfig::kNewMessagesOnly);

    EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
    w.ctx().connection->close();
    std::string expected = "GROUP test.a\r\nSTAT 7\r\n";
    for (int i = 0; i < 5; ++i) expected += "HEAD\r\nLAST\r\n";
    expected += "HEAD\r\nBODY\r\nLAST\r\n";
    if (!lastSeen) expected += "HEAD\r\nBODY\r\nLAST\r\n";
    EXPECT_EQ(server.finish()[0], expected);
    const auto& got = w.ctx().table[0].articles;
    ASSERT_EQ(got.size(), lastSeen ? 1u : 2u);
    EXPECT_EQ(got[0].messageId, "<k2@x>");
    EXPECT_EQ(w.ctx().table[0].walkedTo, std::optional<std::string>("7"));
  }
}

TEST(Download, LowMemoryStopsEveryGroupBeforeItsFirstArticle) {
  // The argument sets up a handheld that is short of memory, before the download looks at it.
  World w("9000\n");
  ScriptedNntpServer server;
  ServerScript& s = server.nextConnection().send(kGreeting);
  s.reply("211 3 1 3 test.a\r\n").reply("223 3 <a3@x> status\r\n");
  s.reply("211 3 1 7 test.b\r\n").reply("223 7 <b7@x> status\r\n");
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10);
  w.addGroup("test.b", 10);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  // Each group is still selected and its newest article looked up; the memory check comes before
  // the first HEAD.
  EXPECT_EQ(server.finish()[0], "GROUP test.a\r\nSTAT 3\r\nGROUP test.b\r\nSTAT 7\r\n");
  // The same line is expected twice, once for each group.
  std::vector<dltest::Entry> expected(2, {"Zennet - Did not download capacity, low mem on Palm", 22, 1});
  EXPECT_EQ(w.log.lines, expected);
  // Nothing was fetched: the next HotSync with room on the handheld fetches it.
  EXPECT_EQ(w.ctx().table[0].walkedTo, std::nullopt);
  EXPECT_EQ(w.ctx().table[1].walkedTo, std::nullopt);
}

TEST(Download, ConnectionLostEndsAllDownloadingAndKeepsWhatArrived) {
  World w;
  auto arts = threeArticles();
  ScriptedNntpServer server;
  ServerScript& s = server.nextConnection().send(kGreeting);
  s.reply("211 3 1 3 test.a\r\n").reply("223 3 <a3@x> status\r\n");
  s.reply(headReply(arts[0])).reply(bodyReply(arts[0])).reply("223 2 <a2@x> r\r\n");
  // The body breaks off in the middle of a line, without the final dot that ends a reply, and then
  // the server hangs up. The client must not take this for a complete article.
  s.reply(headReply(arts[1])).readLine().send("222 2 <a2@x> body\r\nHalf a li").hangUp();
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10);
  w.addGroup("test.b", 10);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  server.finish();
  EXPECT_TRUE(w.ctx().cancelRequested);
  EXPECT_EQ(w.log.texts(), std::vector<std::string>{"Zennet - Connection lost during transfer."});
  EXPECT_EQ(w.ctx().table[0].newCount, 1);
  // Article 3 had arrived in full and stays; the half of article 2 is dropped.
  EXPECT_EQ(w.ctx().table[0].articles.size(), 1u);
  EXPECT_EQ(w.ctx().table[1].newCount, 0);
  EXPECT_EQ(w.ctx().table[0].walkedTo, std::nullopt);
  // After a cancel the bar is not filled.
  EXPECT_EQ(w.progress.steps(), 1);
}

TEST(Download, BodyCutOffMidWalkResynchronisesAndTheWalkGoesOn) {
  World w;
  auto arts = threeArticles();
  // 6000 characters against the limit of 1000 set below, so the client stops reading long before
  // the end of the body.
  arts[1].body = std::string(6000, 'x') + "\r\n";  // over the group's limit
  ScriptedNntpServer server;
  scriptCutOffWalk(server, arts, headReply(arts[1]));
  server.start();
  w.useServer(server);
  zn::GroupEntry& g = w.addGroup("test.a", 10);
  g.config.maxSize = 1000;

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  const auto& sent = server.finish();
  ASSERT_EQ(sent.size(), 2u);
  // Two articles but one LAST: the client gives up the connection during the second body instead
  // of reading the rest of it.
  EXPECT_EQ(sent[0], walkCommands("test.a", "3", 2, 1));
  // STAT 3 belongs to selecting the group, STAT 2 returns to the cut-off article and LAST steps to
  // article 1. Article 2 is not fetched a second time.
  EXPECT_EQ(sent[1], "GROUP test.a\r\nSTAT 3\r\nSTAT 2\r\nLAST\r\nHEAD\r\nBODY\r\nLAST\r\n");
  const zn::GroupEntry& row = w.ctx().table[0];
  ASSERT_EQ(row.articles.size(), 3u);
  EXPECT_EQ(row.articles[1].messageId, "<a2@x>");
  // The cut-off body never holds more than the limit (plus the notice).
  const std::string& r = row.articles[1].recordBody;
  // Only the text after the record's header lines counts toward the limit; the further 64 bytes
  // leave room for the notice.
  EXPECT_LE(r.size() - (r.find("\n\n") + 2), 1000u + 64u);
  EXPECT_TRUE(w.log.lines.empty());
  EXPECT_EQ(row.walkedTo, std::optional<std::string>("3"));
}

// "Maximum Size" above what one handheld record holds: the long article is cut where its
// record is full, with the same resynchronisation as at the newsgroup's own limit, and
// the walk goes on, however long its subject or sender.
TEST(Download, ABodyLargerThanAHandheldRecordIsCutToFitOne) {
  const struct {
    const char* name;
    std::string subject;
    std::string from;
  } cases[] = {
      {"plain headers", "Long one", ""},
      {"subject of several kilobytes", std::string(6000, 's'), ""},
      {"long subject and sender", std::string(3000, 's'), std::string(9000, 'f') + "@example.org"},
  };
  std::string longBody;
  // The body grows to at least 92160 bytes, more than the 65535 a record may hold but less than
  // the group's limit of 200000 set below. The cut can therefore come only from the size of the
  // record.
  for (int i = 0; longBody.size() < 90 * 1024; ++i)
    longBody += "Line " + std::to_string(i) + " of an article longer than a record.\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    auto arts = threeArticles();
    arts[1].subject = c.subject;
    arts[1].body = longBody;
    std::string head2 = headReply(arts[1]);
    // The sender that headReply writes is 21 characters long, so exactly that is replaced and the
    // rest of the header stays as it was.
    if (!c.from.empty()) head2.replace(head2.find("Ann <ann@example.org>"), 21, c.from);
    ScriptedNntpServer server;
    scriptCutOffWalk(server, arts, head2);
    server.start();
    w.useServer(server);
    zn::GroupEntry& g = w.addGroup("test.a", 10);
    g.config.maxSize = 200000;

    EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
    w.ctx().connection->close();
    const auto& sent = server.finish();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], "GROUP test.a\r\nSTAT 3\r\nSTAT 2\r\nLAST\r\nHEAD\r\nBODY\r\nLAST\r\n");
    const zn::GroupEntry& row = w.ctx().table[0];
    ASSERT_EQ(row.articles.size(), 3u);
    EXPECT_TRUE(w.log.lines.empty());
    EXPECT_EQ(row.walkedTo, std::optional<std::string>("3"));
    for (const zn::Article& a : row.articles) {
      zn::Article numbered = a;  // the largest numbers a record can carry
      // The lowest 32-bit value is also the longest to write, 11 characters with its sign. A
      // record has to stay within 65535 bytes even with such numbers in every field.
      numbered.threadId = numbered.threadPos = numbered.sequence = INT32_MIN;
      EXPECT_LE(zn::encodeArticleRecord(INT32_MIN, UINT32_MAX, numbered).size(), 0xFFFFu);
    }
    const std::string& r = row.articles[1].recordBody;
    const std::string text = r.substr(r.find("\n\n") + 2);
    // The cut takes text from the end, so the first line of the article has to be there.
    EXPECT_EQ(text.rfind("Line 0 of an article", 0), 0u);
    // Cut close to the record's end, not far before it.
    EXPECT_GT(zn::encodeArticleRecord(INT32_MIN, UINT32_MAX, row.articles[1]).size(), 0xFFFFu - 200);
    EXPECT_EQ(row.articles[2].messageId, "<a1@x>");
  }
}

TEST(Download, GroupSelectionFailuresAreLoggedAndTheNextGroupFollows) {
  World w;
  zntest::writeFileBytes(w.userFile("zensetlst.dat"), "test.same 5\n");
  ScriptedNntpServer server;
  ServerScript& s = server.nextConnection().send(kGreeting);
  s.reply("411 No such group test.none\r\n");
  s.reply("480 Authentication required for command\r\n");
  // The group's last number equals the remembered 5, so the group has nothing new, and the client
  // goes on to the next one without a STAT.
  s.reply("211 5 1 5 test.same\r\n");
  s.reply("500 What?\r\n");
  server.start();
  w.useServer(server);
  w.addGroup("test.none", 10);
  w.addGroup("test.auth", 10);
  w.addGroup("test.same", 10, GroupConfig::kNewMessagesOnly);
  zn::GroupEntry& off = w.addGroup("test.off", 10);
  // A disabled group sends no command and logs nothing, which is why five groups need only four
  // replies.
  off.config.disabled = true;
  w.addGroup("test.odd", 10);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  EXPECT_EQ(server.finish()[0],
            "GROUP test.none\r\nGROUP test.auth\r\nGROUP test.same\r\nGROUP test.odd\r\n");
  std::vector<dltest::Entry> expected = {
      {"Zennet - Could not open newsgroup test.none.", 22, 1},
      {"Zennet - Newsgroup test.auth requires authentification. (login/pw?)", 22, 1},
      {"Zennet - Newsgroup test.same has no NEW messages.", 22, 1},
      {"Zennet - Could not open newsgroup test.odd.", 22, 1}};
  EXPECT_EQ(w.log.lines, expected);
  // None of these groups reached an article, so no progress range was opened for them.
  EXPECT_TRUE(w.progress.calls.empty());
}

TEST(Download, UnreachableServerIsLoggedPerGroup) {
  World w;
  w.ctx().config.server = "127.0.0.1";
  w.ctx().config.port = 1;  // nothing listens there
  w.addGroup("test.a", 10);
  w.addGroup("test.b", 10);
  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  // The reason is logged once for the whole run, while the line about the failed connection
  // follows for each of the two groups.
  std::vector<std::string> expected = {"Zennet - Could not connect to server 127.0.0.1.",
                                       "Zennet - Failed to form connection to server 127.0.0.1.",
                                       "Zennet - Failed to form connection to server 127.0.0.1."};
  EXPECT_EQ(w.log.texts(), expected);
}

TEST(Download, NoServerEnteredIsLoggedOnceWithoutTheFailureLine) {
  World w;
  w.addGroup("test.a", 10);
  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  // The event's own line has to stand alone here, unlike with an unreachable server, where the
  // general failure line is added.
  EXPECT_EQ(w.log.texts(), std::vector<std::string>{"Zennet - No server entered."});
}

TEST(Download, CancelBeforeAGroupConnectsNothing) {
  World w;
  ScriptedNntpServer server;
  server.start();
  w.useServer(server);
  w.addGroup("test.a", 10);
  // Set before the download starts, so the flag has to be looked at before a connection is made;
  // the server must have accepted none.
  w.ctx().cancelRequested = true;
  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  server.finish();
  EXPECT_EQ(server.accepted(), 0u);
}

TEST(Download, DatabasePreparationFailureStopsBeforePosting) {
  World w;
  zntest::writeFileBytes(w.palmFile("faults.txt"), "create ZNInfo 12345\n");
  // The first session is closed before another one is opened on the same folder.
  w.closeHandheld();
  // A fresh handheld session picks the fault file up.
  zn::Handheld faulty(w.palmFile(""));
  zn::SyncContext& ctx = w.ctx();
  // This second context shares the World's log, progress, network and protector and differs in its
  // handheld, so the log lines still arrive in w.log.
  zn::SyncContext c2(zn::SyncServices{faulty, w.log, w.progress, zn::systemClock(),
                                      ctx.services.net, ctx.services.protector});
  c2.userFolder = ctx.userFolder;
  uint32_t handle = 0;
  ASSERT_EQ(faulty.registerConduit(handle), 0);
  // Nothing listens on this port, so an attempt to connect would add its own lines to the log. The
  // single line expected below shows that the download stopped before that.
  c2.config.server = "127.0.0.1";
  c2.config.port = 1;
  // The handheld's error code is passed on unchanged as the result; the server and group failures
  // in the other tests return 0.
  EXPECT_EQ(zn::downloadNewsgroups(c2), 12345);
  EXPECT_EQ(w.log.texts(),
            std::vector<std::string>{"Zennet - Couldn't Create Database. (Out of memory?) 6"});
  // Ends the registration made above, with the handle it filled in.
  faulty.unregisterConduit(handle);
}

}  // namespace
