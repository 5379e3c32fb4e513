#pragma once

namespace vantor {

// A doubly linked list threaded through the `next` and `prev` members of its
// items. It owns and allocates nothing, so queuing an item cannot fail.
template <typename item_t>
struct intrusive_list_t {
  item_t *head = nullptr;
  item_t *tail = nullptr;

  bool empty() const { return head == nullptr; }

  void push_back(item_t *item) {
    item->next = nullptr;
    item->prev = tail;
    if (tail != nullptr)
      tail->next = item;
    else
      head = item;
    tail = item;
  }

  item_t *pop_front() {
    item_t *item = head;
    if (item != nullptr) remove(item);
    return item;
  }

  // An item that is in no list is left alone, so taking it out twice is harmless.
  void remove(item_t *item) {
    if (item->prev == nullptr && head != item) return;
    if (item->prev != nullptr)
      item->prev->next = item->next;
    else
      head = item->next;
    if (item->next != nullptr)
      item->next->prev = item->prev;
    else
      tail = item->prev;
    item->next = nullptr;
    item->prev = nullptr;
  }
};

}  // namespace vantor
