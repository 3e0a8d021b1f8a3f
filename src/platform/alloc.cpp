#include "platform/alloc.h"

#include <cstdlib>
#include <cstring>

namespace dai {
namespace {

// The installed allocator; null for the C runtime's heap. Installed once at
// the start of a program, so a plain pointer does.
Allocator* g_allocator = nullptr;

}  // namespace

Allocator* InstallAllocator(Allocator* allocator) noexcept {
  Allocator* before = g_allocator;
  g_allocator = allocator;
  return before;
}

void* DaiMalloc(std::size_t size) noexcept {
  if (g_allocator != nullptr) return g_allocator->Allocate(size);
  // malloc(0) may return null; every block is at least one byte.
  return std::malloc(size != 0 ? size : 1);
}

void DaiFree(void* p) noexcept {
  if (p == nullptr) return;
  if (g_allocator != nullptr) {
    g_allocator->Free(p);
  } else {
    std::free(p);
  }
}

void* DaiAllocated::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return DaiMalloc(size);
}

void DaiAllocated::operator delete(void* p) noexcept { DaiFree(p); }

void DaiAllocated::operator delete(void* p, const std::nothrow_t&) noexcept { DaiFree(p); }

}  // namespace dai
