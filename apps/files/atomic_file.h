// Writing output files whole or not at all.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wh::app {

// Takes the next piece of a file's text; false once the file cannot be written, after
// which the maker should stop.
using TextSink = std::function<bool(std::string_view piece)>;

struct FileContents {
    FileContents() = default;
    FileContents(std::string p, std::string t) : path(std::move(p)), text(std::move(t)) {}
    FileContents(std::string p, std::function<void(const TextSink& put)> s)
        : path(std::move(p)), stream(std::move(s)) {}

    std::string path;
    std::string text;
    // When set, makes the text while it is written (and `text` is not used): called once
    // with the open temporary, it hands every piece to the sink in order, one call at a
    // time. An exception it throws fails the write like an error of the file.
    std::function<void(const TextSink& put)> stream;
};

// Where a write to `path` lands: path itself, or for a symbolic link to a regular file
// the file it leads to (written through: the link stays).
std::string WrittenPath(const std::string& path);

// What can be told of an output before its contents are made, so that a long run
// does not end in an error it could have started with. The path must be a new name,
// a regular file, or a symbolic link to a regular file; anything else there (a
// directory, a FIFO, a device, a socket, or a link to one of them or to nothing) is
// refused, saying what it is. Its directory must exist and take a new file: the
// temporary the write will use is created and removed, and its name must fit the
// system's limits. An existing file must be one a rename may replace (ReplaceRefusal:
// not immutable or append-only, nor another user's in a sticky folder). Temporaries
// of the same output left by runs that died are removed, never a file that one of
// `kept` names (the run's inputs and outputs). False with an error naming the path.
bool CheckOutputPath(const std::string& path, std::string& error, const std::vector<std::string>& kept = {});

// A note for the user from a write or a check that goes on: one line, without the
// program's name.
using FileNote = std::function<void(const std::string& note)>;

// Writes every file to a temporary beside the file it replaces (a streamed one as its
// pieces come, the disk's writing started as it goes), hidden and named so that no
// user's file is taken for one, and locked until its rename so that no other run's
// sweep takes it for a dead run's, with the replaced file's mode (and owner, where
// allowed); flushes it to disk and only then renames each into place, so a failed run
// never leaves a half-written file. An existing file is exchanged with its temporary,
// and the old file goes only once the whole set is in place: a rename that fails
// part-way puts back every file replaced before it (RenameSetIntoPlace of
// apps/files/rename_set.h). While renaming it holds the outputs' folders, so that
// another run writing the same files lands its set whole before or after this one
// (after a second of waiting for another run, `note` hears of it), and blocks the
// ending signals, so that the files land together or not at all; the folders are
// flushed after. An ending signal before the renames (the wait included) removes the
// temporaries and then ends the process; one during them waits for the last, or for
// the putting back. Over the file size limit the write fails like any other. On
// failure returns false with an error naming the path and saying that nothing was
// replaced, and leaves no temporary (one it cannot remove, it names). Memory running
// out before the renames escapes as std::bad_alloc, every temporary removed; the
// renames themselves allocate nothing. Where a file system cannot exchange two
// files, the files there are renamed over, `note` hears so, and a rename failing
// after them leaves them replaced, which the error lists. *outOfMemory (optional) is
// set when the write failed because a streamed file's maker ran out of memory
// ("cannot write '<path>': out of memory"), so that the caller can say what the run
// can lower.
bool WriteFilesAtomically(const std::vector<FileContents>& files, std::string& error, const FileNote& note = {},
                          bool* outOfMemory = nullptr);

}  // namespace wh::app
