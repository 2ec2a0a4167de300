// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CleanCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "cli/DupesCommand.h"
#include "fastclean/BrowseFolderOperation.h"
#include "fastclean/CleanTargets.h"
#include "fastclean/DeleteFolderOperation.h"
#include "fastclean/FastCleanNotifications.h"
#include "fastclean/UtilityFunctionOfData.h"
#include "platform/IniDefaultsFile.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "removal/OvAuthorization.h"
#include "util/UtilityFunction.h"

namespace twinsift::cli {
namespace {

using fastclean::CleanTargets;
using util::UtilityFunction;

// Runs the clean command from its arguments to an exit status. The arguments become options and a
// set of targets, the preferences supply the targets when none is named, and a scan turns these
// into a plan of items. A dry run prints that plan; otherwise the user confirms it, unless that
// was waived, a delete operation works through it, and failures arriving as notifications are
// collected for the summary. The settings backend must be in place before the preferences are read
// or the elevation tool is overridden.
constexpr const char* kHelp =
    "Usage: twinsift-cli clean [--dry-run] [--yes] [--json] [--admin [--elevation-tool=PATH]]\n"
    "                          [TARGET...]\n"
    "\n"
    "Empties the fast-clean targets the way the tray's Fast Clean does. TARGET is\n"
    "one of:\n"
    "  system-caches  /var/cache: what apt-get clean removes, man's and\n"
    "                 fontconfig's caches (not while dpkg or apt runs)\n"
    "  user-caches    $XDG_CACHE_HOME (~/.cache), but not the browsers', the input\n"
    "                 methods', the desktop's or the document portal's folders\n"
    "  system-logs    /var/log: rotated logs and archived journal files only\n"
    "  user-logs      $XDG_STATE_HOME/log and the X server's logs in\n"
    "                 $XDG_DATA_HOME/xorg\n"
    "  trash          the trash of the home and of every other local volume\n"
    "  downloads      the download folder of user-dirs.dirs (~/Downloads)\n"
    "Without TARGET, the targets the preferences select (in\n"
    "$XDG_CONFIG_HOME/Twinsift/Twinsift.conf; by default both caches and both logs).\n"
    "\n"
    "Only files, links and, in the user's own targets, the folders the clean\n"
    "empties are removed; a file some process holds open, sockets, FIFOs and\n"
    "devices stay, and nothing on another file system is touched.\n"
    "\n"
    "Options:\n"
    "  --dry-run  print each path that would go, with the space its removal frees,\n"
    "             and the total; remove nothing\n"
    "  --yes      remove without asking (otherwise it asks on the terminal)\n"
    "  --json     print JSON: with --dry-run the items (path, bytes, size,\n"
    "             folder), else what was removed and what stayed\n"
    "  --admin    first open the administrator session (pkexec asks for a\n"
    "             password once), so that what this user may not remove goes too\n"
    "  --elevation-tool=PATH\n"
    "             with --admin: the tool that starts the helper (default\n"
    "             /usr/bin/pkexec)\n"
    "  -h, --help show this help\n"
    "\n"
    "Sizes are the space on disk (blocks); a file with other names elsewhere frees\n"
    "nothing. Each item that stays is named on standard error with the reason.\n"
    "\n"
    "Exit status: 0 when everything found was removed (or listed), 1 when\n"
    "something stayed or the administrator session could not be opened, 2 for bad\n"
    "arguments or when there is no terminal to ask on and --yes is missing.\n";

// The equals sign belongs to the prefix, so a bare "--elevation-tool" with the path as a separate
// word is rejected as an unknown option.
constexpr const char* kElevationToolOption = "--elevation-tool=";

void writeOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

std::string sizeText(uint64_t bytes) { return UtilityFunction::convertVolSpace(bytes); }

std::string problemsJson(const fastclean::CleanPlan& plan) {
  std::string out = "[";
  for (size_t i = 0; i < plan.problems.size(); ++i) out += (i ? ", " : "") + jsonString(plan.problems[i]);
  return out + "]";
}

void printPlan(const fastclean::CleanPlan& plan, bool json) {
  if (json) {
    std::string out = "{\"targets\": [";
    for (size_t i = 0; i < plan.roots.size(); ++i) {
      const auto& r = plan.roots[i];
      out += std::string(i ? ", " : "") + "{\"path\": " + jsonString(r.path.empty() ? r.root.path : r.path) +
             ", \"target\": \"" + CleanTargets::targetOfKind(r.root.kind)->name + "\"}";
    }
    out += "],\n \"items\": [";
    for (size_t i = 0; i < plan.items.size(); ++i) {
      const auto& item = plan.items[i];
      out += std::string(i ? ",\n  " : "\n  ") + "{\"path\": " + jsonString(item.path) +
             ", \"bytes\": " + std::to_string(item.bytes) + ", \"size\": " + std::to_string(item.size) +
             ", \"folder\": " + (item.isFolder() ? "true" : "false") + "}";
      // Writes the text out whenever it passes 1 MiB, so the output of a plan with very many items
      // is not built up whole in memory. The separators depend on the index, not on the buffer, so
      // clearing it midway leaves the JSON intact.
      if (out.size() > (1u << 20)) {
        writeOut(out);
        out.clear();
      }
    }
    out += "],\n \"count\": " + std::to_string(plan.fileCount) + ", \"bytes\": " + std::to_string(plan.totalBytes) +
           ", \"problems\": " + problemsJson(plan) + "}\n";
    writeOut(out);
    return;
  }
  std::string out;
  for (const auto& item : plan.items) {
    char size[32];
    // Right-aligns the size in 12 columns: a text of 7 characters gets 5 spaces before it and 2
    // after. The path is appended separately, so the 32-byte buffer does not limit its length.
    std::snprintf(size, sizeof size, "%12s  ", sizeText(item.bytes).c_str());
    out += size + item.path + "\n";
    if (out.size() > (1u << 20)) {
      writeOut(out);
      out.clear();
    }
  }
  out += "Total: " + std::to_string(plan.fileCount) + " items, " + sizeText(plan.totalBytes) + " (" +
         std::to_string(plan.totalBytes) + " bytes)\n";
  writeOut(out);
}

// Asks on the terminal; true for "y" or "yes".
bool confirm(const fastclean::CleanPlan& plan) {
  std::fprintf(stderr, "Remove %llu items (%s) permanently? [y/N] ",
               static_cast<unsigned long long>(plan.fileCount), sizeText(plan.totalBytes).c_str());
  std::string answer;
  int c;
  while ((c = std::getc(stdin)) != EOF && c != '\n') answer += static_cast<char>(c);
  if (c == EOF && answer.empty()) return false;
  std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return std::tolower(c); });
  return answer == "y" || answer == "yes";
}

// The fast clean's two operations, one after the other on one queue.
std::shared_ptr<const fastclean::CleanPlan> scan(const std::vector<fastclean::CleanRoot>& roots) {
  fastclean::OperationQueue queue;
  auto op = std::make_shared<fastclean::BrowseFolderOperation>(roots);
  queue.addOperation(op);
  queue.waitUntilAllOperationsAreFinished();
  return op->plan();
}

struct Stayed {
  std::string path, reason;
};

// In text mode gives totals alone, since the observer in removeAll has already named each item
// that stayed on standard error; JSON lists them here instead.
void printSummary(const fastclean::CleanSummary& summary, const std::vector<Stayed>& stayed,
                  const fastclean::CleanPlan& plan, bool json) {
  if (!json) {
    writeOut("Removed " + std::to_string(summary.removedCount) + " items, " + sizeText(summary.removedBytes) +
             ".\n");
    if (summary.stayedCount)
      writeOut(std::to_string(summary.stayedCount) + " items stayed, " + sizeText(summary.stayedBytes) + ".\n");
    return;
  }
  std::string out = "{\"removed\": {\"count\": " + std::to_string(summary.removedCount) +
                    ", \"bytes\": " + std::to_string(summary.removedBytes) + "},\n \"stayed\": {\"count\": " +
                    std::to_string(summary.stayedCount) + ", \"bytes\": " + std::to_string(summary.stayedBytes) +
                    ", \"items\": [";
  for (size_t i = 0; i < stayed.size(); ++i)
    out += std::string(i ? ",\n  " : "\n  ") + "{\"path\": " + jsonString(stayed[i].path) +
           ", \"reason\": " + jsonString(stayed[i].reason) + "}";
  out += "]},\n \"problems\": " + problemsJson(plan) + "}\n";
  writeOut(out);
}

// Deletes what the plan holds and returns 1 if anything stayed, else 0. Failures reach it as
// notifications while the operation runs, so the observer is registered before the operation is
// queued.
int removeAll(const std::shared_ptr<const fastclean::CleanPlan>& plan, bool json) {
  std::mutex mutex;
  std::vector<Stayed> stayed;
  // Only the address counts: it is the key under which the observer is added and later removed.
  const int observer = 0;
  auto& center = platform::NotificationCenter::defaultCenter();
  center.addObserver(&observer, fastclean::notes::kDeleteFileFailed, [&](const platform::Notification& n) {
    Stayed s{n.info<std::string>(fastclean::notes::kFilePath), n.info<std::string>(fastclean::notes::kReason)};
    if (!json) {
      std::string line = "twinsift-cli clean: not removed " + s.path + ": " + s.reason + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
    }
    // The list is shared with whichever thread posts the notification, so each append takes the
    // lock.
    std::lock_guard lock(mutex);
    stayed.push_back(std::move(s));
  });
  auto op = std::make_shared<fastclean::DeleteFolderOperation>(plan);
  {
    fastclean::OperationQueue queue;
    queue.addOperation(op);
    queue.waitUntilAllOperationsAreFinished();
  }
  // The observer holds references to locals of this function, so it has to go before they do, and
  // only once the queue has finished its work.
  center.removeObserver(&observer);
  const fastclean::CleanSummary summary = op->summary();
  printSummary(summary, stayed, *plan, json);
  return summary.stayedCount ? 1 : 0;
}

// Common way out once the administrator session may exist: ends it, then flushes standard output
// and the log, and passes the status through. Returns before that point skip it.
int finish(int status) {
  removal::OvAuthorization::shareOvAuthorization().freeAuthorization();
  std::fflush(stdout);
  platform::SystemLog::flush();
  return status;
}

}  // namespace

// Takes options and targets in any order. On false, error holds the message and options may be
// partly filled.
bool parseCleanArguments(const std::vector<std::string>& args, CleanOptions& options, std::string& error) {
  const std::pair<const char*, bool CleanOptions::*> flags[] = {
      {"--dry-run", &CleanOptions::dryRun}, {"--yes", &CleanOptions::yes},   {"--json", &CleanOptions::json},
      {"--admin", &CleanOptions::admin},    {"--help", &CleanOptions::help}, {"-h", &CleanOptions::help},
  };
  // One mark per row of the target table, indexed by kind, so the kinds must run from 0 to one
  // below the table's size.
  std::vector<bool> named(CleanTargets::table().size(), false);
  for (const auto& arg : args) {
    // "--elevation-tool=/usr/bin/pkexec" leaves "/usr/bin/pkexec"; an empty value ends up the same
    // as not giving the option.
    if (arg.rfind(kElevationToolOption, 0) == 0) {
      options.elevationTool = arg.substr(std::strlen(kElevationToolOption));
      continue;
    }
    // A lone "-" is not taken as an option but looked up as a target name.
    if (arg.size() > 1 && arg[0] == '-') {
      auto flag = std::find_if(std::begin(flags), std::end(flags), [&](const auto& f) { return arg == f.first; });
      if (flag == std::end(flags)) {
        error = "unknown option " + arg + " (see twinsift-cli clean --help)";
        return false;
      }
      options.*(flag->second) = true;
      continue;
    }
    const fastclean::CleanTarget* target = CleanTargets::targetNamed(arg);
    if (!target) {
      error = "unknown target " + arg +
              " (system-caches, user-caches, system-logs, user-logs, trash or downloads)";
      return false;
    }
    named[static_cast<size_t>(target->kind)] = true;
  }
  // Collects the marks in table order, so a target named twice is cleaned once and the order of
  // the arguments has no effect.
  for (const auto& t : CleanTargets::table())
    if (named[static_cast<size_t>(t.kind)]) options.kinds.push_back(t.kind);
  // Help wins over the combination checks: "--help --admin --dry-run" is accepted, though an
  // unknown word still fails above.
  if (options.help) return true;
  if (options.admin && options.dryRun) {
    error = "--admin goes with a removal, not with --dry-run";
    return false;
  }
  if (!options.elevationTool.empty() && !options.admin) {
    error = "--elevation-tool goes with --admin";
    return false;
  }
  return true;
}

int runClean(const std::vector<std::string>& args) {
  CleanOptions options;
  std::string error;
  if (!parseCleanArguments(args, options, error)) {
    std::fprintf(stderr, "twinsift-cli clean: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // The preferences' file, for the selection and the elevation tool.
  auto settings = std::make_shared<platform::MemoryDefaultsBackend>();
  platform::readIniDefaults(platform::defaultsFilePath(), *settings);
  auto& defaults = platform::UserDefaults::standardUserDefaults();
  defaults.setBackend(settings);

  std::vector<fastclean::CleanRoot> roots;
  if (options.kinds.empty()) {
    auto items = fastclean::UtilityFunctionOfData::getMyData().readerTxtForSettingValue();
    CleanTargets::appendSelectedFolders(items.get(), roots);
  } else {
    for (int kind : options.kinds)
      for (auto& root : CleanTargets::rootsOfKind(kind)) roots.push_back(std::move(root));
  }
  // Checked before the password prompt and the scan, so an unattended run stops at once; a dry run
  // removes nothing and needs no answer.
  if (!options.dryRun && !options.yes && !isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "twinsift-cli clean: not on a terminal to ask; --yes removes without asking\n");
    return 2;
  }
  if (options.admin) {
    // Before the scan, so that the password is asked while the user waits.
    if (!options.elevationTool.empty())
      defaults.setString(removal::OvAuthorization::kElevationToolKey, options.elevationTool);
    // Gives up rather than cleaning with fewer rights than asked for.
    if (!removal::OvAuthorization::shareOvAuthorization().allocAuthorization()) {
      std::fprintf(stderr, "twinsift-cli clean: the administrator session could not be opened\n");
      return finish(1);
    }
  }

  const std::shared_ptr<const fastclean::CleanPlan> plan = scan(roots);
  // JSON output carries the problems inside its document, so they are printed here only for text.
  if (!options.json)
    for (const auto& p : plan->problems) std::fprintf(stderr, "twinsift-cli clean: %s\n", p.c_str());
  if (options.dryRun) {
    printPlan(*plan, options.json);
    return finish(0);
  }
  // A JSON caller still gets a document here, with the scan's problems, rather than the plain
  // sentence.
  if (plan->items.empty()) {
    if (options.json)
      printSummary({}, {}, *plan, true);
    else
      writeOut("Nothing to clean.\n");
    return finish(0);
  }
  // Refusal is a normal outcome and ends with status 0.
  if (!options.yes && !confirm(*plan)) {
    writeOut("Nothing removed.\n");
    return finish(0);
  }
  return finish(removeAll(plan, options.json));
}

}  // namespace twinsift::cli
