/*
 * Fills a database with a small fixed station for tests. The data module is started first; then
 * pads, wells and blocks are created, because each insert returns the id that the next rows refer
 * to. The records come last, tying a well to a block.
 */
#include "tests/support/station_db.h"

namespace fs = std::filesystem;

namespace testsupport {

platform::DateTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
    return {y, mo, d, h, mi, s, ms};
}

// The id must be read before anything else is inserted on this connection.
int addPad(info::TDM& dm, int number, const std::string& name) {
    auto st = dm.Db().prepare("INSERT INTO dkust (Id_boss, Id_mesto, N_kust, Name) "
                              "VALUES (0, 0, ?, ?)");
    st.bind(1, number).bind(2, name).run();
    return static_cast<int>(dm.Db().lastInsertId());
}

int addWell(info::TDM& dm, int idKust, int number, const std::string& name) {
    auto st = dm.Db().prepare("INSERT INTO dskvag (N_skv, Id_kust, Name) VALUES (?, ?, ?)");
    st.bind(1, number).bind(2, idKust).bind(3, name).run();
    return static_cast<int>(dm.Db().lastInsertId());
}

// The time is stored twice, as given and through ValDT, and both must come from the same moment.
// The period is refreshed after the insert so that it can take in the new row.
void addRecord(info::TDM& dm, int idSkv, int idBlok, int idBuf, const platform::DateTime& dt) {
    auto st = dm.Db().prepare("INSERT INTO ed_blok (Id_blok, Id_skv, DT, ValDT, Buf, AdrSrc, "
                              "Id_file, Id_buf, Pzu, Tag, AdrPzu) "
                              "VALUES (?, ?, ?, ?, '00', 0, 1, ?, 0, 0, 0)");
    st.bind(1, idBlok).bind(2, idSkv).bind(3, dt).bind(4, info::ValDT(dt)).bind(5, idBuf).run();
    dm.RefreshPeriod(idSkv, idBlok);
}

Station buildStation(info::TDM& dm) {
    Station s{};
    // Inserted out of number order, so the tree must sort them.
    s.pad5a = addPad(dm, 5);
    s.pad12 = addPad(dm, 12);
    s.pad0 = addPad(dm, 0);
    s.pad5b = addPad(dm, 5);
    s.well7 = addWell(dm, s.pad12, 7);
    s.well3 = addWell(dm, s.pad12, 3);
    s.well0 = addWell(dm, s.pad0, 0);
    s.ksu = dm.AddBlok(54, 1, "", 105);
    s.pch = dm.AddBlok(77, 2, "", 110);
    s.odd = dm.AddBlok(99, 4, "", 300);
    // Well 3 gets its records out of date order, and well 7 gets none.
    addRecord(dm, s.well3, s.ksu, 255, at(2009, 12, 31, 23, 0, 0));
    addRecord(dm, s.well3, s.ksu, 1, at(2010, 2, 3));
    addRecord(dm, s.well3, s.ksu, 2, at(2010, 2, 1, 12, 30, 5));
    addRecord(dm, s.well3, s.pch, 1, at(2011, 5, 6, 7, 8, 9));
    addRecord(dm, s.well0, s.odd, 255, at(2012, 1, 1, 1, 0, 0));
    addRecord(dm, s.well0, s.odd, 255, at(2012, 1, 2, 1, 0, 0));
    return s;
}

std::unique_ptr<info::TDM> startDm(const fs::path& dataDir) {
    auto dm = std::make_unique<info::TDM>();
    // Whether the directory exists is checked before Start runs.
    dm->Start(dataDir, fs::exists(dataDir));
    return dm;
}

} // namespace testsupport
