/*
 * Blocks the calling thread for the given number of milliseconds.
 */
#include "platform/system/sleep.h"

#include <chrono>
#include <thread>

void SleepMilliseconds(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
