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

// What the phases of one level share: its items cut into chunks, and each item's
// choice and bins once they are made.
struct Level {
    const LevelSlots& slots;
    std::vector<Item>& items;
    size_t nodes;
    std::vector<Chunk> chunks;
    std::vector<size_t> firstChunk;  // item i's chunks are firstChunk[i] .. firstChunk[i + 1] - 1
    std::vector<Choice> choices;     // per item
    std::vector<BinScan> scans;      // per chunk
    std::vector<BinScan> bins;       // per item

    Level(const LevelSlots& levelSlots, std::vector<Item>& levelItems)
        : slots(levelSlots), items(levelItems), nodes(levelItems.size()), firstChunk(nodes + 1, 0) {
        for (size_t i = 0; i < nodes; ++i) {
            firstChunk[i] = chunks.size();
            for (int32_t b = 0; b < items[i].count; b += kChunkSlots)
                chunks.push_back({i, b, std::min(items[i].count, b + kChunkSlots)});
        }
        firstChunk[nodes] = chunks.size();
    }

    // The chunks of every item i for which wanted(i) holds.
    template <class Wanted>
    std::vector<size_t> ChunksOf(const Wanted& wanted) const {
        std::vector<size_t> list;
        for (size_t i = 0; i < nodes; ++i)
            if (wanted(i))
                for (size_t c = firstChunk[i]; c < firstChunk[i + 1]; ++c) list.push_back(c);
        return list;
    }
};

// The boxes of the items made by a split that does not bin.
void FindBoxes(Level& level) {
    const std::vector<size_t> todo = level.ChunksOf([&](size_t i) { return !level.items[i].known; });
    std::vector<SlotScan> scans(level.chunks.size());
    ForChunks(todo, level.slots.threads, [&](size_t c) {
        const Chunk& ch = level.chunks[c];
        scans[c].Add(level.slots.prims + level.items[ch.node].first, static_cast<size_t>(ch.begin),
                     static_cast<size_t>(ch.end));
    });
    for (size_t i = 0; i < level.nodes; ++i) {
        Item& item = level.items[i];
        if (item.known) continue;
        SlotScan total;
        for (size_t c = level.firstChunk[i]; c < level.firstChunk[i + 1]; ++c) total.Merge(scans[c]);
        item.box = total.box.ToBox();
        item.centres = total.centres.ToBox();
        item.known = true;
    }
}

// Each item's split: the steps before binning, then its chunks binned and the choice
// made from their bins.
void ChooseSplits(Level& level) {
    level.choices.resize(level.nodes);
    for (size_t i = 0; i < level.nodes; ++i) level.choices[i] = ChooseBeforeBins(level.items[i]);
    level.scans.resize(level.chunks.size());
    level.bins.resize(level.nodes);
    const std::vector<size_t> todo = level.ChunksOf([&](size_t i) { return level.choices[i].kind == Choice::kBinned; });
    ForChunks(todo, level.slots.threads, [&](size_t c) {
        const Chunk& ch = level.chunks[c];
        const Item& item = level.items[ch.node];
        level.scans[c].Add(level.slots.prims + item.first, level.slots.bins + item.first,
                           static_cast<size_t>(ch.begin), static_cast<size_t>(ch.end), level.choices[ch.node].axis);
    });
    for (size_t i = 0; i < level.nodes; ++i) {
        if (level.choices[i].kind != Choice::kBinned) continue;
        for (size_t c = level.firstChunk[i]; c < level.firstChunk[i + 1]; ++c) level.bins[i].Merge(level.scans[c]);
        ChooseFromBins(level.items[i], level.bins[i], level.choices[i]);
    }
}

// The rare depth-bounded items sort their slots, each on one thread.
void SortMedianItems(const Level& level) {
    std::vector<size_t> median;
    for (size_t i = 0; i < level.nodes; ++i)
        if (level.choices[i].kind == Choice::kMedian) median.push_back(i);
    ForChunks(median, level.slots.threads, [&](size_t i) {
        SortByCentre(level.slots.prims + level.items[i].first, level.items[i].count, level.choices[i].axis.axis);
    });
}

// Where each chunk's misplaced slots go in its item's lists, and how many pairs each
// item swaps.
struct Misplaced {
    std::vector<size_t> frontAt, backAt;  // per chunk
    std::vector<size_t> pairs;            // per item
};

// Counts the misplaced slots: a chunk's left-side slots come from its bins; only the
// chunk across mid is read slot by slot.
Misplaced CountMisplaced(const Level& level) {
    Misplaced m{std::vector<size_t>(level.chunks.size(), 0), std::vector<size_t>(level.chunks.size(), 0),
                std::vector<size_t>(level.nodes, 0)};
    for (size_t i = 0; i < level.nodes; ++i) {
        const Choice& choice = level.choices[i];
        if (choice.kind != Choice::kBinned) continue;
        const int32_t mid = choice.left;
        const int split = choice.bin;
        const uint8_t* nodeBins = level.slots.bins + level.items[i].first;
        size_t front = 0, back = 0;
        for (size_t c = level.firstChunk[i]; c < level.firstChunk[i + 1]; ++c) {
            const Chunk& ch = level.chunks[c];
            m.frontAt[c] = front;
            m.backAt[c] = back;
            const int32_t left = level.scans[c].CountTo(split);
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
        m.pairs[i] = front;  // as many misplaced on each side
    }
    return m;
}

// Lists each item's misplaced slots in order, the front list and then the back list.
void ListMisplaced(const Level& level, const Misplaced& m) {
    const std::vector<size_t> todo = level.ChunksOf([&](size_t i) { return m.pairs[i] != 0; });
    ForChunks(todo, level.slots.threads, [&](size_t c) {
        const Chunk& ch = level.chunks[c];
        const Item& item = level.items[ch.node];
        const int32_t mid = level.choices[ch.node].left;
        const int split = level.choices[ch.node].bin;
        const uint8_t* nodeBins = level.slots.bins + item.first;
        int32_t* front = level.slots.misplaced + item.first;
        int32_t* back = front + m.pairs[ch.node];
        size_t f = m.frontAt[c], b = m.backAt[c];
        for (int32_t k = ch.begin; k < ch.end; ++k) {
            const bool onLeft = nodeBins[k] <= split;
            if (k < mid) {
                if (!onLeft) front[f++] = k;
            } else if (onLeft) {
                back[b++] = k;
            }
        }
    });
}

// The swaps, cut into chunks of pairs.
void SwapMisplaced(const Level& level, const Misplaced& m) {
    struct Swaps {
        size_t node, begin, end;
    };
    std::vector<Swaps> swaps;
    for (size_t i = 0; i < level.nodes; ++i)
        for (size_t b = 0; b < m.pairs[i]; b += kChunkSlots)
            swaps.push_back({i, b, std::min(m.pairs[i], b + kChunkSlots)});
    wh::ParallelChunks(swaps.size(), 1, level.slots.threads, [&](size_t b, size_t e) {
        for (size_t k = b; k < e; ++k) {
            const Swaps& w = swaps[k];
            Prim* prims = level.slots.prims + level.items[w.node].first;
            const int32_t* front = level.slots.misplaced + level.items[w.node].first;
            const int32_t* back = front + m.pairs[w.node];
            const size_t n = m.pairs[w.node];
            for (size_t q = w.begin; q < w.end; ++q) std::swap(prims[front[q]], prims[back[n - 1 - q]]);
        }
    });
}

// The binned items' partition: the right-side slots before mid (front) and the
// left-side slots from mid on (back) are listed in order; the k-th of the front list
// swaps with the k-th from the end of the back list, as the one-thread partition swaps
// them.
void PartitionSlots(const Level& level) {
    const Misplaced m = CountMisplaced(level);
    ListMisplaced(level, m);
    SwapMisplaced(level, m);
}

// Each item's children, or none for a leaf.
void MakeLevelChildren(const Level& level, std::vector<LevelSplit>& out) {
    out.assign(level.nodes, LevelSplit{});
    for (size_t i = 0; i < level.nodes; ++i) {
        if (level.choices[i].kind == Choice::kLeaf) continue;
        out[i].split = true;
        MakeChildren(level.items[i], level.choices[i], &level.bins[i], out[i].left, out[i].right);
    }
}

}  // namespace

void SplitLevel(const LevelSlots& slots, std::vector<Item>& items, std::vector<LevelSplit>& out) {
    Level level(slots, items);
    FindBoxes(level);
    ChooseSplits(level);
    SortMedianItems(level);
    PartitionSlots(level);
    MakeLevelChildren(level, out);
}

}  // namespace whbvh::build
