/*
 * Turns the four typed date and time edits into a period clamped to the opened block's data, and
 * keeps a history of such periods. InitScv comes first, since it sets the data range that AddDiap
 * clamps to. AddDiap is the step that changes the accepted period: the menu and the back and
 * forward steps only move the index and refill the edits, so AddDiap has to run afterwards for the
 * chosen entry to take effect.
 */
#include "main/views/WellSession.h"

#include "main/store/DataBlock.h"
#include "main/store/O_dm.h"

#include <algorithm>

namespace info {

namespace {

using platform::DateTime;
using platform::sql::Filter;

// An empty stored date reads as day 0, as an empty date field does.
DateTime DateOf(const EdRow& row) {
    return row.DT.value_or(DateTime{});
}

bool HasCondition(const Filter& f, const Filter::Condition& c) {
    return std::find(f.conditions().begin(), f.conditions().end(), c) != f.conditions().end();
}

// `minutes` counts from midnight, so 615 gives 10:15. Seconds are zeroed so that the result
// depends on the typed minute alone.
DateTime Combine(const DateTime& date, int minutes) {
    DateTime t = date;
    t.hour = minutes / 60;
    t.minute = minutes % 60;
    t.second = t.msec = 0;
    return t;
}

} // namespace

TWellSession::TWellSession() {
    ParFilter.ne("Id", std::int64_t{311}).ne("Id", std::int64_t{402}).ne("Id", std::int64_t{312});
    for (int m = 0; m < kChannelCount; ++m)
        ChannelPar[m] = kChannels[m].param;
}

int TWellSession::InitScv(TDM& dm, const Filter& filter, std::string_view title) {
    RecordFilter = filter;
    const Filter::Condition known{"Id_buf", Filter::Op::Ne, std::int64_t{kUnknownBufId}};
    // The caller's filter may already hold this condition; the check keeps it from being added
    // twice.
    if (!HasCondition(RecordFilter, known))
        RecordFilter.ne("Id_buf", std::int64_t{kUnknownBufId});
    Caption = title;
    LoadPending = true;
    const auto first = dm.FirstEd(RecordFilter);
    if (!first) {
        // With nothing selected, the filter and caption are already replaced, while the data
        // range, edits and history keep their previous values.
        LoadPending = false;
        return 0;
    }
    PeriodIndex = 0;
    DataFirst = DateOf(*first);
    DataLast = DateOf(dm.LastEd(RecordFilter).value_or(*first));
    Edits = {EditDateText(DataFirst), EditTimeText(DataFirst), EditDateText(DataLast),
             EditTimeText(DataLast)};
    DiapEnabled = false;
    EventTableStale = true;
    return 1;
}

std::optional<PeriodEdit> TWellSession::AddDiap() {
    const auto fromTime = ParseEditTime(Edits.FromTime);
    if (!fromTime)
        return PeriodEdit::FromTime;
    const auto fromDate = ParseEditDate(Edits.FromData);
    if (!fromDate)
        return PeriodEdit::FromData;
    const auto toDate = ParseEditDate(Edits.ToData);
    if (!toDate)
        return PeriodEdit::ToData;
    const auto toTime = ParseEditTime(Edits.ToTime);
    if (!toTime)
        return PeriodEdit::ToTime;

    PeriodFrom = Combine(*fromDate, *fromTime);
    PeriodTo = Combine(*toDate, *toTime);
    if (PeriodTo < PeriodFrom)
        std::swap(PeriodFrom, PeriodTo);
    // Typed times carry no seconds: when the data starts at 10:15:30, a typed start of 10:15 lies
    // before it and is moved up to 10:15:30. A period wholly after the data ends up inverted,
    // because only its end is pulled back.
    if (PeriodTo > DataLast)
        PeriodTo = DataLast;
    if (PeriodFrom < DataFirst)
        PeriodFrom = DataFirst; // after the swap: a period before the data stays inverted
    const Diap d{PeriodFrom, PeriodTo};
    EditsFrom(d);

    // The search uses the clamped period, so different input that clamps to the same span selects
    // the existing entry.
    const auto found = std::find(Periods.begin(), Periods.end(), d);
    if (found != Periods.end()) {
        PeriodIndex = static_cast<int>(found - Periods.begin());
    } else {
        Periods.push_back(d);
        PeriodIndex = static_cast<int>(Periods.size()) - 1;
        BackEnabled = Periods.size() > 1;
        GoEnabled = false;
    }
    DiapEnabled = Periods.size() > 1;
    return std::nullopt;
}

bool TWellSession::MenuDiapClick(int tag) {
    if (tag < 0 || tag >= static_cast<int>(Periods.size()))
        return false;
    PeriodIndex = tag;
    EditsFrom(Periods[tag]);
    BackEnabled = PeriodIndex > 0;
    GoEnabled = PeriodIndex < static_cast<int>(Periods.size()) - 1;
    return true;
}

bool TWellSession::NextPeriod() {
    const int count = static_cast<int>(Periods.size());
    // This also covers an empty history, where 0 + 1 >= 0.
    if (PeriodIndex + 1 >= count)
        return false;
    ++PeriodIndex;
    EditsFrom(Periods[PeriodIndex]);
    GoEnabled = PeriodIndex < count - 1;
    BackEnabled = count > 1;
    return true;
}

bool TWellSession::PreviousPeriod() {
    const int count = static_cast<int>(Periods.size());
    if (PeriodIndex <= 0 || PeriodIndex > count)
        return false;
    --PeriodIndex;
    EditsFrom(Periods[PeriodIndex]);
    BackEnabled = PeriodIndex > 0;
    GoEnabled = PeriodIndex < count - 1;
    return true;
}

void TWellSession::EditsFrom(const Diap& d) {
    Edits = {EditDateText(d.from), EditTimeText(d.from), EditDateText(d.to), EditTimeText(d.to)};
}

} // namespace info
