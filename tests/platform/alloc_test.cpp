#include "platform/alloc.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>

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
    if (used + size > sizeof arena) return nullptr;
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
    Vector<int> v(10, 1);
    EXPECT_EQ(arena.lastSize, 10 * sizeof(int));
    delete new Counted;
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

TEST(AllocationSeam, ObjectsContainersAndFactoriesUseTheSeam) {
  dai_test::FailAllocationAt(1);
  EXPECT_EQ(new (std::nothrow) Counted, nullptr);
  EXPECT_THROW(new Counted, std::bad_alloc);
  EXPECT_FALSE(MakeOwned<Counted>());
  Vector<int> v;
  EXPECT_THROW(v.push_back(1), std::bad_alloc);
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

// A block of bytes (PodArray<unsigned char>): growth keeps the bytes it had, shrinking never
// allocates (so a rollback cannot fail), a failed growth leaves the block as it was, and the seam
// gets every byte back.
TEST(ByteBlock, ResizeKeepsBytesAndFailsCleanly) {
  const long long live = dai_test::LiveBytes();
  {
    PodArray<unsigned char> block;
    block.Resize(3);
    block.data()[0] = 'a';
    block.data()[1] = 'b';
    block.data()[2] = 'c';
    block.Resize(6);
    ASSERT_EQ(block.size(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 3), "abc");

    dai_test::FailAllocationAt(1);
    block.Resize(2);  // shrinking needs no memory
    EXPECT_EQ(block.size(), 2u);
    block.Resize(6);  // nor does growing back within what it held
    EXPECT_EQ(block.size(), 6u);
    EXPECT_THROW(block.Resize(7), std::bad_alloc);
    dai_test::ResetAllocationFailure();
    ASSERT_EQ(block.size(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 3), "abc");

    PodArray<unsigned char> moved(std::move(block));
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(moved.size(), 6u);
    block = std::move(moved);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data()), 3), "abc");
  }
  EXPECT_EQ(dai_test::LiveBytes(), live);
}

// PodArray: appends keep every element through the growth of its room, a
// failed growth (in PushBack, Reserve or Resize) leaves it as it was, Swap
// exchanges contents, and the seam gets every byte back.
TEST(PodArray, GrowsKeepsElementsAndFailsCleanly) {
  const long long live = dai_test::LiveBytes();
  {
    PodArray<std::uint64_t> a;
    EXPECT_TRUE(a.empty());
    for (std::uint64_t i = 0; i < 1000; ++i) a.PushBack(i * 0x100000001ull);
    ASSERT_EQ(a.size(), 1000u);
    EXPECT_GE(a.capacity(), a.size());
    for (std::uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(a[i], i * 0x100000001ull) << i;

    a.Resize(a.capacity());  // within the room: no allocation, the elements kept
    dai_test::FailAllocationAt(1);
    a.Resize(10);  // shrinking and growing back within the room need no memory
    a.Resize(a.capacity());
    EXPECT_THROW(a.PushBack(1), std::bad_alloc);  // full: it must grow
    EXPECT_THROW(a.Resize(a.capacity() + 1), std::bad_alloc);
    EXPECT_THROW(a.Reserve(a.capacity() + 1), std::bad_alloc);
    EXPECT_THROW(a.Reserve(static_cast<std::size_t>(-1) / 4), std::bad_alloc);  // too many bytes
    dai_test::ResetAllocationFailure();
    a.Resize(1000);
    for (std::uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(a[i], i * 0x100000001ull) << i;

    PodArray<std::uint64_t> b;
    b.PushBack(7);
    a.Swap(b);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], 7u);
    ASSERT_EQ(b.size(), 1000u);
    EXPECT_EQ(b[999], 999u * 0x100000001ull);
    b.Clear();
    EXPECT_TRUE(b.empty());
  }
  EXPECT_EQ(dai_test::LiveBytes(), live);
}

}  // namespace
}  // namespace dai
