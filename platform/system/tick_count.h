#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, as a 32-bit counter that wraps about every 49.7 days.
uint32_t TickCount();
