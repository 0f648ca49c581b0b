// Scene-file chunk streams. A chunk is a 6-byte header (16-bit id, 32-bit
// length of header plus contents, little-endian; the top bit of the length
// marks a chunk that holds sub-chunks) followed by its contents. Chunks nest.
#pragma once

#include "platform/win/win_types.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using IOResult = int;
inline constexpr IOResult IO_OK = 0;
inline constexpr IOResult IO_END = 1;
inline constexpr IOResult IO_ERROR = 2;

using ULONG = std::uint32_t;

class ISave {
public:
  void BeginChunk(USHORT id);
  void EndChunk();
  IOResult Write(const void* buf, ULONG nbytes, ULONG* nwrit);
  // The stream so far; chunks still open are not closed.
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Writes the stream to a file: to a temporary beside it, then renamed over it, so
  // a save that fails leaves the old file whole (a link to a file is written
  // through). Fails while chunks are open; the error names the path and the
  // system's reason.
  bool SaveToFile(const std::string& path, std::string& error) const;

private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;  // header offsets of open chunks
};

class ILoad {
public:
  explicit ILoad(std::vector<std::uint8_t> bytes);
  ~ILoad();
  ILoad(const ILoad&) = delete;
  ILoad& operator=(const ILoad&) = delete;
  // A regular file as a stream, read as the chunks ask for their bytes (never
  // the whole file at once, so a chunk's claimed length costs nothing until it
  // is read). On failure returns null with an error naming the path and what
  // was found there: the system's reason, something that is not a regular
  // file, an empty file, too few bytes for a chunk, or text.
  static std::unique_ptr<ILoad> FromFile(const std::string& path, std::string& error);

  // IO_OK and the next chunk opened; IO_END at the end of the current
  // chunk's contents; IO_ERROR for a header that does not fit.
  IOResult OpenChunk();
  USHORT CurChunkID() const;
  ULONG CurChunkLength() const;  // contents only
  int CurChunkDepth() const { return static_cast<int>(stack_.size()); }
  // Skips the rest of the current chunk.
  IOResult CloseChunk();
  // Reads from the current chunk. Past its end (or the end of a truncated
  // stream) the bytes that remain are read, *nread tells how many, and the
  // result is IO_ERROR.
  IOResult Read(void* buf, ULONG nbytes, ULONG* nread);
  // Whether the current chunk claims more than its parent or the stream holds.
  bool CurChunkCutShort() const;
  // Why reading the file failed, naming it; empty while nothing failed. A failed
  // read ends the stream where it failed.
  const std::string& ReadError() const { return readError_; }

private:
  struct Open {
    USHORT id;
    std::size_t begin;  // first content byte
    std::size_t end;    // one past the last content byte, clipped to the stream
    ULONG claimed;      // contents length the header claims
  };
  ILoad(int fd, std::size_t size, std::string path);
  std::size_t Limit() const { return std::min(size_, stack_.empty() ? size_ : stack_.back().end); }
  // Copies n bytes of the stream from offset `at`; false (and the stream ends at
  // `at`) when the file could not be read.
  bool Fetch(std::size_t at, void* out, std::size_t n);
  bool FetchFromFile(std::size_t at, std::uint8_t* out, std::size_t n);

  std::vector<std::uint8_t> bytes_;  // the stream, when it is not a file
  int fd_ = -1;                      // the file, when it is one
  std::string path_;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> window_;  // file bytes from windowAt_ on, read ahead
  std::size_t windowAt_ = 0;
  std::string readError_;
  std::size_t pos_ = 0;
  std::vector<Open> stack_;
};
