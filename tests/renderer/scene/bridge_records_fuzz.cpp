// Fuzz target: the cloud and tornado products' answers as raw bytes (boxes, layer
// words, rows, grid descriptors, tornado records with their bolts and flashes)
// through the scene walk. Every grid claim is either small and backed by a buffer
// of exactly its size, or beyond the walk's cap and backed by one float, so a
// missing check reads past a buffer under the sanitizers. What the walk keeps must
// be usable by the engines: finite, ordered deck boxes and grids as large as they say.
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/inode.h"
#include "platform/win/system/win_system_test_control.h"
#include "renderer/bridges/bridges.h"
#include "renderer/scene/scene_walk.h"
#include "renderer/scene/scene_walk_test_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads the input front to back; past its end every read gives zeros.
class Bytes {
public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  void Read(void* out, size_t n) {
    if (n == 0) return;
    const size_t k = std::min(n, size_ - std::min(pos_, size_));
    if (k) std::memcpy(out, data_ + pos_, k);
    std::memset(static_cast<char*>(out) + k, 0, n - k);
    pos_ += n;
  }
  template <class T>
  T Get() {
    T v;
    Read(&v, sizeof v);
    return v;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A grid claim and the buffer behind it.
struct Claim {
  int32_t dims[3] = {0, 0, 0};
  std::vector<float> values;
  const float* data = nullptr;
};

void ReadClaim(Bytes& in, Claim& claim) {
  const uint8_t mode = in.Get<uint8_t>() % 3;
  for (int32_t& d : claim.dims) d = in.Get<int32_t>();
  claim.values.clear();
  claim.data = nullptr;
  if (mode == 0) {  // small, fully backed
    for (int32_t& d : claim.dims) d = 1 + static_cast<int32_t>(static_cast<uint32_t>(d) % 6);
    claim.values.resize(static_cast<size_t>(claim.dims[0]) * claim.dims[1] * claim.dims[2]);
    in.Read(claim.values.data(), claim.values.size() * sizeof(float));
    claim.data = claim.values.data();
  } else if (mode == 1) {  // beyond the cap, one float behind it
    claim.dims[0] = 1000 + static_cast<int32_t>(static_cast<uint32_t>(claim.dims[0]) % 1000000);
    claim.dims[1] = 1000;
    claim.dims[2] = 401 + static_cast<int32_t>(static_cast<uint32_t>(claim.dims[2]) % 1000000);
    claim.values.assign(1, 1.0f);
    claim.data = claim.values.data();
  }  // else: raw counts, no data
}

struct CloudAnswer {
  int32_t result = 0;
  CloudBoxRecord boxes[kCloudDeckCapacity];
  uint8_t words[kCloudDeckCapacity][64];  // the first 64 bytes of each layer record
  float rows[12];
  Claim grid;
  CloudGridDescriptor descriptor;
  olcloud::VolumeMaterial material;
};

struct TornadoAnswer {
  int32_t result = 0;
  TornadoOutRecord record;
  Claim grids[kTornadoGridRecords];
  std::vector<owgpu::BoltSegment> bolts;
  std::vector<owgpu::FlashLight> flashes;
};

CloudAnswer gCloud;
TornadoAnswer gTornado;

int32_t GetDecks(INode*, TimeValue, CloudBoxRecord* boxes, olcloud::CloudParams* params, int32_t size, int32_t capacity,
                 float* rows, CloudGridDescriptor* grid) {
  if (size != static_cast<int32_t>(sizeof(olcloud::CloudParams)) || capacity != kCloudDeckCapacity) std::abort();
  for (int i = 0; i < capacity; ++i) {
    boxes[i] = gCloud.boxes[i];
    std::memcpy(&params[i], gCloud.words[i], sizeof gCloud.words[i]);
  }
  std::memcpy(rows, gCloud.rows, sizeof gCloud.rows);
  *grid = gCloud.descriptor;
  return gCloud.result;
}
void ReleaseGrid(uintptr_t) {}
void GetMaterial(Mtl*, TimeValue, olcloud::VolumeMaterial* out, int32_t size) {
  if (size != static_cast<int32_t>(sizeof *out)) std::abort();
  *out = gCloud.material;
}
int32_t GetTornado(INode*, TimeValue, TornadoOutRecord* out) {
  *out = gTornado.record;
  return gTornado.result;
}
void ReleaseTornado(uintptr_t) {}

CloudBridgeTable gCloudTable{1, 0, {}, &GetDecks, &ReleaseGrid, &GetMaterial, nullptr, nullptr};
TornadoBridgeTable gTornadoTable{1, 0, nullptr, &GetTornado, &ReleaseTornado};
void* CloudBridge() { return &gCloudTable; }
void* TornadoBridge() { return &gTornadoTable; }

// Objects of the products' classes, for the walk to find.
class ProductObject : public GeomObject {
public:
  explicit ProductObject(Class_ID id) : id_(id) {}
  Class_ID ClassID() override { return id_; }
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }

private:
  Class_ID id_;
};

void ReadInput(Bytes& in) {
  CloudAnswer& c = gCloud;
  c.result = in.Get<int32_t>();
  in.Read(c.boxes, sizeof c.boxes);
  in.Read(c.words, sizeof c.words);
  in.Read(c.rows, sizeof c.rows);
  ReadClaim(in, c.grid);
  in.Read(&c.descriptor, sizeof c.descriptor);
  for (int a = 0; a < 3; ++a) c.descriptor.dims[a] = c.grid.dims[a];
  c.descriptor.data = c.grid.data;
  in.Read(&c.material, sizeof c.material);

  TornadoAnswer& t = gTornado;
  t.result = in.Get<int32_t>();
  in.Read(&t.record, sizeof t.record);
  for (int i = 0; i < kTornadoGridRecords; ++i) {
    ReadClaim(in, t.grids[i]);
    for (int a = 0; a < 3; ++a) t.record.grids[i].dims[a] = t.grids[i].dims[a];
    t.record.grids[i].data = t.grids[i].data;
  }
  // Counts up to past the frame's caps, each backed by its records.
  t.bolts.resize(in.Get<uint16_t>() % 5000);
  in.Read(t.bolts.data(), t.bolts.size() * sizeof(owgpu::BoltSegment));
  t.flashes.resize(in.Get<uint8_t>() % 200);
  in.Read(t.flashes.data(), t.flashes.size() * sizeof(owgpu::FlashLight));
  t.record.boltSegments = t.bolts.empty() ? nullptr : t.bolts.data();
  t.record.boltSegmentCount = static_cast<int32_t>(t.bolts.size());
  t.record.flashLights = t.flashes.empty() ? nullptr : t.flashes.data();
  t.record.flashLightCount = static_cast<int32_t>(t.flashes.size());
}

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

void Check(const GatheredScene& scene) {
  for (const CloudVolume& v : scene.volumes) {
    if (v.decks.empty()) Fail("a volume without decks");
    for (const CloudDeck& d : v.decks)
      for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(d.boxMin[a]) || !std::isfinite(d.boxMax[a]) || d.boxMin[a] > d.boxMax[a])
          Fail("a deck box the engines refuse");
        if (d.params.shapeData || d.params.mapData) Fail("a host pointer from a product");
      }
    for (int r = 0; r < 4; ++r)
      for (int a = 0; a < 3; ++a)
        if (!std::isfinite(v.toWorld.GetRow(r)[a]) || !std::isfinite(v.toLocal.GetRow(r)[a]))
          Fail("a transform that is not finite");
    if (v.grid) {
      const size_t n = static_cast<size_t>(v.grid->dims[0]) * v.grid->dims[1] * v.grid->dims[2];
      if (v.grid->data.size() != n || !(v.grid->voxelSize > 0.0) || !std::isfinite(v.grid->voxelSize))
        Fail("a grid that does not hold what it claims");
    }
  }
  if (scene.boltSegments.size() > static_cast<size_t>(owgpu::kMaxBoltSegments) ||
      scene.flashLights.size() > static_cast<size_t>(owgpu::kMaxFlashLights))
    Fail("more lightning than the frame takes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool modules = [] {
    simwin::testcontrol::RegisterFakeModule(L"OstluneCloud.dlo", {{"OLK_GetBridge", reinterpret_cast<void*>(&CloudBridge)}},
                                            true);
    simwin::testcontrol::RegisterFakeModule(L"OstluneTornado.dlo",
                                            {{"OLW_GetBridge", reinterpret_cast<void*>(&TornadoBridge)}}, true);
    return true;
  }();
  (void)modules;
  Bytes in(data, size);
  ReadInput(in);
  simhost::testcontrol::ResetScene();
  owscene::testcontrol::ResetNodeCaches();
  Interface* ip = GetCOREInterface();
  ip->CreateObjectNode(new ProductObject(kCloudObjectClassId));
  ip->CreateObjectNode(new ProductObject(kTornadoObjectClassId));
  GatheredScene scene;
  GatherScene(ip->GetRootNode(), 0, true, &scene);
  Check(scene);
  return 0;
}
