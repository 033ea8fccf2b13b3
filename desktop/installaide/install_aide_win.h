// The InstallAide seam bound to instaide.dll, imported by ordinal (sdk/instaide).
#pragma once
#include "sdk/instaide/install_aide.h"

namespace zn {

class InstallAideLibrary : public InstallAide {
 public:
  int32_t userCount() override;
  std::string userName(int32_t index) override;
  int32_t installFile(const std::string& user, const std::string& path) override;
  std::string userDirectory(const std::string& user) override;
};

}  // namespace zn
