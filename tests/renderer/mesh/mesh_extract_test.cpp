// The mesh extraction: which nodes are taken, when a slot's geometry is reused
// and when rebuilt, the geometry itself, the per-call materials and the
// switches that turn it off.
#include "platform/host/core/units.h"
#include "platform/host/scene/inode.h"
#include "platform/host/scene/light_object.h"
#include "renderer/environment/environment.h"
#include "renderer/materials/material_convert.h"
#include "renderer/materials/texture_maps.h"
#include "renderer/mesh/face_materials.h"
#include "renderer/mesh/mesh_cache.h"
#include "tests/renderer/mesh/mesh_fixtures.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace tc = whtest::tc;
using whtest::Extract;
using whtest::GridNode;
using whtest::MeshSettings;

// Each test starts on the clean host of MeshSceneTest, with empty renderer caches, the default
// corner-bake thread count and a cleared shutdown flag. TearDown restores all of these again.
class MeshExtractTest : public whtest::MeshSceneTest {};

// Shorthand for the host interface whose root node every extraction below walks.
Interface* ip() { return GetCOREInterface(); }

// A geometric object of another plug-in's class that would convert to a mesh.
class ForeignObject : public GeomObject {
public:
  // Keeps the class id it is given, so one class can stand both for objects the collection takes
  // and for ones it passes over.
  explicit ForeignObject(Class_ID id) : id_(id) {}
  Class_ID ClassID() override { return id_; }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  // Only conversion to a mesh object is offered. Any other target yields 0, and ConvertToType
  // returns null for it.
  int CanConvertToType(Class_ID id) override { return id == triObjectClassID ? 1 : 0; }
  // Ignores the time and returns a new 1 x 1 grid of two faces, unless failConversion is set, in
  // which case the node yields no mesh.
  Object* ConvertToType(TimeValue t, Class_ID id) override {
    if (id != triObjectClassID || failConversion) return nullptr;
    TriObject* tri = whtest::GridObject(1, 1);
    (void)t;
    return tri;
  }
  // Set by a test between extractions to make the next conversion fail or succeed.
  bool failConversion = false;

private:
  Class_ID id_;
};

// Keeps the order of the nodes, so the comparisons below check the collection order as well as
// membership.
std::vector<std::wstring> Names(const std::vector<INode*>& nodes) {
  std::vector<std::wstring> names;
  for (INode* n : nodes) names.emplace_back(n->GetName());
  return names;
}

TEST_F(MeshExtractTest, CollectsRenderableMeshesAndLightsAndPassesOverVolumes) {
  INode* a = GridNode(1, 1, L"a");
  INode* hidden = GridNode(1, 1, L"hidden");
  hidden->Hide(TRUE);
  // The hidden node is left out, but its child is still collected, so hiding a node does not prune
  // the walk below it.
  hidden->AttachChild(GridNode(1, 1, L"child of hidden"));
  GridNode(1, 1, L"not rendered")->SetRenderable(FALSE);
  ip()->CreateObjectNode(tc::CreateLight(OMNI_LGT, true), L"light");
  // Nodes of this class id and of the next one are passed over. The third, arbitrary id is
  // collected because it converts to a mesh.
  ip()->CreateObjectNode(new ForeignObject(Class_ID(0x4F1C8E27, 0x63B2A95D)), L"cloud");
  ip()->CreateObjectNode(new ForeignObject(Class_ID(0x5E2C1C01, 0x2B8E41D7)), L"tornado");
  ip()->CreateObjectNode(new ForeignObject(Class_ID(0x1234, 0x5678)), L"foreign");
  // A grid whose material has the Cloud class id is passed over as well.
  GridNode(1, 1, L"cloud material")->SetMtl(tc::MakeBlockMtl(L"Cloud", kCloudMaterialClassId, {}));
  // A node with no object is skipped without failing the walk.
  ip()->CreateObjectNode(nullptr, L"empty");
  // Attached last but expected second, because the walk visits a node's children right after the
  // node.
  a->AttachChild(GridNode(1, 1, L"child of a"));

  for (const int slot : {0, 1}) {
    SCOPED_TRACE(slot);
    std::vector<INode*> meshes, lights;
    CollectRenderNodes(ip()->GetRootNode(), 0, slot, meshes, lights);
    std::vector<std::wstring> expected = {L"a", L"child of a", L"child of hidden", L"not rendered", L"foreign"};
    // Slot 1 drops the non-renderable node at index 3, while slot 0 keeps it.
    if (slot == 1) expected.erase(expected.begin() + 3);
    EXPECT_EQ(Names(meshes), expected);
    EXPECT_EQ(Names(lights), std::vector<std::wstring>{L"light"});
  }
  std::vector<INode*> meshes, lights;
  // A null root gives empty lists rather than failing.
  CollectRenderNodes(nullptr, 0, 1, meshes, lights);
  EXPECT_TRUE(meshes.empty() && lights.empty());
}

// The scene of the reuse cases: two grids, the first with a Physical material
// whose base map is a plain UV map, in a centimetre scene.
struct ReuseScene {
  INode* a = nullptr;
  INode* b = nullptr;
  Mtl* material = nullptr;
  tc::LambdaMap* map = nullptr;
  // Unit mode 1 scales positions by the system unit into metres. The last case below flips it to
  // 0.
  RenderSettings settings = MeshSettings(1);
  // The time each extraction is made at. One case moves it to 320 without leaving the scene's
  // validity.
  TimeValue t = 0;

  ReuseScene() {
    // One unit is a centimetre, so unit mode 1 scales positions by 0.01.
    tc::SetSystemUnitScaleMeters(0.01);
    a = GridNode(2, 2, L"a");
    b = GridNode(3, 1, L"b");
    material = whtest::NewPhysical();
    map = whtest::ConstantMap(AColor(0.2f, 0.4f, 0.6f, 1.0f));
    tc::SetParam(material, L"base_color_map", static_cast<Texmap*>(map));
    a->SetMtl(material);
  }
};

TEST_F(MeshExtractTest, AStaticSceneIsReusedAndEveryWatchedChangeRebuilds) {
  const struct {
    const char* change;
    std::function<void(ReuseScene&)> act;
    bool rebuilds;
  } cases[] = {
      {"nothing", [](ReuseScene&) {}, false},
      {"a later time inside the validity", [](ReuseScene& s) { s.t = 320; }, false},
      {"a display notice",
       [](ReuseScene& s) { s.a->GetObjectRef()->NotifyDependents(FOREVER, PART_DISPLAY, REFMSG_CHANGE); }, false},
      {"a selection notice",
       [](ReuseScene& s) { s.b->GetObjectRef()->NotifyDependents(FOREVER, PART_SELECT, REFMSG_CHANGE); }, false},
      {"a geometry notice",
       [](ReuseScene& s) { s.b->GetObjectRef()->NotifyDependents(FOREVER, PART_GEOM, REFMSG_CHANGE); }, true},
      {"a topology notice",
       [](ReuseScene& s) { s.a->GetObjectRef()->NotifyDependents(FOREVER, PART_TOPO, REFMSG_CHANGE); }, true},
      {"a map edit",
       [](ReuseScene& s) { s.map->SetEval([](ShadeContext&, const Point3&) { return AColor(1, 1, 1, 1); }); },
       true},
      {"a material edit", [](ReuseScene& s) { tc::SetParam(s.material, L"roughness", 0.75f); }, true},
      {"a new material", [](ReuseScene& s) { s.b->SetMtl(whtest::NewPhysical()); }, true},
      {"a move", [](ReuseScene& s) { s.b->SetNodeTM(0, TransMatrix(Point3(0, 0, 5))); }, true},
      {"a deleted node", [](ReuseScene& s) { ip()->DeleteNode(s.b); }, true},
      {"a new node", [](ReuseScene&) { GridNode(1, 1, L"c"); }, true},
      {"the unit setting", [](ReuseScene& s) { s.settings.unitMode = 0; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Host and caches are reset for each case, so no case sees a watcher or geometry left by an
    // earlier one.
    tc::ResetAll();
    ClearAllCaches();
    ReuseScene s;
    owgpu::MeshScene first, second, third;
    // A 2 x 2 grid gives 8 faces and a 3 x 1 grid gives 6, 14 in all.
    ASSERT_EQ(Extract(first, 1, s.t, s.settings), 2 * 4 + 2 * 3);
    ASSERT_EQ(Extract(second, 1, s.t, s.settings), 14);
    EXPECT_EQ(second.geometryVersion, first.geometryVersion);
    // Compares the pointers: reused geometry hands out the same arrays, not equal copies.
    EXPECT_EQ(second.positions, first.positions);  // shared, not copied
    // A value copy, so the check after the change does not depend on the arrays still being
    // shared.
    const std::vector<float> before = *second.positions;

    c.act(s);
    Extract(third, 1, s.t, s.settings);
    // Version and arrays change together only in the cases marked to rebuild. Display and
    // selection notices and a later time inside the validity keep both.
    EXPECT_EQ(third.geometryVersion != second.geometryVersion, c.rebuilds);
    EXPECT_EQ(third.positions != second.positions, c.rebuilds);
    // Scenes handed out earlier keep their geometry.
    EXPECT_EQ(*second.positions, before);
    // Materials are made on every call, reused geometry or not.
    EXPECT_FALSE(third.materials.empty());
  }
}

// A rebuild writes into the last geometry's arrays once no scene holds them: what it
// leaves must be exactly what a first extraction of the changed scene gives.
TEST_F(MeshExtractTest, ARebuildNoSceneHoldsGivesTheSameGeometryAsAFirstExtraction) {
  INode* a = GridNode(3, 2, L"a");
  INode* b = GridNode(2, 2, L"b");
  owgpu::MeshScene scene;
  ASSERT_EQ(Extract(scene), 12 + 8);
  // The edits are applied one after another to the same scene: the 20 faces first move, deleting b
  // then leaves 12, and a 4 x 4 grid adds 32 for 44.
  const std::function<void()> edits[] = {
      [&] { a->SetNodeTM(0, TransMatrix(Point3(4, 0, 1))); },  // same size, new values
      [&] { ip()->DeleteNode(b); },                            // fewer faces
      [&] { GridNode(4, 4, L"c"); },                           // more faces
  };
  for (const auto& edit : edits) {
    edit();
    const int64_t version = scene.geometryVersion;
    const int faces = Extract(scene);  // drops the scene's share first
    EXPECT_NE(scene.geometryVersion, version);
    const std::vector<float> positions = *scene.positions, normals = *scene.normals, uvs = *scene.uvs;
    // Emptying the caches makes the next extraction build from nothing, giving the reference the
    // reused arrays are compared against.
    ClearAllCaches();
    owgpu::MeshScene fresh;
    ASSERT_EQ(Extract(fresh), faces);
    EXPECT_EQ(positions, *fresh.positions);
    EXPECT_EQ(normals, *fresh.normals);
    EXPECT_EQ(uvs, *fresh.uvs);
    EXPECT_EQ(scene.faceMaterials, fresh.faceMaterials);
  }
}

TEST_F(MeshExtractTest, TheSlotsAreKeptApart) {
  GridNode(1, 1);
  owgpu::MeshScene playback, render, again;
  Extract(playback, 0);
  Extract(render, 1);
  // The two slots build separate geometry, so their versions differ even for the same scene.
  EXPECT_NE(playback.geometryVersion, render.geometryVersion);
  ip()->GetRootNode()->GetChildNode(0)->SetNodeTM(0, TransMatrix(Point3(1, 0, 0)));
  Extract(again, 0);
  EXPECT_NE(again.geometryVersion, playback.geometryVersion);
  Extract(again, 1);  // the move reached the other slot's watcher as well
  EXPECT_NE(again.geometryVersion, render.geometryVersion);
  owgpu::MeshScene none;
  // Slot 2 yields no faces.
  EXPECT_EQ(ExtractMeshScene(ip()->GetRootNode(), 0, 2, MeshSettings(), none), 0);
}

TEST_F(MeshExtractTest, ANodeThatFailsToConvertIsRetriedAtAnotherTimeOnly) {
  // A 1 x 2 grid gives 4 faces, and the failing node adds none.
  GridNode(1, 2);
  auto* failing = new ForeignObject(Class_ID(0x42, 0x42));
  failing->failConversion = true;
  ip()->CreateObjectNode(failing, L"failing");
  owgpu::MeshScene a, b, c, d;
  EXPECT_EQ(Extract(a, 1, 0), 4);
  EXPECT_EQ(Extract(b, 1, 0), 4);
  // At the same time, the failed node does not force a rebuild, so the geometry is reused.
  EXPECT_EQ(b.geometryVersion, a.geometryVersion);
  EXPECT_EQ(Extract(c, 1, 160), 4);
  // At another time the scene is rebuilt and the node is tried again. It still fails, so the face
  // count stays 4.
  EXPECT_NE(c.geometryVersion, b.geometryVersion);
  failing->failConversion = false;  // converts now, but the instant still holds at 160
  EXPECT_EQ(Extract(d, 1, 160), 4);
  EXPECT_EQ(d.geometryVersion, c.geometryVersion);
  // At time 320 the conversion is retried and succeeds, adding the foreign object's 2 faces: 4 + 2
  // = 6.
  EXPECT_EQ(Extract(d, 1, 320), 6);
}

TEST_F(MeshExtractTest, PositionsAreTransformedIntoMetresAndNormalsStayUnitUnderScale) {
  tc::SetSystemUnitScaleMeters(0.01);
  INode* node = GridNode(2, 1);
  // Scale (2, 3, 4), then 30 degrees about x, then a move.
  const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
  // The rows are the x, y and z axes scaled by 2, 3 and 4 and rotated, followed by the
  // translation.
  const Matrix3 tm(Point3(2, 0, 0), Point3(0.0f, 3 * c, 3 * s), Point3(0.0f, -4 * s, 4 * c), Point3(5, 6, 7));
  node->SetNodeTM(0, tm);
  owgpu::MeshScene scene;
  // The same scene object is extracted again with unit mode 0. The positions can only follow if
  // the unit change rebuilds the geometry.
  for (const int unitMode : {1, 0}) {
    SCOPED_TRACE(unitMode);
    ASSERT_EQ(Extract(scene, 1, 0, MeshSettings(unitMode)), 4);
    // Metres per scene unit: 0.01 in unit mode 1 with the centimetre scene, and 1 in unit mode 0.
    const float sigma = unitMode == 1 ? 0.01f : 1.0f;
    // For the coordinates checked after the loop, the grid's 2 columns put the middle vertex at u
    // = 1/2 = 0.5 and the top row at v = 1, whatever the unit mode.
    const Mesh& mesh = static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
    const std::vector<float>& p = *scene.positions;
    const std::vector<float>& n = *scene.normals;
    for (size_t f = 0; f < 4; ++f) {
      Point3 corner[3];
      for (int k = 0; k < 3; ++k) {
        // Positions take 9 floats per face and 3 per corner. Each is the object vertex through the
        // node transform, then the unit scale.
        const Point3 expected = mesh.verts[mesh.faces[f].v[k]] * tm * sigma;
        corner[k] = Point3(p[9 * f + 3 * k], p[9 * f + 3 * k + 1], p[9 * f + 3 * k + 2]);
        EXPECT_NEAR(corner[k].x, expected.x, 1e-5f);
        EXPECT_NEAR(corner[k].y, expected.y, 1e-5f);
        EXPECT_NEAR(corner[k].z, expected.z, 1e-5f);
      }
      for (int k = 0; k < 3; ++k) {
        const Point3 normal(n[9 * f + 3 * k], n[9 * f + 3 * k + 1], n[9 * f + 3 * k + 2]);
        EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);
        // The normal must be perpendicular to both transformed edges and lie on the side of the
        // face's winding. A normal carried through tm like a position would fail this, since the
        // scale differs per axis.
        EXPECT_NEAR(DotProd(normal, (corner[1] - corner[0]).Normalize()), 0.0f, 1e-5f);
        EXPECT_NEAR(DotProd(normal, (corner[2] - corner[0]).Normalize()), 0.0f, 1e-5f);
        EXPECT_GT(DotProd(normal, CrossProd(corner[1] - corner[0], corner[2] - corner[0])), 0.0f);
      }
    }
    // Channel-1 coordinates of the first face: corners (0,0), (1,0), (1,1) of a 2 x 1 grid.
    EXPECT_EQ(std::vector<float>(scene.uvs->begin(), scene.uvs->begin() + 6),
              (std::vector<float>{0.0f, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f}));
  }
}

TEST_F(MeshExtractTest, FacesWithoutTextureCoordinatesGetZeros) {
  INode* node = GridNode(1, 1);
  Mesh& mesh = static_cast<TriObject*>(node->GetObjectRef())->GetMesh();
  // Face 1, corner 1 now names texture vertex 99. At 2 floats per corner that is corner 3 + 1 = 4,
  // which is floats 8 and 9.
  mesh.getTVFace(1).setTVerts(0, 99, 1);  // a corner naming a missing texture vertex
  owgpu::MeshScene scene;
  Extract(scene);
  EXPECT_EQ((*scene.uvs)[8], 0.0f);
  EXPECT_EQ((*scene.uvs)[9], 0.0f);
  // Turning channel 1 off needs the texture-map notice before the cached geometry is rebuilt.
  // After that, all 6 corners' 12 floats are zero.
  mesh.setMapSupport(1, FALSE);
  node->GetObjectRef()->NotifyDependents(FOREVER, PART_TEXMAP, REFMSG_CHANGE);
  Extract(scene);
  EXPECT_EQ(*scene.uvs, std::vector<float>(12, 0.0f));
  // A face naming a missing vertex makes the mesh unusable, not the render.
  mesh.faces[0].v[2] = 1000;
  // A topology notice forces the rebuild. The out-of-range vertex index drops the whole mesh, and
  // with it the only node, leaving 0 faces.
  node->GetObjectRef()->NotifyDependents(FOREVER, PART_TOPO, REFMSG_CHANGE);
  EXPECT_EQ(Extract(scene), 0);
}

TEST_F(MeshExtractTest, RenderNormalPrefersSpecifiedThenRenderVertexThenFaceNormals) {
  // Two triangles folded along the edge 0-1: face 0 faces +z, face 1 faces +x.
  Mesh mesh;
  // Face 0 (0, 2, 1) has the normal (1,0,0) x (0,1,0) = (0,0,1). Face 1 (0, 1, 3) has (0,1,0) x
  // (0,0,1) = (1,0,0).
  mesh.setNumVerts(4);
  mesh.setVert(0, 0.0f, 0.0f, 0.0f);
  mesh.setVert(1, 0.0f, 1.0f, 0.0f);
  mesh.setVert(2, 1.0f, 0.0f, 0.0f);
  mesh.setVert(3, 0.0f, 0.0f, 1.0f);
  mesh.setNumFaces(2);
  mesh.faces[0].setVerts(0, 2, 1);
  mesh.faces[1].setVerts(0, 1, 3);
  MeshNormalSpec specified;
  specified.SetNumNormals(1);
  specified.Normal(0) = Point3(0, 1, 0);
  specified.SetNumFaces(2);
  // Only face 1, corner 2, which is vertex 3, gets the specified normal. Its other corners are
  // left out.
  specified.Face(1).SetNormalID(2, 0);
  MeshNormalSpec wrongFaces = specified;
  // A spec of 1 face against the mesh's 2 is not used at all, so vertex 3 falls back to the normal
  // of its one face.
  wrongFaces.SetNumFaces(1);
  // The component of the normalised average of (0,0,1) and (1,0,0), which is (h, 0, h).
  const float h = std::sqrt(0.5f);

  const struct {
    const char* what;
    DWORD sm0, sm1;
    const MeshNormalSpec* specified;
    int face, corner;
    Point3 expected;
  } cases[] = {
      {"a specified normal", 1, 1, &specified, 1, 2, Point3(0, 1, 0)},
      {"a corner the specified normals leave out", 1, 1, &specified, 1, 0, Point3(h, 0.0f, h)},
      {"specified normals of another face count", 1, 1, &wrongFaces, 1, 2, Point3(1, 0, 0)},  // vertex 3: one normal
      {"the only normal of the vertex", 0, 0, nullptr, 0, 1, Point3(0, 0, 1)},     // vertex 2
      {"a shared smoothing group", 1, 3, nullptr, 1, 0, Point3(h, 0.0f, h)},
      {"the face's own group among several", 1, 2, nullptr, 1, 0, Point3(1, 0, 0)},
      {"no smoothing group", 0, 0, nullptr, 0, 0, Point3(0, 0, 1)},
      {"no smoothing group on the other face", 1, 0, nullptr, 1, 1, Point3(1, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Smoothing groups are bit masks. Groups 1 and 3 share bit 1, so vertex 0 averages both faces.
    // Groups 1 and 2 share no bit, so each face keeps its own normal, and group 0 smooths with
    // nothing.
    mesh.faces[0].setSmGroup(c.sm0);
    mesh.faces[1].setSmGroup(c.sm1);
    // Normals are rebuilt after each change so that the mesh's normals match the groups of the
    // case.
    mesh.buildNormals();
    const Point3 n = RenderNormal(mesh, c.specified, c.face, c.corner);
    EXPECT_NEAR(n.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(n.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(n.z, c.expected.z, 1e-5f);
  }
  // No rebuild follows, so corner 1 of face 1 returns exactly the normal stored here.
  mesh.setNormal(1, Point3(0, 0, -1));
  EXPECT_EQ(RenderNormal(mesh, nullptr, 1, 1), Point3(0, 0, -1));
}

TEST_F(MeshExtractTest, CityWaterFacesGetAWaterCopyOfTheirRecord) {
  Mtl* stone = whtest::NewPhysical();
  stone->SetName(L"Stone");
  // A city-class 2 x 1 grid gives 4 faces with id 3. Faces 1 and 2 are then given id 40.
  INode* city = GridNode(2, 1, L"city", 3, owmesh::kCityClassName);
  Mesh& mesh = static_cast<TriObject*>(city->GetObjectRef())->GetMesh();
  mesh.faces[1].setMatID(40);
  mesh.faces[2].setMatID(40);
  city->SetMtl(stone);
  GridNode(1, 1, L"not city", 40)->SetMtl(stone);
  INode* bare = GridNode(1, 1, L"bare city", 40, owmesh::kCityClassName);
  bare->SetWireColor(0x0000FF);

  owgpu::MeshScene scene;
  ASSERT_EQ(Extract(scene), 8);
  ASSERT_EQ(scene.materials.size(), 4u);
  const std::vector<int32_t> faces = scene.faceMaterials;
  // The city's faces 1 and 2 use the water copy at 1. The other grid also has id 40 but is not of
  // the city class, so it shares stone record 0. The bare city uses the water copy 3 of its wire
  // record 2.
  EXPECT_EQ(faces, (std::vector<int32_t>{0, 1, 1, 0, 0, 0, 3, 3}));
  EXPECT_EQ(scene.materials[0].water, 0);
  EXPECT_EQ(scene.materials[1].water, 1);
  // The copy differs in water alone.
  owgpu::MeshMaterial copy = scene.materials[1];
  copy.water = 0;
  // Compares every byte of the two records, so a difference in any other field would fail.
  EXPECT_EQ(std::memcmp(&copy, &scene.materials[0], sizeof copy), 0);
  // Without a material: the wire colour, then its water copy.
  EXPECT_EQ(scene.materials[2].baseColor[0], 1.0f);
  EXPECT_EQ(scene.materials[2].water, 0);
  EXPECT_EQ(scene.materials[3].water, 1);
}

TEST_F(MeshExtractTest, EachNodeWithoutAMaterialGetsItsOwnWireColourRecord) {
  GridNode(1, 1, L"red")->SetWireColor(0x0000FF);
  GridNode(1, 1, L"grey")->SetWireColor(0x808080);
  Mtl* shared = whtest::NewPhysical();
  GridNode(1, 1, L"first")->SetMtl(shared);
  GridNode(1, 1, L"second")->SetMtl(shared);
  owgpu::MeshScene scene;
  Extract(scene);
  ASSERT_EQ(scene.materials.size(), 3u);
  // Each wire-coloured node gets its own record, while the two nodes sharing a material share
  // record 2 across all four of their faces.
  EXPECT_EQ(scene.faceMaterials, (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 2, 2}));
  // Wire colours are decoded with a power of 2.2: 128/255 is about 0.502, which gives about
  // 0.2195.
  const float grey = std::pow(128.0f / 255.0f, 2.2f);
  EXPECT_EQ(scene.materials[0].baseColor[0], 1.0f);
  EXPECT_EQ(scene.materials[0].baseColor[1], 0.0f);
  EXPECT_FLOAT_EQ(scene.materials[1].baseColor[2], grey);
  EXPECT_EQ(scene.materials[1].roughness, 0.5f);
}

TEST_F(MeshExtractTest, SwitchesThatTurnTheExtractionOrItsLightsOff) {
  GridNode(1, 1);
  ip()->CreateObjectNode(tc::CreateLight(OMNI_LGT, true), L"omni");
  owgpu::MeshScene scene;
  EXPECT_EQ(Extract(scene), 2);
  EXPECT_EQ(scene.lights.size(), 1u);
  // A scene with content gives a non-zero hash.
  EXPECT_NE(scene.contentHash, 0u);

  RenderSettings noLights = MeshSettings();
  noLights.meshLights = 0;
  // With lights off, the faces are still extracted.
  EXPECT_EQ(Extract(scene, 1, 0, noLights), 2);
  EXPECT_TRUE(scene.lights.empty());

  RenderSettings off = MeshSettings();
  off.meshOn = 0;
  // The master switch yields no faces and clears the lights and materials left in this scene by
  // the previous call.
  EXPECT_EQ(Extract(scene, 1, 0, off), 0);
  EXPECT_TRUE(scene.lights.empty() && scene.materials.empty());
  EXPECT_EQ(ExtractMeshScene(nullptr, 0, 1, MeshSettings(), scene), 0);

  // After the shutdown notice, extraction returns nothing and the slot-1 cache version is back to
  // 0. The fixture clears the flag again in TearDown.
  OnSystemShutdown(nullptr, nullptr);
  EXPECT_TRUE(ShuttingDown());
  EXPECT_EQ(Extract(scene), 0);
  EXPECT_EQ(scene.geometryVersion, 0);
  EXPECT_EQ(owmesh::MeshCaches[1].version, 0);
}

TEST_F(MeshExtractTest, ClearAllCachesEmptiesEveryCache) {
  GridNode(1, 1)->SetMtl(whtest::NewPhysical());
  owgpu::MeshScene scene;
  Extract(scene, 0);
  Extract(scene, 1);
  owgpu::MeshTexture image;
  Texmap* map = whtest::ConstantMap(AColor(1, 0, 0, 1));
  BakeTexmap(map, 0, image);
  ASSERT_NE(BakeDensityMap(map, 0, 1.0f), nullptr);
  EnvCache.image = std::make_shared<owgpu::EnvImage>();
  // The slot-0 watcher holds the single grid node.
  ASSERT_EQ(owmesh::GeoWatchers[0]->NumRefs(), 1);

  ClearAllCaches();
  EXPECT_EQ(EnvCache.image, nullptr);
  EXPECT_EQ(BakedTexmapCacheCount(), 0u);
  EXPECT_EQ(DensityMapCacheCount(), 0u);
  for (int slot = 0; slot < owmesh::kMeshCacheSlots; ++slot) {
    SCOPED_TRACE(slot);
    const owmesh::MeshSceneCache& cache = owmesh::MeshCaches[slot];
    EXPECT_EQ(cache.version, 0);
    EXPECT_EQ(cache.unitScale, 1.0f);
    // After clearing, every slot's arrays and lists are empty. The watchers below hold no node and
    // are dirty, so the next extraction of any slot rebuilds.
    EXPECT_TRUE(cache.handles.empty() && cache.validity.empty() && cache.faces.empty() && cache.nodeHandles.empty());
    EXPECT_TRUE(!cache.positions && !cache.cornerBase && !cache.cornerEmission);
    EXPECT_EQ(owmesh::GeoWatchers[slot]->NumRefs(), 0);
    EXPECT_TRUE(owmesh::GeoWatchers[slot]->dirty);
  }
  // The scene handed out before keeps its arrays.
  EXPECT_EQ(scene.positions->size(), 18u);
  map->DeleteThis();
}

TEST_F(MeshExtractTest, TheWatcherFollowsDeletionsAndAnswersEveryMessage) {
  INode* a = GridNode(1, 1, L"a");
  INode* b = GridNode(1, 1, L"b");
  owgpu::MeshScene scene;
  Extract(scene);
  owmesh::GeoWatcher& watcher = *owmesh::GeoWatchers[1];
  // One reference per extracted node, in scene order. Index 2 is past the end and gives null.
  ASSERT_EQ(watcher.NumRefs(), 2);
  EXPECT_EQ(watcher.GetReference(0), a);
  EXPECT_EQ(watcher.GetReference(2), nullptr);
  EXPECT_FALSE(watcher.dirty);
  PartID part = PART_DISPLAY;
  // A display message is answered with REF_SUCCEED and leaves the watcher clean.
  EXPECT_EQ(watcher.NotifyRefChanged(FOREVER, a, part, REFMSG_CHANGE, TRUE), REF_SUCCEED);
  EXPECT_FALSE(watcher.dirty);
  ip()->DeleteNode(b);
  // Deleting a watched node marks the watcher dirty and empties that node's reference slot,
  // without moving a from index 0.
  EXPECT_TRUE(watcher.dirty);
  EXPECT_EQ(watcher.GetReference(1), nullptr);
  EXPECT_EQ(watcher.GetReference(0), a);
  Extract(scene);
  // The next extraction drops the emptied slot, and a ends with exactly one dependent.
  EXPECT_EQ(watcher.NumRefs(), 1);
  EXPECT_EQ(a->NumDependents(), 1);
}

}  // namespace
