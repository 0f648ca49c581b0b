/*
 * Builds the default sky job and its optional mesh scene. MakeDefaultSkyJob sets a camera 2 m
 * above the ground and pitched 10 degrees up, a normalised sun direction, and one cloud deck
 * spanning 40 km square up to its highest top. With smoke, both cloud grid budgets drop to 1.
 * MakeSkyMeshScene lays a ground quad and four boxes into a triangle soup through SoupBuilder,
 * which gives every corner the face normal and UVs in metres. It then hands the arrays to the
 * scene as shared buffers and hashes the scene last.
 */
#include "apps/sky_scene.h"

#include <array>
#include <cmath>
#include <vector>

namespace wh::app {
namespace {

// The triangle soup of a scene being built, face by face.
struct SoupBuilder {
    // Parallel arrays of the soup: three positions, three normals and two UVs per corner, and
    // three corners and one material per triangle.
    std::vector<float> positions, normals, uvs;
    std::vector<int32_t> materials;

    // A quad (a, b, c, d counter-clockwise seen from its front) as two triangles with
    // the face normal at every corner and its corners' UVs in metres.
    void Quad(const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c,
              const std::array<float, 3>& d, int32_t material) {
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        // The normal is e1 x e2, normalised. For a box's south side, e1 = (dx, 0, 0) and e2 = (0,
        // 0, h) give (0, -dx h, 0), which is (0, -1, 0), facing outward.
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& v : n) v /= len;
        const float lu = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
        const float lv = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
        // UVs take a as origin, b along u and d along v, with lengths in scene units, so the
        // 4,000-wide ground quad runs u from 0 to 4,000.
        const std::array<float, 2> ua{0.0f, 0.0f}, ub{lu, 0.0f}, uc{lu, lv}, ud{0.0f, lv};
        Triangle({a, b, c}, {ua, ub, uc}, n, material);
        // Both triangles share a and c, the quad's diagonal, and keep the counter-clockwise
        // winding.
        Triangle({a, c, d}, {ua, uc, ud}, n, material);
    }

    void Triangle(const std::array<std::array<float, 3>, 3>& p, const std::array<std::array<float, 2>, 3>& uv,
                  const float* n, int32_t material) {
        for (int k = 0; k < 3; ++k) {
            positions.insert(positions.end(), p[k].begin(), p[k].end());
            normals.insert(normals.end(), n, n + 3);
            uvs.insert(uvs.end(), uv[k].begin(), uv[k].end());
        }
        materials.push_back(material);
    }

    // An axis-aligned box standing on the ground: its four sides and its roof.
    void Box(float x0, float y0, float x1, float y1, float height, int32_t material) {
        // Five quads make ten triangles; there is no floor, since the box stands on the ground.
        const float z0 = 0.0f, z1 = height;
        Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, material);  // south
        Quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, material);  // east
        Quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, material);  // north
        Quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, material);  // west
        Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, material);  // roof
    }
};

// Sets only the base colour and roughness; every other field keeps MeshMaterial's defaults.
owgpu::MeshMaterial Opaque(float r, float g, float b, float roughness) {
    owgpu::MeshMaterial m;
    m.baseColor[0] = r;
    m.baseColor[1] = g;
    m.baseColor[2] = b;
    m.roughness = roughness;
    return m;
}

}  // namespace

RenderJob MakeDefaultSkyJob(int width, int height, bool elements, bool smoke) {
    RenderJob job;
    job.width = width;
    job.height = height;
    job.hasElements = elements ? 1 : 0;
    job.fov = 1.0f;
    job.settings.background = 1;
    if (smoke) {
        job.settings.gridMillions = 1;
        job.settings.farMillions = 1;
    }

    // Camera frame: X right, Y up, Z backwards (the view looks along -Z).
    const float pitch = 10.0f * 0.017453292519943295f;
    const float c = std::cos(pitch);
    const float s = std::sin(pitch);
    // Twelve floats: the position (0, -2000, 2), then the X, Y and Z axes. With Z = (0, -cos,
    // -sin) the view is (0, 0.985, 0.174), north and 10 degrees up, and Y tilts back to stay
    // square to it.
    job.camera = {0.0f, -2000.0f, 2.0f, 1.0f, 0.0f, 0.0f, 0.0f, -s, c, 0.0f, -c, -s};
    job.prevCamera = job.camera;

    const float sun[3] = {0.35f, 0.85f, 0.4f};
    const float n = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    // The sun vector has a length of about 1.0025 and is normalised before use.
    job.sunDir = {sun[0] / n, sun[1] / n, sun[2] / n};

    CloudDeck deck;
    // The deck's box runs from its base altitude to the highest top its height variation allows,
    // base + thickness x (1 + variation), with its centre halfway between.
    const float top = deck.params.baseAltitude + deck.params.thickness * (1.0f + deck.params.heightVariation);
    deck.boxMin = {-20000.0f, -20000.0f, deck.params.baseAltitude};
    deck.boxMax = {20000.0f, 20000.0f, top};
    deck.boxCentre = {0.0f, 0.0f, 0.5f * (deck.params.baseAltitude + top)};
    deck.resolutionFactor = 1.0f;
    deck.index = 0;
    CloudVolume volume;
    volume.decks.push_back(deck);
    job.volumes.push_back(volume);
    return job;
}

std::shared_ptr<owgpu::MeshScene> MakeSkyMeshScene() {
    enum : int32_t { kGround, kConcrete, kBrick, kGlass, kTower };
    // The soup ends with 42 triangles: 2 for the ground and 10 for each of the four boxes.
    SoupBuilder soup;
    // The camera stands at (0, -2000, 2) looking north.
    soup.Quad({-2000.0f, -4000.0f, 0.0f}, {2000.0f, -4000.0f, 0.0f}, {2000.0f, 0.0f, 0.0f}, {-2000.0f, 0.0f, 0.0f},
              kGround);
    // The boxes stand between 90 and 195 m north of the camera, and the ground reaches 2 km from
    // it on each side.
    soup.Box(-50.0f, -1880.0f, -28.0f, -1858.0f, 24.0f, kConcrete);
    soup.Box(25.0f, -1860.0f, 60.0f, -1830.0f, 14.0f, kBrick);
    soup.Box(-12.0f, -1910.0f, 6.0f, -1895.0f, 18.0f, kGlass);
    soup.Box(80.0f, -1820.0f, 95.0f, -1805.0f, 45.0f, kTower);

    auto scene = std::make_shared<owgpu::MeshScene>();
    // Five slots, indexed by the enum above, one for each material id the soup uses.
    scene->materials.resize(5);
    scene->materials[kGround] = Opaque(0.18f, 0.2f, 0.14f, 0.9f);
    scene->materials[kConcrete] = Opaque(0.55f, 0.55f, 0.52f, 0.7f);
    scene->materials[kBrick] = Opaque(0.45f, 0.2f, 0.14f, 0.8f);
    scene->materials[kTower] = Opaque(0.75f, 0.74f, 0.7f, 0.4f);
    owgpu::MeshMaterial& glass = scene->materials[kGlass];
    glass = Opaque(0.9f, 0.95f, 0.95f, 0.05f);
    // The glass adds transmission, an index of 1.5 and a tinted transmission colour on top of its
    // near-white, smooth base.
    glass.transmission = 1.0f;
    glass.ior = 1.5f;
    glass.transmissionColor[0] = 0.85f;
    glass.transmissionColor[1] = 0.95f;
    glass.transmissionColor[2] = 0.92f;
    scene->positions = std::make_shared<const std::vector<float>>(std::move(soup.positions));
    scene->normals = std::make_shared<const std::vector<float>>(std::move(soup.normals));
    scene->uvs = std::make_shared<const std::vector<float>>(std::move(soup.uvs));
    scene->faceMaterials = std::move(soup.materials);
    scene->geometryVersion = 1;
    // Hashed last, once the materials and geometry are all in place, so the hash covers the
    // finished scene.
    scene->contentHash = owgpu::MeshContentHash(*scene);
    return scene;
}

}  // namespace wh::app
