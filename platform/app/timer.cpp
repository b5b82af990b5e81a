/*
 * Wraps a QTimer so that enabling, disabling or a new interval restarts the count, and errors of
 * OnTimer go to the application's error report.
 */
#include "platform/app/timer.h"

#include "platform/app/application.h"

TTimer::TTimer(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &TTimer::Fire);
    Restart();
}

void TTimer::SetInterval(int milliseconds) {
    interval_ = milliseconds;
    Restart();
}

void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    Restart();
}

void TTimer::Restart() {
    timer_.stop();
    // An interval of zero or less leaves the timer stopped even while enabled.
    if (enabled_ && interval_ > 0) {
        timer_.start(interval_);
    }
}

void TTimer::Fire() {
    if (!OnTimer) {
        return;
    }
    try {
        OnTimer();
    } catch (const std::exception& error) {
        if (Application != nullptr) {
            Application->HandleException(error);
        }
    }
}
