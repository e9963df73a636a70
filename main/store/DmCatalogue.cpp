/*
 * Keeps the catalogue that stored records point into: the files read (dfile), the station blocks
 * (dblok), and the wells (dskvag) under their pads (dkust). Each query takes its statement from
 * Cached and holds it in a Lease while it binds and steps. The indexes on these tables are not
 * unique, so the lookups take the lowest id, and avoiding duplicates rests on looking before
 * adding. A well is identified by its number and its pad's row id, so the pad has to be found or
 * added first.
 */
#include "main/store/O_dm.h"

#include "link/StationFile.h"

#include "main/store/DmStatement.h"
#include "platform/codec.h"

#include <cstdio>

namespace info {

using dm::asInt;
using dm::Lease;
using platform::DateTime;
using platform::sql::Statement;

namespace {

// New pads share this one name; N_kust tells them apart.
constexpr std::string_view kPadName = "Куст";
constexpr std::string_view kWellName = "Скважина";

// readFile takes these columns by position, so a change of order here must be made there and in
// FileRow too.
constexpr std::string_view kFileColumns = "Id_file, Name, DT, ValDT, Size, DTObr, Arc, Tag";

FileRow readFile(const Statement& q) {
    return {asInt(q.getInt(0)), q.getText(1),     q.getDateTime(2), q.getInt(3),
            q.getInt(4),        q.getDateTime(5), q.getText(6),     asInt(q.getInt(7))};
}

} // namespace

// NameKey is written and searched through this one function. A second way of folding letters would
// leave stored rows that FindFile cannot match.
std::string FileKey(std::string_view Name) {
    return platform::upperUtf8(Name);
}

std::string Device(int Dev, int Log, int PO) {
    std::string out;
    if (Dev == stationlink::kControllerAddress) {
        out = "КСУ ";
    } else if (Dev == stationlink::kConverterAddress) {
        out = "ПЧ ";
    } else {
        char hex[16];
        // A device code other than the two known ones is shown in hex: code 10, number 5 and
        // version 12 give "0A № 5 версия 12".
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(Dev));
        out = hex;
    }
    return out + " № " + std::to_string(Log) + " версия " + std::to_string(PO);
}

// ---- files

int TDM::FindFile(std::string_view Name, std::int64_t Size, const DateTime& DT) {
    // The time is compared through ValDT, which has 2-second steps, so a file stamped 10:00:04
    // also matches 10:00:05. Dates that ValDT cannot hold all compare as 0. The result is -1 when
    // no row matches.
    Lease q(Cached("SELECT Id_file FROM dfile WHERE NameKey = ? AND ValDT = ? AND Size = ? "
                   "ORDER BY Id_file LIMIT 1"));
    q->bind(1, FileKey(Name)).bind(2, ValDT(DT)).bind(3, Size);
    return q->step() ? asInt(q->getInt(0)) : -1;
}

int TDM::FindFileByContent(std::string_view Hash) {
    // Rows whose Hash is NULL never match, since NULL equals nothing in SQL. ForgetWhatWasDeleted
    // relies on this to have a file read as new.
    Lease q(Cached("SELECT Id_file FROM dfile WHERE Hash = ? ORDER BY Id_file LIMIT 1"));
    q->bind(1, Hash);
    return q->step() ? asInt(q->getInt(0)) : -1;
}

// Adds a row without looking for an equal one, so the caller asks FindFile or FindFileByContent
// first.
int TDM::AddFile(std::string_view Name, std::int64_t Size, const DateTime& DT,
                 const DateTime& DTObr, int Tag, std::string_view Hash) {
    Lease q(Cached("INSERT INTO dfile (Name, DT, ValDT, Size, DTObr, Tag, NameKey, Hash) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    q->bind(1, Name).bind(2, DT).bind(3, ValDT(DT)).bind(4, Size).bind(5, DTObr).bind(6, Tag);
    q->bind(7, FileKey(Name));
    // A missing hash is stored as NULL, which keeps files without a hash from being taken for one
    // another.
    if (Hash.empty())
        q->bind(8, nullptr);
    else
        q->bind(8, Hash);
    q->run();
    // Has to be read before any other insert on this connection, which would replace the id.
    return asInt(Db().lastInsertId());
}

std::optional<FileRow> TDM::File(int Id_file) {
    Lease q(Cached("SELECT " + std::string(kFileColumns) + " FROM dfile WHERE Id_file = ?"));
    q->bind(1, Id_file);
    if (!q->step())
        return std::nullopt;
    return readFile(*q);
}

std::vector<FileRow> TDM::FilesWithTag(int Tag) {
    Lease q(Cached("SELECT " + std::string(kFileColumns) +
                   " FROM dfile WHERE Tag = ? ORDER BY Id_file"));
    q->bind(1, Tag);
    std::vector<FileRow> rows;
    while (q->step())
        rows.push_back(readFile(*q));
    return rows;
}

// An unknown Id_file changes no row, and the caller is not told.
void TDM::SetFileTag(int Id_file, int Tag) {
    Lease q(Cached("UPDATE dfile SET Tag = ? WHERE Id_file = ?"));
    q->bind(1, Tag).bind(2, Id_file).run();
}

void TDM::SetFileName(int Id_file, std::string_view Name) {
    // Name and NameKey change together; otherwise FindFile would go on matching the old name.
    Lease q(Cached("UPDATE dfile SET Name = ?, NameKey = ? WHERE Id_file = ?"));
    q->bind(1, Name).bind(2, FileKey(Name)).bind(3, Id_file).run();
}

void TDM::SetFileArc(int Id_file, std::string_view Arc) {
    Lease q(Cached("UPDATE dfile SET Arc = ? WHERE Id_file = ?"));
    q->bind(1, Arc).bind(2, Id_file).run();
}

// ---- blocks

std::optional<int> TDM::FindBlok(int Dev, int Log) {
    // Version and cabinet text are not part of the search, so a device that reports a new PO is
    // still found as the same block.
    Lease q(Cached("SELECT Id_blok FROM dblok WHERE Dev = ? AND Log = ? ORDER BY Id_blok LIMIT 1"));
    q->bind(1, Dev).bind(2, Log);
    if (!q->step())
        return std::nullopt;
    return asInt(q->getInt(0));
}

int TDM::AddBlok(int Dev, int Log, std::string_view Skaf, int PO) {
    Lease q(Cached("INSERT INTO dblok (Dev, Log, Skaf, PO) VALUES (?, ?, ?, ?)"));
    q->bind(1, Dev).bind(2, Log).bind(3, Skaf).bind(4, PO).run();
    return asInt(Db().lastInsertId());
}

std::optional<BlokRow> TDM::Blok(int Id_blok) {
    Lease q(Cached("SELECT Id_blok, Dev, Log, Skaf, PO FROM dblok WHERE Id_blok = ?"));
    q->bind(1, Id_blok);
    if (!q->step())
        return std::nullopt;
    return BlokRow{asInt(q->getInt(0)), asInt(q->getInt(1)), asInt(q->getInt(2)), q->getText(3),
                   asInt(q->getInt(4))};
}

// ---- records

int TDM::FindOrAddPad(int nKust) {
    {
        // The inner braces end the lookup's Lease before the insert takes its own.
        Lease q(Cached("SELECT Id_kust FROM dkust WHERE N_kust = ? ORDER BY Id_kust LIMIT 1"));
        q->bind(1, nKust);
        if (q->step())
            return asInt(q->getInt(0));
    }
    Lease add(Cached("INSERT INTO dkust (Id_boss, Id_mesto, N_kust, Name) VALUES (0, 0, ?, ?)"));
    add->bind(1, nKust).bind(2, kPadName).run();
    return asInt(Db().lastInsertId());
}

int TDM::FindOrAddWell(int nSkv, int idKust) {
    {
        // Well numbers repeat between pads: well 5 of pad 1 and well 5 of pad 2 are two rows,
        // which is why Id_kust is in the condition.
        Lease q(Cached("SELECT Id_skv FROM dskvag WHERE N_skv = ? AND Id_kust = ? "
                       "ORDER BY Id_skv LIMIT 1"));
        q->bind(1, nSkv).bind(2, idKust);
        if (q->step())
            return asInt(q->getInt(0));
    }
    Lease add(Cached("INSERT INTO dskvag (N_skv, Id_kust, Name) VALUES (?, ?, ?)"));
    add->bind(1, nSkv).bind(2, idKust).bind(3, kWellName).run();
    return asInt(Db().lastInsertId());
}

// ---- station tree

std::vector<KustRow> TDM::Pads() {
    // Id_kust settles the order of pads that share a number, so the list comes out the same each
    // time.
    Lease q(Cached("SELECT Id_kust, N_kust, Name FROM dkust ORDER BY N_kust, Id_kust"));
    std::vector<KustRow> rows;
    while (q->step())
        rows.push_back({asInt(q->getInt(0)), asInt(q->getInt(1)), q->getText(2)});
    return rows;
}

std::vector<SkvagRow> TDM::Wells(int Id_kust) {
    Lease q(Cached("SELECT Id_skv, N_skv, Id_kust, Name FROM dskvag WHERE Id_kust = ? "
                   "ORDER BY N_skv, Id_skv"));
    q->bind(1, Id_kust);
    std::vector<SkvagRow> rows;
    while (q->step())
        rows.push_back(
            {asInt(q->getInt(0)), asInt(q->getInt(1)), asInt(q->getInt(2)), q->getText(3)});
    return rows;
}

} // namespace info
