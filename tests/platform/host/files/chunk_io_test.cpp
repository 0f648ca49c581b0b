#include "platform/host/files/chunk_io.h"
#include "platform/host/core/host_test_control.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {

namespace fs = std::filesystem;

class ChunkFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // Named by the test, so that a death test's fresh process finds the same folder.
    dir_ = fs::path(::testing::TempDir()) /
           (std::string("chunk_files_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Put(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::size_t Entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

ISave StreamOf(std::size_t contentBytes) {
  ISave s;
  s.BeginChunk(0x5E03);
  const std::string contents(contentBytes, 'x');
  ULONG n = 0;
  s.Write(contents.data(), static_cast<ULONG>(contents.size()), &n);
  s.EndChunk();
  return s;
}

// In a child process: saves with the file size limited to `limit` bytes, prints the
// error and exits with 0 when the save failed.
[[noreturn]] void SaveUnderAFileSizeLimit(const ISave& save, const std::string& path, rlim_t limit) {
  std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
  const rlimit cap{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &cap);
  std::string error;
  const bool saved = save.SaveToFile(path, error);
  std::fprintf(stderr, "%s\n", error.c_str());
  std::exit(saved ? 1 : 0);
}

// In a child process: opens the sparse file, passes over its huge first chunk, reads
// the small one after it, prints the peak memory and exits with 0 when it was small.
[[noreturn]] void PassOverTheSparseChunk(const std::string& path) {
  std::string error;
  auto load = ILoad::FromFile(path, error);
  if (!load || load->OpenChunk() != IO_OK || load->CurChunkLength() != 0x7FFFFFF0u - 6 ||
      load->CloseChunk() != IO_OK || load->OpenChunk() != IO_OK || load->CurChunkID() != 0x5E03)
    std::exit(1);
  char text[4] = {};
  ULONG n = 0;
  if (load->Read(text, 3, &n) != IO_OK || std::string(text) != "xxx") std::exit(2);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "peak %ld kB\n", usage.ru_maxrss);
  std::exit(usage.ru_maxrss < 512 * 1024 ? 0 : 3);
}

}  // namespace

// A save goes through a temporary beside the file; one that fails (here the file
// size limit of the process) keeps the old file whole and names the system's reason.
TEST_F(ChunkFiles, AFailedSaveKeepsTheOldFileAndSaysWhy) {
  const std::string old(33 * 1024, 'o');
  const std::string path = Put("paint.whp", old);
  const ISave small = StreamOf(10);
  std::string error;
  ASSERT_TRUE(small.SaveToFile(path, error)) << error;
  EXPECT_EQ(Read(path), std::string(small.Bytes().begin(), small.Bytes().end()));

  Put("paint.whp", old);
  const ISave large = StreamOf(33 * 1024);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SaveUnderAFileSizeLimit(large, path, 8 * 1024), ::testing::ExitedWithCode(0),
              "cannot write '" + path + "': File too large");
  EXPECT_EQ(Read(path), old);
  EXPECT_EQ(Entries(), 1u) << "no temporary left";

  // A link to a file is written through; the link stays.
  fs::create_symlink(path, dir_ / "link.whp");
  ASSERT_TRUE(small.SaveToFile((dir_ / "link.whp").string(), error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.whp"));
  EXPECT_EQ(Read(path).size(), small.Bytes().size());

  EXPECT_FALSE(small.SaveToFile((dir_ / "no" / "such.whp").string(), error));
  EXPECT_EQ(error, "cannot write '" + (dir_ / "no" / "such.whp").string() + "': No such file or directory");
}

// What a file that cannot be a chunk stream is, said before anything is read.
TEST_F(ChunkFiles, FilesThatHoldNoChunksAreRefusedSayingWhatTheyAre) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  fs::create_directories(dir_ / "folder");
  const std::string missing = (dir_ / "missing.whp").string();
  struct Case {
    std::string path;
    std::string says;
  };
  const Case cases[] = {
      {missing, "cannot read '" + missing + "': No such file or directory"},
      {(dir_ / "folder").string(), "cannot read '" + (dir_ / "folder").string() + "': Is a directory"},
      {(dir_ / "pipe").string(), "cannot read '" + (dir_ / "pipe").string() + "': it is a FIFO (named pipe), not a file"},
      {"/dev/zero", "cannot read '/dev/zero': it is a character device, not a file"},
      {Put("empty.whp", ""), "'" + (dir_ / "empty.whp").string() + "' is empty"},
      {Put("short.whp", "\x03\x5E\x06"), "'" + (dir_ / "short.whp").string() + "' holds 3 bytes, too few for a chunk (6)"},
      {Put("notes.obj", "v 0 0 0\nv 1 0 0\n"),
       "'" + (dir_ / "notes.obj").string() + "' holds text, not chunks: it begins \"v 0 0 0\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(ILoad::FromFile(c.path, error), nullptr) << c.path;
    EXPECT_EQ(error, c.says);
  }
}

// The file is read as the chunks ask: a chunk claiming two gigabytes of a sparse
// file is passed over without reading it, and a small one after it reads back.
TEST_F(ChunkFiles, ChunksAreReadByTheirOwnLengthsNotTheWholeFile) {
  const std::string path = (dir_ / "sparse.whp").string();
  {
    ISave head;
    head.BeginChunk(0x4001);
    head.EndChunk();
    std::vector<std::uint8_t> bytes = head.Bytes();
    const ULONG claimed = 0x7FFFFFF0u;
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 6);
    fs::resize_file(path, claimed);
    const ISave tail = StreamOf(3);
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(tail.Bytes().data()), static_cast<std::streamsize>(tail.Bytes().size()));
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PassOverTheSparseChunk(path), ::testing::ExitedWithCode(0), "peak");
}

// A file that shrinks under the reader ends the stream there, and says so.
TEST_F(ChunkFiles, AFileCutWhileItIsReadEndsTheStreamWithTheReason) {
  const ISave s = StreamOf(200 * 1024);
  std::string error;
  const std::string path = (dir_ / "cut.whp").string();
  ASSERT_TRUE(s.SaveToFile(path, error)) << error;
  auto load = ILoad::FromFile(path, error);
  ASSERT_NE(load, nullptr) << error;
  ASSERT_EQ(load->OpenChunk(), IO_OK);
  fs::resize_file(path, 1000);
  std::vector<std::uint8_t> buf(100 * 1024);
  ULONG n = 0;
  EXPECT_EQ(load->Read(buf.data(), static_cast<ULONG>(buf.size()), &n), IO_ERROR);
  EXPECT_EQ(load->ReadError(), "cannot read '" + path + "': it got shorter while it was read");
  EXPECT_EQ(load->Read(buf.data(), 1, &n), IO_ERROR);
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(load->CurChunkCutShort());
}
