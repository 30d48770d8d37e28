// The emulated heap's guards. A write past a block shows at FreeBlock in every build; in sanitizer
// builds any read or write past a block stops at once with the sanitizer's report, as the bytes
// behind a block are unaddressable for it.
#include <gtest/gtest.h>

#include "platform/host/sanitizer.h"
#include "tests/support/host_fixture.h"

namespace {

// Sizes around the sanitizer's 8-byte granules: a block may end anywhere inside one.
constexpr u32 kSizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 32, 128, 512};

class HeapGuardTest : public testsupport::HostTest {};
using HeapGuardDeathTest = HeapGuardTest;

TEST_F(HeapGuardTest, EveryByteOfABlockIsUsableAndStartsWithTheFreshFill) {
  for (u32 size : kSizes) {
    SCOPED_TRACE(size);
    auto* block = static_cast<volatile u8*>(AllocBlock(0, size));
    ASSERT_NE(block, nullptr);
    for (u32 i = 0; i < size; ++i) EXPECT_EQ(block[i], 0xCD) << "byte " << i;
    for (u32 i = 0; i < size; ++i) block[i] = static_cast<u8>(i);
    for (u32 i = 0; i < size; ++i) EXPECT_EQ(block[i], static_cast<u8>(i));
    EXPECT_EQ(FreeBlock(const_cast<u8*>(block)), 0u);
  }
}

TEST_F(HeapGuardDeathTest, AWriteOneBytePastABlockStopsTheTest) {
  // Under the sanitizer the write itself is reported; without it, FreeBlock finds the canary.
  const char* report =
      hostos::kAddressSanitizer ? "AddressSanitizer: use-after-poison" : "written past its end";
  for (u32 size : kSizes) {
    SCOPED_TRACE(size);
    EXPECT_DEATH(
        {
          auto* block = static_cast<volatile u8*>(AllocBlock(0, size));
          block[size] = 0;
          FreeBlock(const_cast<u8*>(block));
        },
        report);
  }
}

TEST_F(HeapGuardDeathTest, AReadOneBytePastABlockStopsTheTestUnderTheSanitizer) {
  if (!hostos::kAddressSanitizer) {
    GTEST_SKIP() << "a read leaves the canaries as they were: only the sanitizer sees it";
  }
  for (u32 size : kSizes) {
    SCOPED_TRACE(size);
    auto* block = static_cast<volatile u8*>(AllocBlock(0, size));
    EXPECT_DEATH({ [[maybe_unused]] const u8 past = block[size]; },
                 "AddressSanitizer: use-after-poison");
    // A read of the canary's last byte, at the far end of the guard, is caught as well.
    EXPECT_DEATH({ [[maybe_unused]] const u8 past = block[size + 7]; },
                 "AddressSanitizer: use-after-poison");
    FreeBlock(const_cast<u8*>(block));
  }
}

}  // namespace

namespace {

// A block the host's allocator cannot give fails for the driver as an injected one does, but is
// counted apart, so that the simulator can tell the host's shortage from the scenario's fault.
TEST_F(HeapGuardTest, ABlockTheHostRefusesIsCountedApartFromAnInjectedFailure) {
  hostos::LimitHostHeap(100);
  void* first = AllocBlock(0, 60);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(AllocBlock(0, 50), nullptr);  // 110 live bytes: over the host's limit
  hostos::FailAt("AllocBlock", 3, 0);
  EXPECT_EQ(AllocBlock(0, 10), nullptr);
  hostos::LimitHostHeap(SIZE_MAX);
  void* after = AllocBlock(0, 50);
  EXPECT_NE(after, nullptr);
  const hostos::HeapStats heap = hostos::Heap();
  EXPECT_EQ(heap.hostRefusals, 1u);
  EXPECT_EQ(heap.largestRefused, 50u);
  EXPECT_EQ(heap.failedAllocations, 1u);
  EXPECT_EQ(heap.allocations, 2u);
  FreeBlock(first);
  FreeBlock(after);
}

}  // namespace
