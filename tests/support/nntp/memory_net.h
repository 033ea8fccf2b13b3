// An in-memory socket stack for the news client: each connection plays given pieces
// (one receive takes at most the rest of one piece) and keeps what the client sent.
// Used where a test must see the receive calls themselves, and by the fuzz targets.
#pragma once
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net/socket.h"

namespace zntest {

struct MemoryConnection {
  std::vector<std::string> pieces;  // what the server sends, in receive-sized pieces
  bool refuseConnect = false;
  bool failReceive = false;  // after the pieces: an error instead of a close
  // Bytes the connection takes in all: a send beyond them sends only what still fits,
  // and one with no room left fails with an error.
  size_t sendRoom = std::string::npos;
  // Filled by the client:
  std::string sent;
  std::vector<size_t> receiveSizes;  // the size asked for by every receive
  int sends = 0;                     // send calls, refused ones included
  size_t delivered = 0;              // bytes the client has taken
  bool closed = false;
};

class MemoryNet : public zn::NetStack {
 public:
  int startupResult = 0;
  bool resolveFails = false;
  bool createFails = false;
  std::vector<MemoryConnection> connections;  // taken in order by each open()
  std::vector<std::string> resolvedHosts;
  int startups = 0;

  MemoryConnection& add(std::vector<std::string> pieces = {}) {
    connections.emplace_back();
    connections.back().pieces = std::move(pieces);
    return connections.back();
  }

  int startup() override {
    ++startups;
    return startupResult;
  }

  std::unique_ptr<zn::NetSocket> open(const std::string& host, int32_t,
                                      bool& resolveFailed) override {
    resolvedHosts.push_back(host);
    resolveFailed = resolveFails;
    if (resolveFails || createFails) return nullptr;
    if (next_ >= connections.size()) connections.emplace_back();
    return std::make_unique<Socket>(connections, next_++);
  }

 private:
  class Socket : public zn::NetSocket {
   public:
    Socket(std::vector<MemoryConnection>& all, size_t index) : all_(all), index_(index) {}
    bool connect() override { return !conn().refuseConnect; }
    long send(const void* data, size_t len) override {
      MemoryConnection& c = conn();
      ++c.sends;
      size_t room = c.sendRoom == std::string::npos
                        ? len
                        : c.sendRoom - std::min(c.sendRoom, c.sent.size());
      if (room == 0 && len > 0) return -1;
      size_t n = std::min(len, room);
      c.sent.append(static_cast<const char*>(data), n);
      return long(n);
    }
    long recv(void* buffer, size_t len) override {
      MemoryConnection& c = conn();
      c.receiveSizes.push_back(len);
      while (piece_ < c.pieces.size() && offset_ >= c.pieces[piece_].size()) {
        ++piece_;
        offset_ = 0;
      }
      if (piece_ >= c.pieces.size()) return c.failReceive ? -1 : 0;
      if (len == 0) return 0;
      const std::string& p = c.pieces[piece_];
      size_t n = std::min(len, p.size() - offset_);
      std::memcpy(buffer, p.data() + offset_, n);
      offset_ += n;
      c.delivered += n;
      return long(n);
    }
    void close() override { conn().closed = true; }

   private:
    MemoryConnection& conn() { return all_[index_]; }
    std::vector<MemoryConnection>& all_;
    size_t index_;
    size_t piece_ = 0;
    size_t offset_ = 0;
  };
  size_t next_ = 0;
};

}  // namespace zntest
