/*
 * Writes each file under a temporary name beside it, made of its path, .tmp and the process id,
 * then renames them into place in the order given. Temporaries are created exclusively and are
 * flushed and synced before any rename. They are removed when a step fails.
 */
#include "apps/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace wh::app {
namespace {

std::string SystemError(const std::string& what, const std::string& path, int err) {
    return what + " '" + path + "': " + std::strerror(err);
}

bool WriteTemp(const std::string& tempPath, const std::string& finalPath, const std::string& text,
               std::string& error) {
    // "x": never write through an existing file or link; a stale temporary of an
    // earlier run is removed once and the open retried.
    std::FILE* f = std::fopen(tempPath.c_str(), "wbx");
    // Only EEXIST leads to removing the old file, and only one retry is made.
    if (!f && errno == EEXIST && std::remove(tempPath.c_str()) == 0) f = std::fopen(tempPath.c_str(), "wbx");
    if (!f) {
        error = SystemError("cannot write", finalPath, errno);
        return false;
    }
    int err = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0 ||
        ::fsync(fileno(f)) != 0) {
        // A short fwrite may leave errno at 0; EIO is reported then.
        err = errno != 0 ? errno : EIO;
    }
    // The file is closed in every case; a close error counts only if none came before it.
    if (std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    if (err != 0) {
        error = SystemError("cannot write", finalPath, err);
        std::remove(tempPath.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool CheckOutputPath(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "empty output path";
        return false;
    }
    std::error_code ec;
    // With an error code, a missing path reads as not a directory and nothing throws.
    if (std::filesystem::is_directory(path, ec)) {
        error = "output '" + path + "' is a directory";
        return false;
    }
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    // A bare name has an empty parent and passes.
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
        error = "cannot write '" + path + "': there is no directory '" + dir.string() + "'";
        return false;
    }
    return true;
}

bool WriteFilesAtomically(const std::vector<FileContents>& files, std::string& error) {
    const std::string suffix = ".tmp" + std::to_string(static_cast<long>(::getpid()));
    std::vector<std::string> temps;
    auto dropTemps = [&](size_t from) {
        for (size_t i = from; i < temps.size(); ++i) std::remove(temps[i].c_str());
    };
    for (const FileContents& file : files) {
        if (file.path.empty()) {
            error = "empty output path";
            dropTemps(0);
            return false;
        }
        std::string temp = file.path + suffix;
        // Cleared so that a stale errno from an earlier call is not reported.
        errno = 0;
        if (!WriteTemp(temp, file.path, file.text, error)) {
            dropTemps(0);
            return false;
        }
        temps.push_back(std::move(temp));
    }
    for (size_t i = 0; i < files.size(); ++i) {
        // rename replaces an existing target.
        if (std::rename(temps[i].c_str(), files[i].path.c_str()) != 0) {
            error = SystemError("cannot replace", files[i].path, errno);
            // Files before i are already in place and stay there; the temporaries from i on are
            // removed.
            dropTemps(i);
            return false;
        }
    }
    return true;
}

}  // namespace wh::app
