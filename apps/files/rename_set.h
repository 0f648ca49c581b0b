// Renaming a write's temporaries into place as one set: every file replaced, or,
// when a rename fails part-way, every file put back as it was.
#pragma once

#include "apps/files/atomic_file.h"

#include <string>
#include <vector>

#include <sys/stat.h>

namespace wh::app {

// One output of the set: its temporary, written whole and flushed, and the file it is
// to become.
struct RenamedOutput {
    std::string path;    // as it was given, for messages
    std::string temp;    // the temporary, locked by the writer
    std::string target;  // the file it replaces or creates (through a link: the file the link leads to)
    struct stat written {};  // the temporary as written, which tells it from a file that takes its place
};

// Renames each temporary into place, in order. An existing file is exchanged with its
// temporary (renameat2 with RENAME_EXCHANGE), so that the old file stays, locked,
// under the temporary's name until the whole set is in place, and only then goes; a
// new name is taken only where nothing came meanwhile (RENAME_NOREPLACE). When rename
// k fails, every file placed before it is put back (the old file exchanged back, a
// new one removed), every temporary is removed, and the error names the output that
// failed and says that nothing was replaced. Nothing between the first exchange and
// the putting back allocates but `note`, whose note is left unsaid should it throw;
// whatever else throws there fails the set at that output like a failed rename
// (memory running out: ENOMEM). Where a file system cannot exchange two files, the
// file is renamed over as plain rename does, `note` hears so when a later rename
// could still fail, and should one fail, the error lists those replaced for good. A
// file that cannot be put back is named in the error with where its old file is,
// marked so that no sweep removes it (MarkKept of apps/files/kept_old_files.h), and so
// is a temporary that cannot be removed; on success, `note` hears of an old file that
// cannot be removed. Throws (std::bad_alloc) only before the first rename, every
// temporary as it was. The caller holds the outputs' folders and blocks the ending
// signals, so that no handler removes a name that holds an old file.
bool RenameSetIntoPlace(const std::vector<RenamedOutput>& outputs, std::string& error, const FileNote& note);

// Appends to a write's error that the temporary of `o` could not be removed, and why
// (errno `err`), in words like RenameSetIntoPlace's; within the room `error` has, it
// allocates nothing.
void AppendTempNotRemoved(std::string& error, const RenamedOutput& o, int err);

}  // namespace wh::app
