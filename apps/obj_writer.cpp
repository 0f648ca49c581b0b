#include "apps/obj_writer.h"

#include "apps/atomic_file.h"
#include "common/fork_join.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace wh::app {
namespace {

struct PartMaterial {
    const char* name;
    float r, g, b;
    bool glow;
};

// The default look of the four plant material slots.
constexpr PartMaterial kPartMaterials[kPlantPartCount] = {
    {"bark", 0.28f, 0.22f, 0.15f, false},
    {"leaf", 0.2f, 0.4f, 0.12f, false},
    {"petal", 0.85f, 0.7f, 0.2f, false},
    {"glow", 0.3f, 1.0f, 0.85f, true},
};

// Room left for one number wherever one is formatted.
constexpr size_t kNumberRoom = 32;

// Shortest text that reads back to the same float.
char* PutFloat(char* at, float v) { return std::to_chars(at, at + kNumberRoom, v).ptr; }

char* PutUint(char* at, size_t v) { return std::to_chars(at, at + kNumberRoom, v).ptr; }

}  // namespace

void AppendFloat(std::string& out, float v) {
    char buf[kNumberRoom];
    out.append(buf, PutFloat(buf, v));
}

void AppendUint(std::string& out, size_t v) {
    char buf[kNumberRoom];
    out.append(buf, PutUint(buf, v));
}

namespace {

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

std::string FormatPlantObj(const PlantMesh& mesh, const std::string& mtlFileName, unsigned threads) {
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
    size_t size = out.size() + kPlantPartCount * 64;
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
                out += kPartMaterials[part].name;
                out += "\nusemtl ";
                out += kPartMaterials[part].name;
                out += '\n';
                started = true;
            }
            out += b.faces[part];
            b.faces[part] = {};
        }
    }
    return out;
}

std::string FormatPlantMtl() {
    std::string out = "# wildhold plant parts\n";
    for (const PartMaterial& m : kPartMaterials) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "\nnewmtl %s\nKd %.3f %.3f %.3f\nKs 0 0 0\nd 1\nillum 1\n", m.name,
                      static_cast<double>(m.r), static_cast<double>(m.g), static_cast<double>(m.b));
        out += buf;
        if (m.glow) {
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

bool WritePlantObj(const PlantMesh& mesh, const std::string& objPath, std::string& error, unsigned threads) {
    if (!CheckPlantObjPath(objPath, error)) return false;
    const std::string mtlPath = MtlPathFor(objPath);
    const std::string mtlName = std::filesystem::path(mtlPath).filename().string();
    // The library goes first, so a written OBJ never points at a missing one.
    return WriteFilesAtomically({{mtlPath, FormatPlantMtl()}, {objPath, FormatPlantObj(mesh, mtlName, threads)}}, error);
}

}  // namespace wh::app
