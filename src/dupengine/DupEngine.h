// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate search engine: how one search runs.
//
// # Stages
//
//   DuplicateFilesOpt::beginSearchAtPath / beginSearchInFolders  (the caller's worker thread)
//     duplicateFind::searchDuplicateFilesInFolders
//       1. walk      getFileList        candidates in walk order + bundle paths
//       2. bundles   FindDuplicateApp   bundles compared as whole folders
//       3. files     ContentGrouper     size -> head CRC -> contents, pooled
//   DuplicateFilesOpt::getDuplicateFiles          (main thread, afterwards)
//       4. tree      root "Root" -> bundle groups, then file groups -> leaves
//
// 1. The walk: a pool of threads lists the folders (each opened once, its
//    entries read with readdir and fstatat relative to its descriptor; the
//    system calls are what a walk costs), then the calling thread puts the
//    candidates together in walk order: entries in the order the file
//    system returns them, each folder's files in place. Links directly
//    inside the chosen folder are followed, deeper links never. Every
//    directory entry is met once: a folder whose (device, inode) was listed
//    already — a link beside its target, a second mount — is listed once and
//    walked under the path that comes first in walk order, so one file never
//    shows up as two copies under two paths. Hard links are separate
//    entries and stay separate candidates. One debug line per candidate goes
//    to the asynchronous system log from a thread of its own, paced to the
//    log, beside stages 2 and 3.
//    Several chosen folders are walked one after another into the same list
//    (SearchFolders::walkRoots leaves out one that lies in another), a file
//    met again under a later folder being one of its other names. What the
//    ExclusionList matches is never entered nor listed (checked at each
//    entry). The files of reference folders are flagged after the walk.
// 2. Bundles (folders named *.app in any letter case) are compared one
//    reference at a time with those of equal total size: copies hold the
//    same things at the same relative paths (the same kind of entry; regular
//    files by size, head CRC, whole-file CRC and bytes; links by their text;
//    folders, empty ones too; FIFOs, sockets and devices by kind, never
//    read). Each bundle is listed without recursion and without following a
//    link at any depth (removal::FolderStack), its files read relative to
//    their folder's descriptor, and what the listing saw stays with the
//    bundle (AppAttrbItem) for the check before a removal
//    (FindDuplicateApp::changedSinceSearch). Bundles are few; this stage is
//    sequential.
// 3. The file groups are those of taking each remaining candidate in turn as
//    the reference and collecting the later candidates with the same
//    contents: groups in the order of their first file, members in walk
//    order with the first file last. ContentGrouper produces exactly these
//    with n log n work plus the reads, and reads only what decides a group:
//      a. size buckets (a sort by size, then position, keeps walk order);
//         a file alone in its size is decided without a read;
//      b. the CRC-64 of the first KiB of every file that shares its size,
//         on the pool;
//      c. files of equal size and head CRC form a job; a job reads its files
//         side by side in 64 KiB chunks, computes each whole-file CRC on the
//         way and splits the set wherever the bytes differ, so a match is
//         confirmed byte for byte (two files with equal CRCs but different
//         bytes — easy to make, CRC-64 is linear — are never a group). A file
//         left alone stops being read. Jobs of more than 16 files CRC each
//         file first and compare bytes within equal CRCs.
//    The groups are then sorted by their first file.
//
// # Threads
//
//   worker (caller)   the walk's order, bundles, the grouping's bookkeeping;
//                     it is also one of the pool's threads
//   log               the candidates' debug lines, joined before the search ends
//   pool              std::jthread per CPU this process may use, started per
//                     stage; a shared atomic index hands out files / jobs
//   main thread       getProgress, getCurrentSearchFile, stopSearch at any
//                     time; getDuplicateFiles once the worker returned
//   log sink          SystemLog's own thread
//
// Progress: walk 0, bundles 0–50, files 50–100 (the mean of the bundle and
// file values, both atomics). During the file stage the value counts files
// decided, heads read and MiB read, so it rises steadily whatever order the
// workers finish in, and it ends where one reference at a time would end
// ((n-1)·100/n, or 100 when the last reference's group takes the rest).
// The current path (folder being listed, bundle being compared, file a
// worker started) is copied in and out under a mutex: a reader always gets
// a whole string. The enumerator and the bundle comparer are shared_ptrs
// swapped under the same mutex, so the main thread never sees a dead one.
//
// # Cancellation
//
// stopSearch sets atomic flags that are checked before every folder listing
// and every entry of the walk (a stop while folders are being listed leaves
// no records; one while they are put in order keeps those so far), before
// every bundle reference and every entry a bundle's listing or comparison
// visits, before every head read and job, and between the chunks of a job.
// A bundle whose listing or comparison was stopped forms no group. After a
// stop the records found so far stay; the file groups kept are those whose
// first file comes before every file still undecided (the groups one
// reference at a time would have formed by then).
//
// # Files that cannot be read
//
// A folder that cannot be listed is left out with everything in it (a log
// line); the chosen folder itself unreadable: the search returns NO and
// finds nothing, and searchError() gives the errno of its open. A chosen
// folder that is gone from its path when the search ends (moved or removed
// meanwhile) reads ENOENT there too: its paths lead nowhere. An entry that vanishes is skipped. A file that cannot be
// opened, is not a regular file (a first-level link to a FIFO or a device is
// never read), or whose read fails part-way gets no CRC and joins no group;
// the search goes on. Reads leave the page cache as they found it
// (FileReader.h).
#pragma once

#include "dupengine/DuplicateFilesOpt.h"
#include "dupengine/IconProvider.h"
#include "dupengine/SimpleTreeNode.h"
