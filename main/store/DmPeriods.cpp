/*
 * Maintains ed_period, the summary of ed_blok per well and block, and answers the tree's questions
 * from it. New records come in through NotePeriod, which updates the table at once or, while a
 * PeriodScope is open, gathers sums in periods_ for Flush to write. Deletions cannot be taken off
 * a first or last date, so RefreshPeriod recounts the pair instead. Gathered sums are not visible
 * to BlocksOfWell or Period until they are flushed, and Flush belongs before the commit of the
 * records it counts.
 */
#include "main/store/O_dm.h"

#include "main/store/DmStatement.h"

#include <exception>

namespace info {

using dm::asInt;
using dm::Lease;
using platform::DateTime;
using platform::sql::Transaction;

// ---- kept periods

namespace {

// Aggregates of the records of known types (Id_buf <> 255) per block and well.
constexpr std::string_view kPeriodAggregates =
    "count(Id_buf <> 255 OR NULL), count(Id_buf <> 255 AND DT IS NULL OR NULL), "
    "min(CASE WHEN Id_buf <> 255 THEN DT END), max(CASE WHEN Id_buf <> 255 THEN DT END)";

} // namespace

// Deletes and refills in one transaction, so the emptied table is never committed by itself. In
// the aggregates, "false OR NULL" is NULL, which count() skips, so only matching records are
// counted.
void TDM::RebuildPeriods() {
    Transaction tx(Db());
    Db().exec("DELETE FROM ed_period");
    Db().exec("INSERT INTO ed_period (Id_skv, Id_blok, Records, NullDates, First, Last) "
              "SELECT Id_skv, Id_blok, " +
              std::string(kPeriodAggregates) +
              " FROM ed_blok WHERE Id_skv IS NOT NULL AND Id_blok IS NOT NULL "
              "GROUP BY Id_skv, Id_blok");
    tx.commit();
}

// Call it with nothing gathered for the pair: it counts the stored records, and a later Flush
// would add the same ones again.
void TDM::RefreshPeriod(int Id_skv, int Id_blok) {
    {
        // An aggregate without GROUP BY returns a row even when nothing matches, so without this
        // test a pair with no records would keep a row of zeros.
        Lease any(Cached("SELECT 1 FROM ed_blok WHERE Id_skv = ? AND Id_blok = ? LIMIT 1"));
        any->bind(1, Id_skv).bind(2, Id_blok);
        if (!any->step()) {
            Lease drop(Cached("DELETE FROM ed_period WHERE Id_skv = ? AND Id_blok = ?"));
            drop->bind(1, Id_skv).bind(2, Id_blok).run();
            return;
        }
    }
    Lease q(Cached("INSERT OR REPLACE INTO ed_period (Id_skv, Id_blok, Records, NullDates, "
                   "First, Last) SELECT ?1, ?2, " +
                   std::string(kPeriodAggregates) +
                   " FROM ed_blok WHERE Id_skv = ?1 AND Id_blok = ?2"));
    q->bind(1, Id_skv).bind(2, Id_blok).run();
}

void TDM::AddToPeriod(const PeriodKey& key, const PeriodChange& change) {
    // Counts add up and the dates only widen: 3 records from 5 January plus 2 from 2 January give
    // 5 from 2 January. A change without dates brings NULL, whose comparison is not true, so the
    // kept dates stay.
    Lease q(
        Cached("INSERT INTO ed_period (Id_skv, Id_blok, Records, NullDates, First, Last) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (Id_skv, Id_blok) DO UPDATE SET "
               "Records = Records + excluded.Records, NullDates = NullDates + excluded.NullDates, "
               "First = CASE WHEN First IS NULL OR excluded.First < First "
               "THEN coalesce(excluded.First, First) ELSE First END, "
               "Last = CASE WHEN Last IS NULL OR excluded.Last > Last "
               "THEN coalesce(excluded.Last, Last) ELSE Last END"));
    q->bind(1, key.first).bind(2, key.second).bind(3, change.records).bind(4, change.nullDates);
    q->bind(5, change.first).bind(6, change.last).run();
}

void TDM::PeriodChange::Add(int Id_buf, const DateTime& DT) {
    if (Id_buf == 255)
        return;
    ++records;
    if (!DT.valid()) {
        ++nullDates;
        return;
    }
    if (!first || DT < *first) // valid date-times compare as their stored texts sort
        first = DT;
    if (!last || DT > *last)
        last = DT;
}

// Only the outermost scope owns the map. An inner one finds periods_ set, and its Flush and
// destructor do nothing.
TDM::PeriodScope::PeriodScope(TDM& dm) : dm_(dm), owner_(!dm.periods_) {
    if (owner_)
        dm_.periods_.emplace();
}

TDM::PeriodScope::~PeriodScope() {
    if (!owner_)
        return;
    // While an exception unwinds, the gathered sums are dropped, not written. An exception leaving
    // the destructor would end the program, hence the catch.
    if (std::uncaught_exceptions() == 0) {
        try {
            Flush();
        } catch (...) {
            // Flush before committing to hear of a failure.
        }
    }
    dm_.periods_.reset();
}

void TDM::PeriodScope::Flush() {
    if (!owner_ || !dm_.periods_)
        return;
    // The map is emptied before the writing starts, so a Flush that fails halfway is not repeated
    // by the destructor, which would add the first sums twice.
    auto gathered = std::move(*dm_.periods_);
    dm_.periods_->clear();
    for (const auto& [key, change] : gathered)
        dm_.AddToPeriod(key, change);
}

void TDM::NotePeriod(int Id_skv, int Id_blok, int Id_buf, const DateTime& DT) {
    const PeriodKey key{Id_skv, Id_blok};
    // operator[] makes the entry even when Add skips Id_buf 255, so a block with only such records
    // still gets a row, with Records 0, as in RebuildPeriods.
    if (periods_) {
        (*periods_)[key].Add(Id_buf, DT);
        return;
    }
    PeriodChange change;
    change.Add(Id_buf, DT);
    AddToPeriod(key, change);
}

// Both come from the kept periods: a row per node, however many records there are.
std::vector<int> TDM::BlocksOfWell(int Id_skv) {
    Lease q(Cached("SELECT Id_blok FROM ed_period WHERE Id_skv = ? ORDER BY Id_blok"));
    q->bind(1, Id_skv);
    std::vector<int> ids;
    while (q->step())
        ids.push_back(asInt(q->getInt(0)));
    return ids;
}

std::optional<BlockPeriod> TDM::Period(int Id_blok, int Id_skv) {
    Lease q(Cached("SELECT Records, NullDates, First, Last FROM ed_period "
                   "WHERE Id_skv = ? AND Id_blok = ?"));
    q->bind(1, Id_skv).bind(2, Id_blok);
    // BlocksOfWell lists blocks with Records 0 too; for those there is no period to give.
    if (!q->step() || q->getInt(0) == 0)
        return std::nullopt;
    // An empty date comes first, as in a plain "order by dt".
    const std::optional<DateTime> first = q->getInt(1) > 0 ? std::nullopt : q->getDateTime(2);
    return BlockPeriod{first, q->getDateTime(3)};
}

} // namespace info
