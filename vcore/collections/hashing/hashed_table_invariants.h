#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "vcore/collections/hashing/hashed_table.h"

namespace vantor {

// Test-only: checks everything the table promises about its own state for an
// owner with `count` elements whose hashes `hash` answers.
::testing::AssertionResult table_invariants_hold(const hashed_table_t &table, uint32_t count,
                                                 hashed_table_t::element_hash_t hash, const void *context);

}  // namespace vantor
