/*
 * Checks intrusive_list_t by pushing stack items and, after removals and pops, comparing the
 * forward walk with the backward walk, so a broken next or prev link shows up as a mismatch.
 */
#include "vcore/collections/lists/intrusive_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantor::test {
namespace {

// Supplies the next and prev members the list threads through; name identifies the item in walks.
struct item_t {
  char name;
  item_t *next = nullptr;
  item_t *prev = nullptr;
};

// The names from head to tail, checked against the walk from tail to head.
std::string walk(const intrusive_list_t<item_t> &list) {
  std::string forward, backward;
  for (item_t *i = list.head; i != nullptr; i = i->next) forward += i->name;
  // Prepending keeps the backward walk in head-to-tail order, so the two strings can be compared
  // directly.
  for (item_t *i = list.tail; i != nullptr; i = i->prev) backward.insert(backward.begin(), i->name);
  EXPECT_EQ(forward, backward) << "the links disagree";
  return forward;
}

TEST(IntrusiveList, RemovingKeepsBothEndsAndTheOrder) {
  struct case_t {
    const char *removed;  // taken out in this order after pushing a, b, c, d
    const char *left;
  } cases[] = {
      {"b", "acd"}, {"a", "bcd"}, {"d", "abc"}, {"ad", "bc"}, {"bc", "ad"}, {"abcd", ""}, {"dcba", ""}, {"bb", "acd"},
  };
  // The cases cover each end, the middle, both ends, every item in either order, and a repeated
  // removal ("bb") that must change nothing the second time.
  for (const case_t &c : cases) {
    SCOPED_TRACE(c.removed);
    item_t items[4] = {{'a'}, {'b'}, {'c'}, {'d'}};
    intrusive_list_t<item_t> list;
    for (item_t &i : items) list.push_back(&i);
    for (const char *r = c.removed; *r != 0; ++r) list.remove(&items[*r - 'a']);
    EXPECT_EQ(walk(list), c.left);
    EXPECT_EQ(list.empty(), *c.left == 0);
    // The list still takes items at its tail.
    item_t e{'e'};
    // Pushing after the removals shows that head and tail stayed consistent, including after the
    // list became empty.
    list.push_back(&e);
    EXPECT_EQ(walk(list), std::string(c.left) + "e");
  }
}

TEST(IntrusiveList, AnItemInNoListIsLeftAlone) {
  item_t a{'a'}, b{'b'}, loose{'x'};
  intrusive_list_t<item_t> list;
  // loose has a null prev and is not the head, so remove ignores it, both on an empty list and on
  // a filled one.
  list.remove(&loose);
  EXPECT_TRUE(list.empty());
  list.push_back(&a);
  list.push_back(&b);
  list.remove(&loose);
  EXPECT_EQ(walk(list), "ab");
}

TEST(IntrusiveList, PopFrontTakesTheOldestFirst) {
  item_t items[3] = {{'a'}, {'b'}, {'c'}};
  intrusive_list_t<item_t> list;
  for (item_t &i : items) list.push_back(&i);
  std::string popped;
  while (item_t *i = list.pop_front()) {
    // Popped items come back with cleared links.
    EXPECT_EQ(i->next, nullptr);
    EXPECT_EQ(i->prev, nullptr);
    popped += i->name;
  }
  EXPECT_EQ(popped, "abc");
  // Popping the last item also resets tail.
  EXPECT_EQ(list.tail, nullptr);
}

}  // namespace
}  // namespace vantor::test
