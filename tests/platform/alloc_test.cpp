#include "platform/alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/array.h"
#include "platform/string.h"
#include "support/counting_allocator.h"

namespace dai {
namespace {

struct Counted : DaiAllocated {
  int value = 5;
};

TEST(AllocationSeam, KthAllocationFailsAndLaterOnesToo) {
  dai_test::FailAllocationAt(3);
  void* a = DaiMalloc(8);
  void* b = DaiMalloc(8);
  void* c = DaiMalloc(8);
  void* d = DaiMalloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(d, nullptr);
  EXPECT_TRUE(dai_test::AllocationFailureReached());
  dai_test::ResetAllocationFailure();
  DaiFree(a);
  DaiFree(b);
  EXPECT_FALSE(dai_test::AllocationFailureReached());
}

// An allocator that hands out blocks of a fixed arena and records each call.
class ArenaAllocator final : public Allocator {
 public:
  void* Allocate(std::size_t size) noexcept override {
    ++allocations;
    lastSize = size;
    if (size > sizeof arena - used) return nullptr;
    void* p = arena + used;
    used += (size + 15) / 16 * 16;
    return p;
  }
  void Free(void* p) noexcept override {
    ++frees;
    EXPECT_TRUE(p >= arena && p < arena + sizeof arena) << "a block from another allocator";
  }
  alignas(16) unsigned char arena[4096];
  std::size_t used = 0;
  std::size_t lastSize = 0;
  int allocations = 0;
  int frees = 0;
};

TEST(AllocationSeam, TheInstalledAllocatorServesTheLibrary) {
  ArenaAllocator arena;
  Allocator* before = InstallAllocator(&arena);
  {
    Owned<Counted> o = MakeOwned<Counted>();
    ASSERT_TRUE(o);
    EXPECT_EQ(arena.lastSize, sizeof(Counted));
    Array<int> v;
    ASSERT_TRUE(v.Resize(10));
    EXPECT_EQ(arena.lastSize, 10 * sizeof(int));
    delete new (std::nothrow) Counted;
  }
  EXPECT_EQ(arena.allocations, 3);
  EXPECT_EQ(arena.frees, 3);
  // The heap, with no allocator installed: a zero-byte request is a block too.
  EXPECT_EQ(InstallAllocator(nullptr), &arena);
  void* p = DaiMalloc(0);
  EXPECT_NE(p, nullptr);
  DaiFree(p);
  EXPECT_EQ(InstallAllocator(before), nullptr);
  EXPECT_EQ(arena.allocations, 3);
}

TEST(AllocationSeam, ObjectsArraysAndFactoriesFailWithoutThrowing) {
  dai_test::FailAllocationAt(1);
  EXPECT_EQ(new (std::nothrow) Counted, nullptr);
  EXPECT_FALSE(MakeOwned<Counted>());
  Array<int> v;
  EXPECT_FALSE(v.PushBack(1));
  EXPECT_TRUE(v.empty());
  dai_test::ResetAllocationFailure();
  const long long live = dai_test::LiveBytes();
  {
    Owned<Counted> o = MakeOwned<Counted>();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->value, 5);
    EXPECT_GE(dai_test::LiveBytes(), live + static_cast<long long>(sizeof(Counted)));
  }
  EXPECT_EQ(dai_test::LiveBytes(), live);
}

// An element that owns a block of the seam, as IndexEntry owns its frames:
// it may only be moved (copying it would share the block and free it twice).
// Every live one is counted, and each move construction.
struct Owner {
  static int live;
  static int moves;
  int* block = nullptr;

  Owner() { ++live; }
  explicit Owner(int value) : block(static_cast<int*>(DaiMalloc(sizeof(int)))) {
    ++live;
    if (block != nullptr) *block = value;
  }
  Owner(Owner&& other) noexcept : block(other.block) {
    other.block = nullptr;
    ++live;
    ++moves;
  }
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      DaiFree(block);
      block = other.block;
      other.block = nullptr;
    }
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() {
    DaiFree(block);
    --live;
  }
  int value() const { return block != nullptr ? *block : -1; }
};
int Owner::live = 0;
int Owner::moves = 0;

static_assert(Array<std::uint64_t>::kBytewise, "integers move as bytes");
static_assert(!Array<Owner>::kBytewise, "owners move one by one");

// The values held, in order, as text: "1 2 3".
std::string Values(const Array<std::uint64_t>& a) {
  std::string out;
  for (std::uint64_t v : a) out += (out.empty() ? "" : " ") + std::to_string(v);
  return out;
}
std::string Values(const Array<Owner>& a) {
  std::string out;
  for (const Owner& o : a) out += (out.empty() ? "" : " ") + std::to_string(o.value());
  return out;
}

// Fills a with 1..n, then grows it to its capacity exactly, so that any
// further element needs a new block.
void FillToCapacity(Array<std::uint64_t>* a, int n) {
  for (int i = 1; i <= n; ++i) ASSERT_TRUE(a->PushBack(static_cast<std::uint64_t>(i)));
  while (a->size() < a->capacity()) ASSERT_TRUE(a->PushBack(a->size() + 1));
}
void FillToCapacity(Array<Owner>* a, int n) {
  for (int i = 1; i <= n; ++i) ASSERT_TRUE(a->PushBack(Owner(i)));
  while (a->size() < a->capacity()) {
    ASSERT_TRUE(a->PushBack(Owner(static_cast<int>(a->size()) + 1)));
  }
}

// Every operation that must grow the block fails when the memory cannot be
// had, and leaves the array exactly as it was: the same block, size, room
// and elements. Both kinds of element, the one moved as bytes and the one
// moved element by element.
template <class T>
void ExpectFailedGrowthsChangeNothing(
    const std::vector<std::pair<const char*, std::function<bool(Array<T>&)>>>& cases) {
  const long long live = dai_test::LiveBytes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    {
      Array<T> a;
      FillToCapacity(&a, 5);
      const std::string before = Values(a);
      const T* data = a.data();
      const std::size_t size = a.size();
      const std::size_t capacity = a.capacity();
      dai_test::FailAllocationAt(1);
      EXPECT_FALSE(c.second(a));
      const bool reached = dai_test::AllocationFailureReached();
      dai_test::ResetAllocationFailure();
      EXPECT_TRUE(reached) << "the operation did not ask for memory";
      EXPECT_EQ(a.data(), data);
      EXPECT_EQ(a.size(), size);
      EXPECT_EQ(a.capacity(), capacity);
      EXPECT_EQ(Values(a), before);
    }
    EXPECT_EQ(dai_test::LiveBytes(), live);
  }
}

TEST(Array, AFailedGrowthLeavesItAsItWas) {
  ExpectFailedGrowthsChangeNothing<std::uint64_t>({
      {"PushBack", [](Array<std::uint64_t>& a) { return a.PushBack(99); }},
      {"PushBack of its own element", [](Array<std::uint64_t>& a) { return a.PushBack(a[0]); }},
      {"Reserve", [](Array<std::uint64_t>& a) { return a.Reserve(a.capacity() + 1); }},
      {"Resize", [](Array<std::uint64_t>& a) { return a.Resize(a.capacity() + 1); }},
      {"Append",
       [](Array<std::uint64_t>& a) {
         const std::uint64_t more[2] = {7, 8};
         return a.Append(more, 2);
       }},
      {"Insert", [](Array<std::uint64_t>& a) { return a.Insert(1, 99); }},
  });
  ExpectFailedGrowthsChangeNothing<Owner>({
      {"PushBack", [](Array<Owner>& a) { return a.PushBack(Owner()); }},
      {"Reserve", [](Array<Owner>& a) { return a.Reserve(a.capacity() + 1); }},
      {"Resize", [](Array<Owner>& a) { return a.Resize(a.capacity() + 1); }},
      {"Insert in the middle", [](Array<Owner>& a) { return a.Insert(2, Owner()); }},
      {"Insert at the end", [](Array<Owner>& a) { return a.Insert(a.size(), Owner()); }},
  });
  EXPECT_EQ(Owner::live, 0) << "an element was destroyed twice or not at all";
}

// Within the room nothing allocates, so none of these can fail: shrinking,
// growing back, appending into spare room, inserting and erasing.
TEST(Array, WithinItsRoomNothingAllocates) {
  const long long live = dai_test::LiveBytes();
  {
    Array<Owner> a;
    ASSERT_TRUE(a.Reserve(8));
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(a.PushBack(Owner(i)));
    // Owners made before the failure is armed: pushing moves them in.
    Owner x(50);
    Owner y(60);
    dai_test::FailAllocationAt(1);
    EXPECT_TRUE(a.PushBack(std::move(x)));
    EXPECT_TRUE(a.Insert(0, std::move(y)));
    EXPECT_EQ(Values(a), "60 1 2 3 4 50");
    a.Erase(2);
    EXPECT_EQ(Values(a), "60 1 3 4 50");
    EXPECT_TRUE(a.Resize(2));
    EXPECT_EQ(Values(a), "60 1");
    EXPECT_TRUE(a.Resize(8));  // default-constructed owners hold nothing
    EXPECT_EQ(Values(a), "60 1 -1 -1 -1 -1 -1 -1");
    a.Truncate(1);
    EXPECT_EQ(a.capacity(), 8u);
    EXPECT_FALSE(dai_test::AllocationFailureReached());
    dai_test::ResetAllocationFailure();
    EXPECT_EQ(Values(a), "60");
  }
  EXPECT_EQ(dai_test::LiveBytes(), live);
  EXPECT_EQ(Owner::live, 0);
}

// A move takes the block: the source is left empty, without one.
TEST(Array, MoveEmptiesTheSource) {
  const long long live = dai_test::LiveBytes();
  {
    Array<Owner> a;
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(a.PushBack(Owner(i)));
    const Owner* data = a.data();
    const int movesBefore = Owner::moves;

    Array<Owner> b(std::move(a));
    EXPECT_EQ(b.data(), data);
    EXPECT_EQ(Values(b), "1 2 3");
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(a.data(), nullptr);

    Array<Owner> c;
    ASSERT_TRUE(c.PushBack(Owner(9)));
    c = std::move(b);  // c's own element is released
    EXPECT_EQ(Values(c), "1 2 3");
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_EQ(Owner::live, 3);
    // Moving the array moved no element.
    EXPECT_EQ(Owner::moves, movesBefore + 1);  // the Owner(9) pushed
  }
  EXPECT_EQ(Owner::live, 0);
  EXPECT_EQ(dai_test::LiveBytes(), live);
}

// Growing moves owners element by element: each is move-constructed into
// the new block (its owned block travels, nothing is copied) and the old one
// destroyed, so every owned block is freed exactly once in the end.
TEST(Array, GrowthMovesOwnersOneByOne) {
  const long long live = dai_test::LiveBytes();
  {
    Array<Owner> a;
    for (int i = 1; i <= 4; ++i) ASSERT_TRUE(a.PushBack(Owner(i)));
    std::vector<const int*> blocks;
    for (const Owner& o : a) blocks.push_back(o.block);
    const int movesBefore = Owner::moves;
    ASSERT_TRUE(a.Reserve(a.capacity() + 100));
    EXPECT_EQ(Owner::moves, movesBefore + 4);
    EXPECT_EQ(Owner::live, 4);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].block, blocks[i]) << i;
    EXPECT_EQ(Values(a), "1 2 3 4");

    // Through many geometric growths the elements stay in order.
    for (int i = 5; i <= 300; ++i) ASSERT_TRUE(a.PushBack(Owner(i)));
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].value(), static_cast<int>(i) + 1);
    // Insert and Erase keep the order of the rest.
    ASSERT_TRUE(a.Insert(0, Owner(0)));
    ASSERT_TRUE(a.Insert(150, Owner(-5)));
    EXPECT_EQ(a[0].value(), 0);
    EXPECT_EQ(a[150].value(), -5);
    EXPECT_EQ(a[151].value(), 150);
    a.Erase(150);
    a.Erase(0);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i].value(), static_cast<int>(i) + 1);
    EXPECT_EQ(Owner::live, 300);
  }
  EXPECT_EQ(Owner::live, 0);
  EXPECT_EQ(dai_test::LiveBytes(), live);
}

// An element pushed from the array itself, when the push must grow the
// block, is copied before the old block goes.
TEST(Array, PushingItsOwnElementThroughAGrowth) {
  Array<std::uint64_t> a;
  FillToCapacity(&a, 3);
  const std::size_t capacity = a.capacity();
  ASSERT_TRUE(a.PushBack(a[1]));
  EXPECT_GT(a.capacity(), capacity);
  EXPECT_EQ(a.back(), 2u);
}

// Byte arrays keep their bytes through growth; new bytes are not written.
TEST(Array, BytesKeptThroughGrowthAndShrinking) {
  Array<unsigned char> block;
  ASSERT_TRUE(block.Resize(3));
  std::memcpy(block.data(), "abc", 3);
  ASSERT_TRUE(block.Resize(6));
  ASSERT_TRUE(block.Resize(2));
  ASSERT_TRUE(block.Resize(1000));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 2), "ab");
  const unsigned char more[] = {'x', 'y'};
  block.Truncate(2);
  ASSERT_TRUE(block.Append(more, 2));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), block.size()), "abxy");
}

// A size whose bytes do not fit in a size_t is refused before the allocator
// is asked; one that fits but cannot be had is refused by the allocator.
// Either way the array is as it was.
TEST(Array, SizeOverflowFailsCleanly) {
  struct Big {
    unsigned char bytes[1024];
  };
  ArenaAllocator arena;
  Allocator* before = InstallAllocator(&arena);
  {
    Array<Big> a;
    ASSERT_TRUE(a.Resize(2));
    const Big* data = a.data();
    const int asked = arena.allocations;
    const std::size_t max = Array<Big>::MaxSize();
    struct Case {
      const char* what;
      std::function<bool(Array<Big>&)> op;
      bool asksAllocator;
    };
    const Case cases[] = {
        {"Reserve past the most", [max](Array<Big>& x) { return x.Reserve(max + 1); }, false},
        {"Resize to SIZE_MAX", [](Array<Big>& x) { return x.Resize(SIZE_MAX); }, false},
        {"Append that wraps the size",
         [max](Array<Big>& x) {
           static const Big other = {};
           // (volatile: the compiler need not follow a copy it cannot reach)
           volatile std::size_t count = max - 1;
           return x.Append(&other, count);
         },
         false},
        {"Reserve the most", [max](Array<Big>& x) { return x.Reserve(max); }, true},
    };
    int expectedAsks = asked;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_FALSE(c.op(a));
      if (c.asksAllocator) ++expectedAsks;
      EXPECT_EQ(arena.allocations, expectedAsks);
      EXPECT_EQ(a.size(), 2u);
      EXPECT_EQ(a.data(), data);
    }
  }
  InstallAllocator(before);
  EXPECT_EQ(arena.frees, 1);
}

// String: assigned text with its NUL; a failed assignment keeps the old text.
TEST(String, AssignsAndFailsCleanly) {
  const long long live = dai_test::LiveBytes();
  {
    String s;
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(s.empty());
    ASSERT_TRUE(s.Assign("walk"));
    EXPECT_STREQ(s.c_str(), "walk");
    EXPECT_EQ(s.size(), 4u);
    ASSERT_TRUE(s.Assign("ab\0cd", 5));  // the bytes as given, NUL and all
    EXPECT_EQ(s.size(), 5u);
    EXPECT_EQ(std::memcmp(s.c_str(), "ab\0cd", 6), 0);
    ASSERT_TRUE(s.Assign("run"));
    dai_test::FailAllocationAt(1);
    EXPECT_FALSE(s.Assign("somewhere else"));
    dai_test::ResetAllocationFailure();
    EXPECT_STREQ(s.c_str(), "run");
    ASSERT_TRUE(s.Assign(""));
    EXPECT_STREQ(s.c_str(), "");
  }
  EXPECT_EQ(dai_test::LiveBytes(), live);
}

}  // namespace
}  // namespace dai
