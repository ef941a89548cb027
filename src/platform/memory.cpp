// The two memory placements of the DOS program, as budgets over the heap.
#include <cerrno>
#include <cstdlib>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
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

class BudgetMemory : public Memory {
 public:
  BudgetMemory(size_t expandedBytes, size_t conventionalBytes) {
    pools_[0].budget = expandedBytes;
    pools_[1].budget = conventionalBytes;
  }

  ~BudgetMemory() override {
    for (Pool& pool : pools_)
      for (auto& [block, bytes] : pool.blocks) std::free(block);
  }

  uint8_t* Allocate(Placement placement, size_t bytes) override {
    Pool& pool = PoolOf(placement);
    if (bytes > pool.budget - pool.used) return nullptr;
    // calloc(0) may give nullptr, which would read as a failure.
    auto* block = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
    if (!block) return nullptr;
    pool.used += bytes;
    pool.blocks[block] = bytes;
    return block;
  }

  // The size recorded at allocation is what goes back, whatever the caller
  // passes, so a wrong size cannot inflate the budget; unknown blocks are
  // ignored rather than freed.
  void Release(Placement placement, uint8_t* block, size_t) override {
    Pool& pool = PoolOf(placement);
    auto it = pool.blocks.find(block);
    if (it == pool.blocks.end()) return;
    pool.used -= it->second;
    std::free(it->first);
    pool.blocks.erase(it);
  }

 private:
  struct Pool {
    size_t budget = 0;
    size_t used = 0;
    std::unordered_map<uint8_t*, size_t> blocks;
  };
  Pool& PoolOf(Placement placement) { return pools_[placement == Placement::kExpanded ? 0 : 1]; }

  Pool pools_[2];
};

}  // namespace

std::unique_ptr<Memory> CreateBudgetMemory() {
#if defined(__GLIBC__)
  // The phases take and give back work tables of a few hundred kilobytes
  // each. Left to itself, glibc raises its bar for giving memory straight
  // back to the system to the largest such table freed, and then keeps the
  // later ones, freed, in the process: a quarter megabyte more at the
  // run's peak. A fixed bar (glibc's own first one) returns each at once.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  return std::make_unique<BudgetMemory>(BudgetBytes("QUILLO_EMS_KB", kDefaultExpandedKb),
                                        BudgetBytes("QUILLO_CONV_KB", kDefaultConventionalKb));
}

}  // namespace quillo
