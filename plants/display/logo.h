// The plant object's logo: a line-drawn plant figure with the product name in a
// stroke font, lying in the object's XY plane at its pivot, and the filled
// outline that gives the object its bounds and its viewport hits.
#pragma once

#include "platform/host/scene/object.h"

#include <vector>

// Logo sizes outside 0.01 .. 100,000 (NaN included) read as 1.
float SaneLogoSize(float size);

// Line lists: consecutive pairs of points are segments.
void DrawLogoSegment(std::vector<Point3>& lines, const Point3& origin, float x0, float y0, float x1, float y1);
// n segments round the circle, from angle 0 counter-clockwise.
void DrawLogoCircle(std::vector<Point3>& lines, const Point3& origin, float cx, float cy, float r, int n);
// Triangle lists: 16 triangles fanning round the ellipse's centre.
void AddEllipse(std::vector<Point3>& triangles, float cx, float cy, float rx, float ry);

// The logo's line picture at a logo size: the icon, then the text.
std::vector<Point3> BuildLogo(float size);
// The logo's outline triangles at a logo size: leaf discs, body, side leaves and
// the box of the text.
std::vector<Point3> BuildLogoOutline(float size);

// Whether any part of the segment p0-p1 lies in the closed rectangle.
bool SegmentHitsRect(const Point2& p0, const Point2& p1, float xmin, float ymin, float xmax, float ymax);
