// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/ExclusionList.h"

#include <fnmatch.h>
#include <locale.h>

namespace twinsift::dup {
namespace {

// fnmatch() in a multibyte locale decodes its arguments and gives up on a
// byte sequence that is not valid there; in "C" every byte is a character.
locale_t cLocale() {
  // Created once, on first use, and kept for the life of the program.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return c;
}

// Switches the calling thread alone to the "C" locale and restores the previous one on every way
// out of the scope.
class InCLocale {
 public:
  InCLocale() : m_previous(uselocale(cLocale())) {}
  ~InCLocale() { uselocale(m_previous); }
  InCLocale(const InCLocale&) = delete;
  InCLocale& operator=(const InCLocale&) = delete;

 private:
  locale_t m_previous;
};

}  // namespace

ExclusionList::ExclusionList(std::vector<std::string> patterns) {
  // Empty patterns are dropped: with FNM_LEADING_DIR one would match the empty text before the
  // first '/' and exclude every absolute path.
  for (auto& p : patterns)
    if (!p.empty()) m_patterns.push_back(std::move(p));
}

bool ExclusionList::excludes(std::string_view name, const std::string& path) const {
  if (m_patterns.empty()) return false;
  InCLocale c;
  // fnmatch needs a terminated string, which a string_view does not promise.
  const std::string n(name);
  for (const auto& p : m_patterns) {
    if (::fnmatch(p.c_str(), n.c_str(), 0) == 0) return true;
    if (::fnmatch(p.c_str(), path.c_str(), FNM_LEADING_DIR) == 0) return true;
  }
  return false;
}

bool ExclusionList::excludesPath(const std::string& path) const {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  // "/home/u/" is tested as name "u" and path "/home/u"; "/" has an empty name.
  return excludes(slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1), p);
}

std::string ExclusionList::folderPattern(const std::string& path) {
  std::string out;
  for (char c : path) {
    // "/a[1]" becomes "/a\[1]"; the ']' is literal once its '[' is escaped.
    if (c == '*' || c == '?' || c == '[' || c == '\\') out += '\\';
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

bool ExclusionList::isFolderPattern(const std::string& pattern) {
  if (pattern.empty() || pattern[0] != '/') return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      // Steps over the escaped character, so "/a\[1]" passes and "/a[1]" does not.
      ++i;
      continue;
    }
    if (c == '*' || c == '?' || c == '[') return false;
  }
  return true;
}

}  // namespace twinsift::dup
