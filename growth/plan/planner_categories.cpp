// What grows on which surface: the city material id categories and the placement
// rows of every category but walls (walls grow ivy, see growth_planner.cpp).
#include "common/hash.h"
#include "growth/plan/planner_pass.h"

#include <cmath>

namespace wh {

// Listed ids map straight to a kind; any other id from 71 to 136 counts as lawn, and everything
// else is other. For example, 100 gives lawn and 137 gives other. No listed id falls inside 71 to
// 136, so the order of the two checks changes nothing.
SurfaceKind SurfaceCategory(uint32_t id) {
    switch (id) {
        case 4: case 28: case 29: case 30:
        case 55: case 56: case 57: case 58: case 59: case 60:
            return kSurfaceWall;
        case 13: case 14:
            return kSurfaceBare;
        case 5: case 16: case 19:
            return kSurfaceRoof;
        case 1: case 8: case 12:
            return kSurfaceHardGround;
        case 2:
            return kSurfacePaving;
        case 9: case 40: case 69:
            return kSurfaceSoftGround;
        case 39:
            return kSurfaceLawn;
        case 18:
            return kSurfaceBalcony;
        case 31: case 32: case 33: case 34:
            return kSurfaceVehicle;
        default:
            break;
    }
    if (id >= 71 && id <= 136) return kSurfaceLawn;  // parks
    return kSurfaceOther;
}

namespace {

// Ground rows shared by hard (3) and soft (5) ground; soft ground has more weeds and
// grass and less tall grass.
void PlaceGround(PlannerRun& run, bool soft, const PlannerSample& s, const Fields& F) {
    const uint32_t h = s.h;
    const float f = s.f, r0 = s.r0, wet = s.wet, sh = s.sh, o = s.o, early = s.early;
    const PlannerSettings& set = *run.settings;
    const PlannerBrushIndices& b = run.brushes;
    // Base densities that the enclosure term o is added to. With o = 0.5 the weeds factor is 1.4
    // on soft ground and 1.08 on hard ground; tall grass takes 5 or 7 as its whole base.
    const float k1 = soft ? 0.4f : 0.08f;
    const float k2 = soft ? 0.5f : 0.15f;
    const float k3 = soft ? 5.0f : 7.0f;

    // r0 picks the brush: below 0.5 gives weeds, up to 0.75 gives dandelions, and above that gives
    // poppies. Each later row XORs h with its own constant, so the rows do not share one seed.
    ScatterPlants(run, kRoleWeeds, r0 < 0.5f ? b.weeds : (r0 < 0.75f ? b.dandelions : b.redPoppies), s,
                  (2.0f * o + k1) * set.weeds * wet * sh * f, h, {1.0f, early, 10.0f, 1.2f});
    ScatterPlants(run, kRoleGrass, F.sun > 0.45f ? b.dryGrass : b.wildGrass, s,
                  (1.2f * o + k2) * set.grass * sh * f, h ^ 0x9E37u, {1.0f, 2.0f * early, 14.0f, 1.5f});
    // Tall grass needs some open sky. Its density runs from 0.6 of k3 in full shade to the whole
    // of k3 in full sun.
    if (F.skyView > 0.25f)
        ScatterPlants(run, kRoleMeadow, b.tallGrass, s, k3 * set.meadow * sh * f * (0.4f * F.sun + 0.6f),
                      h ^ 0x4D4Du, {1.0f, 6.0f, 25.0f, 2.5f});
    // Bushes grow only in enclosed places; an r0 of 0.7 or more swaps the bush for a fern.
    if (o > 0.3f)
        ScatterPlants(run, kRoleBushes, r0 >= 0.7f ? b.fern : b.bush, s, 0.12f * o * set.grass * f,
                      h ^ 0x7F4Au, {1.0f, 8.0f, 28.0f, 5.0f});
    // Trees need more open sky than tall grass does; about one sample in seven (r0 of 0.85 or
    // more) gets a dead tree.
    if (F.skyView > 0.45f)
        ScatterPlants(run, kRoleTrees, r0 >= 0.85f ? b.deadTree : b.youngTree, s, 0.006f * set.trees * f,
                      h ^ 0x3C6Eu, {1.4f, 10.0f, 35.0f, 14.0f});
}

// Roofs (2) and balconies (7), on faces that look up.
void PlaceRoof(PlannerRun& run, bool balcony, const PlannerSample& s, const Fields& F) {
    const uint32_t h = s.h;
    const float f = s.f, r0 = s.r0, wet = s.wet, early = s.early;
    const PlannerSettings& set = *run.settings;
    const PlannerBrushIndices& b = run.brushes;
    // Moss thins with sun: full sun halves the density.
    ScatterPlants(run, kRoleMoss, b.mossClumps, s, (1.0f - 0.5f * F.sun) * set.moss * 1.2f * wet * f, h,
                  {1.0f, 2.0f * early, 18.0f, 2.0f});
    ScatterPlants(run, kRoleGrass, b.wildGrass, s, 0.3f * set.grass * F.rain * f, h ^ 0x9E37u,
                  {1.0f, 6.0f, 25.0f, 2.0f});
    // Balconies stop after their own row, so they never get the roof's bushes or trees.
    if (balcony) {
        ScatterPlants(run, kRoleBalconies, r0 < 0.5f ? b.fern : (r0 < 0.8f ? b.bush : b.weeds), s,
                      0.15f * set.balconies * f, h ^ 0x1234u, {0.7f, 4.0f, 22.0f, 4.0f});
        return;
    }
    // Roof bushes and trees scale with rain; with F.rain at 0 these rows have zero density, which
    // scatters nothing.
    ScatterPlants(run, kRoleBushes, b.bush, s, 0.02f * set.grass * F.rain * f, h ^ 0x7F4Au,
                  {0.8f, 12.0f, 35.0f, 6.0f});
    ScatterPlants(run, kRoleTrees, b.youngTree, s, 0.002f * set.trees * F.rain * f, h ^ 0x3C6Eu,
                  {0.8f, 18.0f, 45.0f, 12.0f});
}

void PlaceLawn(PlannerRun& run, const PlannerSample& s, const Fields& F) {
    const uint32_t h = s.h;
    const float f = s.f, r0 = s.r0;
    const PlannerSettings& set = *run.settings;
    const PlannerBrushIndices& b = run.brushes;
    ScatterPlants(run, kRoleGrass, F.sun > 0.5f ? b.dryGrass : b.wildGrass, s, 4.0f * set.grass * f, h,
                  {1.2f, 0.0f, 4.0f, 1.0f});
    ScatterPlants(run, kRoleMeadow, b.tallGrass, s, 5.0f * set.meadow * f, h ^ 0x4D4Du, {1.0f, 2.0f, 10.0f, 2.0f});
    ScatterPlants(run, kRoleBushes, b.bush, s, 0.15f * set.grass * f, h ^ 0x7F4Au, {1.1f, 3.0f, 18.0f, 5.0f});
    ScatterPlants(run, kRoleTrees, r0 >= 0.9f ? b.deadTree : b.youngTree, s, 0.02f * set.trees * f,
                  h ^ 0x3C6Eu, {1.6f, 5.0f, 30.0f, 15.0f});
}

void PlaceVehicle(PlannerRun& run, const PlannerSample& s, const Fields& F) {
    const uint32_t h = s.h;
    const float f = s.f, r0 = s.r0, up = s.up;
    const PlannerSettings& set = *run.settings;
    const PlannerBrushIndices& b = run.brushes;
    // Faces that point well upwards, such as a roof or bonnet, take small plants.
    if (up > 0.6f)
        ScatterPlants(run, kRoleVehicles, r0 < 0.5f ? b.mossClumps : (r0 < 0.8f ? b.wildGrass : b.weeds), s,
                      2.5f * set.onCars * f, h, {0.6f, 2.0f, 15.0f, 1.5f});
    // Only near-vertical faces (|up| below 0.5) go on, and only where F.drop is under 1.6.
    if (!(std::fabs(up) < 0.5f && F.drop < 1.6f)) return;

    const float density = 0.9f * set.onCars * f;
    const PlacementShape shape{1.0f, 4.0f, 22.0f, 4.0f};
    if (run.estimating) {
        // Counted as bushes; where the ground beside the vehicle is is not searched here.
        ScatterPlants(run, kRoleVehicles, b.bush, s, density, h ^ 0x55AAu, shape);
        return;
    }
    // The brush and density are checked before the ray cast, so no cast is made when nothing would
    // be placed.
    const int32_t brush = r0 >= 0.6f ? b.fern : b.bush;
    if (brush < 0 || !(density > 0.0f)) return;
    // Beside the vehicle: look for the ground 0.7 m out from the side, up to 3 m down.
    const float upm = run.unitsPerMetre;
    // q is moved sideways along the horizontal part of the normal, flipped by F.side, then raised
    // 1 m. For example, with unitsPerMetre 100, normal (1,0,0) and side -1, q is the position plus
    // (-70, 0, 100). The normal's z is dropped, so the offset is exactly 0.7 m only for a
    // horizontal normal.
    const Vec3 q = s.position + Vec3(F.side * s.normal.x, F.side * s.normal.y, 0.0f) * (0.7f * upm) +
                   Vec3(0.0f, 0.0f, upm);
    float t = 0.0f;
    Vec3 hitNormal;
    int32_t triangle = -1;
    // The ray starts 1 m up, so a 3 m limit reaches 2 m below the sample. A miss or a farther hit
    // places nothing.
    if (!whbvh::BvhRayCast(*run.bvh, q, Vec3(0.0f, 0.0f, -1.0f), t, hitNormal, triangle) || t >= 3.0f * upm)
        return;
    // The hit lies straight below q, t units down.
    const Vec3 ground = q - Vec3(0.0f, 0.0f, t);
    // The plant goes at the found ground point with the hit's normal, in place of the sample's
    // own.
    ScatterPlants(run, kRoleVehicles, brush, s, density, h ^ 0x55AAu, shape, &ground, &hitNormal);
}

}  // namespace

void PlaceByCategory(PlannerRun& run, SurfaceKind category, const PlannerSample& s, const Fields& F) {
    switch (category) {
        case kSurfaceHardGround:
        case kSurfaceSoftGround:
            PlaceGround(run, category == kSurfaceSoftGround, s, F);
            break;
        case kSurfacePaving: {
            const PlannerBrushIndices& b = run.brushes;
            // Paving births are pulled earlier in wet places: the whole window, from 0.3·early to
            // 4·early, shrinks with early.
            ScatterPlants(run, kRoleWeeds, s.r0 < 0.55f ? b.weeds : (s.r0 < 0.85f ? b.wildGrass : b.dandelions),
                          s, 5.0f * run.settings->weeds * s.wet * s.f, s.h,
                          {1.0f, 0.3f * s.early, 4.0f * s.early, 1.0f});
            break;
        }
        case kSurfaceRoof:
        case kSurfaceBalcony:
            // Roof and balcony faces steeper than up 0.7 grow nothing.
            if (s.up > 0.7f) PlaceRoof(run, category == kSurfaceBalcony, s, F);
            break;
        case kSurfaceLawn:
            PlaceLawn(run, s, F);
            break;
        case kSurfaceVehicle:
            PlaceVehicle(run, s, F);
            break;
        default:
            break;  // walls are handled by the caller; bare and other surfaces grow nothing
    }
}

}  // namespace wh
