// SPDX-License-Identifier: GPL-3.0-or-later
// Fitting a copy's path into its cell without losing what tells it from the
// other copies of its group.
//
// The copies of one file mostly differ in a few folders in the middle of
// their paths: a plain elision in the middle hides exactly those. Here the
// path is split into the part all copies of the group share at the start,
// the part that tells this copy apart, and the part they share at the end
// (often the file name, which the group's row shows). What is cut goes in
// this order: the shared start (from its left), the shared end (in its
// middle, so an extension stays; to a bare ellipsis when little of it would
// stay), and only then the distinguishing part (in its middle).
#pragma once

#include <QFontMetrics>
#include <QString>
#include <string>
#include <vector>

namespace twinsift::dupscreen {

struct PathParts {
  int distinctStart = 0;  // characters of `text` before the distinguishing part
  int distinctEnd = 0;    // where the part the copies share at the end begins
};

// `relativePaths` are the copies of one group; their leading and trailing
// path components that every copy shares, as counts.
struct SharedComponents {
  int leading = 0;
  int trailing = 0;
};
SharedComponents sharedComponents(const std::vector<QString>& relativePaths);

// Where the distinguishing part of `path` (one of the group's) lies.
PathParts pathParts(const QString& path, const SharedComponents& shared);

// `text` as it fits in `width` pixels of `fm`, cut as above.
QString elidePath(const QString& text, const PathParts& parts, const QFontMetrics& fm, int width);

}  // namespace twinsift::dupscreen
