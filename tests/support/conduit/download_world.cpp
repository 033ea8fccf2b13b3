/*
 * Builds the world of the download tests and the 221 and 222 replies their scripted server plays,
 * each closed by a dot line.
 */
#include "tests/support/conduit/download_world.h"

#include <filesystem>
#include <stdexcept>

#include "net/socket.h"
#include "nntp/connection.h"

namespace dltest {

World::World(const std::string& cards) : StoreWorld("", true) {
  if (!cards.empty()) {
    setCards(cards);
    restart();
  }
}

World::~World() {
  // Runs before the StoreWorld destructor, while the context is still there to use.
  ctx().connection->close();
  closeHandheld();
}

void World::closeHandheld() { handheld().unregisterConduit(ctx().syncHandle); }

zn::GroupEntry& World::addGroup(const std::string& name, int32_t maxMessages, uint32_t flags) {
  zn::GroupEntry row;
  row.config.name = name;
  row.config.maxMessages = maxMessages;
  row.config.maxSize = 100000;
  row.config.flags = flags;
  ctx().table.push_back(row);
  // Refers to the copy in the table, so a test's later changes reach the context.
  return ctx().table.back();
}

void World::useServer(const zntest::ScriptedNntpServer& server) {
  ctx().config.server = "127.0.0.1";
  ctx().config.port = server.port();
}

std::string headReply(const FakeArticle& a) {
  std::string r = "221 " + a.number + " " + a.messageId + " head\r\n";
  r += "From: " + a.from + "\r\n";
  r += "Subject: " + a.subject + "\r\n";
  r += "Date: Mon, 13 Dec 1999 10:22:33 +0100\r\n";
  r += "Message-ID: " + a.messageId + "\r\n";
  if (!a.references.empty()) r += "References: " + a.references + "\r\n";
  return r + a.extraHeaders + ".\r\n";
}

std::string bodyReply(const FakeArticle& a) {
  // The body must end with CR LF, or the closing dot would join its last line; its bytes are sent
  // unchanged.
  return "222 " + a.number + " " + a.messageId + " body\r\n" + a.body + ".\r\n";
}

}  // namespace dltest
