/*
 * Tests the array types by running typed suites over array_dyn_t and array_inplace_t with the same
 * cases. Plain int arrays check order after removals, bounds checks that stop the process, growth
 * rules and the in-place limit. counted_t arrays check that every element built is destroyed
 * exactly once and that nothing assigns to or destroys raw storage. The lifetime fixture resets
 * counted_t's shared counters before each test and checks them after it, so each test starts from
 * zero.
 */
#include "vcore/collections/arrays/arrays_base_impl.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vcore/collections/strings/string.h"
#include "vcore/log/message.h"

namespace vantor::test {
namespace {

template <class A>
class ArrayTest : public ::testing::Test {};
using ArrayKinds = ::testing::Types<array_dyn_t<int>, array_inplace_t<int, 8>>;
TYPED_TEST_SUITE(ArrayTest, ArrayKinds);

// Death tests get a suite of their own: GoogleTest runs *DeathTest suites first,
// while the process still has one thread.
template <class A>
class ArrayDeathTest : public ArrayTest<A> {};
TYPED_TEST_SUITE(ArrayDeathTest, ArrayKinds);

// Spells an int array as letters, 0 as A, so expected contents read as short strings.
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
  // remove_fast(0) moves C into slot 0 and drops the order; remove(0) shifts B and C down.
  a.remove_fast(0);
  EXPECT_EQ(contents(a), "CB");
  b.remove(0);
  EXPECT_EQ(contents(b), "BC");
}

TYPED_TEST(ArrayTest, RemoveFastWhileIteratingVisitsTheMovedElement) {
  TypeParam a;
  for (int v : {1, 0, 1, 0}) ASSERT_TRUE(a.append(v));
  // For 1,0,1,0: slot 0 holds 1, the last 0 moves into it, the answer is one before slot 0, and ++
  // revisits the slot and finds 0. Later slot 2 holds 1 and is the last element, so it is simply
  // dropped and ++ reaches end, leaving AA.
  for (int *it = a.begin(); it != a.end(); ++it)
    if (*it == 1) it = a.remove_fast(a.index_of(it));
  EXPECT_EQ(contents(a), "AA");
}

TYPED_TEST(ArrayDeathTest, IndexChecksStopTheProcess) {
  TypeParam a;
  ASSERT_TRUE(a.append(7));
  // Messaging is started before the deaths and stopped after them; each pattern wants the header's
  // name, a part in parentheses, and then the message.
  message_system_startup();
  console_handler_startup();
  const char *line = "arrays_base_impl\\(.+\\): .*: Index outside array boundaries\\.";
  EXPECT_DEATH(a.element_at(1), line);
  EXPECT_DEATH(a[1], line);
  EXPECT_DEATH(a.remove(1), line);
  EXPECT_DEATH(a.remove_fast(5), line);
  EXPECT_DEATH(a.move_in(1, 3), line);
  // data + 1 lies inside the storage but one past the only live element.
  EXPECT_DEATH(a.index_of(a.data + 1), "Iterator outside array boundaries\\.");
  EXPECT_DEATH(a.index_of(nullptr), "Iterator outside array boundaries\\.");
  console_handler_shutdown();
  message_system_shutdown();
}

// An element that knows whether it is alive, as LLVM's SmallVector tests
// count theirs: every construction and destruction is counted, and
// destroying or assigning to an address that holds no live element (a
// double destruction, or raw storage) is noted.
struct counted_t {
  // Addresses of elements built and not yet destroyed; it is static, so the fixture clears it for
  // each test.
  static inline std::set<const counted_t *> live;
  static inline int constructions = 0;
  static inline int destructions = 0;
  // Counts building over a live address, assigning to a dead one and destroying a dead one.
  static inline int misuses = 0;

  int value = -1;  // -1 once moved from

  counted_t() { born(); }
  explicit counted_t(int v) : value(v) { born(); }
  counted_t(const counted_t &other) : value(other.value) { born(); }
  counted_t(counted_t &&other) noexcept : value(other.value) {
    other.value = -1;
    born();
  }
  counted_t &operator=(const counted_t &other) {
    if (live.count(this) == 0) ++misuses;
    value = other.value;
    return *this;
  }
  counted_t &operator=(counted_t &&other) noexcept {
    if (live.count(this) == 0) ++misuses;
    value = other.value;
    other.value = -1;
    return *this;
  }
  ~counted_t() {
    if (live.erase(this) == 0) ++misuses;
    ++destructions;
  }

 private:
  void born() {
    if (!live.insert(this).second) ++misuses;
    ++constructions;
  }
};

// Runs the same cases over every storage; after each test every element
// built has been destroyed exactly once.
template <class A>
class ArrayLifetimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    counted_t::live.clear();
    counted_t::constructions = counted_t::destructions = counted_t::misuses = 0;
  }
  // An element left alive or destroyed twice shows up here even when the test's own checks pass.
  void TearDown() override {
    EXPECT_TRUE(counted_t::live.empty());
    EXPECT_EQ(counted_t::constructions, counted_t::destructions);
    EXPECT_EQ(counted_t::misuses, 0);
  }
};
using CountedArrayKinds = ::testing::Types<array_dyn_t<counted_t>, array_inplace_t<counted_t, 8>>;
TYPED_TEST_SUITE(ArrayLifetimeTest, CountedArrayKinds);

// Moved-from elements show as '?'.
std::string values(const array_t<counted_t> &a) {
  std::string out;
  for (const counted_t &e : a) out += e.value < 0 ? '?' : char('A' + e.value);
  return out;
}

struct lifetime_case_t {
  const char *name;
  void (*change)(array_t<counted_t> &);
  const char *left;
  int destroyed;  // elements the change ends
};

TYPED_TEST(ArrayLifetimeTest, RemovalsDestroyEachElementOnce) {
  const lifetime_case_t cases[] = {
      {"remove first", [](array_t<counted_t> &a) { a.remove(0); }, "BCDE", 1},
      {"remove middle", [](array_t<counted_t> &a) { a.remove(2); }, "ABDE", 1},
      {"remove last", [](array_t<counted_t> &a) { a.remove(4); }, "ABCD", 1},
      {"remove_fast first", [](array_t<counted_t> &a) { a.remove_fast(0); }, "EBCD", 1},
      {"remove_fast last", [](array_t<counted_t> &a) { a.remove_fast(4); }, "ABCD", 1},
      {"remove all from the front",
       [](array_t<counted_t> &a) {
         while (!a.empty()) a.remove(0);
       },
       "", 5},
      {"remove_fast all from the front",
       [](array_t<counted_t> &a) {
         while (!a.empty()) a.remove_fast(0);
       },
       "", 5},
      {"clear", [](array_t<counted_t> &a) { a.clear(); }, "", 5},
  };
  for (const lifetime_case_t &c : cases) {
    SCOPED_TRACE(c.name);
    {
      TypeParam a;
      for (int v = 0; v < 5; ++v) ASSERT_TRUE(a.append(counted_t(v)));
      // Taken after the five appends, whose temporaries were built and destroyed; the change
      // itself must build nothing, since removals only move-assign and destroy.
      const int built = counted_t::constructions;
      const int ended = counted_t::destructions;
      c.change(a);
      EXPECT_EQ(values(a), c.left);
      EXPECT_EQ(counted_t::constructions, built);
      EXPECT_EQ(counted_t::destructions - ended, c.destroyed);
      // Every live element belongs to the array, so none was left behind in a vacated slot.
      EXPECT_EQ(counted_t::live.size(), a.count);
      // The storage is usable again after the change.
      ASSERT_TRUE(a.append(counted_t(9)));
    }
    // Checked once the array's scope has ended, so its destructor has ended the rest.
    EXPECT_TRUE(counted_t::live.empty());
    EXPECT_EQ(counted_t::misuses, 0);
  }
}

// Growth moves the elements to new storage (array_dyn_t doubles 1, 2, 4,
// 8): each old one is ended once, and nothing but the array's elements
// stays alive.
TYPED_TEST(ArrayLifetimeTest, GrowthEndsEveryOldElementOnce) {
  TypeParam a;
  // For array_dyn_t, each append past capacity relocates, building the elements anew and ending
  // the old ones; the live count matching after every append shows none was missed.
  for (int v = 0; v < 8; ++v) {
    ASSERT_TRUE(a.append(counted_t(v)));
    EXPECT_EQ(counted_t::live.size(), a.count);
  }
  EXPECT_EQ(values(a), "ABCDEFGH");
  // With 8 elements at capacity 8 the first shrink does nothing; after one removal the second
  // shrink relocates to 7. array_inplace_t ignores both.
  a.shrink_to_fit();
  a.remove(7);
  a.shrink_to_fit();
  EXPECT_EQ(values(a), "ABCDEFG");
  EXPECT_EQ(counted_t::live.size(), a.count);
}

TYPED_TEST(ArrayLifetimeTest, CopiesAreTheirOwnElements) {
  TypeParam a;
  for (int v = 0; v < 3; ++v) ASSERT_TRUE(a.append(counted_t(v)));
  {
    TypeParam copy(a);
    EXPECT_EQ(values(copy), "ABC");
    // The copy built three elements of its own, and the source's three stay alive.
    EXPECT_EQ(counted_t::live.size(), 6u);
    TypeParam other;
    ASSERT_TRUE(other.append(counted_t(7)));
    // Assignment ends other's single element and builds three copies, so the total is 3 + 3 + 3
    // live.
    other = a;
    EXPECT_EQ(values(other), "ABC");
    EXPECT_EQ(counted_t::live.size(), 9u);
  }
  EXPECT_EQ(values(a), "ABC");
  EXPECT_EQ(counted_t::live.size(), 3u);
}

TEST(ArrayDyn, GrowthRules) {
  array_dyn_t<int> a;
  // From no storage, the capacity is exactly what was asked for.
  EXPECT_TRUE(a.reserve(13));
  EXPECT_EQ(a.capacity(), 13u);
  array_dyn_t<int> b;
  EXPECT_TRUE(b.reserve(3));
  // From 3, doubling runs 6, 12, 24 until 13 fits.
  EXPECT_TRUE(b.reserve(13));
  EXPECT_EQ(b.capacity(), 24u);
}

TEST(ArrayDyn, RefusesCapacitiesWhoseByteSizeExceeds32Bits) {
  struct big_t {
    char bytes[48];
  };
  array_dyn_t<big_t> a;
  // 89478486 × 48 bytes exceeds 0xFFFFFFFF, so reserve answers false before allocating and the
  // capacity stays 0.
  EXPECT_FALSE(a.reserve(89478486));
  EXPECT_EQ(a.capacity(), 0u);
}

TEST(ArrayDyn, ClearFreesAndShrinkFits) {
  array_dyn_t<int> a;
  for (int v = 0; v < 5; ++v) a.append(v);
  // Five appends grew the capacity 1, 2, 4, 8.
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
  // The copies go after the existing element, giving 1, 2, 3.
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
  // Zero more always fits, even when the array is full.
  EXPECT_TRUE(a.reserve_more(0));
  EXPECT_FALSE(a.reserve_more(1));
}

TEST(ArrayUncopyableDeathTest, StringsMoveInButCopiesStop) {
  array_dyn_t<string_dyn_t> a;
  ASSERT_TRUE(a.append(string_dyn_t("one")));
  ASSERT_TRUE(a.append(string_dyn_t("two")));
  // remove shifts by move assignment, which strings allow.
  a.remove(0);
  EXPECT_STREQ(a[0].c_str(), "two");
  message_system_startup();
  console_handler_startup();
  const char *line = "trait_copy\\(.+\\): .*: Attempt to copy an uncopyable object\\.";
  // The copy constructor and append of a const reference both copy through the trait, which stops
  // the process for this type.
  EXPECT_DEATH({ array_dyn_t<string_dyn_t> copy(a); }, line);
  EXPECT_DEATH(a.append(a[0]), line);
  console_handler_shutdown();
  message_system_shutdown();
}

}  // namespace
}  // namespace vantor::test
