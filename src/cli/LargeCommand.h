// SPDX-License-Identifier: GPL-3.0-or-later
// twinsift-cli large [--depth N] [--top N] [--json] [--threads N]
//                    [--treemap FILE.png [--size WxH]] FOLDER
//
// Scans FOLDER with the Large File Finder's model and prints its tree largest
// first: the total, then the entries down to --depth levels (1: the entries of
// FOLDER; 0: the total only), at most --top entries of each list. Sizes as
// the Large File Finder shows them; --json gives exact bytes. --treemap also
// draws the map of the space the Large File Finder tab shows into a PNG file
// (default 1200x800 pixels), offscreen; a build without the GUI has no Qt to
// draw with and refuses the option.
//
// JSON names: valid UTF-8 is written as it is (with JSON's escapes); every
// byte that is not part of valid UTF-8 is written as the lone surrogate
// \udc80 + byte ("surrogateescape": Python's json.loads then os.fsencode
// gives back the original bytes).
//
// On a terminal the percentage of entries finished and the count of entries
// read are redrawn in place on standard error. Exit status 0 when the scan
// ran, 2 with one line on standard error for bad arguments or a folder that
// is missing or cannot be read.
#pragma once

namespace twinsift::cli {

int runLarge(int argc, char** argv);

}  // namespace twinsift::cli
