// Building meshes as scene nodes with aging modifiers on them, on the simulated host
// with the CPU backend of the GPU, which counts the measuring launches.
#pragma once

#include "aging/aging_commands.h"
#include "aging/aging_desc.h"
#include "aging/aging_mod.h"
#include "aging/aging_params.h"
#include "plants/driver_counts.h"
#include "plants/wildhold_class_desc.h"
#include "plants/wildhold_obj.h"
#include "plants/wildhold_params.h"
#include "platform/cuda/cuda_test_control.h"
#include "platform/host/core/host_test_control.h"
#include "platform/host/core/interface.h"
#include "platform/host/scene/derived_object.h"
#include "platform/host/script/script_test_control.h"
#include "platform/host/undo/hold.h"
#include "platform/win/win_test_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace aging_test {

namespace tc = simhost::testcontrol;

// Quads of their own four vertices, ids 1-based as the city generator's; map
// channel 1 gets (x, z, 0) at every vertex when `uvs` is called.
class MeshBuilder {
public:
  explicit MeshBuilder(Mesh& mesh) : mesh_(mesh) {}

  void Quad(Point3 a, Point3 b, Point3 c, Point3 d, int id) {
    const int v = mesh_.getNumVerts();
    mesh_.setNumVerts(v + 4, TRUE);
    mesh_.setVert(v, a);
    mesh_.setVert(v + 1, b);
    mesh_.setVert(v + 2, c);
    mesh_.setVert(v + 3, d);
    const int f = mesh_.getNumFaces();
    mesh_.setNumFaces(f + 2, TRUE);
    const auto u = static_cast<DWORD>(v);
    Face& f0 = mesh_.faces[static_cast<std::size_t>(f)];
    Face& f1 = mesh_.faces[static_cast<std::size_t>(f + 1)];
    f0.setVerts(u, u + 1, u + 2);
    f1.setVerts(u, u + 2, u + 3);
    for (Face* face : {&f0, &f1}) {
      face->setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_INVIS);
      face->setSmGroup(1u << (id % 32));
      face->setMatID(static_cast<MtlID>(id - 1));
    }
  }

  // A wall facing -y at y (or +x at x when alongY), split into panels of `cell`.
  void Wall(float u0, float u1, float z0, float z1, float at, bool alongY, float cell, int id) {
    for (float z = z0; z < z1 - 1e-3f; z += cell)
      for (float u = u0; u < u1 - 1e-3f; u += cell) {
        const float ue = std::min(u + cell, u1), ze = std::min(z + cell, z1);
        if (alongY) Quad({at, u, z}, {at, ue, z}, {at, ue, ze}, {at, u, ze}, id);
        else Quad({u, at, z}, {ue, at, z}, {ue, at, ze}, {u, at, ze}, id);
      }
  }

  // A box building of masonry walls in panels with a flat roof.
  void Building(float x0, float y0, float x1, float y1, float height, float cell = 3.0f) {
    Wall(x0, x1, 0.0f, height, y0, false, cell, 4);
    Wall(x0, x1, 0.0f, height, y1, false, cell, 4);
    Wall(y0, y1, 0.0f, height, x0, true, cell, 4);
    Wall(y0, y1, 0.0f, height, x1, true, cell, 4);
    Quad({x0, y0, height}, {x1, y0, height}, {x1, y1, height}, {x0, y1, height}, 5);
  }

  // A row of windows (id 13) just in front of the facade at y, one per floor and bay.
  void Windows(float x0, float y, int bays, int floors, int id = 13) {
    for (int f = 0; f < floors; ++f)
      for (int b = 0; b < bays; ++b) {
        const float x = x0 + 3.0f * static_cast<float>(b) + 0.8f, z = 3.0f * static_cast<float>(f) + 0.9f;
        Quad({x, y - 0.01f, z}, {x + 1.4f, y - 0.01f, z}, {x + 1.4f, y - 0.01f, z + 1.5f}, {x, y - 0.01f, z + 1.5f},
             id);
      }
  }

  void Ground(float x0, float y0, float x1, float y1, int id = 2) {
    Quad({x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}, id);
  }

  // Channel 1 holds (x, z, 0) at every vertex, one map face per face.
  void Uvs() {
    mesh_.setMapSupport(1, TRUE);
    mesh_.setNumMapVerts(1, mesh_.getNumVerts());
    mesh_.setNumMapFaces(1, mesh_.getNumFaces());
    for (int v = 0; v < mesh_.getNumVerts(); ++v)
      mesh_.Map(1).tv[static_cast<std::size_t>(v)] = Point3(mesh_.verts[static_cast<std::size_t>(v)].x,
                                                            mesh_.verts[static_cast<std::size_t>(v)].z, 0.0f);
    for (int f = 0; f < mesh_.getNumFaces(); ++f) {
      const Face& face = mesh_.faces[static_cast<std::size_t>(f)];
      mesh_.Map(1).tf[static_cast<std::size_t>(f)].setTVerts(face.v[0], face.v[1], face.v[2]);
    }
  }

private:
  Mesh& mesh_;
};

class AgingScene : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    tc::ResetAll();
    cpu::testcontrol::Reset();
    DriverCounts().Reset();
  }

  Interface7* ip() { return GetCOREInterface7(); }

  // A node with a new mesh, filled by `fill`.
  template <class Fill>
  INode* AddMeshNode(const MCHAR* name, Fill fill) {
    TriObject* tri = tc::CreateNamedTriObject(L"OstluneCity");
    MeshBuilder b(tri->GetMesh());
    fill(b);
    return ip()->CreateObjectNode(tri, name);
  }

  // A two-storey house with a row of windows on its front, on a pavement.
  INode* AddHouse(const MCHAR* name = L"House", int bays = 4) {
    return AddMeshNode(name, [bays](MeshBuilder& b) {
      b.Ground(-5.0f, -8.0f, 20.0f, 15.0f);
      b.Building(0.0f, 0.0f, 3.0f * static_cast<float>(bays), 8.0f, 6.0f);
      b.Windows(0.0f, 0.0f, bays, 2);
      b.Uvs();
    });
  }

  static WildholdAgingMod* NewModifier() { return static_cast<WildholdAgingMod*>(AgingDesc.Create(FALSE)); }

  WildholdAgingMod* AddModifier(INode* node) {
    WildholdAgingMod* mod = NewModifier();
    EXPECT_EQ(ip()->AddModifier(*node, *mod), 1);
    return mod;
  }

  static TriObject* Eval(INode* node, TimeValue t = 0) { return static_cast<TriObject*>(node->EvalWorldState(t).obj); }
  static Mesh& Base(INode* node) { return static_cast<TriObject*>(node->GetObjectRef()->FindBaseObject())->GetMesh(); }
  // The base mesh changed: its dependents hear of it, as after an edit in the host.
  static void Touch(INode* node) {
    node->GetObjectRef()->FindBaseObject()->NotifyDependents(FOREVER, PART_GEOM | PART_TOPO, REFMSG_CHANGE);
  }
  static uint64_t Launches() { return cpu::testcontrol::CallCount(cpu::Api::Launch); }

  // A plant object in the scene on the given targets.
  WildholdObj* AddPlant(std::initializer_list<INode*> targets, INode** node = nullptr) {
    auto* obj = static_cast<WildholdObj*>(WildholdObjClassDesc.Create(FALSE));
    INode* n = ip()->CreateObjectNode(obj);
    for (INode* t : targets) {
      INode* target = t;
      obj->pblock2->Append(pb_targets, 1, &target);
    }
    if (node) *node = n;
    return obj;
  }
};

}  // namespace aging_test
