/*
 * Grows a lightning bolt as a tree of nodes held in one vector, where each node names its parent
 * by index. BuildBolt clears the bolt, lays a root at the start and calls WalkLeader for the main
 * leader. WalkLeader steps forward, appending one node per step, and recursively walks side
 * branches as they split off. Every walk draws from one LCG state and spends one node budget, both
 * passed by pointer. BuildBolt then follows parents from the tip to record the main channel and
 * adds upward streamers from hit targets as separate parentless trees; MidpointDisplace separately
 * roughens one segment into a jagged polyline.
 */
#include "engines/lightning/bolt.h"

#include "common/vec_math.h"

#include <algorithm>
#include <cmath>

namespace owgpu {

namespace {

using wh::kPi;
// WalkLeader only branches at depth 2 or less, so these three entries cover every index it reads.
constexpr float kBranchRate[3] = {0.16f, 0.07f, 0.03f};  // per step, by depth

}  // namespace

float NormalizeOrDown(wh::Vec3* v) {
    const float len = wh::Length(*v);
    // Testing !(len > 1e-8f) also sends a NaN length to the downward fallback; the raw length is
    // returned even then.
    if (!(len > 1e-8f)) {
        *v = {0.0f, 0.0f, -1.0f};
    } else {
        *v /= len;
    }
    return len;
}

void MidpointDisplace(uint32_t* rng, const wh::Vec3& a, const wh::Vec3& b, int32_t levels, float jag,
                      std::vector<wh::Vec3>* points) {
    // Levels clamp to 0..16, so n runs from 1 to 65536 and the output holds n + 1 points; with
    // levels 0 only the two ends are written.
    const int32_t n = 1 << std::clamp(levels, 0, 16);
    std::vector<wh::Vec3>& pt = *points;
    pt.assign(static_cast<size_t>(n) + 1, wh::Vec3{});
    pt[0] = a;
    pt[static_cast<size_t>(n)] = b;
    // Midpoints are filled coarse to fine: with n = 4, h = 2 sets point 2 from points 0 and 4,
    // then h = 1 sets points 1 and 3 from their already filled neighbours.
    for (int32_t h = n / 2; h >= 1; h /= 2) {
        for (int32_t i = h; i < n; i += 2 * h) {
            const wh::Vec3 p = pt[static_cast<size_t>(i - h)];
            const wh::Vec3 q = pt[static_cast<size_t>(i + h)];
            const wh::Vec3 diff = q - p;
            const float len = wh::Length(diff);
            // A near-zero span keeps diff unnormalised; amplitude scales with that tiny length, so
            // the offset stays tiny too.
            const wh::Vec3 dir = len > 1e-6f ? diff / len : diff;
            const float d1 = LcgDraw(rng), d2 = LcgDraw(rng), d3 = LcgDraw(rng), d4 = LcgDraw(rng);
            const wh::Vec3 v{2.0f * d1 - 1.0f, 2.0f * d2 - 1.0f, 2.0f * d3 - 1.0f};
            const float amplitude = (d4 * 0.5f + 0.5f) * len * jag;
            // Removing v's component along dir keeps the offset perpendicular to the span.
            // Amplitude is 0.5 to 1 times len * jag, so each finer level kicks less as its span
            // halves.
            pt[static_cast<size_t>(i)] = (p + q) * 0.5f + (v - dir * wh::Dot(dir, v)) * amplitude;
        }
    }
}

int32_t WalkLeader(uint32_t* rng, Bolt* bolt, int32_t parent, wh::Vec3 direction, const wh::Vec3& end,
                   bool toGround, float groundZ, float step, float maxLength, int32_t depth, float brightness,
                   float width, float branchiness, bool main, int32_t* budget,
                   const std::vector<wh::Vec3>* channelPoints, float snapRadius) {
    // An out-of-range parent comes back unchanged, without drawing from rng or spending budget.
    if (parent < 0 || static_cast<size_t>(parent) >= bolt->nodes.size()) return parent;
    const wh::Vec3 startDirection = direction;
    // Root height, used to measure how far a ground leader has dropped when deciding on branches.
    const float startZ = bolt->nodes.front().position.z;
    const bool groundLeader = main && toGround;
    const float snapRadius2 = snapRadius * snapRadius;
    // A main leader that is not bound for the ground snaps to end once within about 1.41 steps of
    // it.
    const float endRadius = std::sqrt(2.0f) * step;
    int32_t last = parent;
    float walked = 0.0f;
    int32_t driftCounter = 0;
    float driftX = 0.0f, driftY = 0.0f;

    // The budget bounds every walk, the main leader's too, so a bolt never outgrows it
    // whatever the step count would allow. Branches leave a reserve untouched, so a
    // bushy bolt still has nodes for its main channel to reach its end.
    const int32_t floor = main ? 0 : kMainLeaderReserve;
    // Recursive branch walks decrement the same *budget, so this loop sees the smaller value on
    // its next step.
    for (int32_t steps = 0; *budget > floor && !(main && steps >= kMainLeaderSteps); ++steps) {
        const BoltNode& from = bolt->nodes[static_cast<size_t>(last)];
        const wh::Vec3 pos = from.position;
        const float fromDistance = from.distance;

        wh::Vec3 goal;
        if (!main) {
            // Branches blend their starting direction with a downward pull and ignore end, so they
            // droop.
            goal = startDirection * 0.4f + wh::Vec3{0.0f, 0.0f, -0.6f};
        } else if (!toGround) {
            goal = end - pos;
        } else {
            // A ground-bound main leader is pulled mostly down and only 15% towards end
            // horizontally, so it wanders rather than heading straight for the end point.
            goal = {0.15f * (end.x - pos.x), 0.15f * (end.y - pos.y), groundZ - pos.z};
        }
        // A horizontal drift of magnitude 0.25 to 1.1 is redrawn every 10 to 24 steps and bends
        // the path for that stretch.
        if (driftCounter == 0) {
            const float d1 = LcgDraw(rng), d2 = LcgDraw(rng), d3 = LcgDraw(rng), d4 = LcgDraw(rng);
            const float angle = 2.0f * kPi * d1;
            const float magnitude = d2 * 0.85f * d3 + 0.25f;
            driftX = std::cos(angle) * magnitude;
            driftY = std::sin(angle) * magnitude;
            driftCounter = 10 + static_cast<int32_t>(std::floor(d4 * 15.0f));
        }
        --driftCounter;

        NormalizeOrDown(&goal);
        wh::Vec3 desired = goal + wh::Vec3{driftX, driftY, 0.0f};
        NormalizeOrDown(&desired);
        const float d1 = LcgDraw(rng), d2 = LcgDraw(rng), d3 = LcgDraw(rng), d4 = LcgDraw(rng);
        // Vertical jitter is damped to 70% before normalising.
        wh::Vec3 jitter{2.0f * d1 - 1.0f, 2.0f * d2 - 1.0f, (2.0f * d3 - 1.0f) * 0.7f};
        NormalizeOrDown(&jitter);
        // Blends the previous direction, the goal and jitter, with main leaders jittering slightly
        // less; renormalising leaves step length alone to set the distance moved.
        direction = direction * 0.3f + desired * 0.55f + jitter * (main ? 0.62f : 0.7f);
        NormalizeOrDown(&direction);
        // Each step is 0.6 to 1.4 times step.
        const float length = (d4 * 0.8f + 0.6f) * step;
        walked += length;

        BoltNode node;
        node.position = pos + direction * length;
        node.parent = last;
        node.distance = fromDistance + length;
        node.kind = kLeaderNode;
        bool ends = false;
        float u = 1.0f;
        if (!main) {
            // u falls from 1 towards 0.05 as walked nears maxLength. Halfway, u = 0.525, giving
            // brightness about 0.64 and width about 0.42 of the branch's own.
            u = std::max(1.0f - walked / maxLength * 0.95f, 0.0f);
            node.brightness = (u * 0.75f + 0.25f) * brightness;
            node.width = (std::pow(u, 1.5f) * 0.94f + 0.06f) * width;
            if (node.position.z <= groundZ) {
                node.position.z = groundZ;
                ends = true;
            }
            if (walked >= maxLength) ends = true;
        } else {
            node.brightness = brightness;
            node.width = width;
            // Snaps onto the first channel point, from strikes built earlier, that lies within
            // snapRadius, so this leader joins that channel and ends there.
            if (channelPoints != nullptr) {
                for (const wh::Vec3& p : *channelPoints) {
                    const wh::Vec3 d = node.position - p;
                    if (wh::Dot(d, d) <= snapRadius2) {
                        node.position = p;
                        ends = true;
                        break;
                    }
                }
            }
            // A channel snap takes precedence over reaching end or the ground.
            if (!ends && !toGround && wh::Length(node.position - end) <= endRadius) {
                node.position = end;
                ends = true;
            }
            if (!ends && toGround && node.position.z <= groundZ) {
                node.position.z = groundZ;
                ends = true;
            }
        }
        // Pushing may reallocate nodes, which is why pos and fromDistance were copied out of the
        // reference from beforehand.
        bolt->nodes.push_back(node);
        --*budget;
        // The next step, and any branch split off below, grows from this node.
        last = static_cast<int32_t>(bolt->nodes.size() - 1);
        if (ends) break;

        if (depth <= 2) {
            // For the ground leader, progress is the fraction of the drop from root height already
            // made; otherwise it is walked over maxLength. The +1 keeps the divisor nonzero, and
            // the chance shrinks as (1 - progress)^1.3.
            const float progress = groundLeader ? 1.0f - (node.position.z - groundZ) / (startZ - groundZ + 1.0f)
                                                : walked / (maxLength + 1.0f);
            const float chance =
                std::pow(1.0f - std::min(progress, 1.0f), 1.3f) * kBranchRate[depth] * branchiness;
            if (LcgDraw(rng) < chance) {
                const float e2 = LcgDraw(rng), e3 = LcgDraw(rng), e4 = LcgDraw(rng), e5 = LcgDraw(rng),
                            e6 = LcgDraw(rng);
                wh::Vec3 side{2.0f * e2 - 1.0f, 2.0f * e3 - 1.0f, (2.0f * e4 - 1.0f) * 0.3f};
                // Dropping the part along direction makes side perpendicular, so the branch leaves
                // at 20 to 60 degrees from the leader.
                side -= direction * wh::Dot(direction, side);
                NormalizeOrDown(&side);
                const float angle = (20.0f + 40.0f * e5) * (kPi / 180.0f);
                const wh::Vec3 branchDirection = direction * std::cos(angle) + side * std::sin(angle);
                const float remaining = groundLeader ? node.position.z - groundZ : maxLength - walked;
                // Branches are 0.25 to 0.8 of the length remaining, with at least three steps'
                // worth counted as remaining; e.g. 100 remaining gives a branch of 25 to 80.
                const float branchLength = std::max(remaining, 3.0f * step) * (e6 * 0.55f + 0.25f);
                // Depth-0 branches get 42% of the brightness, deeper ones 55%, and branches of
                // branches are also scaled by u at the split.
                const float branchBrightness = brightness * (depth == 0 ? 0.42f : 0.55f) * (main ? 1.0f : u);
                // The recursive walk shares rng and budget, so it spends draws and nodes before
                // this leader's next step. Its steps are 85% as long and its width 55%, and its
                // returned tip is not used.
                WalkLeader(rng, bolt, last, branchDirection, end, toGround, groundZ, step * 0.85f, branchLength,
                           depth + 1, branchBrightness, width * 0.55f, branchiness, false, budget, nullptr, 0.0f);
            }
        }
    }
    return last;
}

void BuildBolt(uint32_t* rng, const wh::Vec3& start, bool toGround, float groundZ, const wh::Vec3& end,
               float branchiness, float baseWidth, Bolt* out, const std::vector<wh::Vec3>* channelPoints,
               const std::vector<wh::Vec3>& hitTargets) {
    out->nodes.clear();
    out->mainChannel.clear();
    out->length = 0.0f;
    // d is the drop to the ground for a ground strike, else the straight distance to end.
    const float d = toGround ? start.z - groundZ : wh::Length(end - start);
    // Too short, or not a number at all (bad scene data): no bolt.
    if (!(d >= 20.0f) || !std::isfinite(d) || !wh::IsFinite(start) || (!toGround && !wh::IsFinite(end))) return;

    // About 90 steps over d, kept between 12 and 120; d = 3000 gives 33.3.
    const float step = std::clamp(d / 90.0f, 12.0f, 120.0f);
    // With the whole budget reserved, pushes stay within capacity while the walks run.
    out->nodes.reserve(static_cast<size_t>(kBoltNodeBudget));
    BoltNode root;
    root.position = start;
    root.parent = -1;
    root.brightness = 1.0f;
    root.width = baseWidth;
    root.distance = 0.0f;
    root.kind = kLeaderNode;
    out->nodes.push_back(root);
    // The root has already spent one unit.
    int32_t budget = kBoltNodeBudget - 1;

    wh::Vec3 direction;
    if (toGround) {
        const float d1 = LcgDraw(rng), d2 = LcgDraw(rng);
        // A ground strike starts nearly straight down, with up to 0.3 of horizontal tilt.
        direction = {(2.0f * d1 - 1.0f) * 0.3f, (2.0f * d2 - 1.0f) * 0.3f, -1.0f};
    } else {
        direction = end - start;
    }
    // The main leader stops on a snap, on reaching end or the ground, on the budget or on its step
    // cap; maxLength 3d only feeds the branch arithmetic. snapRadius is 2.5 steps.
    const int32_t tip = WalkLeader(rng, out, 0, direction, end, toGround, groundZ, step, 3.0f * d, 0, 1.0f,
                                   baseWidth, branchiness, true, &budget, channelPoints, step * 2.5f);
    // Follows parent links from the tip to the root's -1, so mainChannel runs tip first; if the
    // walk added nothing, it holds only node 0.
    for (int32_t i = tip; i >= 0; i = out->nodes[static_cast<size_t>(i)].parent) out->mainChannel.push_back(i);
    out->length = out->nodes[static_cast<size_t>(tip)].distance;

    // Upward streamers rising from the struck objects to meet the leader.
    for (const wh::Vec3& target : hitTargets) {
        // Streamers use only what the leaders left; once the budget is spent, later targets get
        // none.
        if (budget <= 0) break;
        BoltNode base;
        base.position = target;
        base.parent = -1;
        // Bases have parent -1, and GenerateStrike skips parentless nodes, so only the climbing
        // nodes are drawn.
        base.brightness = 0.0f;
        base.width = baseWidth * 0.4f;
        base.distance = 0.0f;
        base.kind = kStreamerNode;
        out->nodes.push_back(base);
        --budget;
        int32_t previous = static_cast<int32_t>(out->nodes.size() - 1);
        // Each streamer climbs 40 to 220 units.
        const float reach = LcgDraw(rng) * 180.0f + 40.0f;
        float climbed = 0.0f;
        while (budget > 0) {
            const float d1 = LcgDraw(rng), d2 = LcgDraw(rng), d3 = LcgDraw(rng);
            const float v = (2.0f * d1 - 1.0f) * 0.5f;
            const float u = (2.0f * d2 - 1.0f) * 0.5f;
            const float s = (d3 * 0.8f + 0.6f) * step * 0.4f;
            climbed += s;
            BoltNode node;
            node.position = out->nodes[static_cast<size_t>(previous)].position +
                            wh::Vec3{v, u, 1.0f} / std::sqrt(u * u + v * v + 1.0f) * s;
            node.parent = previous;
            node.distance = climbed;
            // Brightness falls linearly from 0.35 to 0.14 at reach.
            node.brightness = (1.0f - climbed * 0.6f / reach) * 0.35f;
            node.width = baseWidth * 0.35f;
            node.kind = kStreamerNode;
            out->nodes.push_back(node);
            --budget;
            previous = static_cast<int32_t>(out->nodes.size() - 1);
            if (climbed >= reach) break;
        }
    }
}

}  // namespace owgpu
