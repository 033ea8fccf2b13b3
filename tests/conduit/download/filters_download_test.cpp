// Filters in the walk: filters.dat read as the HotSync reads it, then one newsgroup walked.
#include <gtest/gtest.h>

#include <filesystem>

#include "conduit/download/download.h"
#include "nntp/connection.h"
#include "tests/support/conduit/download_world.h"

namespace {

using dltest::bodyReply;
using dltest::FakeArticle;
using dltest::headReply;
using dltest::World;
using zntest::ScriptedNntpServer;
using zntest::ServerScript;

const char kGreeting[] = "200 news.test ready (posting ok)\r\n";
const char kSpammer[] = "Spam Bot <bot@spam.example>";
// Each rule holds four fields parted by tabs: where to look, how to match, the newsgroup (an
// asterisk for every one) and the text. The cases expect case to be ignored, so "cheap" catches
// "CHEAP!". They expect a thread rule to compare the whole subject once its Re: prefixes are gone:
// "Re: Re: party" matches, "Re: party hats" does not.
const char kRules[] =
    "Zennet filters 1\r\n"
    "Subject\tcontains\t*\tcheap\r\n"
    "From\tcontains\t*\tBOT@SPAM\r\n"
    "Either\tcontains\t*\twinner\r\n"
    "Subject\tthread\t*\tparty\r\n"
    "Subject\tcontains\t*\tGR\xDCSSE\r\n"
    "Subject\tcontains\tother.group\tkept\r\n";

struct Post {
  const char* subject;  // as it arrives (encoded words included)
  const char* from;
  // Decides the script as well as the result: a filtered post gets no BODY reply and no BODY in
  // the expected commands.
  bool filtered;  // what the case expects
};

struct FilterCase {
  const char* name;
  const char* file;  // filters.dat; null: none, "/": a folder in its place
  int32_t maxMessages;
  std::vector<Post> posts;  // newest first
  // Less than the number of posts when a limit stops the walk before the oldest one.
  size_t walked;            // articles the walk fetches the header of
  std::vector<std::string> log;
};

std::string countLine(int n) {
  return "Zennet - " + std::to_string(n) + " articles filtered out of newsgroup test.a.";
}

// The rules above, every article walked, the count line when one was filtered.
FilterCase plain(const char* name, std::vector<Post> posts) {
  // Each true flag adds one, so two filtered posts out of three give 2 and one count line; none
  // gives an empty log.
  int filtered = 0;
  for (const Post& p : posts) filtered += p.filtered;
  std::vector<std::string> log;
  if (filtered > 0) log.push_back(countLine(filtered));
  // A maximum of 10 is far above the few posts of these cases, so neither the message limit nor
  // the header limit cuts the walk short.
  return {name, kRules, 10, posts, posts.size(), log};
}

// The real path lies in a temporary folder known only at run time, so the test puts it in place of
// the marker before it compares the logs.
const char kUnreadableLine[] = "Zennet - Could not read filters file (<path>)";

class DownloadFilters : public ::testing::TestWithParam<FilterCase> {};

// Builds the server's replies and the commands expected from the client in one loop, so the two
// stay in step. The walk is then checked from four sides: commands sent, articles taken, progress
// and log.
TEST_P(DownloadFilters, FilteredArticlesArePassedOverAfterHead) {
  const FilterCase& c = GetParam();
  World w;
  // A folder with the file's name makes the path exist but not be readable as a file.
  if (c.file && std::string(c.file) == "/")
    std::filesystem::create_directory(w.userFile("filters.dat"));
  else if (c.file)
    zntest::writeFileBytes(w.userFile("filters.dat"), c.file);
  // The filters are loaded by a call of their own, after the file is in place and before the
  // download that applies them.
  zn::loadFilters(w.ctx());

  std::vector<FakeArticle> arts;
  for (size_t i = 0; i < c.posts.size(); ++i) {
    // Posts are listed newest first, so numbers run downwards: of three posts, index 0 becomes
    // article 3 and index 2 becomes article 1.
    const std::string n = std::to_string(c.posts.size() - i);
    arts.push_back({n, "<a" + n + "@x>", c.posts[i].subject, ""});
    arts.back().from = c.posts[i].from;
  }
  ScriptedNntpServer server;
  ServerScript& s = server.nextConnection().send(kGreeting);
  // The group reply names a single number as both lowest and highest, so the walk starts at the
  // newest article.
  s.reply("211 " + arts[0].number + " 1 " + arts[0].number + " test.a\r\n");
  s.reply("223 " + arts[0].number + " " + arts[0].messageId + " status\r\n");
  std::string commands = "GROUP test.a\r\nSTAT " + arts[0].number + "\r\n";
  std::vector<std::string> wanted;
  for (size_t i = 0; i < c.walked; ++i) {
    s.reply(headReply(arts[i]));
    commands += "HEAD\r\n";
    // If the client asked for the body of a filtered article, it would get the reply meant for
    // LAST, and the command comparison would fail too.
    if (!c.posts[i].filtered) {
      s.reply(bodyReply(arts[i]));
      commands += "BODY\r\n";
      wanted.push_back(arts[i].messageId);
    }
    // LAST steps to the next older article, and 422 tells the client there is none. When a limit
    // ends the walk early, the 223 is still sent but no HEAD follows it.
    s.reply(i + 1 < arts.size()
                ? "223 " + arts[i + 1].number + " " + arts[i + 1].messageId + " r\r\n"
                : std::string("422 No previous article to retrieve\r\n"));
    commands += "LAST\r\n";
  }
  server.start();
  w.useServer(server);
  w.addGroup("test.a", c.maxMessages);

  EXPECT_EQ(zn::downloadNewsgroups(w.ctx()), 0);
  w.ctx().connection->close();
  // The exact command string proves that filtered articles cost a HEAD and no BODY, and that
  // nothing is asked for after the limit.
  EXPECT_EQ(server.finish()[0], commands);
  const zn::GroupEntry& row = w.ctx().table[0];
  std::vector<std::string> taken;
  for (const zn::Article& a : row.articles) taken.push_back(a.messageId);
  EXPECT_EQ(taken, wanted);
  EXPECT_EQ(row.newCount, int32_t(wanted.size()));
  // Progress fills the group's whole share even when fewer articles are taken: one article with a
  // maximum of 10 still counts 10 steps.
  EXPECT_EQ(w.progress.steps(), c.maxMessages);
  // Every walk here ends as at its limit: the next HotSync starts above it.
  EXPECT_EQ(row.walkedTo, std::optional<std::string>(arts[0].number));
  std::vector<std::string> log = c.log;
  for (std::string& line : log)
    if (line == kUnreadableLine)
      line.replace(line.find("<path>"), 6, w.ctx().conduitFile("filters.dat"));
  EXPECT_EQ(w.log.texts(), log);
}

// In notCounted the maximum is 2: articles 5 and 3 are filtered, 4 and 2 are taken, and 1 is never
// asked for. In bound the maximum is 1, so four headers are allowed; all four are filtered, and
// the wanted fifth post is never reached. In malformedLinesSkipped the broken rules drop out one
// by one, and the good rule after them still works.
INSTANTIATE_TEST_SUITE_P(
    Walk, DownloadFilters,
    ::testing::Values(
        plain("subject", {{"Buy Cheap now", "Ann <ann@x>", true},
                          {"Hello", "Cheap <cheap@x>", false},
                          {"CHEAP!", "Ann <ann@x>", true}}),
        plain("from", {{"Hello", kSpammer, true}, {"Hi", "Ann <ann@x>", false}}),
        plain("either", {{"You are a WINNER", "Ann <ann@x>", true},
                         {"Hi", "Winner <w@x>", true},
                         {"Hello", "Ann <ann@x>", false}}),
        plain("thread", {{"Re: Re: party", "Ann <ann@x>", true},
                         {"re:RE : Party", "Ann <ann@x>", true},
                         {"Party", "Ann <ann@x>", true},
                         {"Re: party hats", "Ann <ann@x>", false}}),
        // The rule's "GR\xDCSSE" however the subject's "Gr\xFC\xDF" "e" was encoded.
        plain("encoded", {{"=?UTF-8?B?R3LDvMOfZQ==?=", "Ann <ann@x>", true},
                          {"Re: =?ISO-8859-1?Q?Gr=FC=DFe?=", "Ann <ann@x>", true},
                          {"Gr\xC3\xBC\xC3\x9F" "e aus Bonn", "Ann <ann@x>", true},
                          {"Gr=FC=DFe", "Ann <ann@x>", false}}),
        plain("otherNewsgroup", {{"kept", "Ann <ann@x>", false}}),
        // Filtered articles leave room: two wanted ones are taken of a maximum of two.
        FilterCase{"notCounted", kRules, 2,
                   {{"cheap", "Ann <ann@x>", true},
                    {"a", "Ann <ann@x>", false},
                    {"cheap", "Ann <ann@x>", true},
                    {"b", "Ann <ann@x>", false},
                    {"c", "Ann <ann@x>", false}},
                   4, {countLine(2)}},
        // At most four headers per message the newsgroup may take.
        FilterCase{"bound", kRules, 1,
                   {{"cheap", "Ann <ann@x>", true},
                    {"cheap", "Ann <ann@x>", true},
                    {"cheap", "Ann <ann@x>", true},
                    {"cheap", "Ann <ann@x>", true},
                    {"a", "Ann <ann@x>", false}},
                   4, {countLine(4)}},
        FilterCase{"malformedLinesSkipped",
                   "Zennet filters 1\r\nSubject\tcontains\t*\r\nnonsense\r\n"
                   "Subject\tcontains\t*\tbad\\escape\r\nSubject\tcontains\t*\tcheap\r\n",
                   10, {{"cheap", "Ann <ann@x>", true}, {"bad\\escape", "Ann <ann@x>", false}},
                   2, {countLine(1)}},
        FilterCase{"unreadableFile", "/", 10, {{"cheap", "Ann <ann@x>", false}}, 1,
                   {kUnreadableLine}},
        FilterCase{"noFile", nullptr, 10, {{"cheap", "Ann <ann@x>", false}}, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
