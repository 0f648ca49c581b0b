#include "apps/obj_writer.h"

#include "apps/files/atomic_file.h"
#include "common/default_init_allocator.h"
#include "common/fork_join.h"
#include "plants/materials/plant_materials.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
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
constexpr size_t kNumberRoom = 48;

// Shortest text that reads back to the same float.
char* PutFloat(char* at, float v) { return std::to_chars(at, at + kNumberRoom, v).ptr; }

// Only a moved axis is written in double: the rest keep the bytes they always had. In
// plain decimal, as few OBJ readers take an exponent; a whole-metre offset plus a float
// takes at most 40 characters that way (a sign and 39 digits at a float's largest), and
// only a number no run makes would be written in the shortest form instead.
char* PutCoordinate(char* at, float v, double offset) {
    if (offset == 0.0) return PutFloat(at, v);
    const double value = offset + static_cast<double>(v);
    const auto fixed = std::to_chars(at, at + kNumberRoom, value, std::chars_format::fixed);
    return fixed.ec == std::errc{} ? fixed.ptr : std::to_chars(at, at + kNumberRoom, value).ptr;
}

char* PutUint(char* at, size_t v) { return std::to_chars(at, at + kNumberRoom, v).ptr; }

// Number formatting is the cost of the file: triangles are formatted in blocks on the
// worker pool, and the vertex text of each block goes to the file as soon as it and
// every block before it are done, while later blocks are still being formatted.
constexpr size_t kBlockTriangles = 8192;

// Text written in place: sized for the longest it can get, not zeroed first, and kept
// at that capacity when its block is done so the next block can reuse it.
struct Text {
    std::vector<char, DefaultInitAllocator<char>> bytes;
    size_t size = 0;

    char* Begin(size_t most) {
        if (bytes.size() < most) bytes.resize(most);
        return bytes.data();
    }
    void End(const char* at) { size = static_cast<size_t>(at - bytes.data()); }
    std::string_view View() const { return {bytes.data(), size}; }
};

// One block: its vertex lines, and its face lines of each part (which all follow the
// vertices of every block, so they are kept until the end).
struct ObjBlock {
    Text vertices;
    Text faces[kPlantPartCount];
};

// Longest text of one vertex line ("v" and six numbers with separators: a float of at
// most 15 characters, a coordinate of a moved axis of at most 40) and one face line
// ("f" and three numbers of at most 20 digits); buffers keep kNumberRoom more at their
// end, where the formatting is given its bound.
constexpr size_t kFloatMax = 15;
constexpr size_t kDoubleMax = 40;
constexpr size_t kFaceLineMax = 1 + 3 * 21 + 1;

size_t VertexLineMax(const LocalOrigin& origin) {
    size_t most = 2 + 3 * (kFloatMax + 1);
    for (const double offset : origin.offset) most += (offset == 0.0 ? kFloatMax : kDoubleMax) + 1;
    return most;
}

void FormatBlock(const PlantMesh& mesh, const LocalOrigin& origin, size_t first, size_t end, ObjBlock& block) {
    char* at = block.vertices.Begin((end - first) * 3 * VertexLineMax(origin) + kNumberRoom);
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
                at = PutCoordinate(at, p[i], origin.offset[static_cast<size_t>(i)]);
            }
            at = std::copy(colour, c, at);
        }
    }
    block.vertices.End(at);

    size_t perPart[kPlantPartCount] = {};
    for (size_t t = first; t < end; ++t)
        if (mesh.parts[t] < kPlantPartCount) ++perPart[mesh.parts[t]];
    char* faceAt[kPlantPartCount];
    for (int part = 0; part < kPlantPartCount; ++part)
        faceAt[part] = block.faces[part].Begin(perPart[part] * kFaceLineMax + kNumberRoom);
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
    for (int part = 0; part < kPlantPartCount; ++part) block.faces[part].End(faceAt[part]);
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

void AppendCoordinate(std::string& out, float v, double offset) {
    char buf[kNumberRoom];
    out.append(buf, PutCoordinate(buf, v, offset));
}

PartLooks DefaultPartLooks() {
    PartLooks looks;
    for (int part = 0; part < kPlantPartCount; ++part) {
        const Color& c = kPlantMaterialSlots[part].colour;
        looks[static_cast<size_t>(part)] = {kPartNames[part], c.r, c.g, c.b};
    }
    return looks;
}

void StreamPlantObj(const PlantMesh& mesh, const std::string& mtlFileName, const TextSink& put,
                    const PartLooks& looks, unsigned threads, const LocalOrigin& origin) {
    const size_t triangles = mesh.TriangleCount();
    std::string head = "# wildhold plants: ";
    AppendUint(head, triangles);
    head += " triangles\nmtllib ";
    head += mtlFileName;
    head += '\n';
    if (!put(head)) return;

    std::vector<ObjBlock> blocks((triangles + kBlockTriangles - 1) / kBlockTriangles);
    // Vertex buffers of written blocks, for the blocks still to be formatted.
    std::vector<Text> spare;
    std::mutex spareMutex;
    std::atomic<bool> failed{false};
    ParallelOrdered(
        blocks.size(), threads,
        [&](size_t b) {
            if (failed.load(std::memory_order_relaxed)) return;
            {
                const std::lock_guard<std::mutex> lock(spareMutex);
                if (!spare.empty()) {
                    blocks[b].vertices = std::move(spare.back());
                    spare.pop_back();
                }
            }
            FormatBlock(mesh, origin, b * kBlockTriangles, std::min(triangles, (b + 1) * kBlockTriangles), blocks[b]);
        },
        [&](size_t b) {
            if (failed.load(std::memory_order_relaxed) || !put(blocks[b].vertices.View())) {
                failed.store(true, std::memory_order_relaxed);
                return;
            }
            const std::lock_guard<std::mutex> lock(spareMutex);
            spare.push_back(std::move(blocks[b].vertices));
        });
    if (failed.load()) return;
    spare = {};

    for (int part = 0; part < kPlantPartCount; ++part) {
        bool started = false;
        for (const ObjBlock& b : blocks) {
            const std::string_view faces = b.faces[part].View();
            if (faces.empty()) continue;
            if (!started) {
                const std::string group = std::string("g ") + kPartNames[part] + "\nusemtl " +
                                          MtlToken(looks[static_cast<size_t>(part)].name, part) + "\n";
                if (!put(group)) return;
                started = true;
            }
            if (!put(faces)) return;
        }
    }
}

std::string FormatPlantObj(const PlantMesh& mesh, const std::string& mtlFileName, const PartLooks& looks,
                           unsigned threads, const LocalOrigin& origin) {
    std::string out;
    StreamPlantObj(
        mesh, mtlFileName,
        [&](std::string_view piece) {
            out += piece;
            return true;
        },
        looks, threads, origin);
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
    // Beside the link, the library would be where the OBJ's mtllib never looks.
    return std::filesystem::path(WrittenPath(objPath)).replace_extension(".mtl").string();
}

bool CheckPlantObjName(const std::string& objPath, std::string& error) {
    const std::string written = WrittenPath(objPath);
    if (MtlPathFor(objPath) != written) return true;
    error = "output '" + objPath + "' " + (written == objPath ? "" : "leads to '" + written + "', which ") +
            "must not have the extension .mtl";
    return false;
}

bool CheckPlantObjPath(const std::string& objPath, std::string& error) {
    return CheckOutputPath(objPath, error) && CheckPlantObjName(objPath, error) &&
           CheckOutputPath(MtlPathFor(objPath), error);
}

std::vector<FileContents> PlantObjFiles(const PlantMesh& mesh, const std::string& objPath, const PartLooks& looks,
                                       unsigned threads, const LocalOrigin& origin) {
    const std::string mtlPath = MtlPathFor(objPath);
    const std::string mtlName = std::filesystem::path(mtlPath).filename().string();
    // The library goes first, so a written OBJ never points at a missing one.
    std::vector<FileContents> files;
    files.emplace_back(mtlPath, FormatPlantMtl(looks));
    files.emplace_back(objPath, [&mesh, mtlName, looks, threads, origin](const TextSink& put) {
        StreamPlantObj(mesh, mtlName, put, looks, threads, origin);
    });
    return files;
}

bool WritePlantObj(const PlantMesh& mesh, const std::string& objPath, std::string& error, const PartLooks& looks,
                   unsigned threads, const LocalOrigin& origin) {
    return CheckPlantObjPath(objPath, error) &&
           WriteFilesAtomically(PlantObjFiles(mesh, objPath, looks, threads, origin), error);
}

}  // namespace wh::app
