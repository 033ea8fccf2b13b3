/*
 * Copies server settings into a ServerChoice, whose login stays empty unless the settings ask for
 * one.
 */
#include "conduit/posting/server_choice.h"

namespace zn {

ServerChoice defaultServer(const UserConfig& config) {
  ServerChoice c;
  c.host = config.server;
  // Zero or a negative port falls back to 119, the standard NNTP port.
  c.port = config.port > 0 ? config.port : 119;
  if (config.authRequired) c.login = NntpLogin{config.userName, config.password};
  return c;
}

ServerChoice alternateServer(const GroupConfig& group) {
  ServerChoice c;
  c.host = group.altServer;
  c.port = group.altPort;
  if (group.altAuthRequired & 1) c.login = NntpLogin{group.altUserName, group.altPassword};
  return c;
}

}  // namespace zn
