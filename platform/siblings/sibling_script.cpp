#include "platform/siblings/sibling_script.h"

#include <map>
#include <mutex>

namespace olsib {
namespace {

// Which slots the cloud bridge table offers and the version it reports; each false flag leaves
// that slot null in FillCloudTable, and the defaults give kBridgeVersion with all four functions.
struct CloudTableState {
  int32_t version = kBridgeVersion;
  bool decks = true, release = true, material = true, points = true;
};
// The same for the tornado table's two slots.
struct TornadoTableState {
  int32_t version = kBridgeVersion;
  bool tornado = true, release = true;
};

// Answers are keyed by node handle, so each node has at most one, and scripting the same handle
// again replaces it.
struct Script {
  std::mutex mutex;
  std::map<uint32_t, testcontrol::CloudAnswer> clouds;
  std::map<uint32_t, testcontrol::TornadoAnswer> tornadoes;
  CloudTableState cloudTable;
  TornadoTableState tornadoTable;
  // What ViewportPointCount answers; 0 until SetViewportPointCount changes it.
  int64_t points = 0;
  int cloudRequests = 0, tornadoRequests = 0, deckCalls = 0, materialCalls = 0, tornadoCalls = 0;
  // Handles are appended in the order received, with repeats kept, so a handle given back twice
  // shows twice.
  std::vector<uintptr_t> releasedGrids, releasedTornadoes;
};

// A function-local static is built on its first call, so the state exists before any module or
// test first touches it, whatever order the libraries load in.
Script& S() {
  static Script s;
  return s;
}

}  // namespace

// Answers are handed out by address: scripting a node again replaces its answer,
// which a test does only between renderer calls.
const testcontrol::CloudAnswer* ScriptedCloud(uint32_t handle) {
  // The lock covers only the lookup; the returned pointer points into the map node, which
  // inserting other handles leaves in place, but scripting this handle again overwrites what it
  // points at.
  std::lock_guard lock(S().mutex);
  const auto it = S().clouds.find(handle);
  return it == S().clouds.end() ? nullptr : &it->second;
}

const testcontrol::TornadoAnswer* ScriptedTornado(uint32_t handle) {
  std::lock_guard lock(S().mutex);
  const auto it = S().tornadoes.find(handle);
  return it == S().tornadoes.end() ? nullptr : &it->second;
}

void FillCloudTable(CloudTable* table, void* decks, void* release, void* material, void* points) {
  std::lock_guard lock(S().mutex);
  const CloudTableState& state = S().cloudTable;
  *table = CloudTable{};
  table->version = state.version;
  table->getCloudDecks = state.decks ? decks : nullptr;
  table->releaseGrid = state.release ? release : nullptr;
  table->getVolumeMaterial = state.material ? material : nullptr;
  table->viewportPointCount = state.points ? points : nullptr;
}

void FillTornadoTable(TornadoTable* table, void* tornado, void* release) {
  std::lock_guard lock(S().mutex);
  const TornadoTableState& state = S().tornadoTable;
  *table = TornadoTable{};
  table->version = state.version;
  table->getTornado = state.tornado ? tornado : nullptr;
  table->releaseTornado = state.release ? release : nullptr;
}

int64_t ViewportPointCount() {
  std::lock_guard lock(S().mutex);
  return S().points;
}

// Each Note function bumps one counter under the lock, and the matching testcontrol getter reads
// it back.
void NoteCloudBridgeRequest() {
  std::lock_guard lock(S().mutex);
  ++S().cloudRequests;
}
void NoteTornadoBridgeRequest() {
  std::lock_guard lock(S().mutex);
  ++S().tornadoRequests;
}
void NoteCloudDeckCall() {
  std::lock_guard lock(S().mutex);
  ++S().deckCalls;
}
void NoteMaterialCall() {
  std::lock_guard lock(S().mutex);
  ++S().materialCalls;
}
void NoteTornadoCall() {
  std::lock_guard lock(S().mutex);
  ++S().tornadoCalls;
}
// Appends rather than counts, so ReleasedGrids keeps both order and repeats.
void NoteGridRelease(uintptr_t handle) {
  std::lock_guard lock(S().mutex);
  S().releasedGrids.push_back(handle);
}
void NoteTornadoRelease(uintptr_t handle) {
  std::lock_guard lock(S().mutex);
  S().releasedTornadoes.push_back(handle);
}

namespace testcontrol {

void ScriptCloudNode(uint32_t handle, const CloudAnswer& answer) {
  std::lock_guard lock(S().mutex);
  // operator[] inserts or overwrites a copy, so the caller's answer may go out of scope
  // afterwards.
  S().clouds[handle] = answer;
}

void ScriptTornadoNode(uint32_t handle, const TornadoAnswer& answer) {
  std::lock_guard lock(S().mutex);
  S().tornadoes[handle] = answer;
}

void SetCloudTable(int32_t version, bool decks, bool release, bool material, bool points) {
  std::lock_guard lock(S().mutex);
  // Aggregate assignment in member order: the version, then the flags in parameter order.
  S().cloudTable = {version, decks, release, material, points};
}

void SetTornadoTable(int32_t version, bool tornado, bool release) {
  std::lock_guard lock(S().mutex);
  S().tornadoTable = {version, tornado, release};
}

void SetViewportPointCount(int64_t count) {
  std::lock_guard lock(S().mutex);
  S().points = count;
}

int CloudBridgeRequests() {
  std::lock_guard lock(S().mutex);
  return S().cloudRequests;
}
int TornadoBridgeRequests() {
  std::lock_guard lock(S().mutex);
  return S().tornadoRequests;
}
int CloudDeckCalls() {
  std::lock_guard lock(S().mutex);
  return S().deckCalls;
}
int MaterialCalls() {
  std::lock_guard lock(S().mutex);
  return S().materialCalls;
}
int TornadoCalls() {
  std::lock_guard lock(S().mutex);
  return S().tornadoCalls;
}
std::vector<uintptr_t> ReleasedGrids() {
  std::lock_guard lock(S().mutex);
  // A copy taken under the lock, so the test can read it while the modules keep appending.
  return S().releasedGrids;
}
std::vector<uintptr_t> ReleasedTornadoes() {
  std::lock_guard lock(S().mutex);
  return S().releasedTornadoes;
}

// After this, pointers returned earlier by ScriptedCloud and ScriptedTornado no longer refer to
// any answer, so it belongs between renderer runs.
void ResetSiblings() {
  std::lock_guard lock(S().mutex);
  S().clouds.clear();
  S().tornadoes.clear();
  S().cloudTable = CloudTableState{};
  S().tornadoTable = TornadoTableState{};
  S().points = 0;
  S().cloudRequests = S().tornadoRequests = S().deckCalls = S().materialCalls = S().tornadoCalls = 0;
  S().releasedGrids.clear();
  S().releasedTornadoes.clear();
}

}  // namespace testcontrol
}  // namespace olsib
