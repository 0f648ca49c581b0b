#include "apps/obj_writer.h"

#include "apps/atomic_file.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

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

}  // namespace

void AppendFloat(std::string& out, float v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void AppendUint(std::string& out, size_t v) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

std::string FormatPlantObj(const PlantMesh& mesh, const std::string& mtlFileName) {
    const size_t triangles = mesh.TriangleCount();
    std::string out;
    out.reserve(triangles * 3 * 72 + triangles * 24 + 256);
    out += "# wildhold plants: ";
    AppendUint(out, triangles);
    out += " triangles\nmtllib ";
    out += mtlFileName;
    out += '\n';
    for (size_t t = 0; t < triangles; ++t) {
        const float* c = &mesh.colours[t * 3];
        for (size_t k = 0; k < 3; ++k) {
            const float* p = &mesh.positions[t * 9 + k * 3];
            out += "v ";
            for (int i = 0; i < 3; ++i) { AppendFloat(out, p[i]); out += ' '; }
            for (int i = 0; i < 3; ++i) { AppendFloat(out, c[i]); out += i < 2 ? ' ' : '\n'; }
        }
    }
    for (int part = 0; part < kPlantPartCount; ++part) {
        bool started = false;
        for (size_t t = 0; t < triangles; ++t) {
            if (mesh.parts[t] != part) continue;
            if (!started) {
                out += "g ";
                out += kPartMaterials[part].name;
                out += "\nusemtl ";
                out += kPartMaterials[part].name;
                out += '\n';
                started = true;
            }
            out += 'f';
            for (size_t k = 1; k <= 3; ++k) { out += ' '; AppendUint(out, t * 3 + k); }
            out += '\n';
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

bool WritePlantObj(const PlantMesh& mesh, const std::string& objPath, std::string& error) {
    if (!CheckPlantObjPath(objPath, error)) return false;
    const std::string mtlPath = MtlPathFor(objPath);
    const std::string mtlName = std::filesystem::path(mtlPath).filename().string();
    // The library goes first, so a written OBJ never points at a missing one.
    return WriteFilesAtomically({{mtlPath, FormatPlantMtl()}, {objPath, FormatPlantObj(mesh, mtlName)}}, error);
}

}  // namespace wh::app
