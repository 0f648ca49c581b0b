// A PlantMesh as Wavefront OBJ: one group and material per plant part, the triangle's
// colour on each of its corners (`v x y z r g b`), and a material library beside it.
#pragma once

#include "apps/files/atomic_file.h"
#include "apps/origin/local_origin.h"
#include "growth/generator/plant_mesh.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace wh::app {

// Numbers as the OBJ writers put them: a float as the shortest text that reads back
// to the same value, a count in decimal.
void AppendFloat(std::string& out, float v);
void AppendUint(std::string& out, size_t v);

// A coordinate of the scene where the targets' file has it: the float as AppendFloat
// gives it on an axis whose origin was kept (offset 0), else offset + v in double, as
// the shortest plain decimal that reads back to that double.
void AppendCoordinate(std::string& out, float v, double offset);

// The material of one plant part: its name and diffuse colour. The glow part's
// colour is also its emission.
struct PartLook {
    std::string name;
    float r = 0.5f, g = 0.5f, b = 0.5f;
};
using PartLooks = std::array<PartLook, kPlantPartCount>;

// The parts' names (bark, leaf, petal, glow) in the plant material's colours.
PartLooks DefaultPartLooks();

// The OBJ text of `mesh`, one group per part using its material, referring to
// the material library `mtlFileName`. Names become one token each (blanks as '_').
// threads: 0 uses the hardware count; every count gives the same text. The mesh lies
// about `origin`, and its positions are written where the targets' file has them
// (AppendCoordinate).
std::string FormatPlantObj(const PlantMesh& mesh, const std::string& mtlFileName,
                           const PartLooks& looks = DefaultPartLooks(), unsigned threads = 0,
                           const LocalOrigin& origin = {});

// The same text handed to `put` piece by piece as it is made, formatting blocks of
// triangles on the worker pool meanwhile; stops when put returns false.
void StreamPlantObj(const PlantMesh& mesh, const std::string& mtlFileName, const TextSink& put,
                    const PartLooks& looks = DefaultPartLooks(), unsigned threads = 0,
                    const LocalOrigin& origin = {});

// The material library of the four plant parts.
std::string FormatPlantMtl(const PartLooks& looks = DefaultPartLooks());

// Where the material library of an OBJ file goes: beside the file written (for a
// symbolic link, the file it leads to), under its name with the extension .mtl.
std::string MtlPathFor(const std::string& objPath);

// Whether objPath may name an OBJ: not one that ends in .mtl, the extension of its
// library. False with an error.
bool CheckPlantObjName(const std::string& objPath, std::string& error);

// What can be told of objPath and its material library before the mesh is made
// (CheckPlantObjName, and CheckOutputPath for both). False with an error.
bool CheckPlantObjPath(const std::string& objPath, std::string& error);

// The files of `mesh` as an OBJ at objPath: its material library, then the OBJ,
// made as it is written (mesh must outlive the write). threads and origin: as for
// FormatPlantObj.
std::vector<FileContents> PlantObjFiles(const PlantMesh& mesh, const std::string& objPath,
                                       const PartLooks& looks = DefaultPartLooks(), unsigned threads = 0,
                                       const LocalOrigin& origin = {});

// Writes `mesh` to objPath and its material library beside it, each whole or not at
// all. False with an error text when a file cannot be written. threads and origin: as
// for FormatPlantObj.
bool WritePlantObj(const PlantMesh& mesh, const std::string& objPath, std::string& error,
                   const PartLooks& looks = DefaultPartLooks(), unsigned threads = 0,
                   const LocalOrigin& origin = {});

}  // namespace wh::app
