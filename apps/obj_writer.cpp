#include "apps/obj_writer.h"

#include "apps/atomic_file.h"
#include "common/fork_join.h"
#include "plants/materials/plant_materials.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace wh::app {
namespace {

constexpr const char* kPartNames[kPlantPartCount] = {"bark", "leaf", "petal", "glow"};
constexpr int kGlowPart = 3;

// A material name as one OBJ token: blanks and control characters become '_';
// an empty name is the part's.
std::string MtlToken(const std::string& name, int part) {
    if (name.empty()) return kPartNames[part];
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) c = '_';
    return out;
}

// Room left for one number wherever one is formatted.
constexpr size_t kNumberRoom = 32;

// Shortest text that reads back to the same float.
char* PutFloat(char* at, float v) { return std::to_chars(at, at + kNumberRoom, v).ptr; }

char* PutUint(char* at, size_t v) { return std::to_chars(at, at + kNumberRoom, v).ptr; }

// Number formatting is the cost of the file: triangles are formatted in blocks on the
// worker pool, each block into text of its own, and the blocks are joined in order.
constexpr size_t kBlockTriangles = 8192;

// One block: its vertex lines, and its face lines of each part.
struct ObjBlock {
    std::string vertices;
    std::string faces[kPlantPartCount];
};

// Longest text of one vertex line ("v" and six floats of at most 15 characters, with
// separators) and one face line ("f" and three numbers of at most 20 digits); buffers
// keep kNumberRoom more at their end, where the formatting is given its bound.
constexpr size_t kVertexLineMax = 2 + 6 * 16;
constexpr size_t kFaceLineMax = 1 + 3 * 21 + 1;

void FormatBlock(const PlantMesh& mesh, size_t first, size_t end, ObjBlock& block) {
    std::string& v = block.vertices;
    v.resize((end - first) * 3 * kVertexLineMax + kNumberRoom);
    char* at = v.data();
    for (size_t t = first; t < end; ++t) {
        // The colour is the same on the three corners: formatted once.
        char colour[3 * 16 + kNumberRoom];
        char* c = colour;
        for (int i = 0; i < 3; ++i) {
            *c++ = ' ';
            c = PutFloat(c, mesh.colours[t * 3 + i]);
        }
        *c++ = '\n';
        for (size_t k = 0; k < 3; ++k) {
            const float* p = &mesh.positions[t * 9 + k * 3];
            *at++ = 'v';
            for (int i = 0; i < 3; ++i) {
                *at++ = ' ';
                at = PutFloat(at, p[i]);
            }
            at = std::copy(colour, c, at);
        }
    }
    v.resize(static_cast<size_t>(at - v.data()));

    size_t perPart[kPlantPartCount] = {};
    for (size_t t = first; t < end; ++t)
        if (mesh.parts[t] < kPlantPartCount) ++perPart[mesh.parts[t]];
    char* faceAt[kPlantPartCount];
    for (int part = 0; part < kPlantPartCount; ++part) {
        block.faces[part].resize(perPart[part] * kFaceLineMax + kNumberRoom);
        faceAt[part] = block.faces[part].data();
    }
    for (size_t t = first; t < end; ++t) {
        const uint8_t part = mesh.parts[t];
        if (part >= kPlantPartCount) continue;
        char*& f = faceAt[part];
        *f++ = 'f';
        for (size_t k = 1; k <= 3; ++k) {
            *f++ = ' ';
            f = PutUint(f, t * 3 + k);
        }
        *f++ = '\n';
    }
    for (int part = 0; part < kPlantPartCount; ++part)
        block.faces[part].resize(static_cast<size_t>(faceAt[part] - block.faces[part].data()));
}

}  // namespace

void AppendFloat(std::string& out, float v) {
    char buf[kNumberRoom];
    out.append(buf, PutFloat(buf, v));
}

void AppendUint(std::string& out, size_t v) {
    char buf[kNumberRoom];
    out.append(buf, PutUint(buf, v));
}

PartLooks DefaultPartLooks() {
    PartLooks looks;
    for (int part = 0; part < kPlantPartCount; ++part) {
        const Color& c = kPlantMaterialSlots[part].colour;
        looks[static_cast<size_t>(part)] = {kPartNames[part], c.r, c.g, c.b};
    }
    return looks;
}

std::string FormatPlantObj(const PlantMesh& mesh, const std::string& mtlFileName, const PartLooks& looks,
                           unsigned threads) {
    const size_t triangles = mesh.TriangleCount();
    std::vector<ObjBlock> blocks((triangles + kBlockTriangles - 1) / kBlockTriangles);
    ParallelChunks(blocks.size(), 1, threads, [&](size_t b, size_t) {
        FormatBlock(mesh, b * kBlockTriangles, std::min(triangles, (b + 1) * kBlockTriangles), blocks[b]);
    });

    std::string out = "# wildhold plants: ";
    AppendUint(out, triangles);
    out += " triangles\nmtllib ";
    out += mtlFileName;
    out += '\n';
    size_t size = out.size();
    for (int part = 0; part < kPlantPartCount; ++part)
        size += 16 + 2 * MtlToken(looks[static_cast<size_t>(part)].name, part).size();
    for (const ObjBlock& b : blocks) {
        size += b.vertices.size();
        for (const std::string& f : b.faces) size += f.size();
    }
    out.reserve(size);
    for (ObjBlock& b : blocks) {
        out += b.vertices;
        b.vertices = {};
    }
    for (int part = 0; part < kPlantPartCount; ++part) {
        bool started = false;
        for (ObjBlock& b : blocks) {
            if (b.faces[part].empty()) continue;
            if (!started) {
                out += "g ";
                out += kPartNames[part];
                out += "\nusemtl ";
                out += MtlToken(looks[static_cast<size_t>(part)].name, part);
                out += '\n';
                started = true;
            }
            out += b.faces[part];
            b.faces[part] = {};
        }
    }
    return out;
}

std::string FormatPlantMtl(const PartLooks& looks) {
    std::string out = "# wildhold plant parts\n";
    for (int part = 0; part < kPlantPartCount; ++part) {
        const PartLook& m = looks[static_cast<size_t>(part)];
        char buf[256];
        std::snprintf(buf, sizeof buf, "\nnewmtl %s\nKd %.3f %.3f %.3f\nKs 0 0 0\nd 1\nillum 1\n",
                      MtlToken(m.name, part).c_str(), static_cast<double>(m.r), static_cast<double>(m.g),
                      static_cast<double>(m.b));
        out += buf;
        if (part == kGlowPart) {
            std::snprintf(buf, sizeof buf, "Ke %.3f %.3f %.3f\n", static_cast<double>(m.r),
                          static_cast<double>(m.g), static_cast<double>(m.b));
            out += buf;
        }
    }
    return out;
}

std::string MtlPathFor(const std::string& objPath) {
    return std::filesystem::path(objPath).replace_extension(".mtl").string();
}

bool CheckPlantObjPath(const std::string& objPath, std::string& error) {
    if (!CheckOutputPath(objPath, error)) return false;
    const std::string mtlPath = MtlPathFor(objPath);
    if (mtlPath == objPath) {
        error = "output '" + objPath + "' must not have the extension .mtl";
        return false;
    }
    return CheckOutputPath(mtlPath, error);
}

bool WritePlantObj(const PlantMesh& mesh, const std::string& objPath, std::string& error, const PartLooks& looks,
                   unsigned threads) {
    if (!CheckPlantObjPath(objPath, error)) return false;
    const std::string mtlPath = MtlPathFor(objPath);
    const std::string mtlName = std::filesystem::path(mtlPath).filename().string();
    // The library goes first, so a written OBJ never points at a missing one.
    return WriteFilesAtomically({{mtlPath, FormatPlantMtl(looks)}, {objPath, FormatPlantObj(mesh, mtlName, looks, threads)}},
                                error);
}

}  // namespace wh::app
