#include "growth/bvh/bvh_upper_levels.h"

#include "common/fork_join.h"

#include <algorithm>
#include <utility>

namespace whbvh::build {
namespace {

// Slots per chunk of a pass: small enough that every thread gets several chunks of a
// level, large enough that a chunk costs more than handing it out.
constexpr int32_t kChunkSlots = 16384;

// Slots begin .. end - 1 of item `node`, counted from the item's first slot.
struct Chunk {
    size_t node;
    int32_t begin, end;
};

// Runs work(c) for the chunks listed in `which` on every thread.
template <class Work>
void ForChunks(const std::vector<size_t>& which, unsigned threads, const Work& work) {
    wh::ParallelChunks(which.size(), 1, threads, [&](size_t b, size_t e) {
        for (size_t k = b; k < e; ++k) work(which[k]);
    });
}

}  // namespace

void SplitLevel(const LevelSlots& s, std::vector<Item>& items, std::vector<LevelSplit>& out) {
    const size_t nodes = items.size();
    out.assign(nodes, LevelSplit{});
    std::vector<Chunk> chunks;
    std::vector<size_t> firstChunk(nodes + 1, 0);
    for (size_t i = 0; i < nodes; ++i) {
        firstChunk[i] = chunks.size();
        for (int32_t b = 0; b < items[i].count; b += kChunkSlots)
            chunks.push_back({i, b, std::min(items[i].count, b + kChunkSlots)});
    }
    firstChunk[nodes] = chunks.size();
    auto chunksOf = [&](auto&& wanted) {
        std::vector<size_t> list;
        for (size_t i = 0; i < nodes; ++i)
            if (wanted(i))
                for (size_t c = firstChunk[i]; c < firstChunk[i + 1]; ++c) list.push_back(c);
        return list;
    };

    // Boxes of the nodes made by a split that does not bin.
    {
        const std::vector<size_t> todo = chunksOf([&](size_t i) { return !items[i].known; });
        std::vector<SlotScan> scans(chunks.size());
        ForChunks(todo, s.threads, [&](size_t c) {
            const Chunk& ch = chunks[c];
            scans[c].Add(s.prims + items[ch.node].first, static_cast<size_t>(ch.begin), static_cast<size_t>(ch.end));
        });
        for (size_t i = 0; i < nodes; ++i) {
            if (items[i].known) continue;
            SlotScan total;
            for (size_t c = firstChunk[i]; c < firstChunk[i + 1]; ++c) total.Merge(scans[c]);
            items[i].box = total.box.ToBox();
            items[i].centres = total.centres.ToBox();
            items[i].known = true;
        }
    }

    std::vector<Choice> choices(nodes);
    for (size_t i = 0; i < nodes; ++i) choices[i] = ChooseBeforeBins(items[i]);
    std::vector<BinScan> scans(chunks.size());
    std::vector<BinScan> bins(nodes);
    {
        const std::vector<size_t> todo = chunksOf([&](size_t i) { return choices[i].kind == Choice::kBinned; });
        ForChunks(todo, s.threads, [&](size_t c) {
            const Chunk& ch = chunks[c];
            const Item& item = items[ch.node];
            scans[c].Add(s.prims + item.first, s.bins + item.first, static_cast<size_t>(ch.begin),
                         static_cast<size_t>(ch.end), choices[ch.node].axis);
        });
        for (size_t i = 0; i < nodes; ++i) {
            if (choices[i].kind != Choice::kBinned) continue;
            for (size_t c = firstChunk[i]; c < firstChunk[i + 1]; ++c) bins[i].Merge(scans[c]);
            ChooseFromBins(items[i], bins[i], choices[i]);
        }
    }

    // The rare depth-bounded nodes sort their slots, each on one thread.
    {
        std::vector<size_t> median;
        for (size_t i = 0; i < nodes; ++i)
            if (choices[i].kind == Choice::kMedian) median.push_back(i);
        ForChunks(median, s.threads, [&](size_t i) {
            SortByCentre(s.prims + items[i].first, items[i].count, choices[i].axis.axis);
        });
    }

    // Partition: the right-side slots before mid (front) and the left-side slots from mid
    // on (back) are listed in order; the k-th of the front list swaps with the k-th from
    // the end of the back list, as the one-thread partition swaps them. A chunk's count
    // of left-side slots comes from its bins; only the chunk across mid is read for its
    // misplaced ones.
    std::vector<size_t> frontAt(chunks.size(), 0), backAt(chunks.size(), 0);
    std::vector<size_t> pairs(nodes, 0);
    for (size_t i = 0; i < nodes; ++i) {
        if (choices[i].kind != Choice::kBinned) continue;
        const int32_t mid = choices[i].left;
        const int split = choices[i].bin;
        const uint8_t* nodeBins = s.bins + items[i].first;
        size_t front = 0, back = 0;
        for (size_t c = firstChunk[i]; c < firstChunk[i + 1]; ++c) {
            const Chunk& ch = chunks[c];
            frontAt[c] = front;
            backAt[c] = back;
            const int32_t left = scans[c].CountTo(split);
            if (ch.end <= mid) {
                front += static_cast<size_t>(ch.end - ch.begin - left);
            } else if (ch.begin >= mid) {
                back += static_cast<size_t>(left);
            } else {
                for (int32_t k = ch.begin; k < ch.end; ++k) {
                    const bool onLeft = nodeBins[k] <= split;
                    if (k < mid) front += onLeft ? 0 : 1;
                    else back += onLeft ? 1 : 0;
                }
            }
        }
        pairs[i] = front;  // as many misplaced on each side
    }
    {
        const std::vector<size_t> todo = chunksOf([&](size_t i) { return pairs[i] != 0; });
        ForChunks(todo, s.threads, [&](size_t c) {
            const Chunk& ch = chunks[c];
            const Item& item = items[ch.node];
            const int32_t mid = choices[ch.node].left;
            const int split = choices[ch.node].bin;
            const uint8_t* nodeBins = s.bins + item.first;
            int32_t* front = s.misplaced + item.first;
            int32_t* back = front + pairs[ch.node];
            size_t f = frontAt[c], b = backAt[c];
            for (int32_t k = ch.begin; k < ch.end; ++k) {
                const bool onLeft = nodeBins[k] <= split;
                if (k < mid) {
                    if (!onLeft) front[f++] = k;
                } else if (onLeft) {
                    back[b++] = k;
                }
            }
        });
        // The swaps, cut into chunks of pairs.
        struct Swaps {
            size_t node, begin, end;
        };
        std::vector<Swaps> swaps;
        for (size_t i = 0; i < nodes; ++i)
            for (size_t b = 0; b < pairs[i]; b += kChunkSlots)
                swaps.push_back({i, b, std::min(pairs[i], b + kChunkSlots)});
        wh::ParallelChunks(swaps.size(), 1, s.threads, [&](size_t b, size_t e) {
            for (size_t k = b; k < e; ++k) {
                const Swaps& w = swaps[k];
                Prim* prims = s.prims + items[w.node].first;
                const int32_t* front = s.misplaced + items[w.node].first;
                const int32_t* back = front + pairs[w.node];
                const size_t n = pairs[w.node];
                for (size_t q = w.begin; q < w.end; ++q) std::swap(prims[front[q]], prims[back[n - 1 - q]]);
            }
        });
    }

    for (size_t i = 0; i < nodes; ++i) {
        if (choices[i].kind == Choice::kLeaf) continue;
        out[i].split = true;
        MakeChildren(items[i], choices[i], &bins[i], out[i].left, out[i].right);
    }
}

}  // namespace whbvh::build
