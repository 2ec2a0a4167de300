// SPDX-License-Identifier: GPL-3.0-or-later
// A run of the application in the background: started with its own
// environment, its standard error kept in a file, killed at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace twinsift::test {

class AppProcess {
 public:
  // Starts `argv` (argv[0] a path) with `env` (NAME=VALUE) added to ours;
  // standard error goes to `errFile`.
  AppProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string errFile);
  ~AppProcess();  // kills the process if it still runs
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  bool running();
  std::string err() const;
  void kill();

 private:
  pid_t m_pid = -1;
  std::string m_errFile;
};

// Polls `done` every 50 ms until it holds or the time-out passes.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace twinsift::test
