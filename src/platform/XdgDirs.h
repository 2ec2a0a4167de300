// SPDX-License-Identifier: GPL-3.0-or-later
// The user's XDG base and user folders, read from the environment and from
// $XDG_CONFIG_HOME/user-dirs.dirs the way xdg-user-dirs writes it.
//
// Every answer is an absolute path of bytes; a relative or empty variable is
// ignored as the base-directory rules ask. Nothing is cached: a test may
// change the environment between calls.
#pragma once

#include <optional>
#include <string>

namespace twinsift::platform {

class XdgDirs {
 public:
  // $HOME, else the password database's entry of the real user.
  static std::string home();
  static std::string configHome();  // $XDG_CONFIG_HOME or ~/.config
  static std::string cacheHome();   // $XDG_CACHE_HOME or ~/.cache
  static std::string dataHome();    // $XDG_DATA_HOME or ~/.local/share
  static std::string stateHome();   // $XDG_STATE_HOME or ~/.local/state

  // A user folder by its name in user-dirs.dirs ("DOWNLOAD", "DOCUMENTS",
  // "DESKTOP", ...): the configured value with $HOME expanded, else
  // `~/fallback` when a fallback is given. nullopt when neither gives an
  // absolute path. A folder set to $HOME itself means "disabled" in that file
  // and is answered as nullopt too, so that nobody empties the home folder.
  static std::optional<std::string> userDir(const std::string& name, const std::string& fallback = {});
};

}  // namespace twinsift::platform
