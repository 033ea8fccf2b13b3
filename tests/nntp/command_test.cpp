// The command exchange: commands holding line breaks, short sends, and POST's outcomes.
#include <gtest/gtest.h>

#include <functional>

#include "nntp/connection.h"
#include "tests/support/fake_clock.h"
#include "tests/support/nntp/memory_net.h"
#include "tests/support/nntp/recording_events.h"

using zn::CommandError;
using zn::NntpConnection;
using zn::PostResult;
using zntest::FakeClock;
using zntest::MemoryConnection;
using zntest::MemoryNet;
using zntest::RecordingEvents;

namespace {

// Its size, 8 bytes, is the starting point of the delivered counts checked below.
const std::string kHello = "200 hi\r\n";
// The article carries its own closing dot line. post sends the text as it is given, so the caller
// has to supply the terminator.
const std::string kArticle = "From: a@test\r\nNewsgroups: t\r\n\r\nbody\r\n.\r\n";

// A client connected to one in-memory connection that plays pieces after the greeting.
struct Client {
  // Connects without a login, which sends nothing, so sendRoom is wholly left for the commands
  // under test. It has to be set before they run. The default sets no limit in practice.
  explicit Client(std::vector<std::string> pieces, size_t sendRoom = std::string::npos) {
    pieces.insert(pieces.begin(), kHello);
    net.add(std::move(pieces)).sendRoom = sendRoom;
    conn.connect("news.test", 119, std::nullopt);
  }
  MemoryConnection& wire() { return net.connections[0]; }
  MemoryNet net;
  RecordingEvents events;
  FakeClock clock;
  // Declared last because it is built from the three members above: they must exist before it and
  // outlive it.
  NntpConnection conn{net, events, clock};
};

// A line break inside an argument would end the command early and let the rest pass as a second
// one: "comp.test\r\nPOST" would send GROUP and then POST. The check covers a lone CR, a lone LF
// and even a closing CR LF, since command adds the line end itself.
TEST(NntpCommand, LineBreaksInCommandsSendNothingAndLeaveTheConnectionAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;  // after the greeting, before the check's 223
    std::function<bool(NntpConnection&)> fails;
    std::string sent;  // what went out before the refusal
  } cases[] = {
      {"group name with CR LF", {},
       [](NntpConnection& c) {
         return c.selectGroup("comp.test\r\nPOST", std::nullopt).result ==
                zn::GroupSelection::kFailed;
       },
       ""},
      {"group name with LF", {},
       [](NntpConnection& c) {
         return c.selectGroup("comp.test\n", std::nullopt).result == zn::GroupSelection::kFailed;
       },
       ""},
      {"article number with CR", {}, [](NntpConnection& c) { return !c.statArticle("3\r"); }, ""},
      {"user name", {},
       [](NntpConnection& c) { return !c.login("alice\r\nQUIT", "secret"); }, ""},
      {"password after 381", {"381 more\r\n"},
       [](NntpConnection& c) { return !c.login("alice", "se\ncret"); }, "AUTHINFO USER alice\r\n"},
      {"bare command", {}, [](NntpConnection& c) { return !c.command("HEAD\r\n"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> replies = c.replies;
    // This spare reply shows that the refused command read nothing. Had it taken a reply, the
    // later STAT 3 would find none.
    replies.push_back("223 3 <c@test>\r\n");
    Client client(replies);
    ASSERT_TRUE(client.conn.connected());
    // In the password case USER has already gone out and got its 381 before PASS is refused, so
    // one send is expected there and none elsewhere.
    int sendsBefore = c.sent.empty() ? 0 : 1;
    EXPECT_TRUE(c.fails(client.conn));
    EXPECT_EQ(client.conn.lastError(), CommandError::LineBreak);
    EXPECT_STREQ(zn::commandErrorText(client.conn.lastError()), "the command holds a line break");
    EXPECT_EQ(client.wire().sent, c.sent);
    EXPECT_EQ(client.wire().sends, sendsBefore);
    EXPECT_TRUE(client.events.reports.empty());
    // Still connected and in step: the next command gets its own reply.
    EXPECT_TRUE(client.conn.connected());
    EXPECT_FALSE(client.conn.receiveFailed());
    EXPECT_TRUE(client.conn.statArticle("3"));
    EXPECT_EQ(client.wire().sent, c.sent + "STAT 3\r\n");
  }
}

// The login runs inside useServer, which returns no result, so lastError is where the caller
// learns of the refusal. The connection stays open, without a login.
TEST(NntpCommand, LoginFromTheConfigurationWithALineBreakSendsNothing) {
  MemoryNet net;
  net.add({kHello, "381 more\r\n"});
  RecordingEvents events;
  FakeClock clock;
  NntpConnection conn(net, events, clock);
  conn.useServer("news.test", 119, zn::NntpLogin{"bob\rAUTHINFO USER root", "pw"});
  EXPECT_TRUE(conn.connected());
  EXPECT_EQ(conn.lastError(), CommandError::LineBreak);
  EXPECT_EQ(net.connections[0].sent, "");
}

// room counts bytes over the whole connection, not per send. "HEAD\r\n" is 6 bytes, so 5 leave out
// the LF. "AUTHINFO USER alice\r\n" is 21 bytes, so 23 let USER through and then stop after "AU".
TEST(NntpCommand, ShortSendFailsTheCommandWithoutWaitingForAReply) {
  struct Case {
    const char* name;
    size_t room;  // bytes the connection takes
    std::function<bool(NntpConnection&)> fails;
    std::string sent;
  } cases[] = {
      {"GROUP in part", 5,
       [](NntpConnection& c) {
         return c.selectGroup("comp.test", std::nullopt).result == zn::GroupSelection::kFailed;
       },
       "GROUP"},
      {"all but the LF", 5, [](NntpConnection& c) { return !c.command("HEAD"); }, "HEAD\r"},
      {"send error", 0,
       [](NntpConnection& c) {
         // The walk's position must survive a failed step, so the number has to be unchanged
         // afterwards.
         std::string n = "9";
         return !c.previousArticle(n) && n == "9";
       },
       ""},
      {"BODY", 2, [](NntpConnection& c) { return !c.fetchBody("3", "g"); }, "BO"},
      {"PASS", 23, [](NntpConnection& c) { return !c.login("alice", "secret"); },
       "AUTHINFO USER alice\r\n" "AU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server would answer everything; the client must not read past a failed send.
    Client client({"381 more\r\n", "211 3 1 3 comp.test\r\n223 3 <c@test>\r\n"}, c.room);
    ASSERT_TRUE(client.conn.connected());
    // The PASS case has properly read the 10 bytes of "381 more\r\n" as the answer to USER. In the
    // other cases the first command already fails, and nothing after the greeting may be read.
    size_t readBefore = c.name == std::string("PASS") ? kHello.size() + 10 : kHello.size();
    EXPECT_TRUE(c.fails(client.conn));
    EXPECT_EQ(client.conn.lastError(), CommandError::SendFailed);
    EXPECT_EQ(client.wire().sent, c.sent);
    EXPECT_EQ(client.wire().delivered, readBefore);
    // The dialogue is out of step: a walk that ends here is not a normal end.
    EXPECT_TRUE(client.conn.receiveFailed());
  }
}

// The exchange has two steps. Any reply to POST other than 340 is Refused, even a 240, and the
// article is not sent. After the article, 240 is Accepted, 441 is Duplicate or BadHeader by its
// text, and other codes are OtherCode. A 441 means Duplicate if 435 follows the code directly or
// the word "duplicate" stands anywhere, in any case; "441 Error 435" and "441 Dupl" stay
// BadHeader.
TEST(NntpPost, RepliesMapToResults) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    // What the callback answers when post asks, between the 340 and the article, whether to stop.
    bool stop;
    PostResult result;
    std::string sent;
    // Tells whether the exchange itself worked, not whether the server agreed: a refusal is a
    // complete reply and leaves None. An unfinished line such as "240 Art" counts as no reply.
    CommandError error;
  } cases[] = {
      {"240", {"340 send it\r\n", "240 Article received\r\n"}, false, PostResult::Accepted,
       "POST\r\n" + kArticle, CommandError::None},
      {"441", {"340 send it\r\n", "441 Header line too long\r\n"}, false, PostResult::BadHeader,
       "POST\r\n" + kArticle, CommandError::None},
      // A 441 that says the server has the Message-ID: INN's, as it answers, and others.
      {"441 435", {"340 send it\r\n", "441 435 Duplicate\r\n"}, false, PostResult::Duplicate,
       "POST\r\n" + kArticle, CommandError::None},
      {"441 duplicate", {"340 send it\r\n", "441 duplicate article\r\n"}, false,
       PostResult::Duplicate, "POST\r\n" + kArticle, CommandError::None},
      {"441 Duplicate in the middle", {"340 send it\r\n", "441 Article is a DUPLICATE.\r\n"}, false,
       PostResult::Duplicate, "POST\r\n" + kArticle, CommandError::None},
      {"441 posting failed", {"340 send it\r\n", "441 posting failed\r\n"}, false,
       PostResult::BadHeader, "POST\r\n" + kArticle, CommandError::None},
      {"441 with 435 later", {"340 send it\r\n", "441 Error 435\r\n"}, false,
       PostResult::BadHeader, "POST\r\n" + kArticle, CommandError::None},
      {"441 dupl", {"340 send it\r\n", "441 Dupl\r\n"}, false, PostResult::BadHeader,
       "POST\r\n" + kArticle, CommandError::None},
      {"437 duplicate", {"340 send it\r\n", "437 Duplicate\r\n"}, false, PostResult::OtherCode,
       "POST\r\n" + kArticle, CommandError::None},
      {"437", {"340 send it\r\n", "437 Rejected\r\n"}, false, PostResult::OtherCode,
       "POST\r\n" + kArticle, CommandError::None},
      {"short reply to the article", {"340 ok\r\n", "24\r\n"}, false, PostResult::OtherCode,
       "POST\r\n" + kArticle, CommandError::None},
      {"440", {"440 Posting not allowed\r\n"}, false, PostResult::Refused, "POST\r\n",
       CommandError::None},
      {"240 to POST", {"240 what\r\n"}, false, PostResult::Refused, "POST\r\n", CommandError::None},
      {"short reply to POST", {"34\r\n"}, false, PostResult::Refused, "POST\r\n",
       CommandError::None},
      {"no reply to POST", {}, false, PostResult::NoReply, "POST\r\n", CommandError::NoReply},
      {"no reply to the article", {"340 ok\r\n", "240 Art"}, false, PostResult::NoReply,
       "POST\r\n" + kArticle, CommandError::NoReply},
      {"stopped after 340", {"340 ok\r\n", "240 ok\r\n"}, true, PostResult::Stopped, "POST\r\n",
       CommandError::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client(c.replies);
    int asked = 0;
    // The callback counts its calls as well, to show that it is asked once at most. This is the
    // last point where posting can be given up without the article having left.
    PostResult result = client.conn.post(kArticle, [&] {
      ++asked;
      return c.stop;
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(client.conn.lastError(), c.error);
    EXPECT_EQ(client.wire().sent, c.sent);
    // POST and the article go out in one send each.
    EXPECT_EQ(client.wire().sends, c.sent == "POST\r\n" ? 1 : 2);
    // Asked only once the server said 340.
    EXPECT_EQ(asked, !c.replies.empty() && c.replies[0].rfind("340", 0) == 0 ? 1 : 0);
  }
}

// The room spans both sends: 6 bytes go to "POST\r\n" and the rest to the article. Missing just
// the final LF is still a failure, because the server would not yet have seen the end of the
// article.
TEST(NntpPost, ShortSendOfPostOrArticle) {
  struct Case {
    const char* name;
    size_t room;
    std::string sent;
  } cases[] = {
      {"POST in part", 3, "POS"},
      {"POST not at all", 0, ""},
      {"article in part", 6 + 20, "POST\r\n" + kArticle.substr(0, 20)},
      {"all but the final LF", 6 + kArticle.size() - 1,
       "POST\r\n" + kArticle.substr(0, kArticle.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client({"340 send it\r\n", "240 Article received\r\n"}, c.room);
    EXPECT_EQ(client.conn.post(kArticle), PostResult::SendFailed);
    EXPECT_EQ(client.conn.lastError(), CommandError::SendFailed);
    EXPECT_EQ(client.wire().sent, c.sent);
    // The caller must not go on using this dialogue: the server may still be waiting for the rest
    // of the command or article.
    EXPECT_TRUE(client.conn.receiveFailed());
    // The 240 is never read as if it answered a cut-off article.
    EXPECT_LE(client.wire().delivered, kHello.size() + 13);
  }
}

}  // namespace
