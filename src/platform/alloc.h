// The allocation seam of the library.
//
// Every allocation the library makes goes through DaiMalloc: objects through
// DaiAllocated's operators, containers through DaiAllocator. DaiMalloc takes
// its memory from the installed Allocator, by default the C runtime's heap. A
// test installs one of its own to count bytes or to make the k-th allocation
// fail, and so proves that every failure becomes code 2, or null from a
// factory, and leaves objects usable.
#ifndef DAI_PLATFORM_ALLOC_H_
#define DAI_PLATFORM_ALLOC_H_

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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
// seam. Plain new throws std::bad_alloc on failure; new (std::nothrow) returns
// null. The matching delete returns the memory to the library's allocator,
// also when the host deletes through an interface pointer.
struct DaiAllocated {
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
};

// Standard allocator over the seam; throws std::bad_alloc on failure. Code
// that uses containers of it catches the exception and returns code 2.
template <class T>
struct DaiAllocator {
  using value_type = T;
  DaiAllocator() noexcept = default;
  template <class U>
  DaiAllocator(const DaiAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = DaiMalloc(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { DaiFree(p); }
  template <class U>
  bool operator==(const DaiAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const DaiAllocator<U>&) const noexcept {
    return false;
  }
};

using String = std::basic_string<char, std::char_traits<char>, DaiAllocator<char>>;
template <class T>
using Vector = std::vector<T, DaiAllocator<T>>;
template <class K, class V>
using Map = std::map<K, V, std::less<K>, DaiAllocator<std::pair<const K, V>>>;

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

// A new T on the seam, or an empty pointer when the memory (or T's
// constructor's) cannot be had. Never throws.
template <class T, class... Args>
Owned<T> MakeOwned(Args&&... args) noexcept {
  void* p = DaiMalloc(sizeof(T));
  if (p == nullptr) return Owned<T>();
  try {
    return Owned<T>(::new (p) T(std::forward<Args>(args)...));
  } catch (...) {
    DaiFree(p);
    return Owned<T>();
  }
}

// An array of trivially copyable T in a block from the seam. Elements beyond
// those written are not initialised, so growing it costs no store per element
// (a Vector with this allocator constructs each one in turn): for the hash
// slots, filled with one memset, the string offsets and the loaded entries,
// each written once, and, as PodArray<unsigned char>, for blocks of bytes a
// loader reads a whole file into. Move-only.
template <class T>
class PodArray {
  static_assert(std::is_trivially_copyable<T>::value, "elements are moved as bytes");

 public:
  PodArray() = default;
  ~PodArray() { DaiFree(data_); }
  PodArray(const PodArray&) = delete;
  PodArray& operator=(const PodArray&) = delete;
  PodArray(PodArray&& other) noexcept { Swap(other); }
  PodArray& operator=(PodArray&& other) noexcept {
    if (this != &other) {
      Clear();
      Swap(other);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // Room for n elements (exactly); never shrinks. Throws std::bad_alloc;
  // then the array is as it was.
  void Reserve(std::size_t n) {
    if (n > capacity_) Grow(n);
  }
  // n elements, the first min(n, size()) kept, the rest not initialised.
  // Throws std::bad_alloc; then the array is as it was.
  void Resize(std::size_t n) {
    Reserve(n);
    size_ = n;
  }
  // Appends value, growing the room geometrically. Throws std::bad_alloc;
  // then the array is as it was.
  void PushBack(const T& value) {
    if (size_ == capacity_) Grow(capacity_ * 2 + 4);
    data_[size_++] = value;
  }
  void Clear() {
    DaiFree(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }
  void Swap(PodArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  void Grow(std::size_t n) {
    // (n below size_: a doubling that wrapped around.)
    if (n < size_ || n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    T* fresh = static_cast<T*>(DaiMalloc(n * sizeof(T)));
    if (fresh == nullptr) throw std::bad_alloc();
    if (size_ != 0) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
    DaiFree(data_);
    data_ = fresh;
    capacity_ = n;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace dai

#endif  // DAI_PLATFORM_ALLOC_H_
