/*
 * Runs the import over a folder with no window and reads back, as plain strings, what it left in
 * the database. A test first gets a configuration and a started data module, either its own or the
 * globals, then imports into that module and queries it. The two period queries build the same
 * line shape through one helper, so their lists compare directly.
 */
#include "tests/support/import_run.h"

namespace fs = std::filesystem;

namespace testsupport {

std::string ControllerDescription() {
    return std::string(kShortRecordSections) + std::string(kLongRecordSections);
}

std::string ControllerAndConverterDescription() {
    return ControllerDescription() + "[3]\ntip=3\nkod=$50\n[102]\ntip=4\n0=3\n1=10\n2=10\n";
}

GenHeader DeviceHeader(std::uint8_t dev, int log) {
    GenHeader h;
    h.dev = dev;
    h.log = log;
    h.pzu = 3;
    // Other device codes keep the generator's defaults for these three fields.
    if (dev == 0x4D) {
        h.layoutB = true;
        h.type = 2;
        h.po = 202;
    }
    return h;
}

InfoDatabase::InfoDatabase(const fs::path& programPath) : cfg(programPath.string()) {
    dm.Start(cfg.DataDir, cfg.DataExists);
}

bool ImportFolder(info::TDM& dm, const info::TCfg& cfg) {
    return ImportFolder(dm, cfg, cfg.InDir);
}

bool ImportFolder(info::TDM& dm, const info::TCfg& cfg, const fs::path& folder) {
    NullImportView view;
    info::Importer importer(dm, cfg, view);
    importer.InFolder = folder.string();
    return importer.AssembleData();
}

void StartInfoGlobals(const fs::path& programPath) {
    // The configuration comes first because Start takes its data folder from it. A second call
    // replaces both objects, so references to the earlier ones go stale.
    info::Cfg = std::make_unique<info::TCfg>(programPath.string());
    info::DM = std::make_unique<info::TDM>();
    info::DM->Start(info::Cfg->DataDir, info::Cfg->DataExists);
}

platform::sql::Filter FirstBlockFilter(info::TDM& dm) {
    const auto first = dm.FirstEd({});
    if (!first)
        return {};
    return platform::sql::Filter()
        .eq("Id_skv", std::int64_t{first->Id_skv})
        .eq("Id_blok", std::int64_t{first->Id_blok})
        .ne("Id_buf", std::int64_t{255});
}

std::vector<std::string> StoredBufs(info::TDM& dm, const platform::sql::Filter& filter) {
    std::vector<std::string> bufs;
    dm.ForEachEd(filter, [&](const info::EdRow& row) {
        if (row.Id_buf != info::kUnknownBufId)
            bufs.push_back(row.Buf);
    });
    return bufs;
}

std::vector<std::string> Texts(platform::sql::Database& db, const std::string& sql) {
    auto q = db.prepare(sql);
    std::vector<std::string> rows;
    while (q.step())
        rows.push_back(q.getText(0));
    return rows;
}

std::vector<std::string> KeptPeriods(platform::sql::Database& db) {
    // In SQL, joining NULL to text gives NULL, so without ifnull a block with no dates would lose
    // its whole line.
    return Texts(db, "SELECT Id_skv || '|' || Id_blok || '|' || Records || '|' || NullDates || "
                     "'|' || ifnull(First, '') || '|' || ifnull(Last, '') FROM ed_period "
                     "ORDER BY Id_skv, Id_blok");
}

std::vector<std::string> PeriodsOfRecords(platform::sql::Database& db) {
    // count skips NULL, and a false condition OR NULL is NULL, so only rows that meet the
    // condition count. Rows of buffers 100, 100 without a date, and 255 give 2 records and 1 null
    // date. A block holding only 255 rows still yields a line, with 0, 0 and two empty dates.
    return Texts(db, "SELECT Id_skv || '|' || Id_blok || '|' || count(Id_buf <> 255 OR NULL) || "
                     "'|' || count(Id_buf <> 255 AND DT IS NULL OR NULL) || '|' || "
                     "ifnull(min(CASE WHEN Id_buf <> 255 THEN DT END), '') || '|' || "
                     "ifnull(max(CASE WHEN Id_buf <> 255 THEN DT END), '') FROM ed_blok "
                     "GROUP BY Id_skv, Id_blok ORDER BY Id_skv, Id_blok");
}

std::vector<std::string> StoredHexes(const std::vector<GenRecord>& records) {
    std::vector<std::string> hexes;
    for (const GenRecord& r : records)
        hexes.push_back(StoredHex(r));
    return hexes;
}

std::set<std::string> FileNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace testsupport
