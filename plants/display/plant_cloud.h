// The pieces of the plant point cloud that stand on their own: the axis of a
// plant triangle, the shadow cell keys, the point budget and per-triangle point
// counts, and the sun and eye the cloud is built for.
#pragma once

#include "common/vec_math.h"
#include "platform/host/core/time_value.h"
#include "platform/host/maths/point3.h"
#include "platform/win/win_types.h"

#include <cstdint>

class INode;
class WildholdObj;

// A triangle gets at most this many points.
inline constexpr int kMaxCloudPointsPerTriangle = 64;
// The preview cloud's budget never drops below this many points.
inline constexpr uint64_t kMinPreviewCloudPoints = 2000000;
// The shadow key of a triangle that got no points.
inline constexpr uint64_t kNoShadowCell = ~0ull;
// Milliseconds the camera must rest before the cloud follows a new eye.
inline constexpr unsigned kCloudEyeRestMs = 450;

// The axis of a triangle (9 floats) from the midpoint of its shortest edge
// (the first shortest in the order P1P2, P2P0, P0P1) to the opposite corner,
// turned so that base lies no higher than tip.
void TriangleAxis(const float* triangle, wh::Vec3& base, wh::Vec3& tip);

// The key of the 0.25 m shadow cell holding world point q: 21 bits per axis,
// the low bits of the cell index plus 2^20.
uint64_t ShadowCellKey(const wh::Vec3& q, float unitsPerMetre);

// Ring count and vertices per point for a point size.
int CloudRings(float pointSize);
inline int CloudVerticesPerPoint(float pointSize) { return 6 * CloudRings(pointSize) + 1; }
// Points to spend: cloudPoints million vertices over the vertices per point;
// the preview (no eye) gets at least kMinPreviewCloudPoints.
uint64_t CloudPointBudget(float cloudPoints, int verticesPerPoint, bool useEye);
// Points of triangle i whose share of the budget is x points: the whole part,
// one more with probability of the fraction, at most 64.
int CloudPointCount(double x, uint64_t i);

// The sun direction of the first directional light, on and shown, under node
// (depth first, a node before its children).
bool FindSunLight(INode* node, TimeValue t, Point3& dir);
// The eye and view direction of the active viewport when it is a live
// perspective view.
bool ViewportEye(Point3& eye, Point3& viewDir);
// Whether object's plant cloud was built for an eye that eye has moved away
// from by more than 5% of its distance to the plants (at least a metre).
bool CloudEyeMoved(WildholdObj* object, const Point3& eye);

// Registers the redraw watch that follows the active viewport's eye (once per
// process).
void RegisterCloudViewWatch();
// The watch's step after a viewport redraw: a new eye (re)starts the rest timer.
void CloudViewWatch();
// The rest timer's procedure: rebuilds the clouds of objects whose eye moved.
void CloudEyeTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
// The id of the pending rest timer (0 when none).
UINT_PTR PendingCloudEyeTimer();
// Kills the pending rest timer: the last plant object is gone, and the timer's
// procedure must not outlive the plug-in's code.
void StopCloudEyeTimer();
