// The allocation seam of the library.
//
// Every allocation the library makes goes through DaiMalloc: objects through
// DaiAllocated's operators or MakeOwned, growable arrays through Array
// (array.h). Nothing in the library throws: a failed allocation is a null
// pointer or a false result that the caller passes up. DaiMalloc takes
// its memory from the installed Allocator, by default the C runtime's heap. A
// test installs one of its own to count bytes or to make the k-th allocation
// fail, and so proves that every failure becomes code 2, or null from a
// factory, and leaves objects usable.
#ifndef DAI_PLATFORM_ALLOC_H_
#define DAI_PLATFORM_ALLOC_H_

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace dai {

// Where DaiMalloc and DaiFree take and return memory.
class Allocator {
 public:
  virtual ~Allocator() = default;
  // size bytes aligned for any object, or null when they cannot be had.
  virtual void* Allocate(std::size_t size) noexcept = 0;
  // Releases a block Allocate returned (never null).
  virtual void Free(void* p) noexcept = 0;
};

// Installs allocator (null: the C runtime's heap again) and returns the one
// installed before (null for the heap). Every block must go back to the
// allocator that gave it, so install it before the library allocates
// anything (at the start of the program) and keep it for the program's life.
Allocator* InstallAllocator(Allocator* allocator) noexcept;

// Returns size bytes, or null when the memory cannot be had (or the installed
// allocator refuses). Never throws.
void* DaiMalloc(std::size_t size) noexcept;
// Releases what DaiMalloc returned; null is ignored.
void DaiFree(void* p) noexcept;

// Base for library objects created with new: routes their memory through the
// seam. Only the non-throwing form exists: new (std::nothrow) returns null
// when the memory cannot be had (plain new does not compile). The matching
// delete returns the memory to the library's allocator, also when the host
// deletes through an interface pointer.
struct DaiAllocated {
  static void* operator new(std::size_t size) = delete;
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
};

// Deleter and owning pointer for objects made with MakeOwned.
template <class T>
struct DaiDelete {
  void operator()(T* p) const noexcept {
    if (p != nullptr) {
      p->~T();
      DaiFree(p);
    }
  }
};
template <class T>
using Owned = std::unique_ptr<T, DaiDelete<T>>;

// A new T on the seam, or an empty pointer when the memory cannot be had.
// T's constructor must not fail: the library's constructors allocate
// nothing.
template <class T, class... Args>
Owned<T> MakeOwned(Args&&... args) noexcept {
  void* p = DaiMalloc(sizeof(T));
  if (p == nullptr) return Owned<T>();
  return Owned<T>(::new (p) T(std::forward<Args>(args)...));
}

}  // namespace dai

#endif  // DAI_PLATFORM_ALLOC_H_
