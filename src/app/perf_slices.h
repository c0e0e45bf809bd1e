// The main loop's busy stretches for the performance run. The dispatcher says "awake" before it
// hands out posted events, but timers, sockets and window events are delivered after its wait and
// before it says so again; a slice bracketed by the two signals alone holds none of that work. So
// a slice opens at whichever comes first after a wait, the awake signal or the first event
// delivered, and closes when the loop is about to wait again.
#pragma once

#include <QObject>

#include <functional>

#include "app/perf_probe.h"

class QEvent;

namespace kelvo::app {

class PerfSlices : public QObject {
public:
    // `opened` when a slice begins, `closed` with its length in milliseconds when it ends.
    PerfSlices(QObject* parent, std::function<void()> opened, std::function<void(double ms)> closed);
    ~PerfSlices() override;
    PerfSlices(const PerfSlices&) = delete;
    PerfSlices& operator=(const PerfSlices&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void close();

    std::function<void()> opened_;
    std::function<void(double)> closed_;
    bool open_ = false;
    perf::Clock::time_point start_{};
    QMetaObject::Connection awake_, asleep_;
};

}  // namespace kelvo::app
