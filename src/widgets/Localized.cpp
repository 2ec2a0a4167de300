// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/Localized.h"

#include <QHash>

namespace twinsift::widgets {

namespace {

// key -> shown text (English). Screens add their texts here.
const QHash<QString, QString>& table() {
  // Built on the first call and never changed after; C++ runs the initialiser once even when
  // threads race for that call. A key is either the English text itself, as "Scan", or a symbol,
  // as "LOCAL_STORAGE", shown as "Local Disks". It must match the caller's text exactly:
  // "Freeing..." with three dots is not the same key as one ending in the single character "…". A
  // value must keep its key's placeholders in number and order, since localizedFormat() fills them
  // from left to right. A key listed twice, such as "Copy", makes one entry, and the later row
  // wins.
  static const QHash<QString, QString> texts = {
      // Main window
      {"Twinsift", "Twinsift"},
      {"Duplicate File Finder", "Duplicate File Finder"},
      {"Large File Finder", "Large File Finder"},
      {"Close", "Close"},
      {"Minimize", "Minimize"},
      {"Maximize", "Maximize"},
      {"Restore", "Restore"},
      // Duplicate finder: start and progress pages
      {"Scan", "Scan"},
      {"Stop", "Stop"},
      {"Stop Scan", "Stop Scan"},
      {"Remove", "Remove"},
      {"Select scan path", "Select scan path"},
      {"Choose a path to search", "Choose a path to search"},
      {"Choose", "Choose"},
      {"Choose a Folder", "Choose a Folder"},
      {"Drop a folder here, or click to choose one", "Drop a folder here, or click to choose one"},
      {"Find identical files in a folder and free the space they take.",
       "Find identical files in a folder and free the space they take."},
      {"Reveal selected file in finder", "Reveal selected file in finder"},
      {"Open selected file", "Open selected file"},
      {"Remove selected file", "Remove selected file"},
      // Duplicate finder: several folders, reference folders, keep rules, export
      {"Add Folder…", "Add Folder…"},
      {"Add a folder to search with the others", "Add a folder to search with the others"},
      {"Add folders to search", "Add folders to search"},
      {"Folders to search (tick the lock box of a reference folder)",
       "Folders to search (tick the lock box of a reference folder)"},
      {"Scan 1 Folder", "Scan 1 Folder"},
      {"Scan %d Folders", "Scan %d Folders"},
      {"%d folders", "%d folders"},
      {"%@\nA reference folder: its files are never ticked nor removed.",
       "%@\nA reference folder: its files are never ticked nor removed."},
      {"%@\nTick the box to make it a reference folder.", "%@\nTick the box to make it a reference folder."},
      {"In a reference folder: never ticked nor removed.", "In a reference folder: never ticked nor removed."},
      {"Select", "Select"},
      {"Tick the copies of every group by a rule; the header box uses it too",
       "Tick the copies of every group by a rule; the header box uses it too"},
      {"Keep the Last Copy", "Keep the Last Copy"},
      {"Keep the Newest", "Keep the Newest"},
      {"Keep the Oldest", "Keep the Oldest"},
      {"Keep the Shortest Path", "Keep the Shortest Path"},
      {"Keep the Copies in Reference Folders", "Keep the Copies in Reference Folders"},
      {"Keep the Copies in a Folder…", "Keep the Copies in a Folder…"},
      {"Keep the copies in this folder", "Keep the copies in this folder"},
      {"Select None", "Select None"},
      {"Export…", "Export…"},
      {"Save the list of duplicates as CSV or JSON", "Save the list of duplicates as CSV or JSON"},
      {"Export the Duplicates", "Export the Duplicates"},
      {"CSV (*.csv)", "CSV (*.csv)"},
      {"JSON (*.json)", "JSON (*.json)"},
      {"The list of duplicates could not be saved.", "The list of duplicates could not be saved."},
      {"Saved the list to %@", "Saved the list to %@"},
      {"%@: %@", "%@: %@"},
      // Duplicate search exclusions (the preferences' Duplicates pane)
      {"Folders and name patterns the duplicate search never enters nor lists",
       "Folders and name patterns the duplicate search never enters nor lists"},
      {"A pattern: *.tmp, node_modules, /srv/*/cache", "A pattern: *.tmp, node_modules, /srv/*/cache"},
      {"Add Pattern", "Add Pattern"},
      {"A folder: it and all in it are left out", "A folder: it and all in it are left out"},
      {"A pattern, matched against every name and every whole path",
       "A pattern, matched against every name and every whole path"},
      {"Leave a folder out of duplicate searches", "Leave a folder out of duplicate searches"},
      // Duplicate finder: results
      {"All", "All"},
      {"Documents", "Documents"},
      {"Videos", "Videos"},
      {"Music", "Music"},
      {"Archives", "Archives"},
      {"Pictures", "Pictures"},
      {"Others", "Others"},
      {"Name", "Name"},
      {"Selected", "Selected"},
      {"Size", "Size"},
      {"Date Modified", "Date Modified"},
      {"No duplicate files were found.", "No duplicate files were found."},
      {"The folder no longer exists", "The folder no longer exists"},
      {"The folder cannot be read: %@", "The folder cannot be read: %@"},
      {"There are no files to compare in this folder.", "There are no files to compare in this folder."},
      {"Empty files are not compared.", "Empty files are not compared."},
      {"Empty files and hidden files are not compared.", "Empty files and hidden files are not compared."},
      {"file", "file"},
      {"files", "files"},
      {"Are you sure you want to delete all the duplicate files?",
       "Are you sure you want to delete all the duplicate files?"},
      {"OK", "OK"},
      {"Cancel", "Cancel"},
      {"%lu files in %@", "%lu files in %@"},
      {"selected %d %@ in All", "selected %d %@ in All"},
      {"%@, %@.", "%@, %@."},
      {"%.0f%%", "%.0f%%"},
      // Removal
      {"Are you sure you want to delete all your selected files?",
       "Are you sure you want to delete all your selected files?"},
      {"Sure", "Sure"},
      {"Delete %lu files (%@) permanently?", "Delete %lu files (%@) permanently?"},
      {"Delete 1 file (%@) permanently?", "Delete 1 file (%@) permanently?"},
      {"They do not go to the trash and cannot be brought back.",
       "They do not go to the trash and cannot be brought back."},
      {"Delete", "Delete"},
      {"selected %d %@ (%@) in All", "selected %d %@ (%@) in All"},
      {"Some files that require admin access can't be removed!",
       "Some files that require admin access can't be removed!"},
      {"Some files could not be removed.", "Some files could not be removed."},
      {"This file stayed where it was:", "This file stayed where it was:"},
      {"These %lu files stayed where they were:", "These %lu files stayed where they were:"},
      {"Open the padlock to remove them with administrator rights.",
       "Open the padlock to remove them with administrator rights."},
      {"Copy", "Copy"},
      {"Copied", "Copied"},
      {"No file was removed.", "No file was removed."},
      {"1 file removed, %@ freed.", "1 file removed, %@ freed."},
      {"%lu files removed, %@ freed.", "%lu files removed, %@ freed."},
      {"1 file stayed.", "1 file stayed."},
      {"%lu files stayed.", "%lu files stayed."},
      {"Removal stopped.", "Removal stopped."},
      // Removal modes
      {"What becomes of the ticked copies:",
       "What becomes of the ticked copies:"},
      {"Delete permanently",
       "Delete permanently"},
      {"Move to the Trash",
       "Move to the Trash"},
      {"They can be restored from the file manager's trash. Their space is freed only when the trash is emptied.",
       "They can be restored from the file manager's trash. Their space is freed only when the trash is emptied."},
      {"Move 1 file (%@) to the Trash?",
       "Move 1 file (%@) to the Trash?"},
      {"Move %lu files (%@) to the Trash?",
       "Move %lu files (%@) to the Trash?"},
      {"Move to Trash",
       "Move to Trash"},
      {"Replace with hard links",
       "Replace with hard links"},
      {"Each copy becomes another name of the copy kept: every path still opens the same contents, and a change made through one shows through all. Copies on another file system stay.",
       "Each copy becomes another name of the copy kept: every path still opens the same contents, and a change made through one shows through all. Copies on another file system stay."},
      {"Replace 1 file (%@) with a hard link?",
       "Replace 1 file (%@) with a hard link?"},
      {"Replace %lu files (%@) with hard links?",
       "Replace %lu files (%@) with hard links?"},
      {"Replace",
       "Replace"},
      {"Replace with clones",
       "Replace with clones"},
      {"Each copy shares the blocks of the copy kept and stays a file of its own: a later change to one leaves the others as they are.",
       "Each copy shares the blocks of the copy kept and stays a file of its own: a later change to one leaves the others as they are."},
      {"Replace 1 file (%@) with a clone?",
       "Replace 1 file (%@) with a clone?"},
      {"Replace %lu files (%@) with clones?",
       "Replace %lu files (%@) with clones?"},
      {"1 file moved to the Trash (%@).",
       "1 file moved to the Trash (%@)."},
      {"%lu files moved to the Trash (%@).",
       "%lu files moved to the Trash (%@)."},
      {"1 file replaced with a hard link, %@ freed.",
       "1 file replaced with a hard link, %@ freed."},
      {"%lu files replaced with hard links, %@ freed.",
       "%lu files replaced with hard links, %@ freed."},
      {"1 file replaced with a clone, %@ freed.",
       "1 file replaced with a clone, %@ freed."},
      {"%lu files replaced with clones, %@ freed.",
       "%lu files replaced with clones, %@ freed."},
      {"Some files could not be moved to the Trash.",
       "Some files could not be moved to the Trash."},
      {"Some files could not be replaced.",
       "Some files could not be replaced."},
      {"No authentication agent is running, so administrator rights cannot be asked for.",
       "No authentication agent is running, so administrator rights cannot be asked for."},
      {"The system's authorization service (polkit) cannot be reached, so administrator rights cannot be asked for.",
       "The system's authorization service (polkit) cannot be reached, so administrator rights cannot be asked for."},
      {"This account may not obtain administrator rights.", "This account may not obtain administrator rights."},
      {"Administrator rights could not be obtained.", "Administrator rights could not be obtained."},
      {"Click lock to get a higer privileges.", "Click lock to get a higer privileges."},
      // Preview
      {"Preview", "Preview"},
      // Tray icon and status menu
      {"LOCAL_STORAGE", "Local Disks"},
      {"EXTERNAL_STORAGE", "External Disks"},
      {"SUPER_DRIVER", "Optical Discs"},
      {"NETWOR_STORAGE", "Network"},
      {"DISK_IMAGE", "Disk Images and Other Media"},
      {"FREE_MEMORY", "Memory"},
      {"CANNOT_OPEN_FINDER", "The volume cannot be opened in the file manager."},
      {"%@\nTotal Size:%@\nFree Space:%@", "%@\nTotal Size: %@\nFree Space: %@"},
      {"Total: %@", "Total: %@"},
      {"Free: %@", "Free: %@"},
      {"%@ \u2014 Free %@ of %@", "%@ \u2014 Free %@ of %@"},
      {"Memory", "Memory"},
      {"Memory \u2014 %@ available of %@", "Memory \u2014 %@ available of %@"},
      {"Free Memory", "Free Memory (drops caches)"},
      {"FREE_MEMORY_TIP",
       "Free up memory (drops caches): the kernel hands over cached file data, so more memory reads as free. "
       "Files are read more slowly until the cache is warm again."},
      {"Freeing...", "Dropping caches\u2026"},
      {"Eject", "Eject"},
      {"Unmount", "Unmount"},
      {"Eject %@", "Eject %@"},
      {"Unmount %@", "Unmount %@"},
      {"Ejecting...", "Ejecting\u2026"},
      {"Ejecting %@...", "Ejecting %@\u2026"},
      {"%@ could not be ejected", "%@ could not be ejected"},
      {"%@ could not be unmounted", "%@ could not be unmounted"},
      {"Eject All", "Eject All"},
      {"Main Window", "Main Window"},
      {"Quit Twinsift", "Quit Twinsift"},
      // Fast clean
      {"Fast Clean", "Fast Clean"},
      {"Scanning system...", "Scanning system..."},
      {"Deleting items...", "Deleting items..."},
      {"Closing...", "Closing..."},
      {"NO_FOLDER_CONTENT", "Nothing to clean: no folder of the chosen targets was found."},
      {"CLEAN_FILES_COUNT", "Items removed:"},
      {"CLEAN_FILES_SIZE", "Space freed:"},
      {"Not removed: %@ items, %@", "Not removed: %@ items, %@"},
      {"Open the lock to clean the system folders too.", "Open the lock to clean the system folders too."},
      // Large File Finder
      {"Path", "Path"},
      {"cannot be read", "cannot be read"},
      {"The folder cannot be read: %@", "The folder cannot be read: %@"},
      {"The folder no longer exists", "The folder no longer exists"},
      {"This folder is empty.", "This folder is empty."},
      {"%@ — %@ in %@ files", "%@ — %@ in %@ files"},
      {"%@ and 1 folder", "%@ and 1 folder"},
      {"%@ and %@ folders", "%@ and %@ folders"},
      {"Share", "Share"},
      {"Double-click a folder to show it alone; Backspace goes back up.",
       "Double-click a folder to show it alone; Backspace goes back up."},
      {"Map Beside the List", "Map Beside the List"},
      {"Map Below the List", "Map Below the List"},
      {"Show in the File Manager", "Show in the File Manager"},
      {"Tick", "Tick"},
      {"Untick", "Untick"},
      {"Show This Folder Alone", "Show This Folder Alone"},
      {"%@ — %@", "%@ — %@"},
      {"%@ — %@ (%@ %% of the folder shown)", "%@ — %@ (%@ %% of the folder shown)"},
      {"%@ — %@ in 1 file", "%@ — %@ in 1 file"},
      {"%d items could not be removed", "%d items could not be removed"},
      {"1 item could not be removed", "1 item could not be removed"},
      {"These items are still there:", "These items are still there:"},
      {"Copy", "Copy"},
      // Update check
      {"Checking for updates…", "Checking for updates\u2026"},
      {"No network connection.", "No network connection."},
      {"Connect to the internet and try again.", "Connect to the internet and try again."},
      {"Could not check for updates.", "Could not check for updates."},
      {"The update information could not be read. Try again later.",
       "The update information could not be read. Try again later."},
      {"Twinsift is up to date.", "Twinsift is up to date."},
      {"You have the newest version.", "You have the newest version."},
      {"Twinsift %@ has been released.", "Twinsift %@ has been released."},
      {"New features of Version %@:", "New features of Version %@:"},
      {"%d:%@", "%d:%@"},
      {"Later", "Later"},
      {"Download", "Download"},
      // Preferences window
      {"Duplicates", "Duplicates"},
      {"Preferences", "Preferences"},
      {"General", "General"},
      {"Warnings", "Warnings"},
      {"Updates", "Updates"},
      {"System caches:", "System caches:"},
      {"User caches:", "User caches:"},
      {"System logs:", "System logs:"},
      {"User logs:", "User logs:"},
      {"Trash:", "Trash:"},
      {"Downloads:", "Downloads:"},
      {"Off", "Off"},
      {"On", "On"},
      {"Warn when free disk space is below:", "Warn when free disk space is below:"},
      {"Warn when free memory is below:", "Warn when free memory is below:"},
      {"%d %%", "%d %%"},
      {"Show the status icon in the panel", "Show the status icon in the panel"},
      {"NO_STATUS_AREA", "This session's panel has no status area (system tray) to show the icon in."},
      {"Start Twinsift at login", "Start Twinsift at login"},
      {"Twinsift could not change whether it starts at login.",
       "Twinsift could not change whether it starts at login."},
      {"Disk usage limit:", "Disk usage limit:"},
      {"Only files larger than:", "Only files larger than:"},
      {"When removing duplicates:", "When removing duplicates:"},
      {"REMOVAL_MODE_TIP",
       "What the removal confirmation offers first; it can be changed there for one removal. Clones are "
       "offered only on file systems that make them (btrfs, XFS)."},
      {"Never search:", "Never search:"},
      {"KB", "KB"},
      {"MB", "MB"},
      {"GB", "GB"},
      {"Check for updates automatically", "Check for updates automatically"},
      {"Check:", "Check:"},
      {"Daily", "Daily"},
      {"Weekly", "Weekly"},
      {"Monthly", "Monthly"},
      {"Other", "Other"},
      {"Compare hidden files too", "Compare hidden files too"},
      {"Search the system folders too (when the whole disk is scanned)",
       "Search the system folders too (when the whole disk is scanned)"},
      // About window
      {"About Twinsift", "About Twinsift"},
      {"Version %@", "Version %@"},
      {"ABOUT_INTRODUCTION",
       "Twinsift finds and removes duplicate files and shows what takes the space inside a folder."},
      {"ABOUT_LEGAL_NOTICE",
       "Twinsift is free software: you can redistribute it and/or modify it under the terms of the GNU General "
       "Public License as published by the Free Software Foundation, either version 3 of the License, or (at your "
       "option) any later version (GPL-3.0-or-later). It comes with ABSOLUTELY NO WARRANTY."},
      {"Mail: %@", "Mail: %@"},
      {"User Guide", "User Guide"},
  };
  // A reference to the one static map, so a lookup copies nothing, and iterators taken in separate
  // calls belong to the same container. localized() relies on that when it compares constFind()
  // from one call with constEnd() from another.
  return texts;
}

}  // namespace

// Looks the key up and falls back to the key itself, so a plain English text that is not in the
// table still reads properly: "Rename" would come back as "Rename". A symbolic key gains nothing
// from that: without its row, "FREE_MEMORY_TIP" would appear on the screen as that very word.
// Placeholders come back untouched, so a text with %@ or %d has to go through localizedFormat() to
// be filled.
QString localized(const char* key) {
  // Keys hold characters beyond ASCII, such as "…" and "—", so the bytes are read as UTF-8, which
  // is also how QString takes the literals in the table. Read as Latin-1, "…" would become three
  // characters and the entry would be missed. A null or empty key becomes an empty string, which
  // is not in the table and is returned as it is.
  const QString k = QString::fromUtf8(key);
  // The iterator tells a missing key from one whose text is empty; value() without a default would
  // give an empty string for both.
  auto it = table().constFind(k);
  // The end test has to come before value(), as there is nothing to read at the end iterator. The
  // string returned shares its data with the table, so no characters are copied.
  return it == table().constEnd() ? k : it.value();
}

// Puts ready-made texts in the place of printf-style placeholders. The letter, width and precision
// only mark the place and format nothing, so numbers and sizes must arrive as finished text:
// "Delete %lu files (%@) permanently?" with {"12", "3.4 MB"} gives "Delete 12 files (3.4 MB)
// permanently?". Passing "3.14159" for "%.0f" would show all its digits. A wrong number of
// arguments is no error: missing ones leave gaps and surplus ones are left out.
QString localizedFormat(const char* key, const QStringList& args) {
  // Looked up first, so the placeholders are read from the text to be shown and not from the key,
  // whose spacing and wording may differ.
  const QString fmt = localized(key);
  QString out;
  // Room for the text and 32 more characters of arguments. This only spares reallocations; a
  // longer result still grows as needed.
  out.reserve(fmt.size() + 32);
  // The next argument to use. Placeholders take them strictly in reading order, and numbered forms
  // are not known: in "%2$@" the 2 is skipped as a width, the $ is taken for the conversion letter
  // and the @ is copied as plain text. A shown text therefore cannot swap the order of its
  // arguments.
  int next = 0;
  // Only the format is scanned, and arguments go straight to the output, so a percent sign inside
  // an argument is never read as a placeholder: a file named "50%d.txt" comes out unchanged.
  // Chained QString::arg() calls would scan the text already inserted for their own markers.
  for (qsizetype i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != QLatin1Char('%')) {
      out += fmt[i];
      continue;
    }
    // Tested before the placeholder scan because "%%" stands for a plain sign and uses no
    // argument: "%d %%" with {"80"} gives "80 %". Otherwise the second sign would be taken for a
    // conversion letter and swallow an argument. The length test keeps a percent sign at the very
    // end from reading past the text.
    if (i + 1 < fmt.size() && fmt[i + 1] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      // Steps over the second sign, and the loop's own step then moves past the pair. Left out,
      // the second sign would be read as the start of a new placeholder.
      ++i;
      continue;
    }
    // Skip flags, width, precision and length up to the conversion letter.
    qsizetype j = i + 1;
    while (j < fmt.size() && (fmt[j].isDigit() || QStringLiteral(".-+ #lhqzjt").contains(fmt[j]))) ++j;
    // If a character is left, it is the conversion letter, whichever it is: "%@" stops at once,
    // "%lu" passes the l and stops at the u, "%.0f" passes the point and the 0 and stops at the f.
    // If the scan ran to the end, the unfinished placeholder is dropped and uses no argument. A
    // space counts as a flag, so a percent sign meant as text must be written twice: "5 % of"
    // would lose its "o" to an argument.
    if (j < fmt.size()) {
      // An empty text stands in once the arguments have run out, so a short list is not read out
      // of range: "%d:%@" with {"1"} gives "1:".
      out += next < args.size() ? args[next] : QString();
      ++next;
    }
    // Leaves i on the conversion letter, and the loop's step goes on to the character behind it.
    // In "%.0f%%" i jumps from 0 to 3 and the loop moves it to 4, where "%%" is then read as a
    // plain sign; {"42"} gives "42%". When the scan reached the end, the loop stops here.
    i = j;
  }
  // Arguments beyond the last placeholder have been passed over without notice: "Total: %@" with
  // {"8 GB", "2 GB"} gives "Total: 8 GB".
  return out;
}

// Counts distinct keys, not rows: "Copy" and "The folder no longer exists" are each listed twice
// and count once, so the number is lower than the rows above. Calling this first builds the table.
// The cast is there because Qt's containers may count in a type wider than int.
int localizedTableSize() { return static_cast<int>(table().size()); }

}  // namespace twinsift::widgets
