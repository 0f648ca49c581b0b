// The host's procedural maps. Each reads its parameters when it is updated and
// evaluates from those copies, so evaluation only reads.
#include "platform/host/materials/builtin_maps.h"

#include "platform/host/materials/block_backed.h"
#include "platform/host/materials/builtin_classes.h"

#include <cmath>
#include <cstdint>

namespace simhost {

namespace {

// Blends each channel, alpha included: s = 0 gives a, s = 1 gives b, and s = 0.25 between opaque
// black and white gives 0.25 grey with alpha 1.
AColor Mix(const AColor& a, const AColor& b, float s) {
  return AColor(a.r + (b.r - a.r) * s, a.g + (b.g - a.g) * s, a.b + (b.b - a.b) * s, a.a + (b.a - a.a) * s);
}

// Two colours, each of which a map can replace, and the coordinate generator
// (reference after the block); the base of the checker and the noise.
class TwoColourMap : public BlockBacked<Texmap> {
public:
  // The generator is stored after the block's references, at index BlockCount(), and is reached as
  // extra reference 0.
  TwoColourMap(ParamBlockDesc2* desc, MtlBase* generator) : BlockBacked({desc}) {
    ReplaceReference(BlockCount(), generator);
  }
  ~TwoColourMap() override { DeleteAllRefs(); }

  void Update(TimeValue t, Interval& valid) override {
    IParamBlock2* pb = GetParamBlock(0);
    // Ids 0 to 3 are the ones AddColourParams assigns. ReadMore then lets a subclass copy its own
    // parameters in the same pass.
    colour_[0] = pb->GetAColor(0, t);
    colour_[1] = pb->GetAColor(1, t);
    map_[0] = pb->GetTexmap(2, t);
    map_[1] = pb->GetTexmap(3, t);
    ReadMore(pb, t);
    BlockBacked::Update(t, valid);
    // The blocks' and sub-maps' validity narrows valid, so an animated colour limits the interval
    // returned to the caller.
    valid &= Validity(t);
  }

  static void AddColourParams(ParamBlockDesc2& d) {
    d.AddParam(0, L"color1", TYPE_FRGBA, P_ANIMATABLE).Default(AColor(0.0f, 0.0f, 0.0f, 1.0f));
    d.AddParam(1, L"color2", TYPE_FRGBA, P_ANIMATABLE).Default(AColor(1.0f, 1.0f, 1.0f, 1.0f));
    d.AddParam(2, L"map1", TYPE_TEXMAP, 0);
    d.AddParam(3, L"map2", TYPE_TEXMAP, 0);
  }

protected:
  virtual void ReadMore(IParamBlock2*, TimeValue) {}
  // A connected map replaces the colour entirely and is evaluated with the same shading context.
  AColor Side(int i, ShadeContext& sc) { return map_[i] ? map_[i]->EvalColor(sc) : colour_[i]; }
  int NumExtraRefs() override { return 1; }
  RefTargetHandle GetExtraRef(int i) override { return i == 0 ? generator_ : nullptr; }
  void SetExtraRef(int i, RefTargetHandle r) override {
    if (i == 0) generator_ = static_cast<MtlBase*>(r);
  }

  MtlBase* generator_ = nullptr;

  // Read at the last update (time 0 until then).
  AColor colour_[2] = {AColor(0.0f, 0.0f, 0.0f, 1.0f), AColor(1.0f, 1.0f, 1.0f, 1.0f)};
  Texmap* map_[2] = {nullptr, nullptr};
};

// The checker has no parameters beyond the four shared ones.
void FillChecker(ParamBlockDesc2& d) { TwoColourMap::AddColourParams(d); }

class CheckerMap : public TwoColourMap {
public:
  // All checkers share one descriptor, built on first use by HostBlockDesc.
  CheckerMap() : TwoColourMap(HostBlockDesc<FillChecker>(0, L"parameters"), GetNewDefaultUVGen()) {}

  Class_ID ClassID() override { return CHECKER_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Checker"; }
  UVGen* GetTheUVGen() override { return static_cast<UVGen*>(generator_); }

  AColor EvalColor(ShadeContext& sc) override {
    Point2 uv, duv;
    if (UVGen* gen = GetTheUVGen()) gen->GetUV(sc, uv, duv);
    // Parity of the check, kept in floating point so huge coordinates stay defined.
    const double cells = std::floor(2.0 * uv.x) + std::floor(2.0 * uv.y);
    // fabs makes negative sums such as -1 count as odd. A non-finite sum gives side 0.
    const bool second = std::isfinite(cells) && std::fmod(std::fabs(cells), 2.0) == 1.0;
    return Side(second ? 1 : 0, sc);
  }
};

// Value noise on the integer lattice, smoothly interpolated: 0 .. 1.
float LatticeValue(int64_t x, int64_t y, int64_t z) {
  // Mixes the three integer coordinates into a 32-bit hash.
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               static_cast<uint32_t>(z) * 83492791u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  // Keeps the top 24 bits and divides by 2^24, so the result lies in [0, 1).
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

float ValueNoise(const Point3& p) {
  // Far or broken coordinates give the lattice's value at the origin.
  double c[3] = {p.x, p.y, p.z};
  for (double& v : c)
    if (!std::isfinite(v) || std::fabs(v) > 1e9) v = 0.0;
  const double fx = std::floor(c[0]), fy = std::floor(c[1]), fz = std::floor(c[2]);
  const auto x = static_cast<int64_t>(fx), y = static_cast<int64_t>(fy), z = static_cast<int64_t>(fz);
  // This is smoothstep 3t^2 - 2t^3. Its slope is 0 at t = 0 and t = 1, so neighbouring cells join
  // without creases; t = 0.5 gives 0.5.
  const auto smooth = [](double t) { return static_cast<float>(t * t * (3.0 - 2.0 * t)); };
  const float u = smooth(c[0] - fx), v = smooth(c[1] - fy), w = smooth(c[2] - fz);
  const auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
  // Blends the eight cell corners, first along x, then y, then z. At integer points the result is
  // the corner's value exactly.
  const float x00 = lerp(LatticeValue(x, y, z), LatticeValue(x + 1, y, z), u);
  const float x10 = lerp(LatticeValue(x, y + 1, z), LatticeValue(x + 1, y + 1, z), u);
  const float x01 = lerp(LatticeValue(x, y, z + 1), LatticeValue(x + 1, y, z + 1), u);
  const float x11 = lerp(LatticeValue(x, y + 1, z + 1), LatticeValue(x + 1, y + 1, z + 1), u);
  return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

void FillNoise(ParamBlockDesc2& d) {
  TwoColourMap::AddColourParams(d);
  // Id 4 follows the four shared parameters; ReadMore reads it by this id.
  d.AddParam(4, L"size", TYPE_FLOAT, P_ANIMATABLE).Default(25.0f);
}

class NoiseMap : public TwoColourMap {
public:
  NoiseMap() : TwoColourMap(HostBlockDesc<FillNoise>(0, L"parameters"), GetNewDefaultXYZGen()) {}

  Class_ID ClassID() override { return NOISE_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Noise"; }
  XYZGen* GetTheXYZGen() override { return static_cast<XYZGen*>(generator_); }

  AColor EvalColor(ShadeContext& sc) override {
    Point3 p, dp;
    if (XYZGen* gen = GetTheXYZGen()) gen->GetXYZ(sc, p, dp);
    // The point is divided by size, so size 25 makes one lattice cell 25 units wide. A zero,
    // negative or NaN size leaves the point unscaled.
    const float n = ValueNoise(size_ > 0.0f ? p / size_ : p);
    // Noise 0 gives side 0 and noise 1 gives side 1, each of which may be a map.
    return Mix(Side(0, sc), Side(1, sc), n);
  }

protected:
  // Only size is extra here; the colours and maps are copied by TwoColourMap::Update.
  void ReadMore(IParamBlock2* pb, TimeValue t) override { size_ = pb->GetFloat(4, t); }

private:
  float size_ = 25.0f;
};

void FillNormalBump(ParamBlockDesc2& d) {
  d.AddParam(0, L"normal_map", TYPE_TEXMAP, 0);
  d.AddParam(1, L"mult_spin", TYPE_FLOAT, P_ANIMATABLE).Default(1.0f);
  d.AddParam(2, L"bump_map", TYPE_TEXMAP, 0);
  d.AddParam(3, L"bump_spin", TYPE_FLOAT, P_ANIMATABLE).Default(1.0f);
}

// Shows the normal map it wraps, or a flat normal without one.
class NormalBumpMap : public BlockBacked<Texmap> {
public:
  NormalBumpMap() : BlockBacked({HostBlockDesc<FillNormalBump>(0, L"parameters")}) {}
  ~NormalBumpMap() override { DeleteAllRefs(); }

  Class_ID ClassID() override { return NORMAL_BUMP_CLASS_ID; }
  void GetClassName(MSTR& s, bool) const override { s = L"Normal Bump"; }

  void Update(TimeValue t, Interval& valid) override {
    // Copies the wrapped map for EvalColor; it stays null until the first update.
    normal_ = GetParamBlock(0)->GetTexmap(0, t);
    BlockBacked::Update(t, valid);
    valid &= Validity(t);
  }
  AColor EvalColor(ShadeContext& sc) override {
    // Without a wrapped map, (0.5, 0.5, 1) is the tangent-space normal (0, 0, 1) encoded as a
    // colour.
    return normal_ ? normal_->EvalColor(sc) : AColor(0.5f, 0.5f, 1.0f, 1.0f);
  }

private:
  Texmap* normal_ = nullptr;
};

}  // namespace

// Each call creates a new map with its own generator; the built-in class table creates them
// through these functions.
Texmap* NewCheckerMap() { return new CheckerMap(); }
Texmap* NewNoiseMap() { return new NoiseMap(); }
Texmap* NewNormalBumpMap() { return new NormalBumpMap(); }

}  // namespace simhost
