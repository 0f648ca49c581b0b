#include "apps/origin/paint_origin.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace wh::app {
namespace {

constexpr ULONG kOriginBytes = 3 * sizeof(double);

std::string Figure(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The run's centre in metres.
std::array<double, 3> Metres(const LocalOrigin& run, float unitsPerMetre) {
  std::array<double, 3> m{};
  for (size_t k = 0; k < 3; ++k) m[k] = run.offset[k] / static_cast<double>(unitsPerMetre);
  return m;
}

void Move(float (&p)[3], const std::array<double, 3>& shift) {
  for (size_t k = 0; k < 3; ++k)
    if (shift[k] != 0.0) p[k] = static_cast<float>(static_cast<double>(p[k]) + shift[k]);
}

bool Far(const float (&p)[3], const std::array<double, 3>& shift, const TargetCover& cover) {
  return cover.Far({static_cast<double>(p[0]) + shift[0], static_cast<double>(p[1]) + shift[1],
                    static_cast<double>(p[2]) + shift[2]});
}

}  // namespace

bool SavePaintOrigin(ISave& save, const LocalOrigin& origin, float unitsPerMetre) {
  if (!origin.Moved()) return true;
  const std::array<double, 3> metres = Metres(origin, unitsPerMetre);
  save.BeginChunk(kPaintOriginChunkId);
  ULONG written = 0;
  const bool ok = save.Write(metres.data(), kOriginBytes, &written) == IO_OK && written == kOriginBytes;
  save.EndChunk();
  return ok;
}

bool ReadPaintOrigin(const std::string& path, PaintOrigin& origin, std::string& error) {
  origin = PaintOrigin{};
  std::unique_ptr<ILoad> load = ILoad::FromFile(path, error);
  if (!load) return false;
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
    if (load->CurChunkLength() < kOriginBytes) {
      origin.note = chunk + " holds " + std::to_string(load->CurChunkLength()) + " bytes, not " +
                    std::to_string(kOriginBytes) + ": read as saying none";
    } else if (load->Read(metres.data(), kOriginBytes, &read) != IO_OK) {
      origin.note = chunk + " is cut short after " + std::to_string(read) + " of its " +
                    std::to_string(kOriginBytes) + " bytes: read as saying none";
    } else if (!(std::abs(metres[0]) <= kMostCoordinate && std::abs(metres[1]) <= kMostCoordinate &&
                 std::abs(metres[2]) <= kMostCoordinate)) {
      origin.note = chunk + " says a place beyond anything on or around the Earth: read as saying none";
    } else {
      origin.said = true;
      origin.metres = metres;
    }
    load->CloseChunk();
    break;  // the first one is the file's
  }
  return true;
}

std::array<double, 3> PaintShift(const std::array<double, 3>& fileMetres, const LocalOrigin& run,
                                 float unitsPerMetre) {
  const std::array<double, 3> runMetres = Metres(run, unitsPerMetre);
  std::array<double, 3> shift{};
  for (size_t k = 0; k < 3; ++k) shift[k] = (fileMetres[k] - runMetres[k]) * static_cast<double>(unitsPerMetre);
  return shift;
}

void MovePainted(std::vector<PaintedItem>& items, PaintSettings& settings, const std::array<double, 3>& shift) {
  for (PaintedItem& item : items) {
    Move(item.position, shift);
    for (wh::StrokePoint& p : item.points) Move(p.position, shift);
  }
  if (shift[2] != 0.0)
    settings.groundHeight = static_cast<float>(static_cast<double>(settings.groundHeight) + shift[2]);
}

std::size_t CountOffTargets(const std::vector<PaintedItem>& items, const std::array<double, 3>& shift,
                            const TargetCover& cover) {
  std::size_t off = 0;
  for (const PaintedItem& item : items) {
    bool far = true;
    if (item.isStroke && !item.points.empty()) {
      for (const wh::StrokePoint& p : item.points)
        if (!(far = Far(p.position, shift, cover))) break;
    } else {
      far = Far(item.position, shift, cover);
    }
    off += far;
  }
  return off;
}

UnsaidPlacement PlaceUnsaid(const std::vector<PaintedItem>& items, const LocalOrigin& run, float unitsPerMetre,
                            const TargetCover& cover) {
  UnsaidPlacement placed;
  placed.shift = PaintShift({}, run, unitsPerMetre);
  placed.offAboutFileOrigin = CountOffTargets(items, placed.shift, cover);
  if (placed.offAboutFileOrigin > 0 && run.Moved() && CountOffTargets(items, {}, cover) == 0) {
    placed.shift = {};
    placed.aboutRunCentre = true;
  }
  return placed;
}

std::string PlacementNote(std::size_t items, std::size_t off, const PaintOrigin& file, const LocalOrigin& run,
                          const UnsaidPlacement& unsaid) {
  if (file.said) return std::string();
  const std::string unsaidOrigin = "the file does not say the origin its positions are about";
  const std::string reach = "more than " + Figure(kPaintedReachMetres) + " m from every target";
  const std::string centre = "the targets' centre " + OriginText(run);
  if (unsaid.aboutRunCentre)
    return "read about " + centre + ": " + unsaidOrigin + ", and about (0, 0, 0) " +
           std::to_string(unsaid.offAboutFileOrigin) + " of " + std::to_string(items) + " would lie " + reach +
           ", so an earlier build likely saved it over these targets, about their centre; --save-paint writes it "
           "again with its origin";
  if (off == 0) return std::string();
  return std::to_string(off) + " of them lie " + reach + ", read about (0, 0, 0)" +
         (run.Moved() ? " as about " + centre : std::string()) + ": " + unsaidOrigin +
         ", and an earlier build likely saved it over targets far from the origin, about their centre. Load it over "
         "the targets it was painted on and save it again with --save-paint, which writes their centre into it, or "
         "paint them again";
}

}  // namespace wh::app
