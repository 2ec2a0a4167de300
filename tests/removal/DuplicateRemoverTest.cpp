// SPDX-License-Identifier: GPL-3.0-or-later
#include "removal/DuplicateRemover.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/TestSupport.h"

using twinsift::removal::DuplicateRemover;
using twinsift::test::exists;
using twinsift::test::TempDir;
using Outcome = DuplicateRemover::Outcome;

namespace {

TEST(DuplicateRemover, RemovesAllButTheLastAndNeverTheLastOfAContent) {
  TempDir t;
  const std::string a1 = t.write("a/1", "same"), a2 = t.write("a/2", "same"), a3 = t.write("a/3", "same");
  const std::string doc = t.write("Documents/report", "text");
  ASSERT_EQ(::symlink((t / "Documents").c_str(), (t / "link").c_str()), 0);
  const std::string viaLink = t / "link/report";  // the very same file
  const std::string grown = t.write("b/grown", "longer now"), b2 = t.write("b/2", "same");
  const std::string orphan = t.write("c/1", "same");

  const std::vector<DuplicateRemover::Group> groups = {
      {a1, a2, a3}, {viaLink, doc}, {grown, b2}, {orphan, t / "c/kept-but-gone"}, {t / "single"}};
  EXPECT_EQ(DuplicateRemover::selectedCopies(groups), (std::vector<std::string>{a1, a2, viaLink, grown, orphan}));

  std::vector<std::string> reported;
  auto results = DuplicateRemover::removeCopies(groups, [&](const auto& r) { reported.push_back(r.path); });
  std::vector<Outcome> outcomes;
  for (const auto& r : results) outcomes.push_back(r.outcome);
  EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Removed, Outcome::Removed, Outcome::Skipped, Outcome::Skipped,
                                            Outcome::Skipped}));
  EXPECT_EQ(reported, DuplicateRemover::selectedCopies(groups));
  EXPECT_FALSE(exists(a1));
  EXPECT_FALSE(exists(a2));
  for (const auto& p : {a3, doc, grown, b2, orphan}) EXPECT_TRUE(exists(p)) << p;
}

}  // namespace
