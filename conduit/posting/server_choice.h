// Which news server, port and login a newsgroup's articles go through.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "lib/userconfig/userconfig.h"
#include "nntp/connection.h"

namespace zn {

struct ServerChoice {
  std::string host;
  int32_t port = 119;
  std::optional<NntpLogin> login;
};

// The user's default server with its login.
ServerChoice defaultServer(const UserConfig& config);
// The newsgroup's alternate server with the newsgroup's own login.
ServerChoice alternateServer(const GroupConfig& group);

}  // namespace zn
