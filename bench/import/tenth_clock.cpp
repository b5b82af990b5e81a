/*
 * Keeps the start time from construction, the time of the latest Mark, and the time at which the
 * done count first reached each tenth of the run; Rate and TenthRates turn those times into
 * records per second. Mark expects done counts that never decrease.
 */
#include "bench/import/tenth_clock.h"

namespace {

// Records done at the end of tenth k (1..10).
int TenthBoundary(int records, int k) {
    // Widening to long long keeps records * k from overflowing int; 10000 records give 3000 at k =
    // 3, and 5 records give 0, 1, 1, 2 for k = 1 to 4.
    return static_cast<int>(static_cast<long long>(records) * k / 10);
}

double SecondsBetween(std::chrono::steady_clock::time_point from,
                      std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

TenthClock::TenthClock(int records) : records_(records), start_(Clock::now()), end_(start_) {
    tenthEnds_.reserve(10);
}

void TenthClock::Mark(int done) {
    const Clock::time_point now = Clock::now();
    end_ = now;
    // One Mark can close several tenths: with 5 records, Mark(1) closes tenths 1 to 3, whose
    // boundaries are 0, 1 and 1.
    while (nextTenth_ <= 10 && done >= TenthBoundary(records_, nextTenth_)) {
        tenthEnds_.push_back(now);
        ++nextTenth_;
    }
}

double TenthClock::Seconds() const {
    return SecondsBetween(start_, end_);
}

double TenthClock::Rate() const {
    const double seconds = Seconds();
    // The rate divides the planned record count, not the last done count, by the time; a zero
    // duration yields 0.
    return seconds > 0 ? records_ / seconds : 0;
}

std::vector<double> TenthClock::TenthRates() const {
    std::vector<double> rates;
    Clock::time_point from = start_;
    for (size_t k = 0; k < 10; ++k) {
        if (k >= tenthEnds_.size()) {
            rates.push_back(0);
            continue;
        }
        // Records that fall in tenth k + 1; tenths closed by the same Mark span zero seconds and
        // so report 0.
        const int count = TenthBoundary(records_, static_cast<int>(k) + 1) -
                          TenthBoundary(records_, static_cast<int>(k));
        const double seconds = SecondsBetween(from, tenthEnds_[k]);
        rates.push_back(seconds > 0 ? count / seconds : 0);
        from = tenthEnds_[k];
    }
    return rates;
}
