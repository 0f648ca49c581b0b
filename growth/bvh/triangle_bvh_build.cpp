// Binned SAH builder.
//
// The upper levels of a large soup are split a level at a time, every node of the level
// binned and partitioned on every thread. The subtrees below them are tasks that the
// workers take largest first; a task splits down its larger side and hands the
// smaller one back, until a fragment of fewer than kFragmentBelow triangles is left,
// which one thread builds depth first. Every split depends
// only on the node's slots, and the parallel partition moves slots exactly as the
// one-thread in-place swap does, so the tree and the slot order are the same on any
// thread count.
//
// A finished fragment takes the next free range of one shared node store. For the
// caller's tree, node numbers are given at the end from the subtree sizes: a one-thread
// depth-first build numbers a subtree's nodes contiguously, so every fragment lands at
// a known offset. Large soups built on two threads or more are numbered as the grafted
// subtree tasks of the reference build: the upper tree first, then each task's subtree
// in turn. A build of the cast structure only walks the store itself, numbered in the
// order the fragments finished: the wide tree depends on the tree's shape alone.
//
// A build works in its caller's BvhBuildWorkspace, which keeps the buffers for the
// caller's next build, or in buffers of its own that go when it returns.
#include "growth/bvh/triangle_bvh.h"

#include "common/fork_join.h"
#include "growth/bvh/bvh_node_split.h"
#include "growth/bvh/bvh_upper_levels.h"
#include "growth/bvh/workspace_lease.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace whbvh {
namespace {

using build::Box;
using build::Item;
using build::Prim;
using build::SlotScan;
using build::Workspace;
using build::WorkspaceLease;

// Subtrees below this many triangles are built by one thread as a fragment. At most
// the smallest task threshold of the grafted numbering, so that every fragment lies
// inside one task.
constexpr int32_t kFragmentBelow = 2048;
static_assert(kFragmentBelow >= build::kSahLeafBelow, "upper nodes always split");
// Nodes from this many triangles are split a level at a time on every thread.
constexpr int32_t kLevelNodeFrom = 1 << 15;

struct Build {
    const float* soup = nullptr;
    Prim* prims = nullptr;
    uint8_t* bins = nullptr;
    int32_t* misplaced = nullptr;
    BuildBuffer<BNode>* fragments = nullptr;  // one per worker
    BNode* store = nullptr;                   // the node store
    std::atomic<size_t>* storeNext = nullptr;  // its first free node
    int32_t* order = nullptr;    // the input triangle of each slot, when asked for
    float* reordered = nullptr;  // triangles in slot order, when asked for
    unsigned threads = 1;
};

// A subtree of the upper tree (two children) or a fragment (its root in `node`, the
// nodes below it in depth-first order in the store from `first` on, every inner node's
// children numbered in the store).
struct Subtree {
    BNode node{};
    int32_t count = 0;  // triangles
    std::unique_ptr<Subtree> left, right;
    size_t first = 0;
    size_t descendants = 0;        // nodes below the root
    size_t upperDescendants = 0;   // of those, how many the grafted numbering puts in the upper tree

    bool IsFragment() const { return !left; }
};

// Builds a fragment depth first on one thread (right child first) in the worker's own
// buffer and moves it to the store; then writes, when asked for, its slots' order
// entries and its triangles in slot order.
void BvhBuildSah(const Build& build, unsigned worker, Item root, Subtree& out) {
    BuildBuffer<BNode>& nodes = build.fragments[worker];
    nodes.clear();
    nodes.push_back(BNode{});
    struct Work {
        int32_t node;
        Item item;
    };
    std::vector<Work> stack;
    stack.reserve(64);
    stack.push_back({0, root});
    while (!stack.empty()) {
        Work w = stack.back();
        stack.pop_back();
        Item left, right;
        const bool split = build::SplitNodeSerial(build.prims, build.bins, w.item, left, right);
        BNode& node = nodes[static_cast<size_t>(w.node)];
        build::StoreBox(node, w.item.box);
        if (!split) {
            node.left = w.item.first;
            node.count = w.item.count;
            continue;
        }
        const auto at = static_cast<int32_t>(nodes.size());
        node.left = at;
        node.count = 0;
        nodes.push_back(BNode{});
        nodes.push_back(BNode{});
        stack.push_back({at, left});
        stack.push_back({at + 1, right});  // popped first
    }
    out.descendants = nodes.size() - 1;
    out.first = build.storeNext->fetch_add(out.descendants, std::memory_order_relaxed);
    const auto shift = static_cast<int32_t>(out.first) - 1;
    auto place = [shift](BNode node) {
        if (node.count == 0) node.left += shift;
        return node;
    };
    out.node = place(nodes[0]);
    std::transform(nodes.begin() + 1, nodes.end(), build.store + out.first, place);

    if (build.order == nullptr) return;
    const auto first = static_cast<size_t>(root.first);
    for (size_t k = first; k < first + static_cast<size_t>(root.count); ++k) {
        const int32_t index = build.prims[k].index;
        build.order[k] = index;
        if (build.reordered != nullptr) {
            const float* src = build.soup + 9 * static_cast<size_t>(index);
            std::copy(src, src + 9, build.reordered + 9 * k);
        }
    }
}

// A node still to be built, and where its subtree goes.
struct Pending {
    Item item;
    Subtree* at;
};

// An upper node once split: its box and its two (empty) children.
void MakeUpper(const Item& item, Subtree& at) {
    at.count = item.count;
    build::StoreBox(at.node, item.box);
    at.left = std::make_unique<Subtree>();
    at.right = std::make_unique<Subtree>();
}

// Subtree tasks shared by the workers, the largest first, so that big subtrees start
// early and split while small ones fill the gaps.
class TaskQueue {
public:
    explicit TaskQueue(std::vector<Pending> tasks) : heap_(std::move(tasks)) {
        std::make_heap(heap_.begin(), heap_.end(), Smaller);
    }

    // Waits for a task; false once every task is done, or once one has failed.
    bool Take(Pending& task) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return failed_ || !heap_.empty() || busy_ == 0; });
        if (failed_ || heap_.empty()) return false;
        std::pop_heap(heap_.begin(), heap_.end(), Smaller);
        task = heap_.back();
        heap_.pop_back();
        ++busy_;
        return true;
    }
    void Add(const Pending& task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            heap_.push_back(task);
            std::push_heap(heap_.begin(), heap_.end(), Smaller);
        }
        changed_.notify_one();
    }
    void Done() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--busy_ == 0 && heap_.empty()) changed_.notify_all();
    }
    // A task threw (out of memory): the build is lost, so every waiting worker leaves
    // and the exception reaches the caller instead of the workers waiting forever.
    void Fail() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
            --busy_;
        }
        changed_.notify_all();
    }

private:
    static bool Smaller(const Pending& a, const Pending& b) { return a.item.count < b.item.count; }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending> heap_;
    size_t busy_ = 0;
    bool failed_ = false;
};

// Builds one task: splits down the larger side, handing the smaller one back to the
// queue while other workers may need work, until a fragment is left.
void BvhSubtreeWorker(const Build& build, unsigned worker, Pending task, TaskQueue& queue) {
    for (;;) {
        if (task.item.count < kFragmentBelow) {
            task.at->count = task.item.count;
            BvhBuildSah(build, worker, task.item, *task.at);
            return;
        }
        Item left, right;
        build::SplitNodeSerial(build.prims, build.bins, task.item, left, right);  // always splits
        MakeUpper(task.item, *task.at);
        const bool leftSmaller = left.count <= right.count;
        queue.Add({leftSmaller ? left : right, leftSmaller ? task.at->left.get() : task.at->right.get()});
        task = {leftSmaller ? right : left, leftSmaller ? task.at->right.get() : task.at->left.get()};
    }
}

// Builds the tree of `root` into `tree`. Nodes of `bigNode` triangles or more are split
// a level at a time on every thread; the subtrees below them are tasks for the workers.
void BuildSubtrees(const Build& build, const Item& root, Subtree& tree, size_t bigNode) {
    std::vector<Pending> tasks;
    std::vector<Pending> level{{root, &tree}};
    std::vector<Item> items;
    std::vector<build::LevelSplit> splits;
    const build::LevelSlots slots{build.prims, build.bins, build.misplaced, build.threads};
    while (!level.empty()) {
        std::vector<Pending> big;
        for (const Pending& p : level) {
            const bool isBig = build.threads >= 2 && static_cast<size_t>(p.item.count) >= bigNode &&
                               p.item.count >= kFragmentBelow;
            (isBig ? big : tasks).push_back(p);
        }
        level.clear();
        items.clear();
        for (const Pending& p : big) items.push_back(p.item);
        build::SplitLevel(slots, items, splits);
        for (size_t i = 0; i < big.size(); ++i) {
            MakeUpper(items[i], *big[i].at);  // upper nodes always split
            level.push_back({splits[i].left, big[i].at->left.get()});
            level.push_back({splits[i].right, big[i].at->right.get()});
        }
    }
    TaskQueue queue(std::move(tasks));
    wh::RunWorkers(build.threads, [&](unsigned worker) {
        Pending task;
        while (queue.Take(task)) {
            try {
                BvhSubtreeWorker(build, worker, task, queue);
            } catch (...) {
                queue.Fail();
                throw;
            }
            queue.Done();
        }
    });
}

// Subtrees in an order where every child comes before its parent.
std::vector<Subtree*> ChildrenFirst(Subtree& root) {
    std::vector<Subtree*> preorder{&root};
    for (size_t i = 0; i < preorder.size(); ++i) {
        if (preorder[i]->IsFragment()) continue;
        preorder.push_back(preorder[i]->left.get());
        preorder.push_back(preorder[i]->right.get());
    }
    std::reverse(preorder.begin(), preorder.end());
    return preorder;
}

// A fragment placed in the final array: its root at `at`, its other nodes from `from`.
struct Placement {
    const Subtree* fragment;
    int32_t at, from;
};

// Numbers `root`'s subtree as the one-thread depth-first build does: a node at `at`
// whose children are made when the next free node is `from` gets them at from and
// from + 1; the right child's subtree comes first, the left one's after it. Upper
// nodes go straight into `nodes`, fragments into `placements`.
void PlaceDepthFirst(const Subtree& root, int32_t at, int32_t from, BNode* nodes,
                     std::vector<Placement>& placements) {
    struct Work {
        const Subtree* s;
        int32_t at, from;
    };
    std::vector<Work> stack{{&root, at, from}};
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        if (w.s->IsFragment()) {
            placements.push_back({w.s, w.at, w.from});
            continue;
        }
        BNode& node = nodes[static_cast<size_t>(w.at)];
        node = w.s->node;
        node.left = w.from;
        node.count = 0;
        stack.push_back({w.s->right.get(), w.from + 1, w.from + 2});
        stack.push_back({w.s->left.get(), w.from, w.from + 2 + static_cast<int32_t>(w.s->right->descendants)});
    }
}

// Numbers the tree as the reference build grafts its subtree tasks: nodes of at least
// `threshold` triangles (and the root) form the upper tree, numbered depth first among
// themselves; the subtrees below them are tasks, taken in the order a depth-first walk
// (right child first) meets them, each numbered depth first after the nodes before it.
void PlaceGrafted(const Subtree& root, int32_t threshold, BNode* nodes,
                  std::vector<Placement>& placements) {
    struct Work {
        const Subtree* s;
        int32_t at, from;
    };
    std::vector<Work> tasks;
    std::vector<Work> stack{{&root, 0, 1}};
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        if (w.s != &root && w.s->count < threshold) {
            tasks.push_back(w);
            continue;
        }
        BNode& node = nodes[static_cast<size_t>(w.at)];
        node = w.s->node;
        node.left = w.from;
        node.count = 0;
        const Subtree& right = *w.s->right;
        const size_t rightUpper = right.count < threshold ? 0 : right.upperDescendants;
        stack.push_back({w.s->left.get(), w.from, w.from + 2 + static_cast<int32_t>(rightUpper)});
        stack.push_back({&right, w.from + 1, w.from + 2});  // popped first
    }
    auto next = static_cast<int32_t>(1 + root.upperDescendants);
    for (const Work& task : tasks) {
        PlaceDepthFirst(*task.s, task.at, next, nodes, placements);
        next += static_cast<int32_t>(task.s->descendants);
    }
}

// Builds the tree over the soup's n triangles (1 <= n <= kMaxBvhTriangles): the
// fragments into the workspace's store from node 1 on (node 0 is left for the root),
// and, when given, the slot order into `order` and the triangles in slot order into
// `reordered`. Without an order, the slots' input triangles stay in the workspace's
// slots. Returns the first free node of the store.
size_t BuildInStore(std::span<const float> triangles, Workspace& ws, Subtree& tree, std::vector<int32_t>* order,
                    float* reordered, unsigned threads) {
    const size_t n = triangles.size() / 9;
    const unsigned T = wh::ResolveThreadCount(threads);
    Fit(ws.prims, n);
    Fit(ws.bins, n);
    Fit(ws.misplaced, n);
    if (ws.nodes.capacity() < 2 * n - 1) ws.nodesReached = 0;  // a new store: no page reached yet
    Fit(ws.nodes, 2 * n - 1);
    if (order != nullptr) Fit(*order, n);
    ws.fragments.resize(T);
    std::atomic<size_t> storeNext{1};
    Build build;
    build.soup = triangles.data();
    build.prims = ws.prims.data();
    build.bins = ws.bins.data();
    build.misplaced = ws.misplaced.data();
    build.fragments = ws.fragments.data();
    build.store = ws.nodes.data();
    build.storeNext = &storeNext;
    build.order = order != nullptr ? order->data() : nullptr;
    build.reordered = reordered;
    build.threads = T;

    // Bounds pass (BvhBoundsWorker), which also finds the root's box and centre box.
    std::vector<SlotScan> rootParts(T);
    wh::ParallelRanges(n, T, kFragmentBelow, [&](size_t b, size_t e, unsigned chunk) {
        for (size_t i = b; i < e; ++i) {
            const float* t = build.soup + 9 * i;
            Box box;
            for (int c = 0; c < 3; ++c) {
                const wh::Vec3 p{t[3 * c], t[3 * c + 1], t[3 * c + 2]};
                box.Grow(p, p);
            }
            // Adding +0 turns -0 into +0 and keeps every other value.
            build.prims[i] = {{box.min.x + 0.0f, box.min.y + 0.0f, box.min.z + 0.0f},
                              static_cast<int32_t>(i),
                              {box.max.x + 0.0f, box.max.y + 0.0f, box.max.z + 0.0f},
                              0};
        }
        rootParts[chunk].Add(build.prims, b, e);
    });
    SlotScan rootScan;
    for (const SlotScan& part : rootParts) rootScan.Merge(part);
    Item root;
    root.count = static_cast<int32_t>(n);
    root.box = rootScan.box.ToBox();
    root.centres = rootScan.centres.ToBox();
    root.known = true;

    BuildSubtrees(build, root, tree, std::max<size_t>(kLevelNodeFrom, n / (2 * T)));
    for (Subtree* s : ChildrenFirst(tree)) {
        if (s->IsFragment()) continue;
        s->descendants = 2 + s->left->descendants + s->right->descendants;
    }
    return storeNext.load();
}

// Numbers the tree into the caller's array as the reference build does, copying the
// fragments out of the store.
template <class Nodes>
void NumberForCaller(const Workspace& ws, Subtree& tree, size_t n, unsigned threads, Nodes& nodes) {
    const unsigned T = wh::ResolveThreadCount(threads);
    Fit(nodes, 1 + tree.descendants);
    std::vector<Placement> placements;
    if (n > kParallelBuildAbove && T >= 2) {
        const int32_t threshold = std::max(static_cast<int32_t>(n / 64), int32_t{2048});
        for (Subtree* s : ChildrenFirst(tree)) {
            if (s->IsFragment()) continue;
            auto upper = [threshold](const Subtree& c) { return c.count >= threshold ? c.upperDescendants : 0; };
            s->upperDescendants = 2 + upper(*s->left) + upper(*s->right);
        }
        PlaceGrafted(tree, threshold, nodes.data(), placements);
    } else {
        PlaceDepthFirst(tree, 0, 1, nodes.data(), placements);
    }
    wh::ParallelChunks(placements.size(), 16, T, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            const Placement& p = placements[k];
            const Subtree& f = *p.fragment;
            const int32_t shift = p.from - static_cast<int32_t>(f.first);
            auto place = [shift](BNode node) {
                if (node.count == 0) node.left += shift;
                return node;
            };
            nodes[static_cast<size_t>(p.at)] = place(f.node);
            const BNode* stored = ws.nodes.data() + f.first;
            std::transform(stored, stored + f.descendants, nodes.begin() + p.from, place);
        }
    });
}

// Completes the tree in the store: the root at node 0, the upper nodes' children after
// the fragments. Returns the node count.
size_t NumberInStore(Workspace& ws, const Subtree& tree, size_t next) {
    struct Work {
        const Subtree* s;
        size_t at;
    };
    std::vector<Work> stack{{&tree, 0}};
    while (!stack.empty()) {
        const Work w = stack.back();
        stack.pop_back();
        BNode& node = ws.nodes[w.at];
        node = w.s->node;
        if (w.s->IsFragment()) continue;
        node.left = static_cast<int32_t>(next);
        node.count = 0;
        stack.push_back({w.s->left.get(), next});
        stack.push_back({w.s->right.get(), next + 1});
        next += 2;
    }
    ws.nodesReached = std::max(ws.nodesReached, next);
    return next;
}

bool Buildable(size_t n) { return n >= 1 && n <= kMaxBvhTriangles; }

// Records how far into the store a build reached.
void ReachStore(Workspace& ws, size_t next) { ws.nodesReached = std::max(ws.nodesReached, next); }

}  // namespace

bool BvhBuild(std::span<const float> triangles, std::vector<BNode>& nodes, std::vector<int32_t>& order,
              unsigned threads, BvhBuildWorkspace* workspace) {
    nodes.clear();
    order.clear();
    const size_t n = triangles.size() / 9;
    if (!Buildable(n)) return false;
    WorkspaceLease lease(workspace);
    Workspace& ws = *lease;
    Subtree tree;
    ReachStore(ws, BuildInStore(triangles, ws, tree, &order, nullptr, threads));
    NumberForCaller(ws, tree, n, threads, nodes);
    return true;
}

void BvhBuildAndReorder(TriangleBvh& bvh, std::span<const float> triangles, unsigned threads,
                        BvhBuildWorkspace* workspace) {
    bvh.Clear();
    const size_t n = triangles.size() / 9;
    if (!Buildable(n)) return;
    WorkspaceLease lease(workspace);
    Workspace& ws = *lease;
    Fit(bvh.triangles, 9 * n);
    Subtree tree;
    ReachStore(ws, BuildInStore(triangles, ws, tree, &bvh.order, bvh.triangles.data(), threads));
    NumberForCaller(ws, tree, n, threads, bvh.nodes);
    BuildWideBvh(bvh.nodes, triangles, {bvh.order.data(), 1}, n, bvh.wide, ws.wide, threads);
}

void BvhBuildForCasting(TriangleBvh& bvh, std::span<const float> triangles, unsigned threads,
                        BvhBuildWorkspace* workspace) {
    bvh.Clear();
    const size_t n = triangles.size() / 9;
    if (!Buildable(n)) return;
    WorkspaceLease lease(workspace);
    Workspace& ws = *lease;
    Subtree tree;
    const size_t nodes = NumberInStore(ws, tree, BuildInStore(triangles, ws, tree, nullptr, nullptr, threads));
    // The slots still hold their input triangles' indices.
    static_assert(sizeof(Prim) % sizeof(int32_t) == 0);
    const SlotOrder order{&ws.prims.data()->index, sizeof(Prim) / sizeof(int32_t)};
    BuildWideBvh({ws.nodes.data(), nodes}, triangles, order, n, bvh.wide, ws.wide, threads);
}

}  // namespace whbvh
