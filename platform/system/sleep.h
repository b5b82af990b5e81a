#pragma once

// Pauses the calling thread for the given number of milliseconds.
void SleepMilliseconds(unsigned milliseconds);
