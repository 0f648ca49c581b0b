#include "renderer/mesh/mesh_extract.h"

#include "platform/host/scene/inode.h"
#include "renderer/lights/scene_lights.h"
#include "renderer/lights/unit_scale.h"
#include "renderer/mesh/corner_bake.h"
#include "renderer/mesh/face_materials.h"
#include "renderer/mesh/mesh_cache.h"
#include "renderer/mesh/mesh_extract_test_control.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <new>
#include <string>

namespace {

std::atomic<bool> gShutDown{false};
std::atomic<unsigned> gCornerThreads{0};
// The geometry stamp: increased before each rebuild, so the first is 1.
int64_t gGeometryCounter = 0;

float UnitScale(const RenderSettings& settings) { return settings.unitMode != 1 ? 1.0f : SceneMetresPerUnit(); }

// A final render never keeps corner colours: a map may change its colours with
// neither a notice nor a shorter validity, and a frame is worth a fresh bake.
// The playback window keeps them while no watched node changed and the maps'
// validity, which the bake narrows the nodes' to, holds: a bake at every
// snapshot would make new geometry each time, and its frame would never settle.
bool Reusable(const owmesh::MeshSceneCache& cache, const owmesh::GeoWatcher& watcher,
              const std::vector<INode*>& meshNodes, TimeValue t, float sigma, int slot) {
  if (cache.version == 0 || watcher.dirty || cache.unitScale != sigma || cache.handles.size() != meshNodes.size())
    return false;
  if (slot == kFinalRenderSlot && (cache.cornerBase || cache.cornerEmission)) return false;
  for (std::size_t i = 0; i < meshNodes.size(); ++i)
    if (meshNodes[i]->GetHandle() != cache.handles[i] || !cache.validity[i].InInterval(t)) return false;
  return true;
}

// Deletes the temporary triangle object of a conversion, however the node's turn ends.
struct ConvertedObject {
  Object* source = nullptr;
  Object* converted = nullptr;
  ~ConvertedObject() {
    if (converted && converted != source) converted->DeleteThis();
  }
};

// The extraction's failure by the exception in flight; called inside a handler.
StageError CurrentExtractionFailure() {
  const auto failure = [](bool outOfMemory, const char* what) {
    return StageError{RenderStage::MeshExtraction, outOfMemory, std::string("mesh extraction: ") + what};
  };
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return failure(true, "out of memory");
  } catch (const std::exception& e) {
    return failure(false, e.what());
  } catch (...) {
    return failure(false, "unknown error");
  }
}

bool FacesNameTheirVertices(const Mesh& mesh) {
  const std::size_t n = mesh.verts.size();
  for (const Face& f : mesh.faces)
    if (f.v[0] >= n || f.v[1] >= n || f.v[2] >= n) return false;
  return true;
}

// Grows the array by n entries and answers the first new one.
float* Grow(std::vector<float>& array, std::size_t n) {
  const std::size_t old = array.size();
  array.resize(old + n);
  return array.data() + old;
}

// Appends the node's faces to the cache; false when its object gives no usable triangle mesh.
bool AddNodeGeometry(INode* node, TimeValue t, float sigma, owmesh::MeshSceneCache& cache, Interval& valid) {
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj) return false;
  valid = obj->ObjectValidity(t);
  const Matrix3 tm = node->GetObjTMAfterWSM(t, &valid);
  if (!obj->CanConvertToType(triObjectClassID)) return false;
  ConvertedObject conversion{obj, obj->ConvertToType(t, triObjectClassID)};
  if (!conversion.converted) return false;
  Mesh& mesh = static_cast<TriObject*>(conversion.converted)->GetMesh();
  if (!FacesNameTheirVertices(mesh)) return false;
  mesh.buildNormals();
  MeshNormalSpec* specified = mesh.GetSpecifiedNormals();
  if (specified) specified->CheckNormals();

  const Matrix3 normalTm = owmesh::NormalTransform(tm);
  const auto nodeIndex = static_cast<int32_t>(cache.nodeHandles.size());
  const std::size_t firstFace = cache.faces.size();
  const std::size_t faces = mesh.faces.size();
  // Each array is sized once, then written in place: a node may hold millions of
  // faces. The normals come first, so that the render normals of a temporary mesh
  // are gone before the other arrays grow.
  float* normals = Grow(*cache.normals, 9 * faces);
  for (std::size_t f = 0; f < faces; ++f) {
    for (int k = 0; k < 3; ++k) {
      const Point3 n = owmesh::ToWorldNormal(normalTm, RenderNormal(mesh, specified, static_cast<int>(f), k));
      *normals++ = n.x;
      *normals++ = n.y;
      *normals++ = n.z;
    }
  }
  if (conversion.converted != conversion.source) mesh.freeRVerts();

  // The texture vertices and faces: those of channel 1.
  const bool hasUvs = mesh.getNumTVerts() > 0 && mesh.getNumTVFaces() > 0;
  const MeshMap* tex = hasUvs ? &mesh.Map(1) : nullptr;
  float* positions = Grow(*cache.positions, 9 * faces);
  float* uvs = Grow(*cache.uvs, 6 * faces);
  cache.faces.resize(firstFace + faces);
  for (std::size_t f = 0; f < faces; ++f) {
    const Face& face = mesh.faces[f];
    const TVFace* tvFace = tex && f < tex->tf.size() ? &tex->tf[f] : nullptr;
    for (int k = 0; k < 3; ++k) {
      const Point3 p = (mesh.verts[face.v[k]] * tm) * sigma;
      Point3 uv;
      if (tvFace && tvFace->t[k] < tex->tv.size()) uv = tex->tv[tvFace->t[k]];
      *positions++ = p.x;
      *positions++ = p.y;
      *positions++ = p.z;
      *uvs++ = uv.x;
      *uvs++ = uv.y;
    }
    cache.faces[firstFace + f] = {nodeIndex, static_cast<int32_t>(face.getMatID())};
  }
  AddMeshNode(node, mesh, cache.normals->data() + 9 * firstFace, tm, t, firstFace, cache, valid,
              gCornerThreads.load());
  return true;
}

using SharedFloats = std::shared_ptr<std::vector<float>>;

// The array a rebuild writes into: the last rebuild's when no scene holds it any more
// (its pages are already the process's, where a new array pays a fault for every page),
// else a new one, so that scenes handed out keep their geometry.
SharedFloats Recycled(SharedFloats array) {
  if (!array || array.use_count() != 1) return std::make_shared<std::vector<float>>();
  array->clear();
  return array;
}

// A recycled array whose geometry shrank gives back what it no longer needs.
template <class T>
void Trim(std::vector<T>& array) {
  if (array.capacity() / 2 > array.size()) array.shrink_to_fit();
}

void Rebuild(const std::vector<INode*>& meshNodes, TimeValue t, float sigma, owmesh::MeshSceneCache& cache,
             owmesh::GeoWatcher& watcher) {
  SharedFloats positions = Recycled(std::move(cache.positions));
  SharedFloats normals = Recycled(std::move(cache.normals));
  SharedFloats uvs = Recycled(std::move(cache.uvs));
  std::vector<owmesh::CacheFace> faces = std::move(cache.faces);
  faces.clear();
  owmesh::ResetMeshSceneCache(cache);
  cache.unitScale = sigma;
  cache.positions = std::move(positions);
  cache.normals = std::move(normals);
  cache.uvs = std::move(uvs);
  cache.faces = std::move(faces);
  for (INode* node : meshNodes) {
    Interval valid;
    if (!AddNodeGeometry(node, t, sigma, cache, valid)) continue;
    cache.handles.push_back(node->GetHandle());
    cache.validity.push_back(valid);
    cache.nodeHandles.push_back(node->GetHandle());
  }
  // A node that did not convert holds its place only at this instant, so another time tries again.
  if (cache.handles.size() < meshNodes.size()) {
    cache.handles.clear();
    for (INode* node : meshNodes) cache.handles.push_back(node->GetHandle());
    cache.validity.assign(meshNodes.size(), Interval(t, t));
  }
  for (const SharedFloats* array : {&cache.positions, &cache.normals, &cache.uvs}) Trim(**array);
  Trim(cache.faces);
  cache.version = ++gGeometryCounter;
  watcher.Watch(meshNodes);
  watcher.dirty = false;
}

void Publish(owmesh::MeshSceneCache& cache, owgpu::MeshScene& scene) {
  scene.positions = cache.positions;
  scene.normals = cache.normals;
  scene.uvs = cache.uvs;
  const std::size_t corners = 3 * cache.faces.size();
  for (auto* corner : {&cache.cornerBase, &cache.cornerEmission})
    if (*corner && (*corner)->size() != corners) (*corner)->resize(corners, 0u);
  scene.cornerBase = cache.cornerBase;
  scene.cornerEmission = cache.cornerEmission;
  scene.geometryVersion = cache.version;
}

}  // namespace

int ExtractMeshScene(INode* root, TimeValue t, int slot, const RenderSettings& settings, owgpu::MeshScene& scene,
                     StageError* failure) {
  if (failure) *failure = StageError{};
  owgpu::ResetMeshScene(&scene);
  if (!root || settings.meshOn == 0 || gShutDown.load() || slot < 0 || slot >= owmesh::kMeshCacheSlots) return 0;
  owmesh::MeshSceneCache& cache = owmesh::MeshCaches[slot];
  try {
    std::vector<INode*> meshNodes, lightNodes;
    CollectRenderNodes(root, t, slot, meshNodes, lightNodes);
    const float sigma = UnitScale(settings);
    std::unique_ptr<owmesh::GeoWatcher>& watcher = owmesh::GeoWatchers[slot];
    if (!watcher) watcher = std::make_unique<owmesh::GeoWatcher>();
    if (!Reusable(cache, *watcher, meshNodes, t, sigma, slot)) Rebuild(meshNodes, t, sigma, cache, *watcher);
    Publish(cache, scene);
    owmesh::AddFaceMaterials(meshNodes, cache, t, scene);
    if (settings.meshLights == 1) AddSceneLights(lightNodes, t, sigma, settings, scene);
    scene.contentHash = owgpu::MeshContentHash(scene);
    return static_cast<int>(owgpu::MeshFaceCount(scene));
  } catch (...) {
    // Out of memory or a host object that threw: nothing half built is kept.
    owgpu::ResetMeshScene(&scene);
    owmesh::ResetMeshSceneCache(cache);
    if (owmesh::GeoWatchers[slot]) owmesh::GeoWatchers[slot]->dirty = true;
    if (failure) *failure = CurrentExtractionFailure();
    return 0;
  }
}

bool ShuttingDown() { return gShutDown.load(); }

void SetShuttingDown() { gShutDown.store(true); }

namespace owmesh::testcontrol {

void SetCornerBakeThreads(unsigned threads) { gCornerThreads.store(threads); }
void ResetShutDown() { gShutDown.store(false); }

}  // namespace owmesh::testcontrol
