#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

// A timer that runs OnTimer on the main thread every Interval milliseconds while Enabled.
// A new timer is enabled with an interval of 1000 ms; changing either restarts the count.
class TTimer : public QObject {
    Q_OBJECT
public:
    explicit TTimer(QObject* parent = nullptr);

    int Interval() const { return interval_; }
    void SetInterval(int milliseconds);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

private:
    void Restart();
    void Fire();

    QTimer timer_;
    int interval_ = 1000;
    bool enabled_ = true;
};
