// A few bytes claiming huge counts cost no memory: this program counts every
// allocation made through operator new and checks the peak while such chunks load.
#include "chunk_bytes_builder.h"

#include "../plant_scene.h"
#include "plants/scene_chunk/object_chunk.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

}  // namespace

// Counted by the allocator's own size of each block, the same at both ends.
void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const auto size = static_cast<long long>(malloc_usable_size(p));
  const long long live = gLive.fetch_add(size) + size;
  long long peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return p;
}

// Kept out of line: inlined next to the operator new it pairs with, the
// compiler would take the free() for a mismatch.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (!p) return;
  gLive.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

using namespace chunk_test;
using namespace plant_test;

namespace {

class ChunkAllocation : public PlantScene {};

Bytes Head() {
  Bytes b;
  b.I32(2).Append(PaintSettingsBytes(PaintSettings())).Append(LegacyBytes(LegacyBlock()));
  return b;
}

TEST_F(ChunkAllocation, HugeCountsInAFewBytesAllocateLittle) {
  PaintedItem item;
  struct Case {
    const char* what;
    Bytes payload;
  };
  const Case cases[] = {
      {"50M brushes", Head().I32(50000000)},
      {"50M snapshots", Head().I32(0).I32(50000000)},
      {"50M items", Head().I32(0).I32(0).I32(50000000)},
      {"50M items, the first claiming 10M points", Head().I32(0).I32(0).I32(50000000).Append(ItemRecord(item, 2, 10000000))},
      {"a 2 GB name", Head().I32(1).I32(0x7FFFFFFF)},
      {"2 GB of settings", Head().I32(1).I32(0).I32(0x7FFFFFFF)},
  };
  const long long allowed = 1 << 20;
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> stream = Chunk(0x5E03, c.payload);
    WildholdObj* obj = AddPlant({});
    obj->SyncBrushes();  // the list the load ends with, made before counting
    const long long before = gLive.load();
    gPeak.store(before);
    {
      ILoad load(stream);
      EXPECT_EQ(obj->Load(&load), IO_OK);
    }
    const long long peak = gPeak.load() - before;
    EXPECT_LT(peak, allowed) << c.what;
    EXPECT_TRUE(obj->paintedItems.empty()) << c.what;
    EXPECT_EQ(obj->chunkNote.rfind("cut short in ", 0), 0u) << c.what << ": " << obj->chunkNote;
  }
}

}  // namespace
