#include "apps/city_block.h"

#include "apps/city_materials.h"
#include "common/hash.h"
#include "common/vec_math.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace wh::app {
namespace {

constexpr float kFloorHeight = 3.0f;
constexpr float kSillTop = 0.9f;     // above the floor: masonry below the windows
constexpr float kLintelBase = 2.4f;  // masonry above the windows
constexpr float kPier = 0.5f;        // masonry on each side of a window
constexpr float kBay = 3.5f;         // about one window per bay
constexpr float kAlley = 3.0f;       // paved gap between neighbouring buildings
constexpr float kMinBuilding = 5.0f;
constexpr float kShopSill = 0.5f;    // shop windows on the ground floor
constexpr float kShopTop = 2.6f;
constexpr int kTowerFloors = 15;     // 45 m
constexpr float kTowerSide = 12.0f;

using Rect = GroundRect;

class Emitter {
public:
    Emitter(TargetTriangles& t, bool shopWindows) : t_(t), shopWindows_(shopWindows) {}

    // Corners in counter-clockwise order seen from the side the face looks to.
    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, uint32_t id) {
        for (const Vec3& p : {a, b, c, a, c, d}) t_.triangles.insert(t_.triangles.end(), {p.x, p.y, p.z});
        t_.materialIds.insert(t_.materialIds.end(), {id, id});
    }

    // A horizontal face looking up.
    void Ground(const Rect& r, float z, uint32_t id) {
        if (r.x1 <= r.x0 || r.y1 <= r.y0) return;
        Quad({r.x0, r.y0, z}, {r.x1, r.y0, z}, {r.x1, r.y1, z}, {r.x0, r.y1, z}, id);
    }

    // The area between an outer and an inner rectangle, as four faces looking up.
    void Ring(const Rect& o, const Rect& i, uint32_t id) {
        Ground({o.x0, o.y0, o.x1, i.y0}, 0.0f, id);
        Ground({o.x0, i.y1, o.x1, o.y1}, 0.0f, id);
        Ground({o.x0, i.y0, i.x0, i.y1}, 0.0f, id);
        Ground({i.x1, i.y0, o.x1, i.y1}, 0.0f, id);
    }

    // A piece of wall over [u0, u1] along the edge from `from` in direction `along`
    // and [z0, z1] in height, looking to the right of the edge (outwards for edges
    // that run counter-clockwise around a footprint).
    void Wall(const Vec3& from, const Vec3& along, float u0, float u1, float z0, float z1, uint32_t id) {
        if (u1 <= u0 || z1 <= z0) return;
        const Vec3 a = from + along * u0, b = from + along * u1;
        Quad({a.x, a.y, z0}, {b.x, b.y, z0}, {b.x, b.y, z1}, {a.x, a.y, z1}, id);
    }

    // One facade: a masonry ground floor (or shop fronts), then per floor a sill and a
    // lintel band with a row of glass windows between masonry piers.
    void Facade(const Vec3& from, const Vec3& to, int floors, bool shop) {
        const Vec3 edge = to - from;
        const float length = Length(edge);
        const Vec3 along = edge * (1.0f / length);
        const int bays = std::max(1, static_cast<int>(std::lround(length / kBay)));
        const float bay = length / static_cast<float>(bays);
        if (shop) ShopFronts(from, along, length, bays, bay);
        else Wall(from, along, 0.0f, length, 0.0f, kFloorHeight, kCityMasonry);
        for (int f = 1; f < floors; ++f) {
            const float z = kFloorHeight * static_cast<float>(f);
            Wall(from, along, 0.0f, length, z, z + kSillTop, kCityMasonry);
            Wall(from, along, 0.0f, length, z + kLintelBase, z + kFloorHeight, kCityMasonry);
            for (int b = 0; b < bays; ++b) {
                const float u = bay * static_cast<float>(b);
                const bool window = bay > 2.0f * kPier + 0.5f;
                const float pier = window ? kPier : bay;
                Wall(from, along, u, u + pier, z + kSillTop, z + kLintelBase, kCityMasonry);
                if (!window) continue;
                Wall(from, along, u + kPier, u + bay - kPier, z + kSillTop, z + kLintelBase, kCityGlass);
                Wall(from, along, u + bay - kPier, u + bay, z + kSillTop, z + kLintelBase, kCityMasonry);
            }
        }
    }

    // A ground floor of shop windows between masonry piers, over a plinth and under a fascia.
    void ShopFronts(const Vec3& from, const Vec3& along, float length, int bays, float bay) {
        Wall(from, along, 0.0f, length, 0.0f, kShopSill, kCityMasonry);
        Wall(from, along, 0.0f, length, kShopTop, kFloorHeight, kCityMasonry);
        for (int b = 0; b < bays; ++b) {
            const float u = bay * static_cast<float>(b);
            const float pier = std::min(kPier, 0.5f * bay);
            Wall(from, along, u, u + pier, kShopSill, kShopTop, kCityMasonry);
            Wall(from, along, u + pier, u + bay - pier, kShopSill, kShopTop, kCityShopGlass);
            Wall(from, along, u + bay - pier, u + bay, kShopSill, kShopTop, kCityMasonry);
        }
    }

    // Facades 0 to 3 look south, east, north and west; the one numbered streetSide (-1:
    // none) gets shop fronts when the block has them.
    void Building(const Rect& r, int floors, int streetSide = -1) {
        const Vec3 c[4] = {{r.x0, r.y0, 0.0f}, {r.x1, r.y0, 0.0f}, {r.x1, r.y1, 0.0f}, {r.x0, r.y1, 0.0f}};
        for (int i = 0; i < 4; ++i) Facade(c[i], c[(i + 1) % 4], floors, shopWindows_ && i == streetSide);
        Ground(r, kFloorHeight * static_cast<float>(floors), kCityRoof);
    }

private:
    TargetTriangles& t_;
    bool shopWindows_;
};

CityBlockOptions Sanitised(CityBlockOptions o) {
    o.blocksX = std::clamp(o.blocksX, 1, 16);
    o.blocksY = std::clamp(o.blocksY, 1, 16);
    o.streetWidth = std::clamp(std::isfinite(o.streetWidth) ? o.streetWidth : 0.0f, 2.0f, 100.0f);
    o.pavementWidth = std::clamp(std::isfinite(o.pavementWidth) ? o.pavementWidth : 0.0f, 0.5f, 20.0f);
    o.buildingDepth = std::clamp(std::isfinite(o.buildingDepth) ? o.buildingDepth : 0.0f, kMinBuilding, 60.0f);
    // Room for the pavement, two rings of buildings and a courtyard.
    const float least = 2.0f * (o.pavementWidth + o.buildingDepth) + 6.0f;
    o.blockSize = std::clamp(std::isfinite(o.blockSize) ? o.blockSize : 0.0f, least, 1000.0f);
    o.minFloors = std::clamp(o.minFloors, 1, 60);
    o.maxFloors = std::clamp(o.maxFloors, o.minFloors, 60);
    return o;
}

// Building spans [begin, end) along a side of `length`, with alleys between them and,
// when asked, at either end. Spans are at least kMinBuilding long.
std::vector<std::pair<float, float>> BuildingSpans(float length, bool gapAtStart, bool gapAtEnd, Xorshift32Rng& rng) {
    std::vector<std::pair<float, float>> spans;
    float pos = gapAtStart ? kAlley : 0.0f;
    const float end = gapAtEnd ? length - kAlley : length;
    while (end - pos >= kMinBuilding) {
        float width = 10.0f + 12.0f * rng.Next01();
        if (end - (pos + width) < kAlley + kMinBuilding) width = end - pos;
        spans.emplace_back(pos, pos + width);
        pos += width + kAlley;
    }
    return spans;
}

// The buildings of one side of a block's ring and the paved alleys between them. The
// side runs along x (alongX) or y over [a0, a1], its depth over [d0, d1].
void RingSide(Emitter& e, bool alongX, float a0, float a1, float d0, float d1, bool gaps, int streetSide,
              const CityBlockOptions& o, Xorshift32Rng& rng) {
    auto rect = [&](float u0, float u1) {
        return alongX ? Rect{a0 + u0, d0, a0 + u1, d1} : Rect{d0, a0 + u0, d1, a0 + u1};
    };
    float paved = 0.0f;
    for (const auto& [u0, u1] : BuildingSpans(a1 - a0, gaps, gaps, rng)) {
        e.Ground(rect(paved, u0), 0.0f, kCityPavement);
        const int span = o.maxFloors - o.minFloors + 1;
        const int floors = o.minFloors + std::min(span - 1, static_cast<int>(rng.Next01() * static_cast<float>(span)));
        e.Building(rect(u0, u1), floors, streetSide);
        paved = u1;
    }
    e.Ground(rect(paved, a1 - a0), 0.0f, kCityPavement);
}

// Lawn with a square pond of `pondShare` of its side in the middle.
void LawnWithPond(Emitter& e, const Rect& r, float pondShare) {
    const float cx = 0.5f * (r.x0 + r.x1), cy = 0.5f * (r.y0 + r.y1);
    const float h = 0.5f * pondShare * std::min(r.x1 - r.x0, r.y1 - r.y0);
    const Rect pond{cx - h, cy - h, cx + h, cy + h};
    e.Ring(r, pond, kCityLawn);
    e.Ground(pond, 0.0f, kCityWater);
}

// The city block of the grid that is a park (a lawn and a pond, no buildings); -1 for none.
int ParkIndex(const CityBlockOptions& o) {
    const int blocks = o.blocksX * o.blocksY;
    return blocks >= 3 ? blocks / 2 : -1;
}

// Block (bx, by)'s ground inside its pavement ring.
Rect InnerBlock(const CityBlockOptions& o, int bx, int by) {
    const float pitch = o.blockSize + o.streetWidth;
    const float x0 = o.streetWidth + pitch * static_cast<float>(bx);
    const float y0 = o.streetWidth + pitch * static_cast<float>(by);
    const float P = o.pavementWidth;
    return {x0 + P, y0 + P, x0 + o.blockSize - P, y0 + o.blockSize - P};
}

// The courtyard inside a block's ring of buildings `depth` deep.
Rect CourtyardOf(const Rect& inner, float depth) {
    return {inner.x0 + depth, inner.y0 + depth, inner.x1 - depth, inner.y1 - depth};
}

}  // namespace

bool CityCourtyard(const CityBlockOptions& options, int bx, int by, GroundRect& courtyard) {
    const CityBlockOptions o = Sanitised(options);
    if (bx < 0 || by < 0 || bx >= o.blocksX || by >= o.blocksY || by * o.blocksX + bx == ParkIndex(o)) return false;
    courtyard = CourtyardOf(InnerBlock(o, bx, by), o.buildingDepth);
    return true;
}

CityBlockOptions SmallCityBlock() {
    CityBlockOptions o;
    o.blocksX = 1;
    o.blocksY = 1;
    o.blockSize = 40.0f;
    o.streetWidth = 8.0f;
    o.buildingDepth = 9.0f;
    o.minFloors = 2;
    o.maxFloors = 3;
    return o;
}

void BuildCityBlock(const CityBlockOptions& options, TargetTriangles& targets) {
    const CityBlockOptions o = Sanitised(options);
    Emitter e(targets, o.shopWindows);
    Xorshift32Rng rng{Lowbias32(o.seed + 0x9E3779B9u) | 1u};
    const float B = o.blockSize, S = o.streetWidth, D = o.buildingDepth;
    const float pitch = B + S;
    const float width = S + pitch * static_cast<float>(o.blocksX);
    const int park = ParkIndex(o);

    for (int j = 0; j <= o.blocksY; ++j) {
        const float y = pitch * static_cast<float>(j);
        e.Ground({0.0f, y, width, y + S}, 0.0f, kCityRoad);
    }
    for (int by = 0; by < o.blocksY; ++by) {
        const float y0 = S + pitch * static_cast<float>(by);
        for (int i = 0; i <= o.blocksX; ++i) {
            const float x = pitch * static_cast<float>(i);
            e.Ground({x, y0, x + S, y0 + B}, 0.0f, kCityRoad);
        }
        for (int bx = 0; bx < o.blocksX; ++bx) {
            const float x0 = S + pitch * static_cast<float>(bx);
            const Rect outer{x0, y0, x0 + B, y0 + B};
            const Rect inner = InnerBlock(o, bx, by);
            e.Ring(outer, inner, kCityPavement);
            if (by * o.blocksX + bx == park) {
                LawnWithPond(e, inner, 0.4f);
                continue;
            }
            // South and north sides run the whole length; west and east fit between.
            // Shop fronts face the street, the courtyard keeps its walls.
            RingSide(e, true, inner.x0, inner.x1, inner.y0, inner.y0 + D, false, 0, o, rng);
            RingSide(e, true, inner.x0, inner.x1, inner.y1 - D, inner.y1, false, 2, o, rng);
            RingSide(e, false, inner.y0 + D, inner.y1 - D, inner.x0, inner.x0 + D, true, 3, o, rng);
            RingSide(e, false, inner.y0 + D, inner.y1 - D, inner.x1 - D, inner.x1, true, 1, o, rng);
            LawnWithPond(e, CourtyardOf(inner, D), 0.25f);
        }
    }
    if (o.tower) {
        // An alley's width beyond the east road, halfway along it. With the aging
        // modifier's default seed it is one of the towers it ruins.
        const float height = S + pitch * static_cast<float>(o.blocksY);
        const float x0 = width + kAlley, y0 = 0.5f * (height - kTowerSide);
        e.Building({x0, y0, x0 + kTowerSide, y0 + kTowerSide}, kTowerFloors);
    }
}

}  // namespace wh::app
