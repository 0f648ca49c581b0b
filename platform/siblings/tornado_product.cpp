// Stand-in for the sibling tornado product, OstluneTornado.dlo: a tornado object
// that hands over one small density grid of its funnel, and the bridge table it
// exports as "OLW_GetBridge". What the bridge answers per node can be scripted
// (sibling_test_control.h).
#include "platform/host/core/class_desc.h"
#include "platform/host/core/plugin_loader.h"
#include "platform/host/scene/inode.h"
#include "platform/siblings/sibling_script.h"

#include <algorithm>
#include <cmath>
#include <vector>

// C linkage with default visibility, so the loader finds the Lib entry points and OLW_GetBridge by
// their plain names.
#define OLSIB_EXPORT extern "C" __attribute__((visibility("default")))

namespace olsib {
namespace {

// Built from the two words in the records header, so the descriptor and every object report the id
// the renderer expects.
constexpr Class_ID kTornadoObjectId(kTornadoObjectIdA, kTornadoObjectIdB);

// Descriptor listed as a geometry object; Create hands out a new TornadoObject each time.
class TornadoObjectDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override;
  const MCHAR* ClassName() override { return L"OstluneTornado"; }
  const MCHAR* InternalName() override { return L"OstluneTornado"; }
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  Class_ID ClassID() override { return kTornadoObjectId; }
  const MCHAR* Category() override { return L"OstluneWorks"; }
};
TornadoObjectDesc gTornadoDesc;

// The tornado has no mesh of its own: the renderer draws its grids.
class TornadoObject : public GeomObject {
public:
  Class_ID ClassID() override { return kTornadoObjectId; }
  void GetClassName(MSTR& s, bool) const override { s = L"OstluneTornado"; }
  // Evaluates to itself at every time, since the object holds no state of its own.
  ObjectState Eval(TimeValue) override { return ObjectState(this); }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) override {
    return REF_SUCCEED;
  }
};

void* TornadoObjectDesc::Create(BOOL) { return new TornadoObject(); }

// The default grid: a funnel 16 voxels high that widens upwards, 20 m voxels.
constexpr int32_t kCounts[3] = {8, 8, 16};
constexpr float kVoxel = 20.0f;

// Built once on the first call and kept for the process, so the pointer DefaultTornado stores
// stays valid across calls and releases.
const std::vector<float>& FunnelValues() {
  static const std::vector<float> values = [] {
    std::vector<float> v(static_cast<size_t>(kCounts[0] * kCounts[1] * kCounts[2]));
    for (int i = 0; i < kCounts[0]; ++i)
      for (int j = 0; j < kCounts[1]; ++j)
        for (int k = 0; k < kCounts[2]; ++k) {
          // Centre of an 8-wide axis: indices 0..7 less 3.5 run -3.5..3.5, so the funnel axis sits
          // between the two middle voxels.
          const float x = static_cast<float>(i) - 3.5f, y = static_cast<float>(j) - 3.5f;
          // Radius grows by 0.2 voxels per layer, from 0.8 at k=0 to 3.8 at k=15.
          const float radius = 0.8f + 0.2f * static_cast<float>(k);
          const float d = std::sqrt(x * x + y * y) / radius;
          // Gaussian falloff in distance over radius: voxel (3,3) at k=0 gives d = sqrt(0.5)/0.8 ≈
          // 0.88, value about 0.46; index (i*8 + j)*16 + k keeps z fastest as the grid layout
          // needs.
          v[static_cast<size_t>((i * kCounts[1] + j) * kCounts[2] + k)] = std::exp(-d * d);  // z fastest
        }
    return v;
  }();
  return values;
}

void DefaultTornado(TornadoOut* out) {
  out->gridCount = 1;
  TornadoGrid& g = out->grids[0];
  for (int a = 0; a < 3; ++a) g.counts[a] = kCounts[a];
  // Centres the grid in x and y, first -4 so voxels run -4..3, and starts z at index 0.
  g.first[0] = -kCounts[0] / 2;
  g.first[1] = -kCounts[1] / 2;
  g.first[2] = 0;
  g.voxel = kVoxel;
  g.values = FunnelValues().data();
  g.stamp = 1;
  // Dusty albedo, the default extinction, a grey-brown base tint, no emission.
  const float shade[13] = {0.8f, 0.76f, 0.7f, 0.04f, 0.45f, 0.4f, 0.35f, 0.5f, 0.35f, 0.0f, 1.0f, 0.55f, 0.25f};
  std::copy(shade, shade + 13, g.shade);
  // A non-zero handle the renderer passes back to ReleaseTornado; the default writes no bolts or
  // flashes.
  out->release = 1;
}

// Counts the call before checking arguments, so calls with a null node or record still show in
// TornadoCalls; unscripted nodes get the funnel and success.
int32_t GetTornado(INode* node, TimeValue, TornadoOut* out) {
  NoteTornadoCall();
  if (!node || !out) return 0;
  const testcontrol::TornadoAnswer* answer = ScriptedTornado(node->GetHandle());
  if (!answer) {
    DefaultTornado(out);
    return 1;
  }
  // At most four grids are copied, the array's size, while gridCount may claim a different number:
  // -1 writes the true count, so six scripted grids report 6 with four copied.
  const size_t n = std::min<size_t>(answer->grids.size(), 4);
  out->gridCount = answer->gridCount >= 0 ? answer->gridCount : static_cast<int32_t>(answer->grids.size());
  for (size_t i = 0; i < n; ++i) {
    const testcontrol::TornadoGridAnswer& a = answer->grids[i];
    TornadoGrid& g = out->grids[i];
    for (int k = 0; k < 3; ++k) {
      g.counts[k] = a.counts[static_cast<size_t>(k)];
      g.first[k] = a.first[static_cast<size_t>(k)];
    }
    g.voxel = a.voxel;
    // Pointers into the scripted answer's own vectors, which stay valid until that node is
    // scripted again or the siblings are reset.
    g.values = a.values.empty() ? nullptr : a.values.data();
    g.stamp = a.stamp;
    std::copy(a.shade.begin(), a.shade.end(), g.shade);
  }
  out->bolts = answer->bolts.empty() ? nullptr : answer->bolts.data();
  out->boltCount = static_cast<int32_t>(answer->bolts.size());
  out->flashes = answer->flashes.empty() ? nullptr : answer->flashes.data();
  out->flashCount = static_cast<int32_t>(answer->flashes.size());
  out->release = answer->release;
  // The result comes from the script, so a test can report failure with the grids still written.
  return answer->result;
}

// Only records the handle: the funnel grid is static and scripted storage belongs to the script.
void ReleaseTornado(uintptr_t handle) { NoteTornadoRelease(handle); }

// One table per module, refilled on every bridge request, so a SetTornadoTable between requests
// shows on the next one, at the same address.
TornadoTable gTable;

}  // namespace
}  // namespace olsib

OLSIB_EXPORT const wchar_t* LibDescription() { return L"OstluneTornado - tornadoes by OstluneWorks (stand-in)"; }
OLSIB_EXPORT int LibNumberClasses() { return 1; }
// Only index 0 names a class, matching LibNumberClasses.
OLSIB_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &olsib::gTornadoDesc : nullptr; }
OLSIB_EXPORT ULONG LibVersion() { return kPluginApiVersion2027; }
OLSIB_EXPORT int LibInitialize() { return 1; }
OLSIB_EXPORT int LibShutdown() { return 1; }

OLSIB_EXPORT void* OLW_GetBridge() {
  using namespace olsib;
  NoteTornadoBridgeRequest();
  FillTornadoTable(&gTable, reinterpret_cast<void*>(&GetTornado), reinterpret_cast<void*>(&ReleaseTornado));
  return &gTable;
}
