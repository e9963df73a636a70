#pragma once
// The event protocol and the full protocol of the per-well window. The event table `data` holds
// one row per stored record of the block whose event is chosen for the protocol, and one row of
// values per parameter record of a buffer in state 4; it is rebuilt only when stale. The full
// protocol is the period's rows of `data` together with the rows of Par that ParFilter admits.
#include "main/store/O_dm.h"
#include "main/views/Columns.h"
#include "main/views/Periods.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace info {

class TBufPar;
class TCfg;
class TPar;
class TWellSession;

// ---- the event table

// Rows of `data` for decoded records. The parameters that the column register and the fixed
// columns name are looked up once, in the description the rebuild decodes with.
class EventRowBuilder {
public:
    // reestr: the column register in table order; its first two rows are passed over.
    EventRowBuilder(const TCfg& cfg, std::span<const ReestrRow> reestr);
    // protText: ProtText of the decoded record.
    WorkRow EventRow(const EdRow& rec, const TBufPar& buf, std::string protText) const;
    WorkRow ParamRow(const EdRow& rec, const TBufPar& buf, std::string protText) const;

private:
    struct Column {
        int field;
        const TPar* par; // null: the description lacks it
    };
    std::optional<Column> text_;    // register row 3: the value text of the mode
    std::vector<Column> rounded_;   // register rows 4 to 17
    std::vector<Column> truncated_; // Toc .. KfI, Tvd .. Kalibr
};

struct EventTableSummary {
    std::int64_t records = 0;   // the block's records read
    std::int64_t eventRows = 0; // rows of event buffers
    std::int64_t paramRows = 0; // rows of parameter buffers in state 4
};

// Empties `data` and fills it from every record of the block, of all dates, in the order of
// idxDTblok, in one transaction (a failure leaves the table as it was). A record is skipped when
// its text does not start with two hexadecimal digits or does not decode, when no buffer has its
// code, when its buffer's record-code parameter is hidden at the current access level, when its
// protocol text has nothing to show, and when it is a parameter record whose buffer is not in
// state 4.
EventTableSummary RebuildEventTable(TDM& dm, TCfg& cfg, const platform::sql::Filter& records);

// ---- what the full protocol selects

// The period condition of the protocols: the window's one bound of the accepted period.
PeriodBound GetFiltr(const TWellSession& session);

// Parameter rows that the full protocol always leaves out.
inline constexpr std::array<int, 3> kParFilterIds = {311, 402, 312};
// An event left out of the protocol hides the parameter rows of one record type.
struct ChoiceId {
    int param; // parameter number of the event
    int id;    // Id of the Par rows it hides
};
inline constexpr std::array<ChoiceId, 9> kChoiceIds = {{{203, 403},
                                                        {204, 404},
                                                        {205, 405},
                                                        {206, 406},
                                                        {207, 407},
                                                        {208, 408},
                                                        {209, 409},
                                                        {212, 300},
                                                        {283, 301}}};

// Ids of the Par rows hidden by the events left out of the protocol (parameter numbers).
std::set<int> ExcludedIds(const std::set<int>& leftOutParams);
// ParFilter: the fixed ids and the excluded ones, as conditions with bound values.
platform::sql::Filter ParFilterOf(const std::set<int>& excludedIds);

// The full-protocol query: the event rows of the period and, with isPar, the Par rows that the
// filter admits, in DT order (ties: event rows first, then each table's rows by Id_data).
struct FullProtocolQuery {
    PeriodBound bound;
    platform::sql::Filter parFilter;
    bool isPar = true;

    std::vector<WorkKey> Keys(TDM& dm) const;
    void ForEach(TDM& dm, const std::function<void(const WorkRow&)>& row,
                 WorkFieldSet fields = {}) const;
};

// ---- rows for views

// The rows of a protocol in display order. The keys are read when it opens, the rows in pages
// when asked, so that a view of 100,000 rows holds one key per row and a few pages.
class ProtocolRows {
public:
    void Open(TDM& dm, std::vector<WorkKey> keys);
    void Close();
    bool IsOpen() const { return dm_ != nullptr; }
    std::size_t Size() const { return keys_.size(); }
    const std::vector<WorkKey>& Keys() const { return keys_; }
    // The row at i (i < Size()); valid until the next call. A row that its table no longer holds
    // (or cannot be read) comes back empty but for its key and date.
    const WorkRow& Row(std::size_t i);

private:
    static constexpr std::size_t kPageRows = 64;
    static constexpr std::size_t kPages = 32;
    struct Page {
        std::size_t first = SIZE_MAX;
        std::uint64_t used = 0;
        std::vector<WorkRow> rows;
    };
    Page& Fetch(std::size_t first);

    TDM* dm_ = nullptr;
    std::vector<WorkKey> keys_;
    std::array<Page, kPages> pages_;
    std::uint64_t clock_ = 0;
};

// SelGridEv: the last row at or before t (the first of several rows at t), or the first row when
// every row is later; nullopt when there is none. Keys in DT order.
std::optional<std::size_t> SelGridEvRow(std::span<const WorkKey> keys, const platform::DateTime& t);

// A field's text as grids and exports show it: dates in the short date and long time format
// (no time at midnight), numbers in decimal, an empty field and field -1 as "".
std::string WorkFieldText(const WorkRow& row, int field);
// The same text without copying the row's own: numbers and dates are made in `scratch`. Valid
// while the row and the scratch text are.
std::string_view WorkFieldView(const WorkRow& row, int field, std::string& scratch);

// A column of a protocol grid.
struct ProtocolColumn {
    int field = -1; // position among the work fields; -1 shows nothing
    std::string title;
    int width = 0; // pixels; 0 leaves the view's default
    bool operator==(const ProtocolColumn&) const = default;
};
// The event grid: "Дата, время", "Событие", "Параметры".
std::vector<ProtocolColumn> EventGridColumns();
// The full-protocol grid from the file's columns; none configured: every field of the query
// under its own name, as a grid shows a data set without columns.
std::vector<ProtocolColumn> FullProtocolGridColumns(std::span<const FieldParam_T> configured);

// ---- the window's protocols

// The state of the event table and of the full-protocol query between the window's handlers.
class WellProtocols {
public:
    // BtData: rebuilds `data` when the session marks it stale (the mark is cleared only by a
    // finished rebuild), opens the event rows (under the filter that stays set) and the full
    // protocol of the period.
    void BtData(TDM& dm, TCfg& cfg, TWellSession& session, bool IsPar);
    // The event rows of a period (the event table filtered to it).
    void FilterEvents(TDM& dm, const PeriodBound& bound);
    // The window closes: the event table is closed and its filter dropped.
    void CloseEvents();
    // Par in DT order, for the parameter table.
    void OpenPar(TDM& dm);

    ProtocolRows& Events() { return events_; }
    ProtocolRows& Full() { return full_; }
    ProtocolRows& Par() { return par_; }
    const std::optional<FullProtocolQuery>& Query() const { return query_; }
    const std::optional<PeriodBound>& EventFilter() const { return eventFilter_; }

    // Rows of the period in display order, read afresh, for exports and reports. Nothing when
    // the table or the query is not open. `fields`: only those are read (see WorkFieldSet).
    void ForEachEventRow(TDM& dm, const std::function<void(const WorkRow&)>& row,
                         WorkFieldSet fields = {}) const;
    void ForEachFullProtocolRow(TDM& dm, const std::function<void(const WorkRow&)>& row,
                                WorkFieldSet fields = {}) const;

private:
    void OpenEvents(TDM& dm);

    ProtocolRows events_, full_, par_;
    std::optional<PeriodBound> eventFilter_;
    std::optional<FullProtocolQuery> query_;
};

} // namespace info
