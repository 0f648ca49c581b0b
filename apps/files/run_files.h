// The files one run of `wildhold` reads and writes. Every path is declared before any
// work, so that a run is refused at once when an output would take the place of an
// input or of another output (the same file under another name or through a link
// counts), or cannot be written (CheckOutputPath). The outputs' contents are staged as
// the run makes them and written together at the end (WriteFilesAtomically): a run
// that fails or is interrupted before then leaves every old file as it was.
#pragma once

#include "apps/files/atomic_file.h"
#include "apps/files/removed_on_signal.h"
#include "apps/files/scratch_folder.h"

#include <memory>
#include <string>
#include <vector>

namespace wh::app {

// The system's temporary folder: $TMPDIR, else /tmp.
std::string TemporaryFolder();

// Whether two paths name one file: the same file now, or the same place once the
// missing one is written (through links in its folders and "..").
bool SameFile(const std::string& a, const std::string& b);

class RunFiles {
public:
    // A file the run reads, named in errors by its option (such as "--targets").
    // An empty path (no such input) is left out.
    void Reads(std::string option, std::string path);
    // A file the run writes, named in errors by `who` (such as "--out" or "--out's
    // material library"). A scratch file is the run's own, kept in its scratch folder:
    // removed when the RunFiles goes, or by an ending signal from its Commit on. One
    // in the scratch folder is listed there, for a later run to clear should this one
    // be killed.
    void Writes(std::string who, std::string path, bool scratch = false);

    // Makes the run's private folder for its scratch outputs in `parent` (`prefix` and
    // six random characters, mode 0700: a ScratchFolder), so that nothing anyone put
    // in `parent` beforehand is written through or removed, then removes the folders of
    // `prefix` there that dead runs of this user left (RemoveDeadScratchFolders). The
    // folder goes whole when the RunFiles goes, whether the run succeeded or not, and
    // with an ending signal from now on. False with an error naming the folder when it
    // cannot be made.
    bool MakeScratchFolder(const std::string& parent, const std::string& prefix, std::string& folder,
                           std::string& error);

    // False with an error naming both when an output is an input or another output,
    // or when an output cannot be written. Clearing the temporaries of runs that
    // died, it never removes an input or an output. `note` hears of a folder whose
    // outputs cannot be locked against another run (UnlockableFolders).
    bool Check(std::string& error, const FileNote& note = {}) const;

    // The contents of a declared output, written at Commit in the order staged.
    void Stage(FileContents file);
    // Writes every staged file together; false with the writer's error. `note` hears
    // of a long wait for another run writing in the same folders; *outOfMemory
    // (optional) is set when a streamed file's maker ran out of memory.
    bool Commit(std::string& error, const FileNote& note = {}, bool* outOfMemory = nullptr);
    const std::vector<FileContents>& Staged() const { return staged_; }

    RunFiles() = default;
    ~RunFiles();
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

private:
    struct Entry {
        std::string name, path;
        bool scratch = false;
    };
    std::vector<Entry> inputs_, outputs_;
    std::vector<FileContents> staged_;
    std::unique_ptr<RemovedOnSignal> scratch_;
    std::unique_ptr<ScratchFolder> folder_;
};

}  // namespace wh::app
