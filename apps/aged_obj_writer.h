// Aged building meshes as Wavefront OBJ: one group per object, a material per id
// (named by the id, as the host shows it; 201 to 204 always listed), and grime,
// moss and salt as each vertex's colour (`v x y z grime moss salt`).
#pragma once

#include "apps/files/atomic_file.h"
#include "apps/origin/local_origin.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wh::app {

struct AgedMesh {
    std::string name;
    std::vector<float> positions;  // 3 per vertex
    std::vector<uint32_t> faces;   // 3 per face
    std::vector<int> ids;          // per face, 1-based
    std::vector<float> values;     // 3 per vertex: grime, moss, salt
};

// Where the aged meshes of a job go: `<out>_aged.obj` beside the plants' OBJ.
std::string AgedPathFor(const std::string& objPath);

// The OBJ text; faces naming a vertex their mesh lacks are left out. The meshes lie
// about `origin`, and their positions are written where the targets' file has them
// (AppendCoordinate).
std::string FormatAgedObj(const std::vector<AgedMesh>& meshes, const std::string& mtlFileName,
                          const LocalOrigin& origin = {});
// The material library: every id the meshes use and 201 to 204, ascending.
std::string FormatAgedMtl(const std::vector<AgedMesh>& meshes);

// Both files: the material library beside the OBJ, then the OBJ.
std::vector<FileContents> AgedObjFiles(const std::vector<AgedMesh>& meshes, const std::string& objPath,
                                       const LocalOrigin& origin = {});

// Writes both files whole or not at all (the library beside the OBJ).
bool WriteAgedObj(const std::vector<AgedMesh>& meshes, const std::string& objPath, std::string& error,
                  const LocalOrigin& origin = {});

}  // namespace wh::app
