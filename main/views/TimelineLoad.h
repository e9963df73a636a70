#pragma once
// The state timeline fed by the per-well load: started on the period, stepped with every decoded
// record, closed after the last.
#include "main/views/Timeline.h"
#include "main/views/WellLoad.h"

namespace info {

class TimelineObserver : public LoadObserver {
public:
    void LoadBegin(const PeriodBound& bound) override {
        timeline_.Start(bound.Start(), bound.End());
    }
    void LoadRecord(const LoadedRecord& r) override { timeline_.Step(r.buf, r.dt); }
    void LoadEnd() override { timeline_.Close(); }
    const StateTimeline& Timeline() const { return timeline_; }

private:
    StateTimeline timeline_;
};

} // namespace info
