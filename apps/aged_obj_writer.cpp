/*
 * Writes aged meshes as an OBJ and its material library. FormatAgedObj gives each mesh a group and
 * a vertex line per vertex, with its position placed by the origin and its three values as colour.
 * Its faces follow, with usemtl only where the id changes, and indices are shifted by the vertices
 * of earlier meshes. FormatAgedMtl gives each id a diffuse colour, and WriteAgedObj checks the
 * path before writing both files through WriteFilesAtomically.
 */
#include "apps/aged_obj_writer.h"

#include "apps/files/atomic_file.h"
#include "apps/obj_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

namespace wh::app {
namespace {

struct Rgb {
    int r, g, b;
};

// The default look of an id, as the aged materials give it to a mesh without its own.
Rgb ColourOfId(int id) {
    auto any = [id](std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // The tests run in order and the first match wins; an id matching none gets the final colour.
    if (id == 201) return {70, 76, 80};
    if (id == 203) return {92, 70, 48};
    if (id == 204) return {128, 124, 116};
    if (any({13, 14, 32, 202})) return {28, 36, 44};
    if (any({1, 8, 12, 71})) return {60, 60, 60};
    if (any({2, 9, 72, 40})) return {118, 115, 110};
    if (any({5, 16, 61})) return {96, 92, 88};
    if (id >= 31 && id <= 38) return {120, 30, 26};
    if (any({39, 69})) return {70, 92, 40};
    if (id == 41) return {30, 40, 38};
    if (any({42, 26, 25})) return {128, 126, 120};
    if (id == 44) return {176, 166, 146};
    if (id == 62) return {200, 198, 192};
    if (id >= 63 && id <= 68) return {90, 70, 110};
    if (id == 70) return {180, 160, 120};
    if (id >= 73 && id <= 200) return {98, 92, 80};
    // Varies with the id: 47 gives (158, 155, 129).
    if (id >= 45 && id <= 60) return {150 + 4 * (id % 5), 140 + 3 * (id % 7), 125 + 2 * (id % 3)};
    if (any({7, 11, 21, 22, 24, 27})) return {110, 112, 115};
    return {158, 148, 133};
}

}  // namespace

std::string AgedPathFor(const std::string& objPath) {
    std::filesystem::path p(objPath);
    const std::string stem = p.stem().string();
    // Keeps the directory and drops the extension: out/city.obj becomes out/city_aged.obj.
    return p.replace_filename(stem + "_aged.obj").string();
}

std::string FormatAgedObj(const std::vector<AgedMesh>& meshes, const std::string& mtlFileName,
                          const LocalOrigin& origin) {
    // The library is named without a directory, so it must lie beside the OBJ.
    std::string out = "# wildhold aged buildings\nmtllib " + mtlFileName + "\n";
    uint64_t base = 0;
    for (const AgedMesh& m : meshes) {
        const size_t vertices = m.positions.size() / 3;
        out += "g " + m.name + "\n";
        for (size_t v = 0; v < vertices; ++v) {
            out += "v";
            for (size_t k = 0; k < 3; ++k) {
                out += ' ';
                AppendCoordinate(out, m.positions[3 * v + k], origin.offset[k]);
            }
            for (int k = 0; k < 3; ++k) {
                out += ' ';
                // Missing values are written as 0.
                AppendFloat(out, 3 * v + k < m.values.size() ? m.values[3 * v + k] : 0.0f);
            }
            out += '\n';
        }
        // Starts at -1 so that the first face writes its usemtl.
        int current = -1;
        // Stops at the end of faces or ids, whichever comes first.
        for (size_t f = 0; f * 3 + 2 < m.faces.size() && f < m.ids.size(); ++f) {
            const uint32_t* c = &m.faces[3 * f];
            if (c[0] >= vertices || c[1] >= vertices || c[2] >= vertices) continue;
            if (m.ids[f] != current) {
                current = m.ids[f];
                out += "usemtl ";
                AppendUint(out, static_cast<uint64_t>(current));
                out += '\n';
            }
            out += 'f';
            // OBJ indices are 1-based and count across the file: after a mesh of 4 vertices,
            // corner 0 of the next mesh is written as 5.
            for (int k = 0; k < 3; ++k) { out += ' '; AppendUint(out, base + c[k] + 1); }
            out += '\n';
        }
        // Every vertex was written, even those only skipped faces use, so all of them count.
        base += vertices;
    }
    return out;
}

std::string FormatAgedMtl(const std::vector<AgedMesh>& meshes) {
    // The set sorts the ids and drops repeats.
    std::set<int> ids = {201, 202, 203, 204};
    for (const AgedMesh& m : meshes) ids.insert(m.ids.begin(), m.ids.end());
    std::string out = "# wildhold aged materials, one per material id\n";
    for (int id : ids) {
        const Rgb c = ColourOfId(id);
        char buf[160];
        // Components are scaled to [0, 1]: 70 gives 0.275.
        std::snprintf(buf, sizeof buf, "\nnewmtl %d\nKd %.3f %.3f %.3f\nKs 0 0 0\nd 1\nillum 1\n", id, c.r / 255.0,
                      c.g / 255.0, c.b / 255.0);
        out += buf;
    }
    return out;
}

std::vector<FileContents> AgedObjFiles(const std::vector<AgedMesh>& meshes, const std::string& objPath,
                                       const LocalOrigin& origin) {
    const std::string mtlPath = MtlPathFor(objPath);
    const std::string mtlName = std::filesystem::path(mtlPath).filename().string();
    std::vector<FileContents> files;
    // The library comes first, so it is renamed into place before the OBJ.
    files.emplace_back(mtlPath, FormatAgedMtl(meshes));
    files.emplace_back(objPath, FormatAgedObj(meshes, mtlName, origin));
    return files;
}

bool WriteAgedObj(const std::vector<AgedMesh>& meshes, const std::string& objPath, std::string& error,
                  const LocalOrigin& origin) {
    // Nothing is formatted when the path check fails.
    return CheckPlantObjPath(objPath, error) && WriteFilesAtomically(AgedObjFiles(meshes, objPath, origin), error);
}

}  // namespace wh::app
