/*
 * Fills the event table from decoded records and serves its rows, and those of the full and
 * parameter protocols, to grids and exports. RebuildEventTable turns each accepted record into a
 * work row through EventRowBuilder. Views then hold only lists of keys: ProtocolRows reads the
 * rows behind them page by page when they are asked for, while the ForEach methods run over the
 * tables again with the same filters. WellProtocols ties this together; BtData rebuilds a stale
 * table first, because both the event list and the full protocol read from it.
 */
#include "main/views/Protocols.h"

#include "main/store/O_buf.h"
#include "main/store/O_cfg.h"
#include "main/views/Channels.h"
#include "main/views/Timeline.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"

#include <algorithm>
#include <charconv>

namespace info {

namespace {

using platform::sql::Filter;

constexpr int kModeTextRow = 2;     // register row 3: the mode's value text
constexpr int kFirstValueRow = 3;   // register rows 4 to 17: values
constexpr int kFirstTextField = 3;  // Name, Par, Regim
constexpr int kFirstTruncated = 20; // Toc .. Kalibr take truncated values
constexpr int kTagField = 47;

bool IsTextField(int field) {
    return field >= kFirstTextField && field < kFirstNumField;
}

bool IsNumField(int field) {
    return field >= kFirstNumField && field < static_cast<int>(kWorkFields.size());
}

// Any field other than 3 or 4 lands in Regim, so callers check IsTextField first; the builder does
// so when it sets text_.
std::string& TextField(WorkRow& row, int field) {
    return field == 3 ? row.Name : field == 4 ? row.Par : row.Regim;
}

// The part of a row an event row and a parameter row share.
WorkRow CommonRow(const EdRow& rec, const TBufPar& buf, std::string protText) {
    WorkRow row;
    row.DT = rec.DT;
    row.Id = rec.Id_buf;
    row.Par = std::move(protText);
    row.NumAt(WorkField("Cl1")) = ToTColor(buf.color);
    return row;
}

// True for a buffer without members as well; EventRow reads members[0] without a check of its own.
bool Hidden(const TBufPar& buf) {
    return buf.members.empty() || !buf.members[0]->Shown();
}

} // namespace

// ---- the event table

EventRowBuilder::EventRowBuilder(const TCfg& cfg, std::span<const ReestrRow> reestr) {
    // Resolves each target field and its parameter once, so ParamRow only has to read the current
    // values for each record; cfg must therefore outlive the builder. The first two register rows
    // are skipped. The mode row counts only when it aims at a text field and the later rows only
    // when they aim at a numeric one; other targets are dropped.
    for (std::size_t i = kModeTextRow; i < reestr.size(); ++i) {
        const ReestrRow& r = reestr[i];
        if (!r.Cfg)
            continue;
        const Column c{r.Data, ChannelParam(&cfg, *r.Cfg)};
        if (i == kModeTextRow && IsTextField(r.Data))
            text_ = c;
        else if (i >= kFirstValueRow && IsNumField(r.Data))
            rounded_.push_back(c);
    }
    for (const ParValueColumn& v : kParValueColumns)
        if (v.field >= kFirstTruncated)
            truncated_.push_back({v.field, ChannelParam(&cfg, v.param)});
}

WorkRow EventRowBuilder::EventRow(const EdRow& rec, const TBufPar& buf,
                                  std::string protText) const {
    WorkRow row = CommonRow(rec, buf, std::move(protText));
    row.Name = buf.members[0]->GetName();
    row.NumAt(kTagField) = ToTColor(buf.color);
    return row;
}

WorkRow EventRowBuilder::ParamRow(const EdRow& rec, const TBufPar& buf,
                                  std::string protText) const {
    WorkRow row = CommonRow(rec, buf, std::move(protText));
    row.Name = buf.name;
    // This runs after Name and Par are filled, so a mode row aimed at field 3 or 4 replaces that
    // text.
    if (text_ && text_->par)
        TextField(row, text_->field) = ValueText(*text_->par);
    // An absent parameter reads 10000, as the description's ParValue gives it.
    for (const Column& c : rounded_)
        row.NumAt(c.field) = RoundHalfEven(static_cast<double>(ParValue(c.par)));
    // Runs after the rounded columns, so a field named by both lists ends with the truncated
    // value. Rounding takes 2.5 to 2 and 3.5 to 4, while truncation takes 2.7 to 2 and -2.7 to -2.
    for (const Column& c : truncated_)
        row.NumAt(c.field) = static_cast<std::int64_t>(ParValue(c.par)); // toward zero
    return row;
}

EventTableSummary RebuildEventTable(TDM& dm, TCfg& cfg, const Filter& records) {
    const std::vector<ReestrRow> reestr = dm.Reestr();
    const EventRowBuilder builder(cfg, reestr);
    EventTableSummary summary;
    // Clearing the table and adding the new rows share one transaction, committed only after the
    // last record has been handled.
    platform::sql::Transaction tx(dm.Db());
    dm.ClearWork(WorkTable::Data);
    const auto row = [&](const EdRow& rec, const RecordBuffer& record) {
        TBufPar& buf = *record.buf;
        bool found = false;
        std::string protText = buf.ProtText(found);
        if (!found)
            return;
        // Either flag makes it a parameter record, which yields a row only in state 4; in other
        // states it is skipped and not counted in paramRows.
        if (buf.Ftag & (ibPar | ibParPch)) {
            if (buf.state != 4)
                return;
            dm.AddWork(WorkTable::Data, builder.ParamRow(rec, buf, std::move(protText)));
            ++summary.paramRows;
        } else {
            dm.AddWork(WorkTable::Data, builder.EventRow(rec, buf, std::move(protText)));
            ++summary.eventRows;
        }
    };
    // A hidden record type is not decoded: the description keeps the values it had.
    summary.records = ForEachDecodedRecord(dm, cfg, records, row, Hidden);
    tx.commit();
    return summary;
}

// ---- what the full protocol selects

PeriodBound GetFiltr(const TWellSession& session) {
    return session.Bound();
}

std::set<int> ExcludedIds(const std::set<int>& leftOutParams) {
    std::set<int> ids;
    for (const ChoiceId& c : kChoiceIds)
        if (leftOutParams.contains(c.param))
            ids.insert(c.id);
    return ids;
}

Filter ParFilterOf(const std::set<int>& excludedIds) {
    Filter f;
    for (int id : kParFilterIds)
        f.ne("Id", std::int64_t{id});
    for (int id : excludedIds)
        f.ne("Id", std::int64_t{id});
    return f;
}

std::vector<WorkKey> FullProtocolQuery::Keys(TDM& dm) const {
    std::vector<WorkKey> keys;
    auto add = [&](const WorkKey& k) { keys.push_back(k); };
    // Keys and ForEach must pick the same source and filters, or an export would differ from the
    // grid. parFilter plays no part when isPar is false.
    if (isPar)
        dm.ForEachFullProtocolKey(bound.Filter(), parFilter, add);
    else
        dm.ForEachWorkKey(WorkTable::Data, bound.Filter(), add);
    return keys;
}

void FullProtocolQuery::ForEach(TDM& dm, const std::function<void(const WorkRow&)>& row,
                                WorkFieldSet fields) const {
    if (isPar)
        dm.ForEachFullProtocol(bound.Filter(), parFilter, row, fields);
    else
        dm.ForEachWork(WorkTable::Data, bound.Filter(), row, fields);
}

// ---- rows for views

void ProtocolRows::Open(TDM& dm, std::vector<WorkKey> keys) {
    // Cached pages are known only by their first index, so they have to be dropped before new keys
    // arrive; otherwise rows of the old list would show under the new one.
    Close();
    dm_ = &dm;
    keys_ = std::move(keys);
}

void ProtocolRows::Close() {
    dm_ = nullptr;
    keys_.clear();
    keys_.shrink_to_fit();
    for (Page& p : pages_)
        p = Page{};
}

// Integer division rounds down to the start of the page: with pages of 64 rows, row 130 would give
// first 128 and place 2. The index must be below the number of keys. The reference holds only
// until the page is refilled or the list closed, so copy what is needed longer.
const WorkRow& ProtocolRows::Row(std::size_t i) {
    const std::size_t first = i / kPageRows * kPageRows;
    return Fetch(first).rows[i - first];
}

ProtocolRows::Page& ProtocolRows::Fetch(std::size_t first) {
    Page* page = nullptr;
    for (Page& p : pages_) {
        if (p.first == first) {
            p.used = ++clock_;
            return p;
        }
        if (!page || p.used < page->used)
            page = &p; // the least recently used
    }
    page->first = first;
    page->used = ++clock_;
    page->rows.clear();
    const std::size_t last = std::min(first + kPageRows, keys_.size());
    for (std::size_t i = first; i < last; ++i) {
        const WorkKey& k = keys_[i];
        std::optional<WorkRow> row;
        try {
            if (dm_)
                row = dm_->Work(k.table, k.Id_data);
        } catch (const std::exception&) {
            row.reset(); // a closed database shows empty rows rather than failing a repaint
        }
        // Each key yields exactly one row, read or placeholder, which keeps rows[i - first]
        // aligned with the keys. A placeholder stays cached like a real row until its page is
        // replaced or the list reopened.
        if (!row) {
            row.emplace();
            row->Id_data = k.Id_data;
            if (k.DT != WorkKey::kNoDT)
                row->DT = platform::DateTime::fromMsecs(k.DT);
        }
        page->rows.push_back(std::move(*row));
    }
    return *page;
}

std::optional<std::size_t> SelGridEvRow(std::span<const WorkKey> keys,
                                        const platform::DateTime& t) {
    if (keys.empty())
        return std::nullopt;
    // The keys must be in ascending order of DT. With times 100, 200 and 300, t = 250 finds 300
    // and steps back to row 1, t = 50 stays on row 0, and t = 400 takes the last row, 2.
    const std::int64_t at = t.msecs();
    const auto it = std::lower_bound(keys.begin(), keys.end(), at,
                                     [](const WorkKey& k, std::int64_t v) { return k.DT < v; });
    // The nearest key at or after t, or the last row when none is; one back when t is earlier.
    std::size_t i =
        it == keys.end() ? keys.size() - 1 : static_cast<std::size_t>(it - keys.begin());
    if (at < keys[i].DT && i > 0)
        --i;
    return i;
}

std::string WorkFieldText(const WorkRow& row, int field) {
    std::string scratch;
    return std::string(WorkFieldView(row, field, scratch));
}

// The view points into the row or into scratch, so it is valid only while both stay unchanged, and
// the next call with the same scratch may overwrite it. The 24 characters suffice for any 64-bit
// integer, which needs at most 20 with its sign.
std::string_view WorkFieldView(const WorkRow& row, int field, std::string& scratch) {
    const auto number = [&](const std::optional<std::int64_t>& n) -> std::string_view {
        if (!n)
            return {};
        scratch.resize(24);
        const auto end = std::to_chars(scratch.data(), scratch.data() + scratch.size(), *n).ptr;
        return {scratch.data(), static_cast<std::size_t>(end - scratch.data())};
    };
    switch (field) {
    case 0:
        return number(row.Id_data);
    case 1:
        if (!row.DT)
            return {};
        scratch.clear();
        platform::appendDateTimeText(scratch, *row.DT);
        return scratch;
    case 2:
        return number(row.Id);
    case 3:
        return row.Name;
    case 4:
        return row.Par;
    case 5:
        return row.Regim;
    default:
        break;
    }
    if (field < kFirstNumField || field >= static_cast<int>(kWorkFields.size()))
        return {};
    return number(row.NumAt(field));
}

std::vector<ProtocolColumn> EventGridColumns() {
    return {{1, "Дата, время", 115}, {3, "Событие", 225}, {4, "Параметры", 0}};
}

std::vector<ProtocolColumn> FullProtocolGridColumns(std::span<const FieldParam_T> configured) {
    std::vector<ProtocolColumn> columns;
    if (configured.empty()) {
        for (std::size_t i = 0; i < kWorkFields.size(); ++i)
            columns.push_back({static_cast<int>(i), std::string(kWorkFields[i]), 0});
        return columns;
    }
    for (const FieldParam_T& e : configured)
        columns.push_back({ColumnField(e), e.desc, e.width});
    return columns;
}

// ---- the window's protocols

void WellProtocols::BtData(TDM& dm, TCfg& cfg, TWellSession& session, bool IsPar) {
    // The flag is cleared only after the rebuild returns, so if that throws, the next call tries
    // again.
    if (session.EventTableStale) {
        RebuildEventTable(dm, cfg, session.RecordFilter);
        session.EventTableStale = false;
    }
    OpenEvents(dm); // under the filter that stays set across a rebuild
    full_.Close();
    query_ = FullProtocolQuery{GetFiltr(session), session.ParFilter, IsPar};
    full_.Open(dm, query_->Keys(dm));
}

void WellProtocols::FilterEvents(TDM& dm, const PeriodBound& bound) {
    eventFilter_ = bound;
    OpenEvents(dm);
}

void WellProtocols::OpenEvents(TDM& dm) {
    std::vector<WorkKey> keys;
    dm.ForEachWorkKey(WorkTable::Data, eventFilter_ ? eventFilter_->Filter() : Filter{},
                      [&](const WorkKey& k) { keys.push_back(k); });
    events_.Open(dm, std::move(keys));
}

void WellProtocols::CloseEvents() {
    events_.Close();
    eventFilter_.reset();
}

void WellProtocols::OpenPar(TDM& dm) {
    std::vector<WorkKey> keys;
    dm.ForEachWorkKey(WorkTable::Par, {}, [&](const WorkKey& k) { keys.push_back(k); });
    par_.Open(dm, std::move(keys));
}

void WellProtocols::ForEachEventRow(TDM& dm, const std::function<void(const WorkRow&)>& row,
                                    WorkFieldSet fields) const {
    // Reads the table directly, not through the page cache, under the same filter OpenEvents used
    // for its keys. While the list is closed no row is delivered.
    if (events_.IsOpen())
        dm.ForEachWork(WorkTable::Data, eventFilter_ ? eventFilter_->Filter() : Filter{}, row,
                       fields);
}

void WellProtocols::ForEachFullProtocolRow(TDM& dm, const std::function<void(const WorkRow&)>& row,
                                           WorkFieldSet fields) const {
    if (query_)
        query_->ForEach(dm, row, fields);
}

} // namespace info
