// Test controls of the sibling product stand-ins: the answers their bridges give
// per scene node, their tables, and what the renderer asked of them. Never
// included by plug-in code.
#pragma once

#include "platform/siblings/sibling_records.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace olsib::testcontrol {

// One deck: its box and the words of its layer record the product writes.
struct DeckAnswer {
  DeckBox box{};
  float baseAltitude = 900.0f;
  float thickness = 700.0f;
  float density = 1.0f;
  int32_t seed = 7;
};

// A density grid. The values are handed over from the answer's own storage (null
// when empty), so a claim larger than them shows as an overrun under the sanitizers.
struct GridAnswer {
  std::array<int32_t, 3> counts{};
  std::array<int32_t, 3> first{};
  float voxel = 1.0f;
  float aux = 0.0f;
  std::vector<float> values;  // z fastest, then y, then x
  uint64_t stamp = 1;
  uintptr_t release = 0;
};

struct CloudAnswer {
  int32_t result = 1;                         // what GetCloudDecks returns
  std::vector<DeckAnswer> decks;              // the first min(count, capacity) are written
  std::optional<std::array<float, 12>> rows;  // otherwise the node's object transform
  std::optional<GridAnswer> grid;
};

struct TornadoGridAnswer {
  std::array<int32_t, 3> counts{};
  std::array<int32_t, 3> first{};
  float voxel = 1.0f;
  std::vector<float> values;  // null when empty
  uint64_t stamp = 1;
  std::array<float, 13> shade{};  // as TornadoGrid::shade
};

struct TornadoAnswer {
  int32_t result = 1;      // non-zero: success
  int32_t gridCount = -1;  // the count written; -1 writes the number of grids
  std::vector<TornadoGridAnswer> grids;  // the first 4 are written
  std::vector<BoltOut> bolts;
  std::vector<FlashOut> flashes;
  uintptr_t release = 0;
};

// Answers for the node with this handle from now on; unscripted nodes get the
// products' defaults (one deck over the cloud object's box; one small tornado grid).
void ScriptCloudNode(uint32_t handle, const CloudAnswer& answer);
void ScriptTornadoNode(uint32_t handle, const TornadoAnswer& answer);

// The tables the bridge exports hand out: their version and which functions they
// offer (a missing one is a null pointer). Version 1 with every function by default.
void SetCloudTable(int32_t version, bool decks = true, bool release = true, bool material = true, bool points = true);
void SetTornadoTable(int32_t version, bool tornado = true, bool release = true);
// What ViewportPointCount answers (0 by default).
void SetViewportPointCount(int64_t count);

// Calls the renderer made.
int CloudBridgeRequests();
int TornadoBridgeRequests();
int CloudDeckCalls();
int MaterialCalls();
int TornadoCalls();
// The handles given back, in order.
std::vector<uintptr_t> ReleasedGrids();
std::vector<uintptr_t> ReleasedTornadoes();

// Back to the defaults: no scripted nodes, full tables, no counts.
void ResetSiblings();

}  // namespace olsib::testcontrol
