// Scene meshes as world triangles with city material ids, for measuring the
// targets and for the paint mode's ray.
#pragma once

#include "platform/host/core/time_value.h"

#include <cstddef>
#include <vector>

class INode;
class Object;

// Whether the node's base object is a city-generator (OstluneCity) object.
bool IsCityObject(INode* node);

// Faces AppendWorldFaces left out, by reason.
struct LeftOutFaces {
  std::size_t missingVertex = 0;  // naming a vertex the mesh lacks
  std::size_t notFinite = 0;      // with a corner that is not a finite point in the world
};

// Appends the faces of `evaluated` (the node's evaluated object) as a triangle
// mesh at t, in world space, and one id per face: its material id + 1 on a city
// object, else 0. Faces that name a missing vertex or have a corner that is not
// finite are broken scene data and are left out (counted in `leftOut` when given).
// False, with nothing appended, when the object has no triangle form.
template <class Id>
bool AppendWorldFaces(INode* node, Object* evaluated, TimeValue t, bool city, std::vector<float>& triangles,
                      std::vector<Id>& ids, LeftOutFaces* leftOut = nullptr);
