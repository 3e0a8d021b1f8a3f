/*
 * Replaces the library's allocator during static initialisation and reports on it through free
 * functions. One object, reached through Counting(), holds the counters, the armed failure and the
 * byte totals. Disarming a failure leaves the byte totals alone.
 */
#include "support/counting_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/alloc.h"

namespace dai_test {
namespace {

// Each block carries its size in a header, so that live and peak byte counts
// can be kept.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                    ? alignof(std::max_align_t)
                                    : sizeof(std::size_t);

class CountingAllocator final : public dai::Allocator {
 public:
  void* Allocate(std::size_t size) noexcept override {
    ++count;
    // With failAt 3, two requests succeed, then the third and later ones are refused.
    if (failAt != 0 && count >= failAt) {
      failReached = true;
      return nullptr;
    }
    // Without this test the sum below could wrap round and yield a block that is too small.
    if (size > static_cast<std::size_t>(-1) - kHeader) return nullptr;
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    live += static_cast<long long>(size);
    if (live > peak) peak = live;
    // Stepping over the whole header keeps the caller's pointer aligned as malloc's was.
    return block + kHeader;
  }

  void Free(void* p) noexcept override {
    // p must come from Allocate, because the size is read from just before it.
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    live -= static_cast<long long>(size);
    std::free(block);
  }

  long count = 0;
  long failAt = 0;  // 0: never fail
  bool failReached = false;
  long long live = 0;
  long long peak = 0;
};

// Never destroyed: the library may free blocks while the program exits.
CountingAllocator& Counting() {
  static CountingAllocator* allocator = new CountingAllocator;
  return *allocator;
}

[[maybe_unused]] const bool g_installed = (dai::InstallAllocator(&Counting()), true);

}  // namespace

void FailAllocationAt(long k) {
  CountingAllocator& a = Counting();
  a.count = 0;
  a.failAt = k;
  a.failReached = false;
}

void ResetAllocationFailure() { FailAllocationAt(0); }

long AllocationCount() { return Counting().count; }

bool AllocationFailureReached() { return Counting().failReached; }

long long LiveBytes() { return Counting().live; }

long long PeakBytes() { return Counting().peak; }

// Starts from the bytes still held, so the peak never falls below live.
void ResetPeakBytes() { Counting().peak = Counting().live; }

}  // namespace dai_test
