// A small scene on the simulated host for plant object tests: target meshes as
// nodes and a plant object on them. Notifications are kept across tests, as
// the object registers its render notifications only once per process.
#pragma once

#include "plants/driver_counts.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/cuda/cuda_test_control.h"
#include "platform/host/undo/hold.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/win/win_test_control.h"

#include <gtest/gtest.h>

#include <string>

namespace plant_test {

namespace tc = simhost::testcontrol;

// A grid of n x n quads (two triangles each) of `cell` units, in the XY plane at
// height z, every face with material id `matId` (as stored, 0-based).
inline void FillGrid(Mesh& mesh, int n, float cell, float z, MtlID matId) {
  mesh.setNumVerts((n + 1) * (n + 1));
  mesh.setNumFaces(2 * n * n);
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      mesh.setVert(j * (n + 1) + i, static_cast<float>(i) * cell, static_cast<float>(j) * cell, z);
  int f = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const auto a = static_cast<DWORD>(j * (n + 1) + i);
      const auto b = a + 1, c = a + static_cast<DWORD>(n + 1), d = c + 1;
      mesh.faces[static_cast<std::size_t>(f)].setVerts(a, b, d);
      mesh.faces[static_cast<std::size_t>(f++)].setMatID(matId);
      mesh.faces[static_cast<std::size_t>(f)].setVerts(a, d, c);
      mesh.faces[static_cast<std::size_t>(f++)].setMatID(matId);
    }
}

// Counts the display changes its object tells its dependents.
class DisplayWatcher : public ReferenceMaker {
public:
  explicit DisplayWatcher(WildholdObj* obj) { ReplaceReference(0, obj); }
  ~DisplayWatcher() override { DeleteAllRefs(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return target_; }
  void SetReference(int, RefTargetHandle r) override { target_ = r; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID& part, RefMessage message, BOOL) override {
    if (message == REFMSG_CHANGE && (part & PART_DISPLAY)) ++displayChanges;
    return REF_SUCCEED;
  }
  int displayChanges = 0;

private:
  RefTargetHandle target_ = nullptr;
};

class PlantScene : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    theHold.Reset();
    tc::ResetScene();
    tc::ResetCore();
    tc::SetPickNodeAnswer(nullptr);
    simwin::testcontrol::ResetWindows();
    cpu::testcontrol::Reset();
    DriverCounts().Reset();
  }

  Interface* ip() { return GetCOREInterface(); }

  // A city mesh (class "OstluneCity") or a plain mesh, as a node.
  INode* AddGround(bool city, int n = 10, float cell = 2.0f, MtlID matId = 0) {
    TriObject* tri = city ? tc::CreateNamedTriObject(L"OstluneCity") : CreateNewTriObject();
    FillGrid(tri->GetMesh(), n, cell, 0.0f, matId);
    return ip()->CreateObjectNode(tri, city ? L"City" : L"Mesh");
  }

  // A plant object in the scene on the given targets.
  WildholdObj* AddPlant(std::initializer_list<INode*> targets) {
    auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
    plantNode = ip()->CreateObjectNode(obj);
    for (INode* t : targets) {
      INode* node = t;
      obj->pblock2->Append(pb_targets, 1, &node);
    }
    return obj;
  }

  INode* plantNode = nullptr;
};

}  // namespace plant_test
