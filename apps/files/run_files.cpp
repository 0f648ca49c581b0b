/*
 * Gathers the files one run reads and writes, refuses clashing or unwritable outputs before work,
 * and writes the staged contents together. Callers declare paths with Reads and Writes, may make a
 * scratch folder, call Check, Stage each output's contents, then Commit. outputs_ is shared by
 * Check, Stage's assertion, Commit's signal registration and the destructor's cleanup.
 */
#include "apps/files/run_files.h"

#include "apps/files/output_folders.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace wh::app {
namespace {

namespace fs = std::filesystem;

// Where the path leads: links followed as far as they exist, "." and ".." gone.
fs::path Place(const std::string& path) {
    std::error_code ec;
    // weakly_canonical resolves links only in the part of the path that exists; on any error the
    // fallback folds "." and ".." as text, so "a/../b" becomes "<cwd>/b" without following links.
    fs::path place = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : place;
}

}  // namespace

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // fs::equivalent reports false with an error when either file is missing, so an output not yet
    // written is still caught by comparing where both paths lead.
    return fs::equivalent(a, b, ec) || Place(a) == Place(b);
}

void RunFiles::Reads(std::string option, std::string path) {
    if (!path.empty()) inputs_.push_back({std::move(option), std::move(path)});
}

void RunFiles::Writes(std::string who, std::string path, bool scratch) {
    // A scratch output is listed only when its parent, as written, equals the folder's path, so a
    // sweep removes only the names it was told of.
    if (scratch && folder_ && fs::path(path).parent_path() == folder_->Path())
        folder_->Records(fs::path(path).filename().string());
    outputs_.push_back({std::move(who), std::move(path), scratch});
}

bool RunFiles::MakeScratchFolder(const std::string& parent, const std::string& prefix, std::string& folder,
                                 std::string& error) {
    assert(!folder_ && "one scratch folder a run");
    folder_ = ScratchFolder::Make(parent, prefix, error);
    if (!folder_) return false;
    folder = folder_->Path();
    // The new folder already holds its locked lock file, so this sweep keeps it.
    RemoveDeadScratchFolders(fs::path(folder).parent_path().string(), prefix);
    return true;
}

RunFiles::~RunFiles() {
    if (scratch_)  // else never committed: nothing of this run's is there
        for (const Entry& out : outputs_)
            if (out.scratch) ::unlink(out.path.c_str());
    // Whatever else is in the private folder is the run's too.
    folder_.reset();
}

bool RunFiles::Check(std::string& error, const FileNote& note) const {
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        const Entry& out = outputs_[i];
        for (const Entry& in : inputs_) {
            if (SameFile(out.path, in.path)) {
                error = out.name + " would overwrite '" + in.path + "', which " + in.name + " reads";
                return false;
            }
        }
        // Each output is compared only with the ones declared before it, so each pair is checked
        // once and the earlier name leads the error.
        for (std::size_t j = 0; j < i; ++j) {
            if (SameFile(out.path, outputs_[j].path)) {
                error = outputs_[j].name + " and " + out.name + " both write '" + out.path + "'";
                return false;
            }
        }
    }
    // Clearing what dead runs left, nothing the run reads or replaces goes: a failed
    // run leaves every file as it was.
    std::vector<std::string> kept;
    for (const std::vector<Entry>* entries : {&inputs_, &outputs_})
        for (const Entry& e : *entries) kept.push_back(e.path);
    // all_of stops at the first output that fails, leaving that output's error.
    if (!std::all_of(outputs_.begin(), outputs_.end(),
                     [&](const Entry& out) { return CheckOutputPath(out.path, error, kept); }))
        return false;
    if (note) {
        std::vector<std::string> targets;
        for (const Entry& out : outputs_) targets.push_back(WrittenPath(out.path));
        for (const std::string& unlockable : UnlockableFolders(targets)) note(unlockable);
    }
    return true;
}

void RunFiles::Stage(FileContents file) {
    assert(std::any_of(outputs_.begin(), outputs_.end(), [&file](const Entry& out) { return out.path == file.path; }) &&
           "every output is declared before the run");
    staged_.push_back(std::move(file));
}

bool RunFiles::Commit(std::string& error, const FileNote& note, bool* outOfMemory) {
    if (!scratch_) {
        // Made at the first Commit only, so a later Commit reuses the registration.
        scratch_ = std::make_unique<RemovedOnSignal>(outputs_.size());
        for (const Entry& out : outputs_)
            if (out.scratch) scratch_->Add(out.path);
    }
    return WriteFilesAtomically(staged_, error, note, outOfMemory);
}

}  // namespace wh::app
