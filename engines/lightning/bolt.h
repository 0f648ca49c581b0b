// Bolt geometry: a tree of nodes grown from the strike's start, and the 32-bit
// linear congruential generator that drives every random choice of the lightning.
#pragma once

#include "common/hash.h"
#include "common/vec_math.h"

#include <cstdint>
#include <vector>

namespace owgpu {

// x' = x * 1664525 + 1013904223 (mod 2^32).
inline constexpr uint32_t LcgNext(uint32_t x) { return x * 1664525u + 1013904223u; }

// Advances the state one step and returns its top 24 bits as a number in [0, 1).
inline float LcgDraw(uint32_t* state) {
    *state = LcgNext(*state);
    return wh::Unit01(*state);
}

// The murmur3 finaliser without its last xor-shift.
inline constexpr uint32_t LightningMix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h;
}

enum BoltNodeKind : int32_t { kLeaderNode = 0, kStreamerNode = 1 };

struct BoltNode {
    wh::Vec3 position;
    int32_t parent = -1;  // -1 for a root
    float brightness = 0.0f;
    float width = 0.0f;
    float distance = 0.0f;  // along its path from the bolt start
    int32_t kind = kLeaderNode;
};
static_assert(sizeof(BoltNode) == 32);

struct Bolt {
    std::vector<BoltNode> nodes;
    std::vector<int32_t> mainChannel;  // node indices from the tip back to the start
    float length = 0.0f;               // distance of the tip
};

// Every node of a bolt (start, main leader, branches, streamers) takes one unit of
// this budget, so a bolt never holds more nodes than this.
inline constexpr int32_t kBoltNodeBudget = 2600;
// Branch walks stop while this much of the budget is left, for the main leader.
inline constexpr int32_t kMainLeaderReserve = 600;
// The main leader gives up after this many steps even with budget left.
inline constexpr int32_t kMainLeaderSteps = 4000;

// Normalises v in place and returns its former length; a vector of length 1e-8 or
// less becomes straight down.
float NormalizeOrDown(wh::Vec3* v);

// Subdivides a..b `levels` times, displacing each midpoint sideways by up to `jag`
// times the span; writes 2^levels + 1 points into `points`.
void MidpointDisplace(uint32_t* rng, const wh::Vec3& a, const wh::Vec3& b, int32_t levels, float jag,
                      std::vector<wh::Vec3>* points);

// Walks one leader (main or branch) from node `parent`, appending a node per step and
// walking side branches as they split off; returns the index of the last node.
int32_t WalkLeader(uint32_t* rng, Bolt* bolt, int32_t parent, wh::Vec3 direction, const wh::Vec3& end,
                   bool toGround, float groundZ, float step, float maxLength, int32_t depth, float brightness,
                   float width, float branchiness, bool main, int32_t* budget,
                   const std::vector<wh::Vec3>* channelPoints, float snapRadius);

// Builds the whole bolt from start towards the ground or towards `end`, with an
// upward streamer from each hit target. Leaves the bolt empty when it would be
// shorter than 20.
void BuildBolt(uint32_t* rng, const wh::Vec3& start, bool toGround, float groundZ, const wh::Vec3& end,
               float branchiness, float baseWidth, Bolt* out, const std::vector<wh::Vec3>* channelPoints,
               const std::vector<wh::Vec3>& hitTargets);

}  // namespace owgpu
