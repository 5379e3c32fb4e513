/*
 * Tests hashed_table_t through owner_t. owner_t keeps its elements dense in a vector of their own
 * hashes and drives the table in the order the owner has to follow: look the hash up first, pass
 * the count and the lookup's steps to grow_if_necessary, then append the element and insert it.
 * Removal swaps the last element into the freed index and tells the table both indices. After each
 * scenario the tests compare element_slots and free_head with expected layouts and run
 * table_invariants_hold through the hash_of callback.
 */
#include "vcore/collections/hashing/hashed_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "vcore/collections/hashing/hashed_table_invariants.h"
#include "vcore/log/message.h"

namespace vantor::test {
namespace {

constexpr uint16_t none = hashed_table_t::none;

// A minimal owner: its elements are their own hashes, kept dense.
struct owner_t {
  std::vector<uint32_t> hashes;
  hashed_table_t table;

  // Callback handed to the table: the context is the owner_t, and an element's hash is its entry
  // in hashes.
  static uint32_t hash_of(const void *context, uint32_t element) {
    return static_cast<const owner_t *>(context)->hashes[element];
  }
  // Walks the chain from the hash's head and counts every comparison into steps, found or not;
  // 0xFFFFFFFF means the hash is absent.
  uint32_t find(uint32_t hash, uint32_t *steps = nullptr) const {
    uint32_t compared = 0;
    for (uint16_t s = table.chain_head(hash); s != none; s = table.slots[s].next) {
      ++compared;
      if (hashes[table.slots[s].element] == hash) {
        if (steps) *steps = compared;
        return table.slots[s].element;
      }
    }
    if (steps) *steps = compared;
    return 0xFFFFFFFFu;
  }
  void add(uint32_t hash) {
    uint32_t steps = 0;
    // Hashes must be distinct; ASSERT_EQ returns from add on failure, so nothing is inserted.
    ASSERT_EQ(find(hash, &steps), 0xFFFFFFFFu);
    // The count passed excludes the new element, which is pushed only afterwards, so any
    // reinsertion during growth sees just the existing elements.
    table.grow_if_necessary(uint32_t(hashes.size()), steps, &hash_of, this);
    hashes.push_back(hash);
    table.insert(hash, uint32_t(hashes.size() - 1));
  }
  void remove(uint32_t element) {
    // Dense removal: the last element moves into the freed index, and the table gets both indices
    // so it can repoint the moved element's slot.
    uint32_t last = uint32_t(hashes.size() - 1);
    hashes[element] = hashes[last];
    hashes.pop_back();
    table.remove(element, last);
  }
  ::testing::AssertionResult sound() const {
    return table_invariants_hold(table, uint32_t(hashes.size()), &hash_of, this);
  }
  std::vector<uint16_t> element_slots() const {
    return std::vector<uint16_t>(table.element_slots, table.element_slots + hashes.size());
  }
};

TEST(HashedTableTest, FirstInsertionGrowsToLevelOne) {
  owner_t owner;
  // A level-0 table has no slots, so every chain starts empty.
  EXPECT_EQ(owner.table.level, 0);
  EXPECT_EQ(owner.table.chain_head(5), none);
  owner.add(5);
  EXPECT_EQ(owner.table.level, 1);
  EXPECT_EQ(owner.table.slot_count(), 23u);
  EXPECT_EQ(owner.table.capacity(), 16u);
  // Hash 5 lands in slot 5, its home among 23 slots, and the free list still starts at the top
  // slot, 22.
  EXPECT_EQ(owner.table.element_slots[0], 5);
  EXPECT_EQ(owner.table.free_head, 22);
  EXPECT_EQ(owner.find(5), 0u);
  EXPECT_TRUE(owner.sound());
}

TEST(HashedTableTest, SeventeenthElementGrowsAndReinsertsInIndexOrder) {
  // Distinct homes among 23 slots, one shared home (10) among 53.
  owner_t owner;
  // 53 is 7 mod 23, so for example i = 1 gives 63, which is home 17 among 23 slots but home 10
  // among 53.
  for (uint32_t i = 0; i < 16; ++i) owner.add(10 + 53 * i);
  EXPECT_EQ(owner.table.level, 1);
  // Sixteen elements fill the level-1 capacity, so the seventeenth add grows the table by count,
  // and long_chains stays 0 even though level 2 builds one chain of 17.
  owner.add(10 + 53 * 16);
  EXPECT_EQ(owner.table.level, 2);
  EXPECT_EQ(owner.table.capacity(), 37u);
  EXPECT_EQ(owner.table.long_chains, 0);
  EXPECT_TRUE(owner.sound());
  // Each insert becomes the head and pushes the old head behind it, so the
  // chain lists the elements from the last inserted to the first.
  std::vector<uint32_t> chain;
  for (uint16_t s = owner.table.chain_head(10); s != none; s = owner.table.slots[s].next)
    chain.push_back(owner.table.slots[s].element);
  std::vector<uint32_t> expected;
  // Element indices from 16 down to 0.
  for (uint32_t i = 17; i-- > 0;) expected.push_back(i);
  EXPECT_EQ(chain, expected);
}

TEST(HashedTableTest, LookupOfEightChainedKeysGrowsAndRaisesLongChains) {
  owner_t owner;
  // 23 is the level-1 slot count, so every hash 3 + 23 * i shares home 3.
  for (uint32_t i = 0; i < 8; ++i) owner.add(3 + 23 * i);
  EXPECT_EQ(owner.table.level, 1);
  EXPECT_EQ(owner.table.long_chains, 0);
  // The ninth add's lookup compares all eight chained elements, and steps = 8 is expected to grow
  // the table and count one long chain.
  owner.add(3 + 23 * 8);
  EXPECT_EQ(owner.table.level, 2);
  EXPECT_EQ(owner.table.long_chains, 1);
  EXPECT_TRUE(owner.sound());
}

// Hashes are added in order; slots gives the expected slot of each element index, and free_head
// the expected free head afterwards.
struct placement_case_t {
  const char *name;
  std::vector<uint32_t> hashes;
  std::vector<uint16_t> slots;
  uint16_t free_head;
};

// Prints only the name, so gtest output shows the case name instead of raw bytes.
void PrintTo(const placement_case_t &c, std::ostream *os) { *os << c.name; }

class HashedTablePlacementTest : public ::testing::TestWithParam<placement_case_t> {};

TEST_P(HashedTablePlacementTest, PlacesElements) {
  const placement_case_t &c = GetParam();
  owner_t owner;
  for (uint32_t h : c.hashes) owner.add(h);
  EXPECT_EQ(owner.element_slots(), c.slots);
  EXPECT_EQ(owner.table.free_head, c.free_head);
  EXPECT_TRUE(owner.sound());
  // After every move, each element must still be found through its own hash.
  for (uint32_t e = 0; e < c.hashes.size(); ++e) EXPECT_EQ(owner.find(c.hashes[e]), e);
}

// Homes are hash mod 23, so 25 falls on 2 and 45 on 22. In OwnHeadMovesForward the second element
// takes home 2 and the first moves to 3. In ForeignOccupantMovesOut hash 3 then claims slot 3 and
// pushes that member of chain 2 on to 4. In LastSlotLooksBackward nothing lies past 22, so the
// displaced element goes to 21 and free_head drops to 20. With slots 15..22 full, the displaced
// element takes free_head 14.
INSTANTIATE_TEST_SUITE_P(
    Cases, HashedTablePlacementTest,
    ::testing::Values(placement_case_t{"HomeFree", {5}, {5}, 22},
                      placement_case_t{"OwnHeadMovesForward", {2, 25}, {3, 2}, 22},
                      placement_case_t{"ForeignOccupantMovesOut", {2, 25, 3}, {4, 2, 3}, 22},
                      placement_case_t{"LastSlotLooksBackward", {22, 45}, {21, 22}, 20},
                      // Slots 4..10 taken: the forward window ends at 10, so 2 behind home wins over 11.
                      placement_case_t{
                          "ForwardWindowIsSevenSlots", {3, 4, 5, 6, 7, 8, 9, 10, 26}, {2, 4, 5, 6, 7, 8, 9, 10, 3}, 22},
                      // Slots 4..17 taken around home 10: the backward window reaches 3.
                      placement_case_t{"BackwardWindowIsSevenSlots",
                                       {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 33},
                                       {4, 5, 6, 7, 8, 9, 3, 11, 12, 13, 14, 15, 16, 17, 10},
                                       22},
                      placement_case_t{"FullNeighbourhoodTakesFreeHead",
                                       {15, 16, 17, 18, 19, 20, 21, 22, 45},
                                       {15, 16, 17, 18, 19, 20, 21, 14, 22},
                                       13}),
    [](const auto &info) { return std::string(info.param.name); });

// removed is an element index; slots and free_head describe the table after the removal.
struct removal_case_t {
  const char *name;
  std::vector<uint32_t> hashes;
  uint32_t removed;
  std::vector<uint16_t> slots;
  uint16_t free_head;
};

void PrintTo(const removal_case_t &c, std::ostream *os) { *os << c.name; }

class HashedTableRemovalTest : public ::testing::TestWithParam<removal_case_t> {};

TEST_P(HashedTableRemovalTest, RemovesElement) {
  const removal_case_t &c = GetParam();
  owner_t owner;
  for (uint32_t h : c.hashes) owner.add(h);
  // The hash is read first because remove overwrites this entry with the last element's.
  uint32_t gone = owner.hashes[c.removed];
  owner.remove(c.removed);
  EXPECT_EQ(owner.element_slots(), c.slots);
  EXPECT_EQ(owner.table.free_head, c.free_head);
  // The index vacated past the new count must be cleared to none.
  EXPECT_EQ(owner.table.element_slots[owner.hashes.size()], none);
  EXPECT_TRUE(owner.sound());
  EXPECT_EQ(owner.find(gone), 0xFFFFFFFFu);
  for (uint32_t e = 0; e < owner.hashes.size(); ++e) EXPECT_EQ(owner.find(owner.hashes[e]), e);
}

// Freed slots below capacity 16 become free_head, as slots 3, 4 and 7 do here. The last element
// keeps its slot under its new index: in OnlyMember, hash 8 stays in slot 8 as element 0.
// free_head 4 in MiddleOfChain shows the middle element sat in slot 4.
INSTANTIATE_TEST_SUITE_P(Cases, HashedTableRemovalTest,
                         ::testing::Values(
                             // Slot 2 holds element 1 at the head, slot 3 element 0 behind it.
                             removal_case_t{"HeadPullsSecondIntoHome", {2, 25}, 1, {2}, 3},
                             removal_case_t{"TailUnlinksAndLastTakesIndex", {2, 25}, 0, {2}, 3},
                             removal_case_t{"MiddleOfChain", {2, 25, 48}, 1, {3, 2}, 4},
                             removal_case_t{"OnlyMember", {7, 8}, 0, {8}, 7},
                             // Freed slots above the capacity go behind free_head without becoming it.
                             removal_case_t{"SlotAboveCapacityKeepsFreeHead", {20}, 0, {}, 22}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HashedTableTest, CopyIsIndependent) {
  owner_t owner;
  for (uint32_t h : {1u, 24u, 47u, 5u, 9u}) owner.add(h);
  // Copy construction; the copy must own its arrays.
  hashed_table_t copy(owner.table);
  EXPECT_EQ(copy.level, owner.table.level);
  EXPECT_EQ(copy.free_head, owner.table.free_head);
  EXPECT_EQ(copy.long_chains, owner.table.long_chains);
  EXPECT_EQ(std::vector<uint16_t>(copy.element_slots, copy.element_slots + copy.capacity()),
            std::vector<uint16_t>(owner.table.element_slots, owner.table.element_slots + copy.capacity()));
  // This removal rewrites the owner's table. The copy must still hold all five original elements,
  // checked with a capture-free lambda that converts to the function-pointer callback and needs no
  // context.
  owner.remove(0);
  EXPECT_TRUE(table_invariants_hold(
      copy, 5,
      [](const void *, uint32_t e) {
        static const uint32_t original[] = {1, 24, 47, 5, 9};
        return original[e];
      },
      nullptr));
}

// Called inside each death statement, so the abort message is printed by the process whose output
// EXPECT_DEATH matches.
void start_console() {
  message_system_startup();
  console_handler_startup();
}

// A hash callback for tables that have no owner: every element hashes to 0.
uint32_t zero_hash(const void *, uint32_t) { return 0; }

TEST(HashedTableDeathTest, CountAtTheLimitStops) {
  // A fresh table asked to make room for a count of 45864 must abort with the limit message,
  // prefixed by the source file and the function name.
  EXPECT_DEATH(
      {
        start_console();
        hashed_table_t table;
        table.grow_if_necessary(45864, 0, &zero_hash, nullptr);
      },
      "vcore/collections/hashing/hashed_table\\(.+\\): .*grow_if_necessary.*: Failed to insert more "
      "elements into hashed_table_t than its limits permit\\.");
}

// insert on a level-0 table, which has no slots, must abort instead of writing.
TEST(HashedTableDeathTest, InsertWithoutRoomStops) {
  EXPECT_DEATH(
      {
        start_console();
        hashed_table_t table;
        table.insert(0, 0);
      },
      "Failed to insert more elements into hashed_table_t than its limits permit\\.");
}

// Only element 0 exists, so removing element 1 must abort.
TEST(HashedTableDeathTest, RemovingAnAbsentElementStops) {
  EXPECT_DEATH(
      {
        start_console();
        owner_t owner;
        owner.add(4);
        owner.table.remove(1, 1);
      },
      "Element outside hashed_table_t\\.");
}

}  // namespace
}  // namespace vantor::test
