// The two memory placements of the DOS program, as budgets over the heap.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/backends.h"

namespace quillo {
namespace {

constexpr long long kDefaultExpandedKb = 16384;
constexpr long long kDefaultConventionalKb = 320;

// A budget in KiB from the environment; anything that is not a plain
// non-negative number leaves the default.
size_t BudgetBytes(const char* variable, long long defaultKb) {
  long long kb = defaultKb;
  if (const char* text = std::getenv(variable); text && *text) {
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (errno == 0 && end && *end == '\0' && value >= 0 && value <= (1LL << 30)) kb = value;
  }
  return static_cast<size_t>(kb) * 1024;
}

#if defined(__linux__)
// A block of at least this size (the name store of a large table) is mapped
// on its own, starting on a huge-page boundary, and its whole huge pages are
// offered to the system as such: one fault and one translation for every
// two megabytes instead of 512, in a table that the sorts read all over.
// Only whole huge pages inside the block are offered, so a block never holds
// memory it does not use.
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallPage = 4096;

uint8_t* MapAligned(size_t bytes, size_t& mapped) {
  mapped = (bytes + kSmallPage - 1) / kSmallPage * kSmallPage;
  const size_t reserve = mapped + kHugePage;
  void* area = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  // What lies before and after the aligned block goes back at once.
  if (aligned > start) ::munmap(area, aligned - start);
  const uintptr_t end = aligned + mapped;
  if (start + reserve > end) ::munmap(reinterpret_cast<void*>(end), start + reserve - end);
  auto* block = reinterpret_cast<uint8_t*>(aligned);
  // Advice only: without huge pages the block is the same, in small ones.
  ::madvise(block, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
  return block;
}

void Unmap(uint8_t* block, size_t mapped) { ::munmap(block, mapped); }
#else
constexpr size_t kHugePage = SIZE_MAX;
uint8_t* MapAligned(size_t, size_t&) { return nullptr; }
void Unmap(uint8_t*, size_t) {}
#endif

class BudgetMemory : public Memory {
 public:
  BudgetMemory(size_t expandedBytes, size_t conventionalBytes) {
    pools_[0].budget = expandedBytes;
    pools_[1].budget = conventionalBytes;
  }

  ~BudgetMemory() override {
    for (Pool& pool : pools_)
      for (auto& [block, held] : pool.blocks) Free(block, held);
  }

  uint8_t* Allocate(Placement placement, size_t bytes) override {
    Pool& pool = PoolOf(placement);
    if (bytes > pool.budget - pool.used) return nullptr;
    Held held{bytes, 0};
    uint8_t* block = bytes >= kHugePage ? MapAligned(bytes, held.mapped) : nullptr;
    if (!block) {
      held.mapped = 0;
      // calloc(0) may give nullptr, which would read as a failure.
      block = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    }
    if (!block) return nullptr;
    pool.used += bytes;
    pool.blocks[block] = held;
    return block;
  }

  // The size recorded at allocation is what goes back, whatever the caller
  // passes, so a wrong size cannot inflate the budget; unknown blocks are
  // ignored rather than freed.
  void Release(Placement placement, uint8_t* block, size_t) override {
    Pool& pool = PoolOf(placement);
    auto it = pool.blocks.find(block);
    if (it == pool.blocks.end()) return;
    pool.used -= it->second.bytes;
    Free(it->first, it->second);
    pool.blocks.erase(it);
  }

 private:
  struct Held {
    size_t bytes;
    size_t mapped;  // the length of its own mapping, or 0 from the heap
  };
  struct Pool {
    size_t budget = 0;
    size_t used = 0;
    std::unordered_map<uint8_t*, Held> blocks;
  };
  Pool& PoolOf(Placement placement) { return pools_[placement == Placement::kExpanded ? 0 : 1]; }

  static void Free(uint8_t* block, const Held& held) {
    if (held.mapped) {
      Unmap(block, held.mapped);
    } else {
      std::free(block);
    }
  }

  Pool pools_[2];
};

}  // namespace

std::unique_ptr<Memory> CreateBudgetMemory() {
#if defined(__GLIBC__)
  // The phases take and give back work tables of a few hundred kilobytes
  // each, one after the other. Kept in the heap once freed, each is taken
  // again by the next instead of being mapped afresh, faulted in page by
  // page and unmapped; the heap then holds at its peak about what the
  // largest phase needs at once. (Left to itself, glibc maps such tables
  // on their own until one is freed, and then keeps only some.)
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
  return std::make_unique<BudgetMemory>(BudgetBytes("QUILLO_EMS_KB", kDefaultExpandedKb),
                                        BudgetBytes("QUILLO_CONV_KB", kDefaultConventionalKb));
}

}  // namespace quillo
