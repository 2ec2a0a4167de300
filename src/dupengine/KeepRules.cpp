// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupengine/KeepRules.h"

#include "dupengine/SearchFolders.h"

namespace twinsift::dup {
namespace {

// True when `a` wins a tie against `b`: the shorter path, then the one that
// sorts first as bytes.
bool winsTie(const SimpleNodeData& a, const SimpleNodeData& b) {
  if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
  return a.name < b.name;
}

// The index of the leaf that `better` prefers over all others.
template <typename Better>
size_t best(const std::vector<const SimpleNodeData*>& leaves, Better better) {
  // Needs at least one leaf. A later leaf replaces the current one only when `better` strictly
  // prefers it, so of two full equals the earlier stays.
  size_t at = 0;
  for (size_t i = 1; i < leaves.size(); ++i)
    if (better(*leaves[i], *leaves[at])) at = i;
  return at;
}

// A copy counts as inside when either its own path or its removalPath lies in the folder; an empty
// removalPath is not tested.
bool inFolder(const SimpleNodeData& leaf, const std::string& folder) {
  return SearchFolders::isInside(leaf.name, folder) ||
         (!leaf.removalPath.empty() && SearchFolders::isInside(leaf.removalPath, folder));
}

}  // namespace

bool GroupTicks::any() const {
  for (bool t : ticked)
    if (t) return true;
  return false;
}

GroupTicks ticksForLeaves(const std::vector<const SimpleNodeData*>& leaves, const KeepChoice& choice) {
  GroupTicks out;
  const size_t n = leaves.size();
  out.ticked.assign(n, false);
  // A lone copy must never be ticked. Returning here also keeps `n - 1` below from wrapping for an
  // empty group and gives best() a leaf to start from.
  if (n < 2) return out;
  // The rules that keep a set of copies: those in the reference folders, or
  // in the chosen folder.
  if (choice.rule == KeepRule::InReferenceFolder || choice.rule == KeepRule::InFolder) {
    // "/a/b//" becomes "/a/b", while "/" keeps its one slash. An empty folder stays empty and
    // matches no copy below, so the group is left unticked.
    std::string folder = choice.folder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    bool first = true;
    std::vector<bool> keep(n, false);
    for (size_t i = 0; i < n; ++i) {
      keep[i] = choice.rule == KeepRule::InReferenceFolder ? leaves[i]->reference
                                                          : !folder.empty() && inFolder(*leaves[i], folder);
      if (keep[i] && first) out.kept = i, first = false;
    }
    if (first) return out;  // no copy there: nothing ticks
    // Under InFolder a reference copy outside the chosen folder is not kept by the rule, yet it
    // stays unticked too.
    for (size_t i = 0; i < n; ++i) out.ticked[i] = !keep[i] && !leaves[i]->reference;
    return out;
  }
  switch (choice.rule) {
    case KeepRule::Newest:
    case KeepRule::Oldest: {
      const bool newest = choice.rule == KeepRule::Newest;
      out.kept = best(leaves, [newest](const SimpleNodeData& a, const SimpleNodeData& b) {
        // A copy with a time wins under both rules. Past this line both have a time or both lack
        // one, so testing `a` alone is enough before `b` is dereferenced.
        if (a.ModificationDate.has_value() != b.ModificationDate.has_value()) return a.ModificationDate.has_value();
        if (a.ModificationDate && *a.ModificationDate != *b.ModificationDate)
          return newest ? *a.ModificationDate > *b.ModificationDate : *a.ModificationDate < *b.ModificationDate;
        return winsTie(a, b);
      });
      break;
    }
    case KeepRule::ShortestPath:
      out.kept = best(leaves, winsTie);
      break;
    default:
      out.kept = n - 1;
      break;
  }
  // With three leaves, `kept` = 2 and leaf 0 a reference copy, only leaf 1 is ticked.
  for (size_t i = 0; i < n; ++i) out.ticked[i] = i != out.kept && !leaves[i]->reference;
  return out;
}

GroupTicks ticksForGroup(const TreeNode& group, const KeepChoice& choice) {
  std::vector<const SimpleNodeData*> leaves;
  const size_t n = group.numberOfChildren();
  leaves.reserve(n);
  // Leaves are gathered in child order, so ticked[i] belongs to childAtIndex(i). The cast is
  // unchecked: each child must carry SimpleNodeData.
  for (size_t i = 0; i < n; ++i)
    leaves.push_back(static_cast<const SimpleNodeData*>(group.childAtIndex(i)->nodeData().get()));
  return ticksForLeaves(leaves, choice);
}

std::optional<KeepRule> keepRuleNamed(std::string_view name) {
  if (name == "newest") return KeepRule::Newest;
  if (name == "oldest") return KeepRule::Oldest;
  if (name == "shortest") return KeepRule::ShortestPath;
  return std::nullopt;
}

}  // namespace twinsift::dup
