// What the surface measuring found around one sample: nine floats, in this order.
#pragma once

namespace wh {

struct Fields {
    float skyView = 0.0f;    // share of sky rays that hit nothing
    float rain = 0.0f;       // rain reaching the surface, 0..1
    float sun = 0.0f;        // sunlight, 0..1
    float open = 0.0f;       // share of sky rays that hit nothing within the open radius
    float streaks = 0.0f;    // rain streaks under a ledge above a steep surface
    float sheltered = 0.0f;  // 1 under an overhang above a steep surface
    float drop = 0.0f;       // metres above the floor below (0 for floors)
    float height = 0.0f;     // metres above the scene's lowest point
    float side = 1.0f;       // -1 when measured on the back of its surface
};
static_assert(sizeof(Fields) == 36, "Fields is nine packed floats");

}  // namespace wh
