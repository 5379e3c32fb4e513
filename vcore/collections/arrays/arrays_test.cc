#include "vcore/collections/arrays/arrays_base_impl.h"

#include <gtest/gtest.h>

#include <string>

#include "vcore/collections/strings/string.h"
#include "vcore/log/message.h"

using namespace vantor;

namespace {

template <class A>
class ArrayTest : public ::testing::Test {};
using ArrayKinds = ::testing::Types<array_dyn_t<int>, array_inplace_t<int, 8>>;
TYPED_TEST_SUITE(ArrayTest, ArrayKinds);

template <class A>
std::string contents(const A &a) {
  std::string out;
  for (int v : a) out += char('A' + v);
  return out;
}

TYPED_TEST(ArrayTest, RemoveKeepsOrderRemoveFastDoesNot) {
  TypeParam a;
  for (int v : {0, 1, 2}) ASSERT_TRUE(a.append(v));
  TypeParam b;
  for (int v : {0, 1, 2}) ASSERT_TRUE(b.append(v));
  a.remove_fast(0);
  EXPECT_EQ(contents(a), "CB");
  b.remove(0);
  EXPECT_EQ(contents(b), "BC");
}

TYPED_TEST(ArrayTest, RemoveFastWhileIteratingVisitsTheMovedElement) {
  TypeParam a;
  for (int v : {1, 0, 1, 0}) ASSERT_TRUE(a.append(v));
  for (int *it = a.begin(); it != a.end(); ++it)
    if (*it == 1) it = a.remove_fast(a.index_of(it));
  EXPECT_EQ(contents(a), "AA");
}

TYPED_TEST(ArrayTest, IndexChecksStopTheProcess) {
  TypeParam a;
  ASSERT_TRUE(a.append(7));
  message_system_startup();
  console_handler_startup();
  const char *line = "arrays_base_impl\\([0-9]+\\): .*: Index outside array boundaries\\.";
  EXPECT_DEATH(a.element_at(1), line);
  EXPECT_DEATH(a[1], line);
  EXPECT_DEATH(a.remove(1), line);
  EXPECT_DEATH(a.remove_fast(5), line);
  EXPECT_DEATH(a.move_in(1, 3), line);
  EXPECT_DEATH(a.index_of(a.data + 1), "Iterator outside array boundaries\\.");
  EXPECT_DEATH(a.index_of(nullptr), "Iterator outside array boundaries\\.");
  console_handler_shutdown();
  message_system_shutdown();
}

TEST(ArrayDyn, GrowthRules) {
  array_dyn_t<int> a;
  EXPECT_TRUE(a.reserve(13));
  EXPECT_EQ(a.capacity(), 13u);
  array_dyn_t<int> b;
  EXPECT_TRUE(b.reserve(3));
  EXPECT_TRUE(b.reserve(13));
  EXPECT_EQ(b.capacity(), 24u);
}

TEST(ArrayDyn, RefusesCapacitiesWhoseByteSizeExceeds32Bits) {
  struct big_t {
    char bytes[48];
  };
  array_dyn_t<big_t> a;
  EXPECT_FALSE(a.reserve(89478486));
  EXPECT_EQ(a.capacity(), 0u);
}

TEST(ArrayDyn, ClearFreesAndShrinkFits) {
  array_dyn_t<int> a;
  for (int v = 0; v < 5; ++v) a.append(v);
  EXPECT_EQ(a.capacity(), 8u);
  a.shrink_to_fit();
  EXPECT_EQ(a.capacity(), 5u);
  EXPECT_EQ(a[4], 4);
  a.clear();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity(), 0u);
}

TEST(ArrayDyn, AppendBlockCopy) {
  array_dyn_t<int> a, b;
  a.append(1);
  b.append(2);
  b.append(3);
  a.append_block_copy_or_abort(b);
  ASSERT_EQ(a.count, 3u);
  EXPECT_EQ(a[2], 3);
}

TEST(ArrayInplace, RefusesToGrowBeyondItsStorage) {
  array_inplace_t<int, 2> a;
  EXPECT_TRUE(a.append(1));
  EXPECT_TRUE(a.append(2));
  EXPECT_FALSE(a.append(3));
  EXPECT_EQ(a.count, 2u);
  EXPECT_TRUE(a.reserve_more(0));
  EXPECT_FALSE(a.reserve_more(1));
}

TEST(ArrayUncopyable, StringsMoveInButCopiesStop) {
  array_dyn_t<string_dyn_t> a;
  ASSERT_TRUE(a.append(string_dyn_t("one")));
  ASSERT_TRUE(a.append(string_dyn_t("two")));
  a.remove(0);
  EXPECT_STREQ(a[0].c_str(), "two");
  message_system_startup();
  console_handler_startup();
  const char *line = "trait_copy\\([0-9]+\\): .*: Attempt to copy an uncopyable object\\.";
  EXPECT_DEATH({ array_dyn_t<string_dyn_t> copy(a); }, line);
  EXPECT_DEATH(a.append(a[0]), line);
  console_handler_shutdown();
  message_system_shutdown();
}

TEST(ByteBuffer, ReservesExactlyAndOnlyWhileEmpty) {
  byte_buffer_t b;
  EXPECT_TRUE(b.reserve(100));
  EXPECT_EQ(b.capacity(), 100u);
  ASSERT_TRUE(b.append(uint8_t(1)));
  EXPECT_FALSE(b.reserve(200));
  EXPECT_EQ(b.capacity(), 100u);
  EXPECT_TRUE(b.reserve_more(99));
  EXPECT_FALSE(b.reserve_more(100));
}

}  // namespace
