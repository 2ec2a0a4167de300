// SPDX-License-Identifier: GPL-3.0-or-later
#include "dupscreen/PathElision.h"

#include <QStringList>
#include <algorithm>

namespace twinsift::dupscreen {

namespace {
// Splits paths at slashes and shortens them around the part that differs. sharedComponents counts
// the components common to a whole group, pathParts turns those counts into character offsets for
// one path, and elidePath cuts the text at these offsets to fit a pixel width. The offsets must
// come from the same text that is elided.
const QString kEllipsis = QStringLiteral("\u2026");
}

SharedComponents sharedComponents(const std::vector<QString>& relativePaths) {
  // With fewer than two paths there is nothing to compare: both counts stay 0 and the whole path
  // counts as distinguishing.
  if (relativePaths.size() < 2) return {};
  std::vector<QStringList> parts;
  parts.reserve(relativePaths.size());
  // -1 means no path has been measured yet. The shortest path bounds both counts, so no index
  // below runs past a list's end.
  qsizetype shortest = -1;
  for (const QString& p : relativePaths) {
    parts.push_back(p.split(QLatin1Char('/')));
    shortest = shortest < 0 ? parts.back().size() : std::min(shortest, parts.back().size());
  }
  auto allEqual = [&](auto at) {
    const QString& first = at(parts.front());
    return std::all_of(parts.begin() + 1, parts.end(), [&](const QStringList& l) { return at(l) == first; });
  };
  SharedComponents s;
  while (s.leading < shortest && allEqual([&](const QStringList& l) { return l[s.leading]; })) ++s.leading;
  // The copies differ somewhere, so the two shared runs never meet in every path.
  while (s.leading + s.trailing < shortest &&
         allEqual([&](const QStringList& l) { return l[l.size() - 1 - s.trailing]; }))
    ++s.trailing;
  return s;
}

PathParts pathParts(const QString& path, const SharedComponents& shared) {
  const QStringList c = path.split(QLatin1Char('/'));
  const int n = static_cast<int>(c.size());
  const int lead = std::min(shared.leading, n);
  // The leading run takes its components first, so the two runs cannot overlap in a short path.
  const int trail = std::min(shared.trailing, n - lead);
  PathParts p;
  for (int i = 0; i < lead; ++i) p.distinctStart += static_cast<int>(c[i].size()) + 1;
  int end = static_cast<int>(path.size());
  for (int i = 0; i < trail; ++i) end -= static_cast<int>(c[n - 1 - i].size()) + 1;
  p.distinctStart = std::min(p.distinctStart, static_cast<int>(path.size()));
  // The loop also subtracts the slash before the shared end; the 1 gives it back to the
  // distinguishing part. For "a/x/f.txt" with one shared component at each end, start is 2, end is
  // 9 - 6 = 3 and distinctEnd is 4: "a/", "x/", "f.txt".
  p.distinctEnd = std::max(end + (trail > 0 ? 1 : 0), p.distinctStart);
  p.distinctEnd = std::min(p.distinctEnd, static_cast<int>(path.size()));
  return p;
}

QString elidePath(const QString& text, const PathParts& parts, const QFontMetrics& fm, int width) {
  if (fm.horizontalAdvance(text) <= width) return text;
  const QString head = text.left(parts.distinctStart);
  const QString middle = text.mid(parts.distinctStart, parts.distinctEnd - parts.distinctStart);
  const QString tail = text.mid(parts.distinctEnd);
  if (middle.isEmpty()) return fm.elidedText(text, Qt::ElideMiddle, width);
  // 1. The shared start, cut from its left.
  const int rest = fm.horizontalAdvance(middle + tail);
  // If every character and the ellipsis took 10 px, a head of 8, middle of 4 and tail of 6 in 150
  // px would leave the head 50 px: the ellipsis and its last four characters.
  if (!head.isEmpty() && rest + fm.horizontalAdvance(kEllipsis) <= width)
    return fm.elidedText(head, Qt::ElideLeft, width - rest) + middle + tail;
  const QString start = head.isEmpty() ? QString() : kEllipsis;
  // 2. The shared end, cut in its middle while a few characters stay on
  // either side of the cut; else it is an ellipsis.
  const int front = fm.horizontalAdvance(start + middle);
  if (!tail.isEmpty() && front + fm.horizontalAdvance(kEllipsis) <= width) {
    const QString end = fm.elidedText(tail, Qt::ElideMiddle, width - front);
    // Seven characters are the ellipsis and six of the tail; anything shorter gives way to the
    // bare ellipsis.
    return start + middle + (end.size() >= 7 ? end : kEllipsis);
  }
  // 3. The distinguishing part itself, in its middle.
  const QString end = tail.isEmpty() ? QString() : kEllipsis;
  const int frame = fm.horizontalAdvance(start + end);
  return start + fm.elidedText(middle, Qt::ElideMiddle, std::max(0, width - frame)) + end;
}

}  // namespace twinsift::dupscreen
