/*
 * Reads the steady clock's time since its epoch and keeps only the low 32 bits of the
 * milliseconds, which is why the count wraps.
 */
#include "platform/system/tick_count.h"

#include <chrono>

uint32_t TickCount() {
    using namespace std::chrono;
    const auto since = steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(duration_cast<milliseconds>(since).count());
}
