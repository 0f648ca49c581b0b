#include "platform/host/files/chunk_io.h"

#include "platform/host/core/host_test_control.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr std::size_t kHeader = 6;
constexpr ULONG kContainerBit = 0x80000000u;

// Bytes that scene saves may still write before the disk is "full"; -1: no limit.
std::atomic<long long> gWriteBudget{-1};

void PutU32(std::uint8_t* p, ULONG v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

ULONG GetU32(const std::uint8_t* p) {
  ULONG v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<ULONG>(p[i]) << (8 * i);
  return v;
}

}  // namespace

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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot open " + path + " for writing";
    return false;
  }
  out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

ILoad::ILoad(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

std::unique_ptr<ILoad> ILoad::FromFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + " for reading";
    return nullptr;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return nullptr;
  }
  return std::make_unique<ILoad>(std::move(bytes));
}

IOResult ILoad::OpenChunk() {
  const std::size_t limit = Limit();
  if (pos_ >= limit) return IO_END;
  if (limit - pos_ < kHeader) return IO_ERROR;
  const USHORT id = static_cast<USHORT>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
  const ULONG total = GetU32(bytes_.data() + pos_ + 2) & ~kContainerBit;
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

IOResult ILoad::CloseChunk() {
  if (stack_.empty()) return IO_ERROR;
  const Open top = stack_.back();
  stack_.pop_back();
  pos_ = top.end;
  return (top.end - top.begin) == top.claimed ? IO_OK : IO_ERROR;
}

IOResult ILoad::Read(void* buf, ULONG nbytes, ULONG* nread) {
  if (nread) *nread = 0;
  if (!buf && nbytes) return IO_ERROR;
  const std::size_t limit = Limit();
  const std::size_t avail = pos_ < limit ? limit - pos_ : 0;
  const std::size_t n = std::min<std::size_t>(avail, nbytes);
  if (n) std::memcpy(buf, bytes_.data() + pos_, n);
  pos_ += n;
  if (nread) *nread = static_cast<ULONG>(n);
  return n == nbytes ? IO_OK : IO_ERROR;
}

namespace simhost::testcontrol {

void FailSaveWritesAfter(long long bytes) { gWriteBudget.store(bytes < 0 ? -1 : bytes); }

}  // namespace simhost::testcontrol
