/*
 * Stores, deletes and reads the records of ed_blok and keeps what depends on them in step. AddEd
 * resolves pad and well numbers to a row id, inserts, and passes a new record on to NotePeriod; a
 * record already held is recognized by the unique index idxDTblok. Deletions go through
 * DeleteEdWhere, which in one transaction lists the affected wells and blocks, clears the import's
 * memory of them, deletes, and recounts their periods. Reading takes a caller's Filter and returns
 * rows in the order of that same index.
 */
#include "main/store/O_dm.h"

#include "main/store/DmStatement.h"
#include "main/store/Fragments.h"
#include "platform/codec.h"

#include <set>

namespace info {

using dm::asInt;
using dm::Lease;
using platform::DateTime;
using platform::sql::Filter;
using platform::sql::Statement;
using platform::sql::Transaction;

namespace {

// readEd takes these columns by position; keep the two in the same order.
constexpr std::string_view kEdColumns =
    "Id_ed, Id_blok, Id_skv, DT, ValDT, Buf, AdrSrc, Id_file, Id_buf, Pzu, Tag, AdrPzu";
// These are the columns of idxDTblok, so SQLite can walk the index instead of sorting. The
// descending form reverses each column, which makes LastEd return the row that ForEachEd would
// reach last.
constexpr std::string_view kEdOrder = " ORDER BY ValDT, Id_blok, Id_buf, Id_skv, Buf";
constexpr std::string_view kEdOrderDesc =
    " ORDER BY ValDT DESC, Id_blok DESC, Id_buf DESC, Id_skv DESC, Buf DESC";

EdRow readEd(const Statement& q) {
    EdRow r;
    r.Id_ed = asInt(q.getInt(0));
    r.Id_blok = asInt(q.getInt(1));
    r.Id_skv = asInt(q.getInt(2));
    r.DT = q.getDateTime(3);
    r.ValDT = q.getInt(4);
    r.Buf = q.getText(5);
    r.AdrSrc = q.getInt(6);
    r.Id_file = asInt(q.getInt(7));
    r.Id_buf = asInt(q.getInt(8));
    r.Pzu = asInt(q.getInt(9));
    r.Tag = asInt(q.getInt(10));
    r.AdrPzu = asInt(q.getInt(11));
    return r;
}

// True when a condition names only Id_skv and Id_blok, which ed_period has as well.
bool OnlyKeyFields(const Filter& condition) {
    for (const auto& c : condition.conditions()) {
        if (!platform::equalsNoCase(c.field, "Id_skv") &&
            !platform::equalsNoCase(c.field, "Id_blok"))
            return false;
    }
    return true;
}

} // namespace

// ---- records

std::int64_t ValDT(const DateTime& t) {
    // Packs the time as DOS does, in 2-second steps, so that numbers sort as times: 2024-03-15
    // 10:20:31 gives 44, 3, 15, 10, 20 and 15 in their bit fields, or 0x586F528F, the same as for
    // second 30. An invalid date or a year outside 1980 to 2099 gives 0, which sorts first.
    if (!t.valid() || t.year < 1980 || t.year > 2099)
        return 0;
    return (std::int64_t{t.year - 1980} << 25) | (std::int64_t{t.month} << 21) |
           (std::int64_t{t.day} << 16) | (std::int64_t{t.hour} << 11) |
           (std::int64_t{t.minute} << 5) | (t.second / 2);
}

void TDM::DeleteEd(const Filter& condition) {
    // When the condition uses nothing but the two key fields, the touched pairs are read from
    // ed_period, one row each, instead of from all their records.
    DeleteEdWhere(std::string(OnlyKeyFields(condition) ? "ed_period" : "ed_blok"), condition.sql(),
                  condition);
}

void TDM::DeleteEdOfWells(const Filter& wells) {
    // The filter speaks of dskvag columns, so it stays inside the subselect; the outer Id_skv
    // exists in both ed_period and ed_blok, where the same text is run.
    const std::string inWells = "Id_skv IN (SELECT Id_skv FROM dskvag" + wells.whereClause() + ")";
    DeleteEdWhere("ed_period", inWells, wells);
}

// Deletes the records that match `where` and refreshes the kept periods of the blocks and wells
// it touched, which `touchedFrom` lists under the same condition.
void TDM::DeleteEdWhere(const std::string& touchedFrom, const std::string& where,
                        const Filter& values) {
    Transaction tx(Db());
    // Collected before the deletion, after which the records could no longer tell which pairs they
    // belonged to.
    std::vector<PeriodKey> touched;
    auto q =
        Db().prepare("SELECT DISTINCT Id_skv, Id_blok FROM " + touchedFrom + " WHERE " + where);
    values.bind(q);
    while (q.step())
        touched.emplace_back(asInt(q.getInt(0)), asInt(q.getInt(1)));
    // Must come before the DELETE, because it finds the files of a block through the block's rows
    // in ed_blok.
    ForgetWhatWasDeleted(touched);
    auto del = Db().prepare("DELETE FROM ed_blok WHERE " + where);
    values.bind(del);
    del.run();
    // Recounts after the deletion; a pair left without records loses its ed_period row.
    for (const PeriodKey& key : touched)
        RefreshPeriod(key.first, key.second);
    tx.commit();
}

// What the import keeps of the records about to be deleted goes with them: the waiting halves of
// records of those wells, which the next download would complete into a record of a deleted
// well, and the contents of the files of those blocks, so that the files, brought back, are read
// as new and restore every record, those joined across files included.
void TDM::ForgetWhatWasDeleted(const std::vector<PeriodKey>& touched) {
    // The LEFT JOIN keeps a well whose pad row is missing.
    Lease names(Cached("SELECT b.Dev, b.Log, k.N_kust, s.N_skv FROM dblok b, dskvag s "
                       "LEFT JOIN dkust k ON k.Id_kust = s.Id_kust "
                       "WHERE s.Id_skv = ? AND b.Id_blok = ?"));
    Lease files(Cached("UPDATE dfile SET Hash = NULL WHERE Hash IS NOT NULL AND Id_file IN "
                       "(SELECT DISTINCT Id_file FROM ed_blok WHERE Id_blok = ?)"));
    std::set<int> blocks;
    for (const auto& [well, block] : touched) {
        names->bind(1, well).bind(2, block);
        if (names->step()) {
            FragmentTable::ForgetWell(Db(), asInt(names->getInt(0)), asInt(names->getInt(1)),
                                      asInt(names->getInt(2)), asInt(names->getInt(3)));
        }
        // SQLite refuses to bind a statement that is still being stepped, so it is reset before
        // the next pair.
        names->reset();
        // A block shared by several wells comes up once per well, but its files need clearing
        // once.
        if (blocks.insert(block).second)
            files->bind(1, block).run();
    }
}

// While the outermost scope lives, WellKey answers from memory without asking the database. End
// the scope before wells are removed or their insertion is rolled back, or records would be given
// ids that no longer exist.
TDM::WellKeyScope::WellKeyScope(TDM& dm) : dm_(dm), owner_(!dm.wellKeys_) {
    if (owner_)
        dm_.wellKeys_.emplace();
}

TDM::WellKeyScope::~WellKeyScope() {
    if (owner_)
        dm_.wellKeys_.reset();
}

int TDM::WellKey(int nKust, int nSkv) {
    if (!wellKeys_)
        return FindOrAddWell(nSkv, FindOrAddPad(nKust));
    const std::pair<int, int> numbers{nKust, nSkv};
    if (auto it = wellKeys_->find(numbers); it != wellKeys_->end())
        return it->second;
    const int idSkv = FindOrAddWell(nSkv, FindOrAddPad(nKust)); // a failure is not remembered
    wellKeys_->emplace(numbers, idSkv);
    return idSkv;
}

void TDM::AddEd(int Id_file, int Idkust, int NSkv, int Id_blok, int Id_buf, int Pzu, int AdrPzu,
                const DateTime& DT, std::int64_t AdrSrc, std::string_view Buf) {
    // Despite its name, Idkust is a pad number, not a row id: it is looked up in N_kust, and a
    // missing pad or well is added.
    const int idSkv = WellKey(Idkust, NSkv);
    Lease q(Cached("INSERT INTO ed_blok (Id_blok, Id_skv, DT, ValDT, Buf, AdrSrc, Id_file, Id_buf, "
                   "Pzu, Tag, AdrPzu) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q->bind(1, Id_blok).bind(2, idSkv).bind(3, DT).bind(4, ValDT(DT)).bind(5, Buf);
    q->bind(6, AdrSrc).bind(7, Id_file).bind(8, Id_buf).bind(9, Pzu).bind(10, NSkv == 0 ? 1 : 0);
    q->bind(11, AdrPzu);
    try {
        q->run();
    } catch (const platform::sql::Error& e) {
        // A unique violation means the record is already stored, as when the same memory is read
        // again. That is no failure: at most its milliseconds are raised, and the period is left
        // alone so that the record is not counted twice. Other errors go to the caller.
        if (!e.isUniqueViolation())
            throw;
        if (DT.msec > 0)
            RaiseEdMsec(idSkv, Id_blok, Id_buf, DT, Buf);
        return;
    }
    NotePeriod(idSkv, Id_blok, Id_buf, DT);
}

void TDM::RaiseEdMsec(int Id_skv, int Id_blok, int Id_buf, const DateTime& DT,
                      std::string_view Buf) {
    // ValDT leads to the row through the index but covers two seconds, so the first 19 characters
    // of DT must match as well. Milliseconds only grow: a stored .100 becomes .400, while a later
    // .050 changes nothing.
    Lease q(Cached("UPDATE ed_blok SET DT = ? WHERE ValDT = ? AND Id_blok = ? AND Id_buf = ? "
                   "AND Id_skv = ? AND Buf = ? AND substr(DT, 1, 19) = ? AND DT < ?"));
    const std::string text = DT.text();
    q->bind(1, DT).bind(2, ValDT(DT)).bind(3, Id_blok).bind(4, Id_buf).bind(5, Id_skv);
    q->bind(6, Buf).bind(7, std::string_view(text).substr(0, 19)).bind(8, DT);
    q->run();
}

// The bounds work in 2-second steps, so `to` at 10:00:04 lets in 10:00:05; a caller that needs
// exact limits compares the date it is handed. Undated records are passed over, and the search
// stops at the first true from `each`.
bool TDM::AnyEd(int Id_blok, int Pzu, const DateTime& from, const DateTime& to,
                const std::function<bool(int, const DateTime&, std::string_view)>& each) {
    // By time first (idxDTblok): the records of a day or two among all of the block's. The
    // unary + keeps the planner off idxBlok.
    Lease q(Cached("SELECT AdrPzu, DT, Buf FROM ed_blok WHERE ValDT BETWEEN ? AND ? "
                   "AND +Id_blok = ? AND Pzu = ? AND Id_buf <> 255"));
    q->bind(1, ValDT(from)).bind(2, ValDT(to)).bind(3, Id_blok).bind(4, Pzu);
    while (q->step()) {
        const std::optional<DateTime> dt = q->getDateTime(1);
        if (dt && each(asInt(q->getInt(0)), *dt, q->getText(2)))
            return true;
    }
    return false;
}

bool TDM::HoldsEd(int Id_blok, int Pzu, int AdrPzu, const DateTime& DT, std::string_view Buf) {
    // The well is not compared, so a record counts as held whichever well it was stored under.
    Lease q(Cached("SELECT 1 FROM ed_blok WHERE ValDT = ? AND Id_blok = ? AND Buf = ? AND Pzu = ? "
                   "AND AdrPzu = ? AND substr(DT, 1, 19) = ? LIMIT 1"));
    q->bind(1, ValDT(DT)).bind(2, Id_blok).bind(3, Buf).bind(4, Pzu).bind(5, AdrPzu);
    q->bind(6, DT.text().substr(0, 19)); // the whole second
    return q->step();
}

std::int64_t TDM::CountEd(const Filter& filter) {
    auto q = Db().prepare("SELECT count(*) FROM ed_blok WHERE " + filter.sql());
    filter.bind(q);
    // count(*) returns exactly one row, zero included, so the result of step() needs no test.
    q.step();
    return q.getInt(0);
}

void TDM::ForEachEd(const Filter& filter, const std::function<void(const EdRow&)>& row) {
    // Prepared for each call because the text depends on the filter. The query is still open while
    // `row` runs, so the callback should not change ed_blok: SQLite leaves undefined whether such
    // changes show up in the rest of the walk.
    auto q = Db().prepare("SELECT " + std::string(kEdColumns) + " FROM ed_blok WHERE " +
                          filter.sql() + std::string(kEdOrder));
    filter.bind(q);
    while (q.step())
        row(readEd(q));
}

std::optional<EdRow> TDM::EdAt(const Filter& filter, bool last) {
    // Undated records have ValDT 0, so FirstEd returns one of them before any dated record unless
    // the filter excludes them.
    auto q = Db().prepare("SELECT " + std::string(kEdColumns) + " FROM ed_blok WHERE " +
                          filter.sql() + std::string(last ? kEdOrderDesc : kEdOrder) + " LIMIT 1");
    filter.bind(q);
    if (!q.step())
        return std::nullopt;
    return readEd(q);
}

std::optional<EdRow> TDM::FirstEd(const Filter& filter) {
    return EdAt(filter, false);
}

std::optional<EdRow> TDM::LastEd(const Filter& filter) {
    return EdAt(filter, true);
}

} // namespace info
