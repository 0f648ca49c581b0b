#include "apps/obj_writer.h"

#include "apps/atomic_file.h"
#include "plants/materials/plant_materials.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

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

PartLooks DefaultPartLooks() {
    PartLooks looks;
    for (int part = 0; part < kPlantPartCount; ++part) {
        const Color& c = kPlantMaterialSlots[part].colour;
        looks[static_cast<size_t>(part)] = {kPartNames[part], c.r, c.g, c.b};
    }
    return looks;
}

std::string FormatPlantObj(const PlantMesh& mesh, const std::string& mtlFileName, const PartLooks& looks) {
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
                out += kPartNames[part];
                out += "\nusemtl ";
                out += MtlToken(looks[static_cast<size_t>(part)].name, part);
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

bool WritePlantObj(const PlantMesh& mesh, const std::string& objPath, std::string& error, const PartLooks& looks) {
    if (!CheckPlantObjPath(objPath, error)) return false;
    const std::string mtlPath = MtlPathFor(objPath);
    const std::string mtlName = std::filesystem::path(mtlPath).filename().string();
    // The library goes first, so a written OBJ never points at a missing one.
    return WriteFilesAtomically({{mtlPath, FormatPlantMtl(looks)}, {objPath, FormatPlantObj(mesh, mtlName, looks)}},
                                error);
}

}  // namespace wh::app
