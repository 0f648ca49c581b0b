#include "platform/host/files/chunk_io.h"
#include "platform/host/core/host_test_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> SampleStream() {
  ISave s;
  s.BeginChunk(0x5E03);
  ULONG written = 0;
  const std::uint32_t version = 3;
  s.Write(&version, 4, &written);
  s.BeginChunk(0x0010);
  s.Write("abcdef", 6, &written);
  s.EndChunk();
  s.EndChunk();
  s.BeginChunk(0x4001);
  s.Write("xy", 2, &written);
  s.EndChunk();
  return s.Bytes();
}

}  // namespace

TEST(ChunkIo, NestedChunksRoundTripThroughAFile) {
  const std::string path = (std::filesystem::temp_directory_path() / "simhost_chunks_test.bin").string();
  ISave s;
  s.BeginChunk(1);
  std::string error;
  EXPECT_FALSE(s.SaveToFile(path, error));
  EXPECT_NE(error.find("still open"), std::string::npos);
  s.EndChunk();

  const std::vector<std::uint8_t> bytes = SampleStream();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  auto load = ILoad::FromFile(path, error);
  ASSERT_NE(load, nullptr) << error;
  ASSERT_EQ(load->OpenChunk(), IO_OK);
  EXPECT_EQ(load->CurChunkID(), 0x5E03);
  std::uint32_t version = 0;
  ULONG n = 0;
  EXPECT_EQ(load->Read(&version, 4, &n), IO_OK);
  EXPECT_EQ(version, 3u);
  ASSERT_EQ(load->OpenChunk(), IO_OK);
  EXPECT_EQ(load->CurChunkID(), 0x0010);
  EXPECT_EQ(load->CurChunkLength(), 6u);
  char text[7] = {};
  EXPECT_EQ(load->Read(text, 6, &n), IO_OK);
  EXPECT_STREQ(text, "abcdef");
  EXPECT_EQ(load->CloseChunk(), IO_OK);
  EXPECT_EQ(load->OpenChunk(), IO_END);
  EXPECT_EQ(load->CloseChunk(), IO_OK);
  ASSERT_EQ(load->OpenChunk(), IO_OK);
  EXPECT_EQ(load->CurChunkID(), 0x4001);
  EXPECT_EQ(load->CloseChunk(), IO_OK);
  EXPECT_EQ(load->OpenChunk(), IO_END);
  std::filesystem::remove(path);
  EXPECT_EQ(ILoad::FromFile(path, error), nullptr);
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(ChunkIo, ShortReadsReportTheCountAndAnError) {
  // Reading past the end of a whole chunk.
  ILoad small(SampleStream());
  small.OpenChunk();
  std::uint8_t buf[64];
  ULONG n = 0;
  small.Read(buf, 4, &n);
  ASSERT_EQ(small.OpenChunk(), IO_OK);
  EXPECT_EQ(small.Read(buf, 10, &n), IO_ERROR);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(small.Read(buf, 1, &n), IO_ERROR);
  EXPECT_EQ(n, 0u);

  // Truncated streams: every cut keeps reads inside the data and reports it.
  const std::vector<std::uint8_t> full = SampleStream();
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    ILoad t(std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)));
    const IOResult r = t.OpenChunk();
    if (cut == 0) {
      EXPECT_EQ(r, IO_END);
      continue;
    }
    if (cut < 6) {
      EXPECT_EQ(r, IO_ERROR) << cut;
      continue;
    }
    ASSERT_EQ(r, IO_OK);
    std::uint32_t v = 0;
    const IOResult rr = t.Read(&v, 4, &n);
    EXPECT_EQ(rr == IO_OK, cut >= 10) << cut;
    EXPECT_EQ(t.CloseChunk(), cut >= 22 ? IO_OK : IO_ERROR) << cut;
  }
}

TEST(ChunkIo, ForeignAndMalformedHeaders) {
  // A header claiming less than its own size.
  ILoad bad({0x01, 0x00, 0x03, 0x00, 0x00, 0x00});
  EXPECT_EQ(bad.OpenChunk(), IO_ERROR);
  // A foreign chunk is skipped whole by CloseChunk.
  ILoad foreign({0x99, 0x99, 0x08, 0x00, 0x00, 0x00, 0xAA, 0xBB, 0x01, 0x5E, 0x06, 0x00, 0x00, 0x00});
  ASSERT_EQ(foreign.OpenChunk(), IO_OK);
  EXPECT_EQ(foreign.CurChunkID(), 0x9999);
  EXPECT_EQ(foreign.CloseChunk(), IO_OK);
  ASSERT_EQ(foreign.OpenChunk(), IO_OK);
  EXPECT_EQ(foreign.CurChunkID(), 0x5E01);
  EXPECT_EQ(foreign.CurChunkLength(), 0u);
  EXPECT_EQ(foreign.CloseChunk(), IO_OK);
  EXPECT_EQ(foreign.OpenChunk(), IO_END);
}

TEST(ChunkIo, FullDiskWritesComeUpShort) {
  simhost::testcontrol::FailSaveWritesAfter(5);
  ISave s;
  s.BeginChunk(7);
  ULONG n = 0;
  EXPECT_EQ(s.Write("abc", 3, &n), IO_OK);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(s.Write("defg", 4, &n), IO_ERROR);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(s.Write("h", 1, &n), IO_ERROR);
  EXPECT_EQ(n, 0u);
  simhost::testcontrol::FailSaveWritesAfter(-1);
  EXPECT_EQ(s.Write("h", 1, &n), IO_OK);
}
