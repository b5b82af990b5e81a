#pragma once

#include <chrono>
#include <vector>

// Times a run of records and each tenth of it: Mark(done) after every record.
class TenthClock {
public:
    explicit TenthClock(int records);

    void Mark(int done);
    double Seconds() const;
    // Records per second of the whole run and of each tenth (a tenth not reached: 0).
    double Rate() const;
    std::vector<double> TenthRates() const;

private:
    using Clock = std::chrono::steady_clock;
    int records_;
    int nextTenth_ = 1;
    Clock::time_point start_;
    Clock::time_point end_;
    std::vector<Clock::time_point> tenthEnds_;
};
