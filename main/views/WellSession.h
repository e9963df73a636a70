#pragma once
// The per-well window without its widgets: the opened block, its data range, the period edits
// and history, the flags the window keeps between handlers, and the channel table. One session
// lives as long as the window; opening another block keeps the history and the choices.
#include "main/views/Channels.h"
#include "main/views/Periods.h"
#include "platform/datetime.h"
#include "platform/sqlfilter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace info {

class TCfg;
class TDM;

class TWellSession {
public:
    TWellSession();

    // Prepares the session for the block the caller's filter selects: 1 when it selects records
    // (the caller then shows the window), 0 otherwise. Sets the data range and the edits to it.
    int InitScv(TDM& dm, const platform::sql::Filter& filter, std::string_view title);

    // Checks the four edits, orders and clamps the period to the data range, writes it back
    // into Edits and records it in the history. nullopt on success, else the first edit that
    // does not convert (nothing changed then).
    std::optional<PeriodEdit> AddDiap();
    // A history entry chosen from the menu: its index is the item's Tag. False (nothing
    // changed) for an index outside the history.
    bool MenuDiapClick(int tag);
    // Steps through the history; false (nothing changed) at its end.
    bool NextPeriod();
    bool PreviousPeriod();

    // The records of the accepted period, for every view.
    PeriodBound Bound() const { return PeriodBound::OfMinutes(PeriodFrom, PeriodTo); }

    // Window state shared by the window's parts.
    platform::sql::Filter RecordFilter; // the block's records, rows of type 255 left out
    std::string Caption;
    platform::DateTime DataFirst, DataLast; // in the order of idxDTblok
    platform::DateTime PeriodFrom, PeriodTo;
    std::vector<Diap> Periods;
    int PeriodIndex = 0;
    platform::sql::Filter ParFilter;             // Par rows of the full protocol
    std::array<int, kChannelCount> ChannelPar{}; // parameter numbers, resolved at each use
    bool GridMoving = false;
    int VizirX = -1;
    std::uint32_t VizirXorColor = tcolor::clWhite;

    // Flags the form keeps in tags and enabled states.
    bool LoadPending = false;    // a load runs at the next idle moment
    bool EventTableStale = true; // the event table must be rebuilt by the next load
    bool Busy = false;           // a load runs: nothing else may start
    bool BackEnabled = false, GoEnabled = false, DiapEnabled = false;

    PeriodEdits Edits;

private:
    void EditsFrom(const Diap& d);
};

// Holds the session's busy flag while it lives, unless it was already held.
class [[nodiscard]] BusyGuard {
public:
    explicit BusyGuard(TWellSession& s) : s_(s), acquired_(!s.Busy) { s_.Busy = true; }
    ~BusyGuard() {
        if (acquired_)
            s_.Busy = false;
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool Acquired() const { return acquired_; }

private:
    TWellSession& s_;
    bool acquired_;
};

} // namespace info
