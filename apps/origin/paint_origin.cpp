/*
 * Writes and reads the job's origin chunk in a paint file, and turns the gap between the centre a
 * file was painted about and this run's centre into a move of its painted positions.
 * SavePaintOrigin writes the run's centre in metres, and only when the run moved. ReadPaintOrigin
 * scans the top-level chunks for the first one with that id. PaintShift then takes that centre and
 * the run's LocalOrigin to a shift in scene units, and MovePainted adds the shift in double to
 * every root, vine point and the ground height.
 */
#include "apps/origin/paint_origin.h"

#include "common/count_text.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace wh::app {
namespace {

// The chunk's payload, 24 bytes; a chunk that claims fewer is read as saying no origin.
constexpr ULONG kOriginBytes = 3 * sizeof(double);

// Each axis is summed in double and rounded to float once; an axis with no shift is not written at
// all.
void Move(float (&p)[3], const std::array<double, 3>& shift) {
  for (size_t k = 0; k < 3; ++k)
    if (shift[k] != 0.0) p[k] = static_cast<float>(static_cast<double>(p[k]) + shift[k]);
}

}  // namespace

bool SavePaintOrigin(ISave& save, const LocalOrigin& origin, float unitsPerMetre) {
  // A run about the file's own origin writes no chunk, so its paint file keeps the bytes it had.
  if (!origin.Moved()) return true;
  // The offset is in scene units and the chunk holds metres: an offset of 50,000,000 at 100 units
  // a metre saves 500000.
  const std::array<double, 3> metres = RunCentreMetres(origin, unitsPerMetre);
  save.BeginChunk(kPaintOriginChunkId);
  ULONG written = 0;
  // Success needs both IO_OK and all 24 bytes; EndChunk runs either way so the chunk is closed.
  const bool ok = save.Write(metres.data(), kOriginBytes, &written) == IO_OK && written == kOriginBytes;
  save.EndChunk();
  return ok;
}

bool ReadPaintOrigin(const std::string& path, PaintOrigin& origin, std::string& error) {
  // Reset first, so a file with no origin chunk reads as not said, about (0, 0, 0).
  origin = PaintOrigin{};
  std::unique_ptr<ILoad> load = ILoad::FromFile(path, error);
  if (!load) return false;
  // Chunks with other ids are closed unread and skipped.
  while (load->OpenChunk() == IO_OK) {
    if (load->CurChunkID() != kPaintOriginChunkId) {
      load->CloseChunk();
      continue;
    }
    std::array<double, 3> metres{};
    ULONG read = 0;
    char id[16];
    std::snprintf(id, sizeof id, "0x%04X", kPaintOriginChunkId);
    const std::string chunk = std::string("its origin chunk (") + id + ")";
    // The length the chunk's header claims, which may run past what the file holds.
    const ULONG claimed = load->CurChunkLength();
    if (claimed < kOriginBytes) {
      origin.note = chunk + " holds " + wh::Count(claimed) + " bytes, not " + wh::Count(kOriginBytes) +
                    ": read as saying none";
    } else if (load->Read(metres.data(), kOriginBytes, &read) != IO_OK) {
      origin.note = chunk + " is cut short after " + wh::Count(read) + " of its " +
                    wh::Count(kOriginBytes) + " bytes: read as saying none";
    } else if (!(std::abs(metres[0]) <= kMostCoordinate && std::abs(metres[1]) <= kMostCoordinate &&
                 std::abs(metres[2]) <= kMostCoordinate)) {
      // The test is written as !(… <= …), so a coordinate that is not a number also lands here.
      origin.note = chunk + " says a place beyond anything on or around the Earth: read as saying none";
    } else {
      origin.said = true;
      origin.metres = metres;
      // Cut short past the origin, as an object chunk keeps the records it holds whole.
      if (load->CurChunkCutShort())
        origin.note = chunk + " claims " + wh::Count(claimed) +
                      " bytes, more than the file holds: its origin read from its first " +
                      wh::Count(kOriginBytes);
    }
    load->CloseChunk();
    // Only the first origin chunk counts; any later ones are never opened.
    break;  // the first one is the file's
  }
  return true;
}

// A kept axis has offset 0 and stays 0 in metres.
std::array<double, 3> RunCentreMetres(const LocalOrigin& run, float unitsPerMetre) {
  std::array<double, 3> m{};
  for (size_t k = 0; k < 3; ++k) m[k] = run.offset[k] / static_cast<double>(unitsPerMetre);
  return m;
}

std::array<double, 3> PaintShift(const std::array<double, 3>& fileMetres, const LocalOrigin& run,
                                 float unitsPerMetre) {
  const std::array<double, 3> runMetres = RunCentreMetres(run, unitsPerMetre);
  std::array<double, 3> shift{};
  // A file painted about x = 500000 m, read by a run centred at 500100 m at 100 units a metre,
  // shifts x by (500000 - 500100) x 100 = -10000 units.
  for (size_t k = 0; k < 3; ++k) shift[k] = (fileMetres[k] - runMetres[k]) * static_cast<double>(unitsPerMetre);
  return shift;
}

void MovePainted(std::vector<PaintedItem>& items, PaintSettings& settings, const std::array<double, 3>& shift) {
  for (PaintedItem& item : items) {
    Move(item.position, shift);
    for (wh::StrokePoint& p : item.points) Move(p.position, shift);
  }
  // The ground plane is a height, so only the z shift moves it.
  if (shift[2] != 0.0)
    settings.groundHeight = static_cast<float>(static_cast<double>(settings.groundHeight) + shift[2]);
}

}  // namespace wh::app
