/*
 * Exercises hashed_map_t against hand-traced cases and against std::unordered_map, and after most
 * operations re-verifies the table index through map_sound and table_invariants_hold. The key hash
 * is pinned down on its own first, since where elements land in the table depends on it. Death
 * tests cover the copy path and the 45864-element limit, and a memory-limited test covers an
 * insert whose first allocation fails.
 */
#include "vcore/collections/hashing/hashed_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vcore/collections/hashing/hashed_table_invariants.h"
#include "vcore/collections/testing/memory_limit_test_util.h"
#include "vcore/log/message.h"

namespace vantor::test {
namespace {

// Matches hashed_table_t::element_hash_t: the context is the map and the element index selects its
// key, so the checker can recompute each element's home from the stored key.
uint32_t map_key_hash(const void *context, uint32_t element) {
  const string_dyn_t &key = static_cast<const hashed_map_t *>(context)->keys[element];
  return key_hash(key.data, key.length);
}

::testing::AssertionResult map_sound(const hashed_map_t &map) {
  // Keys and values share indices, so their counts must agree before the table is checked against
  // the key count.
  if (map.values.count != map.keys.count)
    return ::testing::AssertionFailure() << map.values.count << " values for " << map.keys.count << " keys";
  return table_invariants_hold(map.table, map.keys.count, &map_key_hash, &map);
}

// Builds a fresh string_dyn_t from the C string and returns insert's answer, which is false when
// the key is already present.
bool add(hashed_map_t &map, const char *key, bool value) { return map.insert(string_dyn_t(key), value); }

// Called inside each death statement, so the message system and console handler are started only
// in the child process that is expected to stop.
void start_console() {
  message_system_startup();
  console_handler_startup();
}

struct key_hash_case_t {
  std::string bytes;
  uint32_t hash;
};

// Prints only the bytes, so a failing case is named by its key.
void PrintTo(const key_hash_case_t &c, std::ostream *os) { *os << ::testing::PrintToString(c.bytes); }

class KeyHashTest : public ::testing::TestWithParam<key_hash_case_t> {};

TEST_P(KeyHashTest, DoublesAndAddsSignedBytes) {
  const key_hash_case_t &c = GetParam();
  EXPECT_EQ(key_hash(c.bytes.data(), uint32_t(c.bytes.size())), c.hash);
}

// Bytes count as signed: "\xff" adds -1 to 0, wrapping to 0xFFFFFFFF, and "a\x80" gives 97*2 - 128
// = 66; thirty-three 1 bytes sum to 2^33 - 1, which is 0xFFFFFFFF modulo 2^32.
INSTANTIATE_TEST_SUITE_P(Cases, KeyHashTest,
                         ::testing::Values(key_hash_case_t{"", 0}, key_hash_case_t{"a", 97},
                                           key_hash_case_t{"ab", 97 * 2 + 98}, key_hash_case_t{"\xff", 0xFFFFFFFFu},
                                           key_hash_case_t{"a\x80", 97 * 2 - 128},
                                           // 33 bytes: the first one has been shifted out.
                                           key_hash_case_t{std::string(33, '\x01'), 0xFFFFFFFFu}));

TEST(HashedMapTest, KeysDifferingInCaseAreDifferentKeys) {
  hashed_map_t map;
  EXPECT_TRUE(add(map, "Name", true));
  EXPECT_TRUE(add(map, "name", false));
  EXPECT_TRUE(add(map, "NAME", true));
  EXPECT_EQ(map.count(), 3u);
  ASSERT_NE(map.find("name"), nullptr);
  EXPECT_FALSE(*map.find("name"));
  EXPECT_TRUE(*map.find("Name"));
  EXPECT_FALSE(map.contains("nAme"));
  EXPECT_TRUE(map.remove("name"));
  EXPECT_TRUE(map.contains("Name"));
  EXPECT_TRUE(map.contains("NAME"));
  EXPECT_TRUE(map_sound(map));
}

// Removal fills the hole with the last element: key and value 9 move to index 3, element 3 takes
// over the slot that held 9 without rehashing, and entry 9 becomes none.
TEST(HashedMapTest, RemovingElementThreeOfTenMovesElementNine) {
  hashed_map_t map;
  char key[16];
  for (int i = 0; i < 10; ++i) {
    std::snprintf(key, sizeof key, "k%d", i);
    ASSERT_TRUE(add(map, key, i == 9));
  }
  uint16_t slot_of_nine = map.table.element_slots[9];
  EXPECT_TRUE(map.remove("k3"));
  EXPECT_EQ(map.count(), 9u);
  EXPECT_STREQ(map.keys[3].c_str(), "k9");
  EXPECT_TRUE(map.values[3]);
  EXPECT_EQ(map.table.element_slots[3], slot_of_nine);
  EXPECT_EQ(map.table.slots[slot_of_nine].element, 3);
  EXPECT_EQ(map.table.element_slots[9], hashed_table_t::none);
  EXPECT_EQ(map.index_of_key("k9", 2), 3u);
  EXPECT_FALSE(map.contains("k3"));
  EXPECT_TRUE(map_sound(map));
}

TEST(HashedMapTest, OperationsAnswerAsPromised) {
  hashed_map_t map;
  EXPECT_TRUE(map.is_empty());
  EXPECT_TRUE(add(map, "alpha", false));

  // A refused insert leaves the key with the caller; so does an assignment.
  string_dyn_t again("alpha");
  EXPECT_FALSE(map.insert(std::move(again), true));
  EXPECT_STREQ(again.c_str(), "alpha");
  EXPECT_FALSE(*map.find("alpha"));
  EXPECT_TRUE(map.insert_or_assign(std::move(again), true));
  EXPECT_STREQ(again.c_str(), "alpha");
  EXPECT_TRUE(*map.find(again));

  string_dyn_t beta("beta");
  EXPECT_FALSE(map.set("beta", true));
  EXPECT_FALSE(map.set(beta, true));
  EXPECT_FALSE(map.remove(beta));
  EXPECT_EQ(map.find(beta), nullptr);
  EXPECT_TRUE(map.insert_or_assign(std::move(beta), false));
  EXPECT_TRUE(map.set(string_dyn_t("beta"), true));
  const hashed_map_t &read_only = map;
  ASSERT_NE(read_only.find("beta"), nullptr);
  EXPECT_TRUE(*read_only.find(string_dyn_t("beta")));

  // The empty string is an ordinary key, and a null C string is expected to find it as well.
  EXPECT_TRUE(add(map, "", false));
  EXPECT_TRUE(map.contains(""));
  EXPECT_TRUE(map.contains(nullptr));
  EXPECT_EQ(map.count(), 3u);
  EXPECT_TRUE(map_sound(map));
}

// A table that cannot grow refuses the key and hands it back, as when the
// arrays cannot make room; the map takes it once memory is back.
TEST(HashedMapTest, InsertOutOfMemoryHandsTheKeyBack) {
  VANTOR_SKIP_UNDER_SANITIZER();
  expect_under_memory_limit(16u << 20, [] {
    hashed_map_t map;
    string_dyn_t key("alpha");
    void *blocks = exhaust_heap();
    // The map starts at level 0 with capacity 0, so this first insert must allocate level 1; when
    // that fails grow_if_necessary returns false because the table is full, and the key stays with
    // the caller.
    bool inserted = map.insert(std::move(key), true);
    release_blocks(blocks);
    // The result is kept until release_blocks has run, so the checks run with memory available
    // again.
    EXPECT_FALSE(inserted);
    EXPECT_STREQ(key.c_str(), "alpha");
    EXPECT_TRUE(map.is_empty());
    EXPECT_TRUE(map.insert(std::move(key), true));
    EXPECT_TRUE(map.contains("alpha"));
    EXPECT_TRUE(map_sound(map));
  });
}

TEST(HashedMapTest, IterationWalksKeysAndValuesInIndexOrder) {
  hashed_map_t map;
  EXPECT_TRUE(map.begin() == map.end());
  const char *names[] = {"x", "y", "z", "w"};
  for (int i = 0; i < 4; ++i) add(map, names[i], i % 2 == 1);
  map.remove("x");  // "w" moves to index 0
  std::vector<std::pair<std::string, bool>> seen;
  for (auto it = map.begin(); it != map.end(); it.step()) seen.emplace_back(it.key->c_str(), *it.value);
  // Values follow i % 2 == 1, so x and z were false and y and w true.
  std::vector<std::pair<std::string, bool>> expected = {{"w", true}, {"y", true}, {"z", false}};
  EXPECT_EQ(seen, expected);

  // Each entry is a copy of the iterator, but its value pointer still points into the map's values
  // array, so the writes reach the map.
  for (auto entry : map) *entry.value = false;
  const hashed_map_t &read_only = map;
  uint32_t visited = 0;
  for (auto entry : read_only) {
    EXPECT_FALSE(*entry.value);
    ++visited;
  }
  EXPECT_EQ(visited, 3u);
}

TEST(HashedMapTest, ClearKeepsArrayStorageAndReleaseGivesItBack) {
  hashed_map_t map;
  for (const char *k : {"a", "b", "c"}) add(map, k, true);
  uint32_t key_room = map.keys.capacity();
  map.clear();
  EXPECT_TRUE(map.is_empty());
  EXPECT_EQ(map.keys.capacity(), key_room);
  EXPECT_NE(map.values.capacity(), 0u);
  // clear resets the table to level 0, freeing its index arrays, while the key and value arrays
  // keep their room; the next add brings level 1 back.
  EXPECT_EQ(map.table.level, 0);
  EXPECT_EQ(map.table.free_head, hashed_table_t::none);
  EXPECT_FALSE(map.contains("a"));
  EXPECT_TRUE(map_sound(map));
  EXPECT_TRUE(add(map, "a", false));
  EXPECT_EQ(map.table.level, 1);

  map.release();
  EXPECT_TRUE(map.is_empty());
  EXPECT_EQ(map.keys.capacity(), 0u);
  EXPECT_EQ(map.values.capacity(), 0u);
  EXPECT_EQ(map.table.level, 0);
  EXPECT_TRUE(map_sound(map));
}

TEST(HashedMapDeathTest, CloneAndCopyStopBecauseKeysAreUncopyable) {
  const char *pattern = "vcore/collections/traits/trait_copy\\(.+\\): .*: Attempt to copy an uncopyable object\\.";
  hashed_map_t empty;
  // Cloning an empty map stops too, so the stop does not depend on there being a key to copy.
  EXPECT_DEATH(
      {
        start_console();
        delete empty.clone();
      },
      pattern);
  hashed_map_t filled;
  add(filled, "key", true);
  EXPECT_DEATH(
      {
        start_console();
        hashed_map_t copy(filled);
      },
      pattern);
}

TEST(HashedMapDeathTest, KeyBeyondTheLimitStops) {
  hashed_map_t map;
  char key[16];
  // max_elements keys fill level 13, the top level with 65521 slots, where growth returns true
  // without resizing.
  for (uint32_t i = 0; i < hashed_table_t::max_elements; ++i) {
    std::snprintf(key, sizeof key, "%u", i);
    ASSERT_TRUE(add(map, key, true)) << key;
  }
  EXPECT_EQ(map.count(), 45864u);
  EXPECT_EQ(map.table.level, 13);
  EXPECT_TRUE(map_sound(map));
  EXPECT_TRUE(map.contains("45863"));
  EXPECT_TRUE(map.insert_or_assign(string_dyn_t("0"), false));  // present: no growth needed
  // This add reaches grow_if_necessary with count 45864, equal to max_elements, and stops the
  // process before the key is appended.
  EXPECT_DEATH(
      {
        start_console();
        add(map, "45864", true);
      },
      "vcore/collections/hashing/hashed_table\\(.+\\): .*: Failed to insert more elements into "
      "hashed_table_t than its limits permit\\.");
}

// Long seeded runs against std::unordered_map, with keys that differ in case,
// carry bytes above 0x7F and collide a lot under the key hash, so chains,
// displacements and long-chain growth all happen.
TEST(HashedMapTest, AgreesWithUnorderedMapOverRandomRuns) {
  const char alphabet[] = {'a', 'b', 'c', 'A', 'B', '\x80', '\x81', '\xff'};
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    // Pools run from 1000 keys for seed 1 to 2800 for seed 4; short keys repeat often, so inserts
    // keep meeting present keys.
    std::vector<std::string> pool(400u + seed * 600u);
    for (std::string &k : pool) {
      if (random() % 2 == 0) {
        k.resize(random() % 8);
        for (char &c : k) c = alphabet[random() % sizeof alphabet];
      } else {
        // Four letters of a..e share about 60 hashes: long chains and growth by them.
        k.resize(4);
        // Each key hashes to c0*8 + c1*4 + c2*2 + c3 with letters 97..101, so the 625 keys share
        // the 61 values from 1455 to 1515.
        for (char &c : k) c = char('a' + random() % 5);
      }
    }
    hashed_map_t map;
    std::unordered_map<std::string, bool> model;
    for (uint32_t step = 0; step < 15000; ++step) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " step " << step);
      const std::string &k = pool[random() % pool.size()];
      bool value = random() % 2 == 1;
      bool as_c_string = random() % 2 == 1;
      string_dyn_t key(k.c_str());
      // Splits steps into 30 % insert, 15 % insert_or_assign, 10 % set, 25 % remove, 19 % find and
      // contains, and on 99 a clear with one chance in 40.
      uint32_t op = random() % 100;
      if (op < 30) {
        bool fresh = model.emplace(k, value).second;
        ASSERT_EQ(map.insert(std::move(key), value), fresh);
      } else if (op < 45) {
        model[k] = value;
        ASSERT_TRUE(map.insert_or_assign(std::move(key), value));
      } else if (op < 55) {
        auto it = model.find(k);
        if (it != model.end()) it->second = value;
        // `key` is moved from only in the two insert branches; set, remove and find still read it,
        // and as_c_string picks which overload family is tested.
        ASSERT_EQ(as_c_string ? map.set(k.c_str(), value) : map.set(key, value), it != model.end());
      } else if (op < 80) {
        bool present = model.erase(k) == 1;
        ASSERT_EQ(as_c_string ? map.remove(k.c_str()) : map.remove(key), present);
      } else if (op < 99) {
        auto it = model.find(k);
        const bool *found = as_c_string ? map.find(k.c_str()) : map.find(key);
        ASSERT_EQ(found != nullptr, it != model.end());
        if (found) {
          ASSERT_EQ(*found, it->second);
        }
        ASSERT_EQ(map.contains(k.c_str()), it != model.end());
      } else if (random() % 40 == 0) {
        model.clear();
        map.clear();
      }
      ASSERT_EQ(map.count(), model.size());
      ASSERT_TRUE(map_sound(map));
      // Every step also walks the whole map against the model; with the count check this shows
      // both hold the same pairs, and keys are rebuilt from data and length so bytes compare
      // exactly.
      for (auto entry : map) {
        auto it = model.find(std::string(entry.key->data, entry.key->length));
        ASSERT_NE(it, model.end()) << entry.key->c_str();
        ASSERT_EQ(*entry.value, it->second);
      }
    }
  }
}

}  // namespace
}  // namespace vantor::test
