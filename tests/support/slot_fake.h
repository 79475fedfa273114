// Recording fakes for the slots of the function tables: one fake per
// (table member, slot number), which notes its slot number when called and
// answers a recognisable sentinel, so a table of cases can check that each
// dispatch function reaches exactly its own slot and passes its result on.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "foundation/wsys.h"
#include "geom/hitrgn.h"

namespace pwtest {

inline int g_slotHit = -1;

constexpr long long kSentinel = 7;

template <typename R>
R Sentinel() {
  if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<R>(static_cast<uintptr_t>(kSentinel));
  } else {
    return static_cast<R>(kSentinel);
  }
}

inline WSYS_HookTable* TableOf(WSYS_HookTable*) {
  return WSYS_GetHookTable();
}
inline HITRGN_OpTable* TableOf(HITRGN_OpTable*) {
  return HITRGN_GetOpTable();
}

template <auto Member, int Slot>
struct SlotFake;

template <typename Table, typename R, typename... A, R (*Table::*Member)(A...), int Slot>
struct SlotFake<Member, Slot> {
  static R Call(A...) {
    g_slotHit = Slot;
    if constexpr (!std::is_void_v<R>) return Sentinel<R>();
  }
  static void Install() { TableOf(static_cast<Table*>(nullptr))->*Member = &Call; }
};

// A dispatch result as one comparable word.
template <typename T>
long long Word(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<long long>(reinterpret_cast<uintptr_t>(value));
  } else {
    return static_cast<long long>(value);
  }
}

// One row of a slot table: the slot, how to fill it with its fake, and a
// call of its dispatch function with neutral arguments. `result` is true when
// the dispatch function passes the slot's answer back.
struct SlotCase {
  int slot;
  const char* name;
  void (*install)();
  long long (*call)();
  bool result;
};

// Checks each row: while its slot is empty the dispatch function does nothing
// and answers 0; once filled it reaches exactly its own slot and passes the
// answer on. `clear` empties the table again after each row.
inline void ExpectEachCallReachesItsSlot(const std::vector<SlotCase>& cases, void (*clear)()) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_slotHit = -1;
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(g_slotHit, -1);

    c.install();
    const long long result = c.call();
    EXPECT_EQ(g_slotHit, c.slot);
    if (c.result) {
      EXPECT_EQ(result, kSentinel);
    }
    clear();
  }
}

}  // namespace pwtest

// Rows for a table type `T`: PW_SLOT_RET for dispatchers that pass the slot's
// answer back, PW_SLOT_VOID for the others. The static_assert pins the member
// to its slot number.
#define PW_SLOT_ROW_(T, prefix, n, member, passes, body)                      \
  pwtest::SlotCase {                                                          \
    n, #member, &pwtest::SlotFake<&T::member, n>::Install,                    \
        []() -> long long {                                                   \
          static_assert(offsetof(T, member) == (n) * sizeof(void (*)(void))); \
          body;                                                               \
        },                                                                    \
        passes                                                                \
  }
#define PW_SLOT_RET(T, prefix, n, member, ...) \
  PW_SLOT_ROW_(T, prefix, n, member, true, return pwtest::Word(prefix##member(__VA_ARGS__)))
#define PW_SLOT_VOID(T, prefix, n, member, ...) \
  PW_SLOT_ROW_(T, prefix, n, member, false, prefix##member(__VA_ARGS__); return 0)
