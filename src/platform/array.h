// Array<T>: the library's one growable array, on the allocation seam, that
// never throws.
//
// Every operation that may need memory returns false when it cannot have it
// (or when the size in bytes would not fit in a size_t), and then leaves the
// array exactly as it was; callers pass that up as code 2. Shrinking and
// growing back within the capacity never allocate, so they cannot fail.
//
// How elements move when the block grows depends on T:
//   - trivially copyable T (integers, FrameRef, LookupEntry, char*) moves as
//     bytes, with one memcpy; Resize leaves new elements uninitialised, so
//     growing a block a loader reads a file into, or a slot array filled with
//     one memset, costs no store per element;
//   - any other T (an element that owns something: AniEntry with its frames,
//     an Owned<> pointer) is move-constructed element by element into the new
//     block and the old one destroyed; Resize default-constructs new ones.
//     Such a T must have a noexcept move constructor (checked below), so a
//     growth that has its block cannot fail halfway.
//
// Reserve and Resize grow the room to exactly what they are asked for (a
// loader sizes a block to its file); PushBack, Append and Insert grow it
// geometrically, so n appends cost O(n) moves in all.
//
// Move-only: a move leaves the source empty, with no block. Pointers and
// references to elements hold until the next operation that grows the
// capacity, Insert, Erase or Clear.
#ifndef DAI_PLATFORM_ARRAY_H_
#define DAI_PLATFORM_ARRAY_H_

#include <cassert>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/alloc.h"

namespace dai {

template <class T>
class Array {
 public:
  // True when elements move (and are copied by Append) as bytes.
  static constexpr bool kBytewise = std::is_trivially_copyable<T>::value;
  static_assert(kBytewise || std::is_nothrow_move_constructible<T>::value,
                "elements that own something must move without failing");

  Array() = default;
  ~Array() { Clear(); }
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;
  Array(Array&& other) noexcept { Swap(other); }
  Array& operator=(Array&& other) noexcept {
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
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  // Requires i < size().
  T& operator[](std::size_t i) {
    assert(i < size_);
    return data_[i];
  }
  const T& operator[](std::size_t i) const {
    assert(i < size_);
    return data_[i];
  }
  // Requires !empty().
  T& back() {
    assert(size_ != 0);
    return data_[size_ - 1];
  }
  const T& back() const {
    assert(size_ != 0);
    return data_[size_ - 1];
  }

  // The most elements an array of T can hold: more would not fit in a
  // size_t's bytes.
  static constexpr std::size_t MaxSize() { return static_cast<std::size_t>(-1) / sizeof(T); }

  // Room for n elements (exactly, when it grows); never shrinks. False when
  // the room cannot be had; the array is then as it was.
  [[nodiscard]] bool Reserve(std::size_t n) { return n <= capacity_ || Regrow(n); }

  // n elements, the first min(n, size()) kept (see above for what the new
  // ones hold). False when the room cannot be had; the array is then as it
  // was. Never fails for n <= capacity().
  [[nodiscard]] bool Resize(std::size_t n) {
    if (n > capacity_ && !Regrow(n)) return false;
    if (n < size_) {
      DestroyRange(n, size_);
    } else {
      ConstructRange(size_, n);
    }
    size_ = n;
    return true;
  }

  // Drops the elements from n on; keeps the room. Requires n <= size().
  void Truncate(std::size_t n) {
    assert(n <= size_);
    DestroyRange(n, size_);
    size_ = n;
  }

  // Appends value (which may be an element of this array), growing the room
  // geometrically. False when it cannot grow; the array is then as it was.
  [[nodiscard]] bool PushBack(const T& value) {
    if (size_ == capacity_) return GrowAppending(value);
    ::new (static_cast<void*>(data_ + size_)) T(value);
    ++size_;
    return true;
  }
  [[nodiscard]] bool PushBack(T&& value) {
    if (size_ == capacity_) return GrowAppending(std::move(value));
    ::new (static_cast<void*>(data_ + size_)) T(std::move(value));
    ++size_;
    return true;
  }

  // Appends copies of the n elements at items, which must not lie in this
  // array. False when it cannot grow; the array is then as it was.
  [[nodiscard]] bool Append(const T* items, std::size_t n) {
    static_assert(kBytewise, "Append copies elements as bytes");
    if (n > MaxSize() - size_) return false;
    assert(n == 0 || items + n <= data_ || items >= data_ + capacity_);
    if (size_ + n > capacity_ && !Regrow(NextCapacity(size_ + n))) return false;
    if (n != 0) std::memcpy(static_cast<void*>(data_ + size_), items, n * sizeof(T));
    size_ += n;
    return true;
  }

  // Inserts value before element at (at == size() appends), moving the
  // elements from at on one place up. Requires at <= size(). False when it
  // cannot grow; the array (and value) are then as they were.
  [[nodiscard]] bool Insert(std::size_t at, T&& value) {
    assert(at <= size_);
    if (size_ == capacity_ && !Regrow(NextCapacity(size_ + 1))) return false;
    if (at == size_) {
      ::new (static_cast<void*>(data_ + size_)) T(std::move(value));
    } else if constexpr (kBytewise) {
      std::memmove(static_cast<void*>(data_ + at + 1), data_ + at, (size_ - at) * sizeof(T));
      ::new (static_cast<void*>(data_ + at)) T(std::move(value));
    } else {
      ::new (static_cast<void*>(data_ + size_)) T(std::move(data_[size_ - 1]));
      for (std::size_t i = size_ - 1; i > at; --i) data_[i] = std::move(data_[i - 1]);
      data_[at] = std::move(value);
    }
    ++size_;
    return true;
  }

  // Removes element at, moving those after it one place down. Requires
  // at < size(). Never allocates.
  void Erase(std::size_t at) {
    assert(at < size_);
    for (std::size_t i = at; i + 1 < size_; ++i) data_[i] = std::move(data_[i + 1]);
    DestroyRange(size_ - 1, size_);
    --size_;
  }

  // Destroys every element and releases the block.
  void Clear() {
    DestroyRange(0, size_);
    DaiFree(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  void Swap(Array& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  // The room for an append that needs at least n: twice the present room
  // plus a few, or n when that is more (or would not fit).
  std::size_t NextCapacity(std::size_t n) const {
    const std::size_t doubled = capacity_ <= (MaxSize() - 4) / 2 ? capacity_ * 2 + 4 : MaxSize();
    return doubled > n ? doubled : n;
  }

  // Moves the elements into a fresh block of n (n >= size_) elements.
  bool Regrow(std::size_t n) {
    assert(n >= size_);
    if (n > MaxSize()) return false;
    T* fresh = static_cast<T*>(DaiMalloc(n * sizeof(T)));
    if (fresh == nullptr) return false;
    MoveInto(fresh);
    capacity_ = n;
    return true;
  }

  // The element constructed from value lands in the new block before the old
  // elements move, so value may be one of them.
  template <class V>
  bool GrowAppending(V&& value) {
    if (size_ == MaxSize()) return false;
    const std::size_t n = NextCapacity(size_ + 1);
    T* fresh = static_cast<T*>(DaiMalloc(n * sizeof(T)));
    if (fresh == nullptr) return false;
    ::new (static_cast<void*>(fresh + size_)) T(std::forward<V>(value));
    MoveInto(fresh);
    capacity_ = n;
    ++size_;
    return true;
  }

  // Moves the elements into fresh (room for at least size_), releases the
  // old block and takes fresh; the caller sets capacity_.
  void MoveInto(T* fresh) {
    if constexpr (kBytewise) {
      if (size_ != 0) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
    } else {
      for (std::size_t i = 0; i < size_; ++i) {
        ::new (static_cast<void*>(fresh + i)) T(std::move(data_[i]));
        data_[i].~T();
      }
    }
    DaiFree(data_);
    data_ = fresh;
  }

  void ConstructRange(std::size_t from, std::size_t to) {
    if constexpr (kBytewise) return;
    for (std::size_t i = from; i < to; ++i) ::new (static_cast<void*>(data_ + i)) T();
  }
  void DestroyRange(std::size_t from, std::size_t to) {
    if constexpr (kBytewise) return;
    for (std::size_t i = from; i < to; ++i) data_[i].~T();
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace dai

#endif  // DAI_PLATFORM_ARRAY_H_
