/*
 * Finds the description database, reads its five tables into plain vectors and answers lookups on
 * them. OpenMekTables searches the two folders and passes the file to LoadMekTables, which turns
 * an exception from ReadMekTables into a message; its caller gets either all the tables or a text,
 * not a partly filled set. The database object lives only as long as the read. Mode depends on the
 * order in which the parameter query returns its rows.
 */
#include "panel/MekTables.h"

#include "platform/paths.h"
#include "platform/sqlite.h"

#include <algorithm>
#include <system_error>

namespace panel {

namespace fs = std::filesystem;
using platform::sql::Database;
using platform::sql::Statement;

namespace {

std::optional<std::int16_t> OptShort(const Statement& s, int column) {
    const std::optional<std::int64_t> v = s.getOptInt(column);
    if (!v)
        return std::nullopt;
    // Keeps the low 16 bits, so table values must lie in -32768..32767: 70000 would come out as
    // 4464.
    return static_cast<std::int16_t>(*v);
}

std::optional<std::string> OptText(const Statement& s, int column) {
    // Tested first so that NULL and an empty text stay apart: a NULL NomPar makes a spacer row and
    // a NULL Declare keeps a parameter off the charts.
    if (s.isNull(column))
        return std::nullopt;
    return s.getText(column);
}

std::vector<SetupRecord> ReadSetup(Database& db) {
    // The column numbers below follow this list and the values follow the field order of
    // SetupRecord, so the three have to change together.
    Statement s = db.prepare("SELECT NumbSetup, NameSetup, ImenSetup, MinSetup, MaxSetup, "
                             "DefSetup, PrimSetup, ToShow, SizeSetup FROM TblSetup "
                             "ORDER BY Counter");
    std::vector<SetupRecord> out;
    while (s.step())
        out.push_back({OptShort(s, 0), s.getText(1), s.getText(2), OptShort(s, 3), OptShort(s, 4),
                       OptShort(s, 5), OptText(s, 6), s.getInt(7) != 0, s.getInt(8) != 0});
    return out;
}

std::vector<ParRecord> ReadPar(Database& db) {
    // Sorting by Rejime first is what allows the binary search in Mode; any other leading key
    // would break it.
    Statement s = db.prepare("SELECT Rejime, NamePar, EdIzm, ToShow, SizePar, NumbPar, NomPar, "
                             "Declare FROM TblPar ORDER BY Rejime, NumbPar, Counter");
    std::vector<ParRecord> out;
    while (s.step())
        out.push_back({static_cast<std::int16_t>(s.getInt(0)), s.getText(1), OptText(s, 2),
                       s.getInt(3) != 0, s.getInt(4) != 0, static_cast<std::int16_t>(s.getInt(5)),
                       OptText(s, 6), OptText(s, 7)});
    return out;
}

std::vector<ErrRecord> ReadErrors(Database& db) {
    Statement s = db.prepare("SELECT ErrMsg, ErrNum, PrimErr FROM TblErr ORDER BY rowid");
    std::vector<ErrRecord> out;
    while (s.step())
        out.push_back({s.getText(0), static_cast<std::int16_t>(s.getInt(1)), OptText(s, 2)});
    return out;
}

std::vector<VdRecord> ReadMotorTypes(Database& db) {
    Statement s = db.prepare("SELECT TypeVD, NameVD FROM TblVD ORDER BY rowid");
    std::vector<VdRecord> out;
    while (s.step())
        out.push_back({static_cast<std::int16_t>(s.getInt(0)), s.getText(1)});
    return out;
}

std::vector<std::string> ReadStationTypes(Database& db) {
    Statement s = db.prepare("SELECT NameNORK FROM TblNORK ORDER BY rowid");
    std::vector<std::string> out;
    while (s.step())
        out.push_back(s.getText(0));
    return out;
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    // With the error_code overload, a missing or unreadable path counts as no file instead of
    // throwing.
    return fs::is_regular_file(p, ec);
}

} // namespace

// Two binary searches bracket the records of the mode. With modes 0, 0, 2 in the table, Mode(0)
// gives two records and Mode(1) an empty span. The span points into par and is void once that
// vector changes.
std::span<const ParRecord> MekTables::Mode(int mode) const {
    // Plain algorithms: clang cannot build the ranges' subrange over libstdc++ 12.
    const auto first = std::lower_bound(par.begin(), par.end(), mode,
                                        [](const ParRecord& r, int m) { return r.Rejime < m; });
    const auto last = std::upper_bound(first, par.end(), mode,
                                       [](int m, const ParRecord& r) { return m < r.Rejime; });
    return {first, last};
}

const ErrRecord* MekTables::Error(int number) const {
    // A linear search, so of several records with the same number the first one counts. The
    // pointer leads into errors and is valid as long as that vector is unchanged.
    const auto it = std::ranges::find(errors, number, &ErrRecord::ErrNum);
    return it == errors.end() ? nullptr : &*it;
}

std::optional<fs::path> FindTables(const fs::path& currentFolder, const fs::path& programFolder) {
    // The order matters: a file below the current folder wins over the one beside the program.
    for (const fs::path& base : {currentFolder, programFolder}) {
        const fs::path file =
            platform::resolveNoCase(platform::resolveNoCase(base, kTablesFolder), kTablesFile);
        if (IsFile(file))
            return file;
    }
    return std::nullopt;
}

MekTables ReadMekTables(const fs::path& file) {
    Database db(file, Database::Mode::ReadOnly);
    MekTables t;
    t.setup = ReadSetup(db);
    t.par = ReadPar(db);
    t.errors = ReadErrors(db);
    t.motorTypes = ReadMotorTypes(db);
    t.stationTypes = ReadStationTypes(db);
    return t;
}

std::variant<MekTables, std::string> LoadMekTables(const fs::path& file) {
    // Anything derived from std::exception becomes text here, so a failed query in any of the five
    // reads discards the tables read before it.
    try {
        return ReadMekTables(file);
    } catch (const std::exception& e) {
        return "Ошибка чтения таблиц описания " + file.string() + ": " + e.what();
    }
}

std::variant<MekTables, std::string> OpenMekTables(const fs::path& currentFolder,
                                                   const fs::path& programFolder) {
    const std::optional<fs::path> file = FindTables(currentFolder, programFolder);
    if (!file)
        return std::string("Не найдены таблицы описания МЕК: нет файла ") + kTablesFolder + "/" +
               kTablesFile + " ни в папке " + currentFolder.string() + ", ни в папке программы " +
               programFolder.string();
    return LoadMekTables(*file);
}

} // namespace panel
