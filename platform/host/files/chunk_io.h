// Scene-file chunk streams. A chunk is a 6-byte header (16-bit id, 32-bit
// length of header plus contents, little-endian; the top bit of the length
// marks a chunk that holds sub-chunks) followed by its contents. Chunks nest.
#pragma once

#include "platform/win/win_types.h"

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
  // Writes the stream to a file; fails while chunks are open.
  bool SaveToFile(const std::string& path, std::string& error) const;

private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> open_;  // header offsets of open chunks
};

class ILoad {
public:
  explicit ILoad(std::vector<std::uint8_t> bytes);
  // Reads a whole file; on failure returns null with the reason.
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

private:
  struct Open {
    USHORT id;
    std::size_t begin;  // first content byte
    std::size_t end;    // one past the last content byte, clipped to the stream
    ULONG claimed;      // contents length the header claims
  };
  std::size_t Limit() const { return stack_.empty() ? bytes_.size() : stack_.back().end; }

  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::vector<Open> stack_;
};
