/*
 * Keeps one process-wide state behind a single mutex: the folder path and a remembered answer to
 * whether it is a directory. DeveloperFolderExists and AppendDeveloperLog both get that answer
 * through ExistsLocked, and the test-control functions repoint the path and clear the answer. Each
 * append opens, writes and closes its file while holding the lock.
 */
#include "common/developer_folder.h"

#include "common/developer_folder_test_control.h"

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

namespace wh {
namespace {

struct FolderState {
    std::mutex mutex;  // also keeps lines of concurrent writers whole
    std::string path = kDeveloperFolder;
    bool tested = false;
    bool exists = false;
};

FolderState& State() {
    static FolderState state;
    return state;
}

// The caller must hold s.mutex. Only the first call after a reset runs stat, so a missing path or
// a plain file stays reported absent until SetDeveloperFolder clears tested.
bool ExistsLocked(FolderState& s) {
    if (!s.tested) {
        struct stat info {};
        s.exists = ::stat(s.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        s.tested = true;
    }
    return s.exists;
}

}  // namespace

bool DeveloperFolderExists() {
    FolderState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return ExistsLocked(s);
}

void AppendDeveloperLog(const char* fileName, const std::string& text) {
    try {
        FolderState& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The test and the open share one lock hold, so a repoint cannot change the path between
        // them.
        if (fileName == nullptr || !ExistsLocked(s)) return;
        const std::string path = s.path + "/" + fileName;
        std::FILE* file = std::fopen(path.c_str(), "a");
        if (file == nullptr) return;
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    } catch (...) {
        // A diagnostic that cannot be built is dropped.
    }
}

}  // namespace wh

namespace wh::testcontrol {

void SetDeveloperFolder(const std::string& path) {
    auto& s = wh::State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = path.empty() ? std::string(wh::kDeveloperFolder) : path;
    s.tested = false;
    s.exists = false;
}

std::string DeveloperFolderPath() {
    auto& s = wh::State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.path;
}

}  // namespace wh::testcontrol
