// The per-well load over damaged stored records: a block's rows in a real database whose Buf
// texts are fuzzed, then the window's load core (the period's records decoded into Par with the
// state timeline following) and the event table. Input: records, each a kind byte (buffer id
// and how its bytes are stored), a minute, a length and that many bytes. The database is made
// once and kept in memory; each execution's rows are rolled back when it ends.
#include "main/store/O_cfg.h"
#include "main/views/Protocols.h"
#include "main/views/TimelineLoad.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/memory_store.h"
#include "tests/main/views/well_fixture.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace info;
using namespace testsupport;

namespace {

constexpr int kBlok = 1;
constexpr std::array<int, 8> kBufIds = {
    well::kParamBuf, well::kStartBuf, well::kFaultBuf, well::kShortBuf, well::kParamBuf, 0, 255,
    kUnknownBufId};
constexpr std::uint8_t kRawText = 0x08; // the bytes are the stored text as they stand

std::string Hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

const platform::DateTime kBase{2011, 2, 1, 10, 0, 0, 0};

struct Fixture {
    viewstest::WellStation st;
    // The pad and the well are there, with no record under them.
    Fixture() {
        st.AddText(kBlok, kBase, well::kParamBuf, "00");
        st.db->dm.DeleteEd(st.BlockFilter(kBlok));
        fuzz::MoveIntoMemory(st.db->dm.Db());
    }

    // Files the input's records.
    void File(fuzz::Reader& r) {
        TDM& dm = st.db->dm;
        platform::sql::Transaction tx(dm.Db());
        while (!r.empty()) {
            const std::uint8_t kind = r.u8();
            const int minute = r.u8();
            const std::span<const std::uint8_t> bytes = r.take(r.u8());
            const std::string text = kind & kRawText ? std::string(fuzz::text(bytes)) : Hex(bytes);
            const platform::DateTime dt = platform::DateTime::fromMsecs(
                kBase.msecs() + std::int64_t{minute} * 60000 + (kind >> 4) * 1000);
            st.AddText(kBlok, dt, kBufIds[kind & 7], text);
        }
        tx.commit();
    }
};

std::int64_t ParRows(TDM& dm) {
    std::int64_t n = 0;
    dm.ForEachWork(WorkTable::Par, {}, [&](const WorkRow& row) {
        fuzz::expect(row.DT.has_value(), "a Par row has its date");
        ++n;
    });
    return n;
}

void Check(Fixture& f) {
    TDM& dm = f.st.db->dm;
    TCfg& cfg = f.st.db->cfg;
    TWellSession session;
    if (session.InitScv(dm, f.st.BlockFilter(kBlok), "fuzz") != 1)
        return;
    fuzz::expect(!session.AddDiap(), "the data range is a sound period");
    const std::int64_t stored = dm.CountEd(session.RecordFilter);

    TimelineObserver timeline;
    LoadObserver* const observers[] = {&timeline};
    NullLoadProgress progress;
    const LoadSummary first = LoadRecords(dm, cfg, session, progress, observers);
    fuzz::expect(first.records == stored, "the whole range selects every record");
    fuzz::expect(first.decoded <= first.records && first.parRows <= first.decoded, "load counters");
    fuzz::expect(ParRows(dm) == first.parRows, "one Par row per parameter record");
    const StateSums& sums = timeline.Timeline().Sums();
    for (const double days : {sums.unknown, sums.stopped, sums.running, sums.noPower})
        fuzz::expect(std::isfinite(days) && days >= 0, "state sums");

    // The counters of the description start afresh: a second load makes the same rows.
    const LoadSummary second = LoadRecords(dm, cfg, session, progress);
    fuzz::expect(second.records == first.records && second.decoded == first.decoded &&
                     second.parRows == first.parRows,
                 "a load again gives the same");

    const EventTableSummary events = RebuildEventTable(dm, cfg, session.RecordFilter);
    fuzz::expect(events.records == stored, "the event table reads every record");
    fuzz::expect(events.eventRows + events.paramRows <= events.records, "event counters");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    const fuzz::RolledBack run(fixture.st.db->dm.Db());
    fuzz::Reader r({data, size});
    fixture.File(r);
    Check(fixture);
    return 0;
}
