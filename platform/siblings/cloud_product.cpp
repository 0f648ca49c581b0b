// Stand-in for the sibling cloud product, OstluneCloud.dlo: a cloud object whose
// box holds one cloud deck, the cloud material whose block 0 holds its shading and
// density-map values, and the bridge table it exports as "OLK_GetBridge". What the
// bridge answers per node can be scripted (sibling_test_control.h).
#include "platform/host/core/class_desc.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/materials/block_mtl.h"
#include "platform/host/params/param_block.h"
#include "platform/host/scene/inode.h"
#include "platform/siblings/sibling_script.h"

#include <algorithm>
#include <cstring>

// Exports a symbol with C linkage, visible outside the shared library.
#define OLSIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace olsib {
namespace {

constexpr Class_ID kCloudObjectId(kCloudObjectIdA, kCloudObjectIdB);

// Parameter IDs of the object's param block; they index gCloudParams and are read by CloudBox.
enum CloudParam : ParamID { kLength = 0, kWidth = 1, kBase = 2, kHeight = 3 };

class CloudObjectDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override;
  const MCHAR* ClassName() override { return L"OstluneCloud"; }
  const MCHAR* InternalName() override { return L"OstluneCloud"; }
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  Class_ID ClassID() override { return kCloudObjectId; }
  const MCHAR* Category() override { return L"OstluneWorks"; }
};
CloudObjectDesc gCloudDesc;

// The block is auto-constructed, so each new object receives it through MakeAutoParamBlocks.
ParamBlockDesc2 gCloudParams(0, L"cloudParams", 0, &gCloudDesc, P_AUTO_CONSTRUCT, 0);
// Runs during static initialisation, after gCloudParams above is constructed, to add the four
// animatable world-unit parameters.
const bool gCloudParamsBuilt = [] {
  gCloudParams.AddParam(kLength, L"length", TYPE_WORLD, P_ANIMATABLE).Default(10000.0f).Range(1.0f, 1.0e7f);
  gCloudParams.AddParam(kWidth, L"width", TYPE_WORLD, P_ANIMATABLE).Default(10000.0f).Range(1.0f, 1.0e7f);
  gCloudParams.AddParam(kBase, L"base", TYPE_WORLD, P_ANIMATABLE).Default(900.0f).Range(-1.0e6f, 1.0e6f);
  gCloudParams.AddParam(kHeight, L"height", TYPE_WORLD, P_ANIMATABLE).Default(700.0f).Range(1.0f, 1.0e6f);
  return true;
}();

// The cloud's box in object space: length along x, width along y, centred on the
// pivot, from the base up by the height. The viewport shows the box.
class CloudObject : public SimpleObject2 {
public:
  // Creates the auto param block; pblock2 is used by CloudBox and BuildMesh.
  CloudObject() { gCloudDesc.MakeAutoParamBlocks(this); }
  Class_ID ClassID() override { return kCloudObjectId; }
  void GetClassName(MSTR& s, bool) const override { s = L"OstluneCloud"; }

  // With the defaults the box runs from -5000 to 5000 in x and y, and from 900 to 1600 in z.
  Box3 CloudBox(TimeValue t) {
    const float hx = pblock2->GetFloat(kLength, t) * 0.5f;
    const float hy = pblock2->GetFloat(kWidth, t) * 0.5f;
    const float base = pblock2->GetFloat(kBase, t);
    return Box3(Point3(-hx, -hy, base), Point3(hx, hy, base + pblock2->GetFloat(kHeight, t)));
  }

  void BuildMesh(TimeValue t) override {
    const Box3 box = CloudBox(t);
    mesh.setNumVerts(8);
    // The face table indexes the corners in the order Box3 yields them.
    for (int i = 0; i < 8; ++i) mesh.setVert(i, box[i]);
    static constexpr int kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                          {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    mesh.setNumFaces(12);
    for (int f = 0; f < 12; ++f)
      mesh.faces[static_cast<size_t>(f)].setVerts(kFaces[f][0], kFaces[f][1], kFaces[f][2]);
    // Valid forever, narrowed to the param block's validity at t.
    ivalid = FOREVER;
    pblock2->GetValidity(t, ivalid);
  }
};

void* CloudObjectDesc::Create(BOOL) { return new CloudObject(); }

constexpr Class_ID kCloudMaterialId(kCloudMaterialIdA, kCloudMaterialIdB);

class CloudMaterialDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override;
  const MCHAR* ClassName() override { return L"OstluneCloud Material"; }
  const MCHAR* InternalName() override { return L"OstluneCloudMaterial"; }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return kCloudMaterialId; }
  const MCHAR* Category() override { return L"OstluneWorks"; }
};
CloudMaterialDesc gMaterialDesc;

// Block 0 of the material: the words of the shading record it writes, by name.
enum MaterialParam : ParamID {
  kAlbedo = 0,
  kShapeEdge = 1,
  kShapeNoiseAmount = 2,
  kShapeNoiseSize = 3,
  kShapeResolution = 4,
  kDensityMap = 5,
  kDensityMapAmount = 6,
  kDensityMapPower = 7,
  kDensityMapAxis = 8,
};

// Flags are 0, so this block is not auto-constructed; the material is built with it directly in
// Create.
ParamBlockDesc2 gMaterialParams(0, L"cloudMaterial", 0, &gMaterialDesc, 0, 0);
const bool gMaterialParamsBuilt = [] {
  ParamBlockDesc2& d = gMaterialParams;
  d.AddParam(kAlbedo, L"albedo", TYPE_RGBA, P_ANIMATABLE).Default(AColor(1.0f, 1.0f, 1.0f));
  d.AddParam(kShapeEdge, L"shapeEdge", TYPE_WORLD, P_ANIMATABLE).Default(0.0f).Range(0.0f, 1.0e5f);
  d.AddParam(kShapeNoiseAmount, L"shapeNoiseAmount", TYPE_FLOAT, P_ANIMATABLE).Default(1.2f).Range(0.0f, 10.0f);
  d.AddParam(kShapeNoiseSize, L"shapeNoiseSize", TYPE_WORLD, P_ANIMATABLE).Default(0.0f).Range(0.0f, 1.0e5f);
  d.AddParam(kShapeResolution, L"shapeResolution", TYPE_INT, 0).Default(160).Range(8, 1024);
  d.AddParam(kDensityMap, L"densityMap", TYPE_TEXMAP, 0);
  d.AddParam(kDensityMapAmount, L"densityMapAmount", TYPE_FLOAT, P_ANIMATABLE).Default(1.0f).Range(0.0f, 2.0f);
  d.AddParam(kDensityMapPower, L"densityMapPower", TYPE_FLOAT, P_ANIMATABLE).Default(1.0f).Range(0.0f, 8.0f);
  d.AddParam(kDensityMapAxis, L"densityMapAxis", TYPE_INT, 0).Default(0).Range(0, 2);
  return true;
}();

void* CloudMaterialDesc::Create(BOOL) {
  return new simhost::BlockMtl(L"OstluneCloud Material", kCloudMaterialId, {&gMaterialParams}, L"albedo");
}

// memcpy writes the value at any byte offset without needing alignment.
void PutFloat(void* record, int offset, float v) { std::memcpy(static_cast<char*>(record) + offset, &v, sizeof v); }
void PutInt(void* record, int offset, int32_t v) { std::memcpy(static_cast<char*>(record) + offset, &v, sizeof v); }

// The first three columns of the four rows of the object transform, as twelve floats, row by row.
void WriteRows(INode* node, TimeValue t, float* rows) {
  const Matrix3 tm = node->GetObjectTM(t);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) rows[3 * r + c] = tm.GetRow(r)[c];
}

// Copies the deck's box and writes its base altitude, thickness, density and seed at their offsets
// in the record.
void WriteDeck(const testcontrol::DeckAnswer& deck, DeckBox* box, void* record) {
  *box = deck.box;
  PutFloat(record, kLayerBaseAltitude, deck.baseAltitude);
  PutFloat(record, kLayerThickness, deck.thickness);
  PutFloat(record, kLayerDensity, deck.density);
  PutInt(record, kLayerSeed, deck.seed);
}

// The product's default: one deck over the object's box.
int32_t DefaultDecks(INode* node, TimeValue t, DeckBox* boxes, void* records, float* rows) {
  Object* ref = node->GetObjectRef();
  auto* cloud = dynamic_cast<CloudObject*>(ref ? ref->FindBaseObject() : nullptr);
  if (!cloud) return 0;
  const Box3 b = cloud->CloudBox(t);
  testcontrol::DeckAnswer deck;
  deck.box = DeckBox{b.pmin.x, b.pmax.x, b.pmin.y, b.pmax.y, b.pmin.z, b.pmax.z, 1.0f,
                     {b.Center().x, b.Center().y, b.Center().z}, 0};
  deck.baseAltitude = b.pmin.z;
  deck.thickness = b.pmax.z - b.pmin.z;
  WriteDeck(deck, boxes, records);
  // Half extents: with the defaults both are 5000.
  PutFloat(records, kLayerExtentX, 0.5f * (b.pmax.x - b.pmin.x));
  PutFloat(records, kLayerExtentY, 0.5f * (b.pmax.y - b.pmin.y));
  WriteRows(node, t, rows);
  return 1;
}

int32_t GetCloudDecks(INode* node, TimeValue t, DeckBox* boxes, void* records, int32_t recordSize, int32_t capacity,
                      float* rows, GridOut* grid) {
  // Counted before the argument checks, so rejected calls are counted too.
  NoteCloudDeckCall();
  // Needs room for at least one full record; otherwise no decks are written and 0 is returned.
  if (!node || !boxes || !records || !rows || recordSize < kLayerRecordSize || capacity < 1) return 0;
  const testcontrol::CloudAnswer* answer = ScriptedCloud(node->GetHandle());
  // Nodes without a scripted answer get the default single deck.
  if (!answer) return DefaultDecks(node, t, boxes, records, rows);
  // Scripted decks beyond capacity are dropped; records are written recordSize bytes apart.
  const size_t n = std::min(answer->decks.size(), static_cast<size_t>(capacity));
  for (size_t i = 0; i < n; ++i)
    WriteDeck(answer->decks[i], &boxes[i], static_cast<char*>(records) + i * static_cast<size_t>(recordSize));
  // Scripted rows replace the node's transform; without them, the transform is written as in the
  // default case.
  if (answer->rows) std::copy(answer->rows->begin(), answer->rows->end(), rows);
  else WriteRows(node, t, rows);
  if (answer->grid && grid) {
    const testcontrol::GridAnswer& g = *answer->grid;
    for (int a = 0; a < 3; ++a) {
      grid->counts[a] = g.counts[static_cast<size_t>(a)];
      grid->first[a] = g.first[static_cast<size_t>(a)];
    }
    grid->voxel = g.voxel;
    grid->aux = g.aux;
    // Points into the scripted answer's own vector, or null when it is empty.
    grid->values = g.values.empty() ? nullptr : g.values.data();
    grid->stamp = g.stamp;
    grid->release = g.release;
  }
  // Returns the scripted result as given, which can differ from the number of decks written.
  return answer->result;
}

// Only records which handle was released.
void ReleaseGrid(uintptr_t handle) { NoteGridRelease(handle); }

// The material's block values into the shading record; other materials leave it
// as the renderer filled it.
void GetVolumeMaterial(Mtl* material, TimeValue t, void* out, int32_t size) {
  NoteMaterialCall();
  // Leaves the record untouched for a null or short buffer, or for another material class.
  if (!material || !out || size < kShadeRecordSize || material->ClassID() != kCloudMaterialId) return;
  IParamBlock2* pb = material->GetParamBlock(0);
  if (!pb) return;
  const AColor albedo = pb->GetAColor(kAlbedo, t);
  // Albedo is written as three consecutive floats; its alpha is not written.
  PutFloat(out, kShadeAlbedo, albedo.r);
  PutFloat(out, kShadeAlbedo + 4, albedo.g);
  PutFloat(out, kShadeAlbedo + 8, albedo.b);
  PutFloat(out, kShadeShapeEdge, pb->GetFloat(kShapeEdge, t));
  PutFloat(out, kShadeShapeNoiseAmount, pb->GetFloat(kShapeNoiseAmount, t));
  PutFloat(out, kShadeShapeNoiseSize, pb->GetFloat(kShapeNoiseSize, t));
  PutInt(out, kShadeShapeResolution, pb->GetInt(kShapeResolution, t));
  // The density map itself is not written; only its amount, power and axis are.
  PutFloat(out, kShadeDensityMapAmount, pb->GetFloat(kDensityMapAmount, t));
  PutFloat(out, kShadeDensityMapPower, pb->GetFloat(kDensityMapPower, t));
  PutInt(out, kShadeDensityMapAxis, pb->GetInt(kDensityMapAxis, t));
}

int64_t PointCount() { return ViewportPointCount(); }

// A single static table, returned to every bridge request.
CloudTable gTable;

}  // namespace
}  // namespace olsib

OLSIB_EXPORT const wchar_t* LibDescription() { return L"OstluneCloud - volumetric clouds by OstluneWorks (stand-in)"; }
// Two classes; the indices match LibClassDesc below, and any other index gives null.
OLSIB_EXPORT int LibNumberClasses() { return 2; }
OLSIB_EXPORT ClassDesc* LibClassDesc(int i) {
  switch (i) {
    case 0: return &olsib::gCloudDesc;
    case 1: return &olsib::gMaterialDesc;
    default: return nullptr;
  }
}
OLSIB_EXPORT ULONG LibVersion() { return kPluginApiVersion2027; }
OLSIB_EXPORT int LibInitialize() { return 1; }
OLSIB_EXPORT int LibShutdown() { return 1; }

// Each request is counted and refills the same static table with the same four function pointers
// before returning it.
OLSIB_EXPORT void* OLK_GetBridge() {
  using namespace olsib;
  NoteCloudBridgeRequest();
  FillCloudTable(&gTable, reinterpret_cast<void*>(&GetCloudDecks), reinterpret_cast<void*>(&ReleaseGrid),
                 reinterpret_cast<void*>(&GetVolumeMaterial), reinterpret_cast<void*>(&PointCount));
  return &gTable;
}
