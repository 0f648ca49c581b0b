// Camera rays of the pass kernel and the display finish: perspective and orthographic
// rays through a point of a pixel, the shutter's camera between the previous frame's
// and this one's, the thin lens, and the projection of a world point back to pixels
// (for the motion elements).
#pragma once

#include "common/host_device.h"
#include "engines/gpu/device_math.h"
#include "engines/gpu/passes/pass_random.h"
#include "engines/gpu/view_dev.h"
#include "engines/records/gpu_camera.h"

#include <math.h>

namespace owgpu {

struct Ray {
    float3 origin;
    float3 direction;  // unit
};

// A camera's frame as device vectors; the view looks along minus forward.
struct CameraFrame {
    float3 origin, right, up, forward;
};

WH_HD inline float3 FromVec3(const wh::Vec3& v) { return V3(v.x, v.y, v.z); }

WH_HD inline CameraFrame FrameOf(const Camera& c) {
    CameraFrame f;
    f.origin = FromVec3(c.origin);
    f.right = FromVec3(c.right);
    f.up = FromVec3(c.up);
    f.forward = FromVec3(c.forward);
    return f;
}

// Screen coordinates of image point (px, py) in pixels: -1..1 left to right, 1..-1
// top to bottom.
WH_HD inline float2 ScreenPoint(float px, float py, int32_t width, int32_t height) {
    return make_float2(2.0f * px / static_cast<float>(width) - 1.0f, 1.0f - 2.0f * py / static_cast<float>(height));
}

WH_HD inline float3 PerspectiveDirection(const CameraFrame& c, float2 s, float tanHalfFov, float aspect) {
    return Normalise(c.right * (s.x * tanHalfFov) + c.up * (s.y * tanHalfFov * aspect) - c.forward);
}

// The view direction through the centre of pixel (x, y), no jitter: what the display
// finish shows the background along.
WH_HD inline float3 PixelCentreDirection(const Camera& camera, float tanHalfFov, float aspect, int32_t x, int32_t y,
                                         int32_t width, int32_t height) {
    const CameraFrame c = FrameOf(camera);
    if (camera.ortho != 0) return -c.forward;
    const float2 s = ScreenPoint(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, width, height);
    return PerspectiveDirection(c, s, tanHalfFov, aspect);
}

WH_HD inline CameraFrame LerpFrame(const CameraFrame& a, const CameraFrame& b, float t) {
    CameraFrame f;
    f.origin = Lerp(a.origin, b.origin, t);
    f.right = Lerp(a.right, b.right, t);
    f.up = Lerp(a.up, b.up, t);
    f.forward = Lerp(a.forward, b.forward, t);
    return f;
}

// The camera ray of pixel (x, y) in pass n: jittered after the first pass, moved along
// the shutter towards the previous camera with motion blur, and through the lens with
// depth of field (both for perspective views only).
WH_HD inline Ray PassCameraRay(const ViewDev& v, int32_t x, int32_t y, int32_t n, const PixelRandom& r) {
    const float2 offset = SubPixelOffset(r, n);
    const float2 s = ScreenPoint(static_cast<float>(x) + offset.x, static_cast<float>(y) + offset.y, v.width, v.height);
    CameraFrame c = FrameOf(v.camera);
    Ray ray;
    if (v.camera.ortho != 0) {
        ray.origin = c.origin + c.right * (s.x * v.halfOrthoWidth) + c.up * (s.y * v.halfOrthoWidth * v.aspect);
        ray.direction = Normalise(-c.forward);
        return ray;
    }
    if (v.motionBlur != 0 && v.previousValid != 0 && n > 0) {
        const float shutterTime = Frac(7.13f * r.r3 + kGoldenSquared * static_cast<float>(n)) * v.shutter;
        c = LerpFrame(c, FrameOf(v.previousCamera), shutterTime);
    }
    ray.origin = c.origin;
    ray.direction = PerspectiveDirection(c, s, v.tanHalfFov, v.aspect);
    if (v.lensRadius > 0.0f && v.focusDistance > 0.0f) {
        const float3 focus =
            ray.origin + ray.direction * (v.focusDistance / MaxF(-Dot(ray.direction, c.forward), 0.001f));
        const float radius = sqrtf(Frac(11.7f * r.r1 + kSequenceX * static_cast<float>(n))) * v.lensRadius;
        const float angle = 2.0f * kPi * Frac(13.1f * r.r2 + kSequenceY * static_cast<float>(n));
        ray.origin = ray.origin + c.right * (radius * cosf(angle)) + c.up * (radius * sinf(angle));
        ray.direction = Normalise(focus - ray.origin);
    }
    return ray;
}

// Pixel coordinates of world point p seen by `camera` (the view's image size and
// aspect); false behind a perspective camera.
WH_HD inline bool ProjectToPixel(const Camera& camera, float aspect, int32_t width, int32_t height, float3 p,
                                 float2* out) {
    const CameraFrame c = FrameOf(camera);
    const float3 rel = p - c.origin;
    const float x = Dot(rel, c.right), y = Dot(rel, c.up), z = Dot(rel, c.forward);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    if (camera.ortho != 0) {
        const float half = camera.orthoWidth * 0.5f;
        *out = make_float2((x / half + 1.0f) * 0.5f * w, (1.0f - y / (half * aspect)) * 0.5f * h);
        return true;
    }
    if (!(z < -1e-4f)) return false;
    const float tanHalf = tanf(camera.fov * 0.5f);
    *out = make_float2((1.0f - x / (tanHalf * z)) * 0.5f * w, (1.0f + y / (tanHalf * aspect * z)) * 0.5f * h);
    return true;
}

}  // namespace owgpu
