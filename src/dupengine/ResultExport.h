// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate result tree as JSON or CSV: what twinsift-cli dupes --json
// prints and what the results page's "Export…" writes, byte for byte the
// same writer.
//
// Both list the groups largest first (equal sizes in the search's order) and
// the copies of each group in the search's order, whatever order the outline
// shows them in, so that the same search always gives the same text.
//
// JSON: an array of groups
//   {"name", "extension", "size", "files": [{"path", "size", "mtime"?,
//    "links"?, "reference"?}]}
// mtime in UTC with nanoseconds ("2024-05-01T10:00:00.000000000Z"), left out
// for bundles; "links": the other paths of the same file (hard links);
// "reference": true for a copy in a reference folder. Bytes that are not
// valid UTF-8 are written as \udcXX (XX the byte), which Python's
// os.fsencode() turns back into the original bytes.
//
// CSV (RFC 4180): a header line, then one line per copy:
//   group,name,extension,path,size,mtime,reference,links
// group counts from 1; reference is "yes" or ""; links are the other paths
// joined by a line feed. A field holding a comma, a double quote, a CR or an
// LF is put in double quotes, a double quote in it doubled; lines end with
// CRLF. Paths are written as the bytes they are on disk, unchanged: a name
// that is not UTF-8 stays those bytes (the rest of the file is UTF-8), so a
// program that reads the file as bytes gets back the exact path.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dupengine/SimpleTreeNode.h"

namespace twinsift::dup {

// Called with consecutive pieces of the text (about a MiB at most each).
using ExportSink = std::function<void(std::string_view)>;

// `root` may be null (no result): "[]" and a header line only.
void writeResultsJson(const SimpleTreeNode* root, const ExportSink& write);
void writeResultsCsv(const SimpleTreeNode* root, const ExportSink& write);

// The bytes as a JSON string literal with quotes (see above for non-UTF-8).
std::string jsonString(const std::string& bytes);
// One CSV field, quoted when it must be.
std::string csvField(std::string_view bytes);

}  // namespace twinsift::dup
