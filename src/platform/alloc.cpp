#include "platform/alloc.h"

#include <cstdlib>
#include <cstring>

#include "platform/alloc_testing.h"

namespace dai {
namespace {

// Allocation bookkeeping. The library is used from one thread at a time, so
// plain counters do. Each block carries its size in a header so that live and
// peak byte counts can be kept for the memory benchmarks.
long g_count = 0;
long g_failAt = 0;  // 0: never fail
bool g_failReached = false;
long long g_live = 0;
long long g_peak = 0;

constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                    ? alignof(std::max_align_t)
                                    : sizeof(std::size_t);

}  // namespace

void* DaiMalloc(std::size_t size) noexcept {
  ++g_count;
  if (g_failAt != 0 && g_count >= g_failAt) {
    g_failReached = true;
    return nullptr;
  }
  if (size > static_cast<std::size_t>(-1) - kHeader) return nullptr;
  unsigned char* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  g_live += static_cast<long long>(size);
  if (g_live > g_peak) g_peak = g_live;
  return block + kHeader;
}

void DaiFree(void* p) noexcept {
  if (p == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  g_live -= static_cast<long long>(size);
  std::free(block);
}

void* DaiAllocated::operator new(std::size_t size) {
  void* p = DaiMalloc(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* DaiAllocated::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return DaiMalloc(size);
}

void DaiAllocated::operator delete(void* p) noexcept { DaiFree(p); }

void DaiAllocated::operator delete(void* p, const std::nothrow_t&) noexcept { DaiFree(p); }

namespace testing {

void FailAllocationAt(long k) {
  g_count = 0;
  g_failAt = k;
  g_failReached = false;
}

void ResetAllocationFailure() { FailAllocationAt(0); }

long AllocationCount() { return g_count; }

bool AllocationFailureReached() { return g_failReached; }

long long LiveBytes() { return g_live; }

long long PeakBytes() { return g_peak; }

void ResetPeakBytes() { g_peak = g_live; }

}  // namespace testing
void ByteBlock::Grow(std::size_t capacity) {
  unsigned char* fresh = static_cast<unsigned char*>(DaiMalloc(capacity));
  if (fresh == nullptr) throw std::bad_alloc();
  if (size_ != 0) std::memcpy(fresh, data_, size_);
  DaiFree(data_);
  data_ = fresh;
  capacity_ = capacity;
}

}  // namespace dai
