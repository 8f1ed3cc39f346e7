// Fill pattern table shared by the fill primitives and the window driver.
#pragma once

#include <cstdint>

constexpr int GNUM_FILL_PAT = 20;

// The eight rows of pattern n (least significant bit leftmost), or null.
const uint8_t* gget_fill_pattern(int n);
