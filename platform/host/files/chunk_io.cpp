/*
 * Writes and reads nested chunk streams. ISave appends to one byte vector: BeginChunk writes a
 * header with a zero length, EndChunk patches the length in once the contents are known, and
 * SaveToFile replaces the file through a temporary. ILoad reads a byte vector, or a file through
 * pread and a read-ahead window. OpenChunk and CloseChunk keep a stack of open chunks whose
 * clipped ends bound every read. A failed file read shrinks size_ so the stream ends there. A
 * process-wide write budget, set by a test hook, makes saves fail part way.
 */
#include "platform/host/files/chunk_io.h"

#include "common/regular_file.h"
#include "platform/host/core/host_test_control.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHeader = 6;
// Masked off wherever a length is read, so lengths have 31 bits.
constexpr ULONG kContainerBit = 0x80000000u;
// File bytes read ahead at a time for small reads.
constexpr std::size_t kWindowBytes = 64 * 1024;

// Bytes that scene saves may still write before the disk is "full"; -1: no limit.
std::atomic<long long> gWriteBudget{-1};

// Little-endian: 0x12345678 is stored as 78 56 34 12.
void PutU32(std::uint8_t* p, ULONG v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

ULONG GetU32(const std::uint8_t* p) {
  ULONG v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<ULONG>(p[i]) << (8 * i);
  return v;
}

std::string SystemError(const char* what, const std::string& path, int err) {
  return std::string(what) + " '" + path + "': " + std::strerror(err);
}

bool IsTextByte(std::uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// Marking the parent here keeps the bit through EndChunk. Example: id 0x0102 appends 02 01 00 00
// 00 00.
void ISave::BeginChunk(USHORT id) {
  if (!open_.empty()) {
    // The parent holds sub-chunks.
    std::uint8_t* parent = bytes_.data() + open_.back() + 2;
    PutU32(parent, GetU32(parent) | kContainerBit);
  }
  open_.push_back(bytes_.size());
  bytes_.push_back(static_cast<std::uint8_t>(id & 0xFF));
  bytes_.push_back(static_cast<std::uint8_t>(id >> 8));
  bytes_.insert(bytes_.end(), 4, 0);
}

// An EndChunk without an open chunk is ignored. The length counts the header too, so ten content
// bytes give 16.
void ISave::EndChunk() {
  if (open_.empty()) return;
  const std::size_t at = open_.back();
  open_.pop_back();
  std::uint8_t* len = bytes_.data() + at + 2;
  const ULONG flags = GetU32(len) & kContainerBit;
  PutU32(len, static_cast<ULONG>(bytes_.size() - at) | flags);
}

IOResult ISave::Write(const void* buf, ULONG nbytes, ULONG* nwrit) {
  if (nwrit) *nwrit = 0;
  if (!buf && nbytes) return IO_ERROR;
  const auto* p = static_cast<const std::uint8_t*>(buf);
  ULONG n = nbytes;
  // With a budget of 5, writing 8 bytes appends 5 and returns IO_ERROR with *nwrit 5. It leaves 0
  // for every later write.
  const long long budget = gWriteBudget.load();
  if (budget >= 0) {
    n = static_cast<ULONG>(std::min<long long>(budget, nbytes));
    gWriteBudget.store(budget - n);
  }
  bytes_.insert(bytes_.end(), p, p + n);
  if (nwrit) *nwrit = n;
  return n == nbytes ? IO_OK : IO_ERROR;
}

bool ISave::SaveToFile(const std::string& path, std::string& error) const {
  if (!open_.empty()) {
    error = "cannot save " + path + ": " + std::to_string(open_.size()) + " chunk(s) still open";
    return false;
  }
  std::error_code ec;
  std::string target = path;
  // A symlink is resolved so the rename replaces the file it points to rather than the link.
  if (fs::is_symlink(path, ec)) {
    target = fs::canonical(path, ec).string();
    if (ec) {
      error = "cannot write '" + path + "': " + ec.message();
      return false;
    }
  }
  // The temporary sits beside the target, e.g. a.scn.tmp1234 for process 1234, so the rename stays
  // on one file system.
  const std::string temp = target + ".tmp" + std::to_string(static_cast<long>(::getpid()));
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // A leftover temporary is removed once and the exclusive open retried.
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0)  // left by an earlier process of this id
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = SystemError("cannot write", path, errno);
    return false;
  }
  int err = 0;
  // Short writes continue from where they stopped, and EINTR retries. A write of zero bytes counts
  // as EIO.
  for (std::size_t done = 0; done < bytes_.size() && err == 0;) {
    const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n < 0 && errno != EINTR) err = errno;
    else if (n == 0) err = EIO;
  }
  // fsync precedes the rename so the new bytes are on disk before they replace the old file. A
  // failing close also counts as an error.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    error = SystemError("cannot write", path, err);
    return false;
  }
  return true;
}

// size_ is read from bytes_ after the move, which works because bytes_ is declared before size_.
ILoad::ILoad(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), size_(bytes_.size()) {}

ILoad::ILoad(int fd, std::size_t size, std::string path) : fd_(fd), path_(std::move(path)), size_(size) {}

ILoad::~ILoad() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<ILoad> ILoad::FromFile(const std::string& path, std::string& error) {
  std::size_t size = 0;
  const int fd = wh::OpenRegularFile(path, size, error);
  if (fd < 0) return nullptr;
  // Before an ILoad owns the descriptor, failures must close it themselves; afterwards the ILoad's
  // destructor does.
  auto fail = [&](std::string why) {
    ::close(fd);
    error = std::move(why);
    return nullptr;
  };
  if (size == 0) return fail("'" + path + "' is empty");
  if (size < kHeader)
    return fail("'" + path + "' holds " + std::to_string(size) + " byte" + (size == 1 ? "" : "s") +
                ", too few for a chunk (" + std::to_string(kHeader) + ")");
  std::unique_ptr<ILoad> load(new ILoad(fd, size, path));
  // Text is told apart from a damaged chunk: its first "header" is printable and
  // claims more than the file holds.
  std::uint8_t head[48];
  const std::size_t n = std::min(size, sizeof head);
  if (!load->Fetch(0, head, n)) {
    error = load->readError_;
    return nullptr;
  }
  const ULONG claimed = GetU32(head + 2) & ~kContainerBit;
  // Example: a file beginning "Hello world" has six printable header bytes. Read as a length, "llo
  // " is 0x206F6C6C, far beyond a small file.
  if (std::all_of(head, head + kHeader, IsTextByte) && claimed > size) {
    std::string start;
    for (std::size_t i = 0; i < n && IsTextByte(head[i]) && head[i] != '\n' && head[i] != '\r'; ++i)
      start.push_back(static_cast<char>(head[i]));
    error = "'" + path + "' holds text, not chunks: it begins \"" + start + "\"";
    return nullptr;
  }
  return load;
}

bool ILoad::Fetch(std::size_t at, void* out, std::size_t n) {
  if (n == 0) return true;
  if (fd_ < 0) {
    std::memcpy(out, bytes_.data() + at, n);
    return true;
  }
  if (FetchFromFile(at, static_cast<std::uint8_t*>(out), n)) return true;
  // Limit() now stops at the failure, so later OpenChunk calls see IO_END and reads come up short.
  size_ = at;  // the stream ends where the file failed
  return false;
}

bool ILoad::FetchFromFile(std::size_t at, std::uint8_t* out, std::size_t n) {
  auto readAt = [&](std::uint8_t* into, std::size_t want, std::size_t from) -> std::size_t {
    for (;;) {
      const ssize_t got = ::pread(fd_, into, want, static_cast<off_t>(from));
      if (got > 0) return static_cast<std::size_t>(got);
      if (got < 0 && errno == EINTR) continue;
      readError_ = got < 0 ? SystemError("cannot read", path_, errno)
                           : "cannot read '" + path_ + "': it got shorter while it was read";
      return 0;
    }
  };
  // Each pass serves bytes from the window, reads a large rest directly in pieces of at most 1
  // GiB, or refills the window from at. For example, reading 6 bytes at offset 100 of a 1 MiB file
  // loads bytes 100 to 65635.
  while (n > 0) {
    if (at >= windowAt_ && at < windowAt_ + window_.size()) {
      const std::size_t k = std::min(n, windowAt_ + window_.size() - at);
      std::memcpy(out, window_.data() + (at - windowAt_), k);
      out += k, at += k, n -= k;
    } else if (n >= kWindowBytes) {
      // A large piece goes straight to the reader.
      const std::size_t got = readAt(out, std::min<std::size_t>(n, std::size_t{1} << 30), at);
      if (got == 0) return false;
      out += got, at += got, n -= got;
    } else {
      window_.resize(std::min(kWindowBytes, size_ - at));
      windowAt_ = at;
      std::size_t filled = 0;
      while (filled < window_.size()) {
        const std::size_t got = readAt(window_.data() + filled, window_.size() - filled, at + filled);
        if (got == 0) {
          // A half-filled window is dropped so its missing bytes are never served.
          window_.clear();
          return false;
        }
        filled += got;
      }
    }
  }
  return true;
}

IOResult ILoad::OpenChunk() {
  const std::size_t limit = Limit();
  if (pos_ >= limit) return IO_END;
  if (limit - pos_ < kHeader) return IO_ERROR;
  std::uint8_t header[kHeader];
  if (!Fetch(pos_, header, kHeader)) return IO_ERROR;
  const USHORT id = static_cast<USHORT>(header[0] | (header[1] << 8));
  const ULONG total = GetU32(header + 2) & ~kContainerBit;
  // A length below the header size cannot describe a chunk.
  if (total < kHeader) return IO_ERROR;
  const std::size_t begin = pos_ + kHeader;
  // A chunk that claims more than its parent or the stream holds is clipped:
  // its reads come up short and report the error.
  const std::size_t end = std::min<std::size_t>(pos_ + total, limit);
  stack_.push_back({id, begin, end, static_cast<ULONG>(total - kHeader)});
  pos_ = begin;
  return IO_OK;
}

USHORT ILoad::CurChunkID() const { return stack_.empty() ? 0 : stack_.back().id; }
ULONG ILoad::CurChunkLength() const { return stack_.empty() ? 0 : stack_.back().claimed; }

bool ILoad::CurChunkCutShort() const {
  if (stack_.empty()) return false;
  const Open& top = stack_.back();
  return std::max(top.begin, std::min(top.end, size_)) - top.begin < top.claimed;
}

IOResult ILoad::CloseChunk() {
  if (stack_.empty()) return IO_ERROR;
  const Open top = stack_.back();
  stack_.pop_back();
  // The position jumps to the clipped end however much was read, so an unread rest is skipped.
  pos_ = std::max(top.begin, std::min(top.end, size_));
  return (pos_ - top.begin) == top.claimed ? IO_OK : IO_ERROR;
}

IOResult ILoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
  if (nread) *nread = 0;
  if (!buf && nbytes) return IO_ERROR;
  const std::size_t limit = Limit();
  const std::size_t avail = pos_ < limit ? limit - pos_ : 0;
  // A short read still advances pos_ by what it got. A failed Fetch leaves pos_ unchanged and
  // *nread 0.
  const std::size_t n = std::min<std::size_t>(avail, nbytes);
  if (!Fetch(pos_, buf, n)) return IO_ERROR;
  pos_ += n;
  if (nread) *nread = static_cast<ULONG>(n);
  return n == nbytes ? IO_OK : IO_ERROR;
}

namespace simhost::testcontrol {

// Every negative value means no limit. The budget is shared by all ISave objects.
void FailSaveWritesAfter(long long bytes) { gWriteBudget.store(bytes < 0 ? -1 : bytes); }

}  // namespace simhost::testcontrol
