/*
 * Sets up one test's HotSync session: a handheld made from a temporary card folder, a user folder
 * with its Zennet subfolder, and the sync context that ties them to the log, progress, clock and
 * network. A test adds newsgroup rows, points the context at a scripted server on this machine,
 * then runs the conduit code. The reply builders give the text that server sends for HEAD and
 * BODY.
 */
#include "tests/conduit/download/download_world.h"

#include <filesystem>
#include <stdexcept>

#include "nntp/connection.h"
#include "nntp/socket.h"

namespace dltest {

World::World(const std::string& cards) {
  std::filesystem::create_directory(user_.path() + "Zennet");
  if (!cards.empty()) zntest::writeFileBytes(palm_.file("cards.txt"), cards);
  handheld_ = std::make_unique<zn::Handheld>(palm_.path());
  zn::NetStack& net = zn::systemNetStack();
  net.receiveTimeoutMs = 5000;
  // The services take the handheld by dereference, so it must be made first.
  ctx_ = std::make_unique<zn::SyncContext>(
      zn::SyncServices{*handheld_, log, progress, zn::systemClock(), net, protector_});
  ctx_->userFolder = user_.path();
  if (handheld_->registerConduit(ctx_->syncHandle) != 0)
    throw std::runtime_error("the stand-in handheld refused registration");
}

World::~World() {
  ctx_->connection->close();
  closeHandheld();
}

void World::closeHandheld() {
  if (handheld_) handheld_->unregisterConduit(ctx_->syncHandle);
}

std::string World::userFile(const std::string& name) const {
  return zn::hostPath(user_.path() + "Zennet\\" + name);
}

zn::GroupEntry& World::addGroup(const std::string& name, int32_t maxMessages, uint32_t flags) {
  zn::GroupEntry row;
  row.config.name = name;
  row.config.maxMessages = maxMessages;
  row.config.maxSize = 100000;
  row.config.flags = flags;
  ctx_->table.push_back(row);
  // Returns the row in the table, not the local copy, so a caller can still change its config.
  return ctx_->table.back();
}

void World::useServer(const zntest::ScriptedNntpServer& server) {
  ctx_->config.server = "127.0.0.1";
  ctx_->config.port = server.port();
}

std::string headReply(const FakeArticle& a) {
  std::string r = "221 " + a.number + " " + a.messageId + " head\r\n";
  r += "From: Ann <ann@example.org>\r\n";
  r += "Subject: " + a.subject + "\r\n";
  r += "Date: Mon, 13 Dec 1999 10:22:33 +0100\r\n";
  r += "Message-ID: " + a.messageId + "\r\n";
  if (!a.references.empty()) r += "References: " + a.references + "\r\n";
  return r + ".\r\n";
}

std::string bodyReply(const FakeArticle& a) {
  // The body must bring its own final line end, or the closing dot would not stand on a line of
  // its own.
  return "222 " + a.number + " " + a.messageId + " body\r\n" + a.body + ".\r\n";
}

}  // namespace dltest
