// The system opener on this platform: xdg-open for links, the desktop's
// file manager (over D-Bus) for revealing a saved file.
#pragma once

#include "shell/shell.h"

namespace tembrel::shell::gtk {

class SystemOpener final : public Opener {
 public:
  Status open(const std::string& target) override;
  void reveal(const std::filesystem::path& file) override;
};

}  // namespace tembrel::shell::gtk
