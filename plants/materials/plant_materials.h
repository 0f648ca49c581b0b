// The plant material: a four-slot multi-material given to the plant node, one
// slot per plant part (the mesh's material ids), made of the host's Physical
// Material where it exists and of Standard materials where it does not.
#pragma once

#include "platform/host/core/strings.h"
#include "platform/host/materials/mtl.h"

class Animatable;
class INode;

struct PlantMaterialSlot {
  const wchar_t* name;
  Color colour;
  bool thin;  // leaves, petals and glow are seen from both sides
  bool glow;
};

// In material-id order: bark, leaf, petal, glow.
inline constexpr PlantMaterialSlot kPlantMaterialSlots[4] = {
    {L"Wildhold Bark", Color(0.28f, 0.22f, 0.15f), false, false},
    {L"Wildhold Leaf", Color(0.2f, 0.4f, 0.12f), true, false},
    {L"Wildhold Petal", Color(0.85f, 0.7f, 0.2f), true, false},
    {L"Wildhold Glow", Color(0.3f, 1.0f, 0.85f), true, true},
};
inline constexpr const wchar_t* kPlantMultiMaterialName = L"OstluneWildhold Plants";
inline constexpr Class_ID kPhysicalMaterialClassId{0x3D6B1CEC, 0xDEADC001};

// A new Physical Material named `name` with the slot's settings at time 0;
// null when the host cannot create that class.
Mtl* MakePlantMaterial(const MSTR& name, const Color& colour, bool thin, bool glow);

// Gives the node the four-slot plant multi-material when it has no material;
// a material of the user's is never replaced. Called after each plan and each
// committed paint stroke.
void AssignPlantMaterials(INode* node);

// Sets the first parameter whose internal name is exactly `name`, searched over
// the object's parameter blocks in order and within a block in parameter
// order, at t. Nothing is set when there is none, when its id is 0x8000 or
// above, or when it does not take the value; answers whether it was set.
bool SetParamByName(Animatable* object, const wchar_t* name, float value, TimeValue t);
bool SetParamByName(Animatable* object, const wchar_t* name, int value, TimeValue t);
bool SetParamByName(Animatable* object, const wchar_t* name, const AColor& value, TimeValue t);
