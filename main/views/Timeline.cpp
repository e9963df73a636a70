#include "main/views/Timeline.h"

#include <algorithm>

namespace info {

TimelineRecord TimelineRecordOf(const TBufPar& B, const platform::DateTime& t) {
    return {t, B.state, B.Ftag, ToTColor(B.color)};
}

void StateTimeline::Start(const platform::DateTime& periodFrom,
                          const platform::DateTime& periodTo) {
    *this = StateTimeline{};
    periodFrom_ = periodFrom;
    periodTo_ = periodTo;
    stateStart_ = periodFrom;
}

// Records come in stored order, which within one 2-second step is not time order: a step back
// in time adds nothing and does not move the start of the stretch back, so the sums never
// count a moment twice.
void StateTimeline::AddTime(std::uint8_t state, const platform::DateTime& until) {
    const double days = std::max(0.0, until.serial() - stateStart_.serial());
    switch (state) {
    case StateUnknown:
        sums_.unknown += days;
        break;
    case StateStopped:
    case StateFaultStop:
        sums_.stopped += days;
        break;
    case StateRunning:
        sums_.running += days;
        break;
    case StateNoPower:
        sums_.noPower += days;
        break;
    default: // a code above 4 is a state of its own that no slice shows
        break;
    }
}

void StateTimeline::Step(const TimelineRecord& r) {
    if (r.state == StateFaultStop)
        stars_.push_back({r.t, r.colour});
    const std::uint8_t s = r.state;
    // A record without a state matters only while the supply is off: the supply is back.
    if (s == StateUnknown && current_ != StateNoPower)
        return;
    const std::uint8_t next = s == StateUnknown ? std::uint8_t{StateStopped} : s;
    // A parameter record showing another state than the one in force makes the stretch unclear.
    if ((r.Ftag & (ibPar | ibParPch)) && s != StateFaultStop && next != current_) {
        current_ = StateUnknown;
        stateColour_ = UnknownColour;
    }
    const platform::DateTime at = std::max(r.t, stateStart_);
    AddTime(current_, at);
    points_.push_back({at, stateColour_});
    // Back from "no power" the stretch is drawn as stopped, and counted as stopped too.
    const bool supplyBack = s == StateUnknown && current_ == StateNoPower;
    stateColour_ = supplyBack ? StoppedColour : r.colour;
    current_ = supplyBack ? std::uint8_t{StateStopped} : s;
    stateStart_ = at;
}

void StateTimeline::Close() {
    if (points_.empty())
        return;
    const platform::DateTime end = std::max(periodTo_, stateStart_);
    AddTime(current_, end);
    points_.push_back({end, stateColour_});
    stateStart_ = end;
}

} // namespace info
