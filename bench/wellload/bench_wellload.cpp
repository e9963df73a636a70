// The per-well window's load against its storage ceiling, and its memory against the rows.
//
// A generated block of 100,000 stored records (imported by the real import) is loaded by the
// window's load: Par filled, the parameter table, the event table rebuilt, the full protocol and
// the period's events opened. In the same run a ceiling reads the same records in order, decodes
// each once and inserts the same Par rows and the same event rows by two prepared statements in
// one transaction.
// Each run is a fresh process, so that its peak memory can be read; loads of a quarter, a half
// and all of the records show how memory follows the rows.
#include "main/store/O_buf.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/views/Protocols.h"
#include "main/views/WellLoad.h"
#include "main/views/WellSession.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/well_station.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = 100'000;
constexpr int kStepSeconds = 10;
const platform::DateTime kStart{2012, 3, 1, 0, 0, 0, 0};

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Takes Id_skv and Id_blok from the first stored record, so the import must have stored at least
// one before this is called.
platform::sql::Filter BlockFilter(TDM& dm) {
    const auto first = dm.FirstEd({});
    return platform::sql::Filter()
        .eq("Id_skv", std::int64_t{first->Id_skv})
        .eq("Id_blok", std::int64_t{first->Id_blok})
        .ne("Id_buf", std::int64_t{255});
}

// A session over the first `records` records of the block.
TWellSession Session(TDM& dm, int records) {
    TWellSession s;
    s.InitScv(dm, BlockFilter(dm), "bench");
    // The period ends on its last record, hence records - 1: 25,000 records end 249,990 seconds
    // after kStart, on 3 March 2012 at 21:26:30.
    const auto last = platform::DateTime::fromMsecs(kStart.msecs() + std::int64_t{records - 1} *
                                                                         kStepSeconds * 1000);
    s.Edits = {EditDateText(kStart), EditTimeText(kStart), EditDateText(last), EditTimeText(last)};
    s.AddDiap();
    return s;
}

// Goes through the pipe from child to parent as raw bytes, so it must stay trivially copyable: no
// strings, pointers or containers.
struct Result {
    double seconds = 0;
    std::int64_t records = 0;
    std::int64_t rows = 0;     // Par
    std::int64_t dataRows = 0; // the event table
    std::int64_t fullRows = 0; // the full protocol (the load only)
};

// The window's load with its protocols, as LoadScv runs them.
Result Load(InfoDatabase& store, int records) {
    // The session is built before the clock starts and the event rows are counted after it stops,
    // so neither is in the measured time.
    TWellSession s = Session(store.dm, records);
    NullLoadProgress progress;
    WellProtocols protocols;
    const auto start = Clock::now();
    const LoadSummary summary = LoadWell(store.dm, store.cfg, s, protocols, progress);
    const double seconds = Seconds(start);
    std::int64_t data = 0;
    store.dm.ForEachWorkKey(WorkTable::Data, {}, [&](const WorkKey&) { ++data; });
    return {seconds, summary.records, summary.parRows, data,
            static_cast<std::int64_t>(protocols.Full().Size())};
}

// Binds every field of a work row after Id_data, in table order.
void BindWork(platform::sql::Statement& insert, const WorkRow& row) {
    // The insert's column list also leaves out field 0, so field i of the row is parameter i of
    // the statement.
    for (int i = 1; i < static_cast<int>(kWorkFields.size()); ++i) {
        const platform::sql::Value v = row.At(i);
        if (std::holds_alternative<std::monostate>(v))
            insert.bind(i, nullptr);
        else if (const auto* n = std::get_if<std::int64_t>(&v))
            insert.bind(i, *n);
        else if (const auto* t = std::get_if<platform::DateTime>(&v))
            insert.bind(i, *t);
        else
            insert.bind(i, std::get<std::string>(v));
    }
}

// The ceiling: the same records read in order, decoded, and the same rows inserted by one
// prepared statement in one transaction, every lookup done once beforehand.
Result Ceiling(InfoDatabase& store, int records) {
    const TWellSession s = Session(store.dm, records);
    TCfg& cfg = store.cfg;
    auto& db = store.dm.Db();
    // The session is again left out of the time; the deletes, the lookups, the whole loop and the
    // commit are in it.
    const auto start = Clock::now();
    platform::sql::Transaction tx(db);
    // Both tables may hold rows of an earlier run on the same store; without the deletes this
    // run's rows would be added to them.
    db.exec("DELETE FROM Par");
    db.exec("DELETE FROM data");
    std::string columns;
    std::string marks;
    for (std::size_t i = 1; i < kWorkFields.size(); ++i) {
        columns += (i > 1 ? ", " : "") + platform::sql::quoteIdentifier(kWorkFields[i]);
        marks += i > 1 ? ", ?" : "?";
    }
    auto insert = db.prepare("INSERT INTO Par (" + columns + ") VALUES (" + marks + ")");
    auto insertData = db.prepare("INSERT INTO data (" + columns + ") VALUES (" + marks + ")");
    const std::vector<ReestrRow> reestr = store.dm.Reestr();
    const EventRowBuilder events(cfg, reestr);
    platform::sql::Filter filter = s.RecordFilter;
    // Narrows a copy of the session's record filter to its period. The same object writes the SQL
    // and binds its values, so it must not change between prepare and bind.
    filter.all(s.Bound().Filter("DT"));
    auto select = db.prepare("SELECT Buf, DT, Id_buf, Id_blok FROM ed_blok WHERE " + filter.sql() +
                             " ORDER BY ValDT, Id_blok, Id_buf, Id_skv, Buf");
    filter.bind(select);

    // Looked up once but kept as pointers: each Par row reads the value a parameter holds after
    // that record's decoding. An entry may be null.
    std::array<const TPar*, kChannelCount> channel{};
    for (int m = 0; m < kChannelCount; ++m)
        channel[m] = ChannelParam(&cfg, kChannels[m].param);
    std::array<const TPar*, kParValueColumns.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = ChannelParam(&cfg, kParValueColumns[i].param);
    const TPar* regim = ChannelParam(&cfg, kRegimParam);
    // One value serves every row, because BlockFilter keeps the select to the block of that same
    // first record.
    const int po = store.dm.Blok(store.dm.FirstEd({})->Id_blok)->PO;
    std::map<int, std::array<bool, kChannelCount>> carried;

    Result r;
    while (select.step()) {
        ++r.records;
        const std::string text = select.getText(0);
        // The first two characters of the stored text are the code in hexadecimal: "1A" gives 26.
        const int kod = std::stoi(text.substr(0, 2), nullptr, 16);
        int index = 0;
        if (!cfg.FindBuf(kod, index))
            continue;
        // Refers to the configuration's own buffer object, which the next record of the same code
        // decodes over, so everything needed from it is read within this pass.
        TBufPar& buf = *cfg.Bufs[index];
        buf.DecodeBuf(text);
        const std::string parText = buf.BufText();
        buf.CountBuf();
        bool found = false;
        std::string protText = buf.ProtText(found);
        const bool param = buf.Ftag & (ibPar | ibParPch);
        // An event row needs a found text and a shown first member. A buffer with a parameter flag
        // also needs state 4, and then gives a row in both tables; in other states it gives only
        // its Par row.
        if (found && !buf.members.empty() && buf.members[0]->Shown() &&
            (!param || buf.state == 4)) {
            const EdRow rec{
                0, 0, 0, select.getDateTime(1), 0, text, 0, 0, static_cast<int>(select.getInt(2))};
            BindWork(insertData, param ? events.ParamRow(rec, buf, std::move(protText))
                                       : events.EventRow(rec, buf, std::move(protText)));
            insertData.run();
            ++r.dataRows;
        }
        if (!param)
            continue;
        auto it = carried.find(kod);
        // FindParInBuf runs only for the first Par record of each code; later ones reuse the
        // stored flags.
        if (it == carried.end()) {
            std::array<bool, kChannelCount> c{};
            for (int m = 0; m < kChannelCount; ++m) {
                int i = 0, o = 0;
                // A channel without a parameter gives false, and the insert loop skips it, so its
                // null pointer is not dereferenced there.
                c[m] = channel[m] && cfg.FindParInBuf(kod, channel[m]->number, i, o);
            }
            it = carried.emplace(kod, c).first;
        }
        // The statement is reused for every row, so columns this record does not fill are set to
        // NULL first; otherwise they could keep the previous row's values.
        for (int i = 1; i <= static_cast<int>(kWorkFields.size()) - 1; ++i)
            insert.bind(i, nullptr);
        insert.bind(1, select.getDateTime(1)).bind(2, select.getInt(2)).bind(3, buf.name);
        if (!parText.empty())
            insert.bind(4, parText);
        insert.bind(5, ValueText(*regim));
        for (int m = 0; m < kChannelCount; ++m) {
            if (!it->second[m])
                continue;
            const auto* calc = dynamic_cast<const TCalcPar*>(channel[m]);
            // Only channel 1 with a TCalcPar parameter stores the rounded calcValue; the other
            // channels store value as it stands.
            insert.bind(kChannels[m].parField,
                        m == 1 && calc ? RoundHalfEven(calc->calcValue) : channel[m]->value);
            if (kChannels[m].colourField >= 0)
                insert.bind(kChannels[m].colourField,
                            m == 0 ? std::int64_t{0} : std::int64_t{kChannels[m].colour});
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            insert.bind(kParValueColumns[i].field, static_cast<std::int64_t>(ParValue(values[i])));
        insert.bind(kParTagField, po);
        insert.run();
        ++r.rows;
    }
    tx.commit();
    r.seconds = Seconds(start);
    return r;
}

struct ChildResult {
    Result result;
    long maxRssKb = 0;
};

// Runs one load or ceiling in a fresh process of this program.
ChildResult InChild(const std::string& program, const char* what, int records) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0)
        throw std::runtime_error("pipe");
    const std::string n = std::to_string(records);
    // The new program inherits the pipe's write end across exec and learns its number from the
    // command line.
    const std::string out = std::to_string(pipeFd[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFd[0]);
        ::execl("/proc/self/exe", "bench_wellload", what, program.c_str(), n.c_str(), out.c_str(),
                nullptr);
        // Reached only when execl fails. _Exit skips exit handlers and stdio flushing, so output
        // the parent has buffered is not printed twice.
        std::_Exit(127);
    }
    ::close(pipeFd[1]);
    ChildResult r;
    // The parent has closed its write end, so a child that dies without writing makes read return
    // 0 instead of blocking.
    const bool got =
        ::read(pipeFd[0], &r.result, sizeof r.result) == static_cast<ssize_t>(sizeof r.result);
    ::close(pipeFd[0]);
    int status = 0;
    // wait4 reports the usage of this one child, not a maximum over all children so far; on Linux
    // ru_maxrss is in KiB.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(what) + " run failed");
    r.maxRssKb = usage.ru_maxrss;
    return r;
}

// Exit code 0 means the whole Result was written. An exception is not caught here: the process
// then ends abnormally and InChild throws in the parent.
int ChildMain(const std::string& what, const char* program, int records, int outFd) {
    InfoDatabase store(program);
    const Result r = what == "--load" ? Load(store, records) : Ceiling(store, records);
    return ::write(outFd, &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1;
}

double Rate(const Result& r) {
    return static_cast<double>(r.records) / r.seconds;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Five values give v[2], the true middle; an even count gives the upper of the two middle
    // values, and v must not be empty.
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // InChild passes exactly four arguments after the program name, so five marks a child run.
    if (argc == 5)
        return ChildMain(argv[1], argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    try {
        ProgramFolder folder{WellDescription()};
        const std::string program = folder.programPath().string();
        {
            // The store lives only in this block, so it is destroyed before the first child opens
            // the same program.
            InfoDatabase store(program);
            WriteWellFiles(store.cfg.InDir, WellRecords(kRecords, kStart, kStepSeconds, 12, 3));
            if (!ImportFolder(store.dm, store.cfg))
                throw std::runtime_error("import failed");
            const std::int64_t stored = store.dm.CountEd(BlockFilter(store.dm));
            std::printf("block: %lld stored records\n", static_cast<long long>(stored));
            if (stored != kRecords)
                throw std::runtime_error("the import did not store every generated record");
        }
        std::vector<double> loads, ceilings;
        Result last;
        long loadRss = 0;
        for (int round = 0; round < 5; ++round) {
            // Load and ceiling alternate, so a slow drift in the machine's speed touches both
            // medians alike.
            const ChildResult l = InChild(program, "--load", kRecords);
            const ChildResult c = InChild(program, "--ceiling", kRecords);
            // The ratio means something only when both sides wrote equally many rows; counts are
            // compared, not contents.
            if (l.result.rows != c.result.rows || l.result.dataRows != c.result.dataRows)
                throw std::runtime_error("the load and the ceiling wrote different rows");
            loads.push_back(Rate(l.result));
            ceilings.push_back(Rate(c.result));
            last = l.result;
            loadRss = l.maxRssKb;
        }
        const double load = Median(loads), ceiling = Median(ceilings);
        std::printf("load: %lld records, %lld Par rows, %lld event table rows, %lld full "
                    "protocol rows, %.0f records/s (median of 5)\n",
                    static_cast<long long>(last.records), static_cast<long long>(last.rows),
                    static_cast<long long>(last.dataRows), static_cast<long long>(last.fullRows),
                    load);
        std::printf("ceiling (read, decode once, Par and event rows by two prepared inserts, one "
                    "transaction): %.0f records/s\n",
                    ceiling);
        std::printf("load / ceiling: %.2f\n", load / ceiling);
        for (int part : {kRecords / 4, kRecords / 2}) {
            const ChildResult m = InChild(program, "--load", part);
            std::printf("load of %d records: %lld Par rows, peak memory %ld KiB\n", part,
                        static_cast<long long>(m.result.rows), m.maxRssKb);
        }
        // Uses the last round's row count and memory instead of running the full load again.
        std::printf("load of %d records: %lld Par rows, peak memory %ld KiB\n", kRecords,
                    static_cast<long long>(last.rows), loadRss);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_wellload: %s\n", e.what());
        return 1;
    }
    return 0;
}
