#include "main/store/O_dm.h"

#include "main/store/DmStatement.h"
#include "main/store/Fragments.h"

namespace info {

using dm::asInt;
using dm::Lease;
using platform::sql::Transaction;

namespace {

struct TableDef {
    std::string_view name;
    std::string_view columns;
    std::vector<std::string> indexes; // full CREATE INDEX statements
};

// idxFile: the name is compared through NameKey, the name with its letters upper-cased by the
// program, so that any SQLite tool opens the file (no collation of our own in the schema).
constexpr std::string_view kFileIndex = "CREATE INDEX idxFile ON dfile (NameKey, ValDT, Size)";
// A file is known by the SHA-256 of its bytes (Hash): names, sizes and times repeat.
constexpr std::string_view kFileHashIndex = "CREATE INDEX idxFileHash ON dfile (Hash)";

// Field order, types and indexes are the stored format. Index names are global in SQLite, so
// the two idxDT indexes carry their table's name. dfile ends with NameKey (see kFileIndex) and
// Hash.
std::vector<TableDef> tableDefs() {
    return {
        {"dfile",
         "Id_file INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(200), DT TEXT, ValDT INTEGER, "
         "Size INTEGER, DTObr TEXT, Arc VARCHAR(10), Source VARCHAR(100), Tag INTEGER, "
         "Info VARCHAR(200), NameKey TEXT, Hash TEXT",
         {std::string(kFileIndex), std::string(kFileHashIndex)}},
        {"dskvag",
         "Id_skv INTEGER PRIMARY KEY AUTOINCREMENT, N_skv INTEGER, Id_kust INTEGER, "
         "Name VARCHAR(100), Tag INTEGER, Info VARCHAR(200)",
         {"CREATE INDEX idxBoss ON dskvag (Id_kust, N_skv)"}},
        {"dkust",
         "Id_kust INTEGER PRIMARY KEY AUTOINCREMENT, Id_boss INTEGER, Id_mesto INTEGER, "
         "N_kust INTEGER, Name VARCHAR(100), Tag INTEGER, Adress VARCHAR(100), "
         "FactSkaf INTEGER, Info TEXT",
         {"CREATE INDEX idxKust ON dkust (N_kust)"}},
        {"dblok",
         "Id_blok INTEGER PRIMARY KEY AUTOINCREMENT, Dev INTEGER, Log INTEGER, Wrk INTEGER, "
         "Skaf VARCHAR(10), PO INTEGER, Log_ INTEGER, PO_ INTEGER, Tag INTEGER, "
         "Id_file INTEGER",
         {"CREATE INDEX idxDevice ON dblok (Dev, Log)"}},
        {"ed_blok",
         "Id_ed INTEGER PRIMARY KEY AUTOINCREMENT, Id_blok INTEGER, Id_skv INTEGER, DT TEXT, "
         "ValDT INTEGER, Buf VARCHAR(250), AdrSrc INTEGER, Id_file INTEGER, Id_buf INTEGER, "
         "Pzu INTEGER, Tag INTEGER, AdrPzu INTEGER",
         {"CREATE INDEX idxBlok ON ed_blok (Id_blok)",
          // Buf is part of the key: two different records in one 2-second step both stay.
          "CREATE UNIQUE INDEX idxDTblok ON ed_blok (ValDT, Id_blok, Id_buf, Id_skv, Buf)",
          "CREATE INDEX idxSkvBlok ON ed_blok (Id_skv, Id_blok)",
          "CREATE INDEX idxTag ON ed_blok (Tag, ValDT, Id_blok)"}},
        // Kept for the station tree, one row per block and well with records: how many records
        // of known types, how many of them have no date, and their first and last date. The
        // tree then reads a row per node instead of the records. Kept by AddEd and DeleteEd.
        {"ed_period",
         "Id_skv INTEGER NOT NULL, Id_blok INTEGER NOT NULL, Records INTEGER NOT NULL, "
         "NullDates INTEGER NOT NULL, First TEXT, Last TEXT, PRIMARY KEY (Id_skv, Id_blok)",
         {}},
        {"reestr",
         "Col INTEGER, Name VARCHAR(10), Exist INTEGER, Data INTEGER, Cfg INTEGER, "
         "Info VARCHAR(100)",
         {}},
        {"data", "", {"CREATE INDEX idxDT_data ON data (DT)"}},
        {"Par", "", {"CREATE INDEX idxDT_Par ON Par (DT)"}},
        {"dboss",
         "Id_boss INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(100), Adres VARCHAR(100), "
         "Tag INTEGER, FactSkaf INTEGER, Info VARCHAR(200)",
         {}},
    };
}

// data and Par share their 48 fields.
std::string workColumnsDdl() {
    std::string out = "Id_data INTEGER PRIMARY KEY AUTOINCREMENT, DT TEXT, Id INTEGER, "
                      "Name VARCHAR(100), Par VARCHAR(100), Regim VARCHAR(20)";
    for (size_t i = kFirstNumField; i < kWorkFields.size(); ++i)
        out += ", " + platform::sql::quoteIdentifier(kWorkFields[i]) + " INTEGER";
    return out;
}

struct ReestrDef {
    int col;
    std::string_view name;
    int data;
    std::optional<int> cfg;
};

constexpr ReestrDef kReestr[] = {
    {1, "Дата время", 1, std::nullopt},
    {2, "Событие", 2, std::nullopt},
    {3, "Режим", 5, 14},
    {4, "N, об/мин", 6, 1},
    {5, "Iвд, А", 7, 164},
    {6, "IвдА, А", 8, 9},
    {7, "IвдВ, А", 9, 10},
    {8, "IвдС, А", 10, 11},
    {9, "UвдUV, В", 11, 5},
    {10, "UвдVW, В", 12, 6},
    {11, "UвдWU, В", 13, 7},
    {12, "Uab, В", 14, 2},
    {13, "Ubc, В", 15, 3},
    {14, "Uca, В", 16, 4},
    {15, "T1, град", 17, 12},
    {16, "T2, град", 18, 13},
    {17, "Rиз, кОм", 19, 15},
};

} // namespace

void TDM::CreateTables() {
    auto& db = Db();
    Transaction tx(db);
    for (const auto& def : tableDefs()) {
        if (db.tableExists(def.name))
            continue;
        const std::string columns =
            def.columns.empty() ? workColumnsDdl() : std::string(def.columns);
        db.exec("CREATE TABLE " + platform::sql::quoteIdentifier(def.name) + " (" + columns + ")");
        for (const auto& index : def.indexes)
            db.exec(index);
    }
    FragmentTable::Create(db); // the import's own
    tx.commit();
}

// ---- bringing an opened database up to date

namespace {

// A change of the stored form since databases were first written: `needed` tells whether an
// opened database still has the old form, `apply` converts it once the missing tables exist
// (inside the caller's transaction).
struct SchemaUpgrade {
    bool (*needed)(platform::sql::Database& db);
    void (*apply)(TDM& dm);
};

// dfile of the first version: idxFile compared Name through a collation of the program's own,
// which other SQLite tools do not have ("no such collation sequence").
bool FileKeyMissing(platform::sql::Database& db) {
    return db.columnExists("dfile", "Name") && !db.columnExists("dfile", "NameKey");
}

void FillFileKeys(TDM& dm) {
    auto& db = dm.Db();
    auto rows = db.prepare("SELECT Id_file, Name FROM dfile");
    auto set = db.prepare("UPDATE dfile SET NameKey = ? WHERE Id_file = ?");
    while (rows.step())
        set.bind(1, FileKey(rows.getText(1))).bind(2, rows.getInt(0)).run();
}

void AddFileKey(TDM& dm) {
    auto& db = dm.Db();
    db.exec("DROP INDEX IF EXISTS idxFile");
    db.exec("ALTER TABLE dfile ADD COLUMN NameKey TEXT");
    FillFileKeys(dm);
    db.exec(kFileIndex);
}

// dfile before files were known by their contents: their rows have no hash, so a file read
// then is read as new when it comes again (its records are not stored twice).
bool FileHashMissing(platform::sql::Database& db) {
    return db.tableExists("dfile") && !db.columnExists("dfile", "Hash");
}

void AddFileHash(TDM& dm) {
    dm.Db().exec("ALTER TABLE dfile ADD COLUMN Hash TEXT");
    dm.Db().exec(kFileHashIndex);
}

// Records stored before the tree's kept periods (ed_period) existed.
bool PeriodsMissing(platform::sql::Database& db) {
    return db.tableExists("ed_blok") && !db.tableExists("ed_period");
}

void FillPeriods(TDM& dm) {
    try {
        dm.RebuildPeriods();
    } catch (const platform::sql::Error&) {
        // An ed_blok of another structure: it has no periods to keep, and the start goes on.
    }
}

constexpr SchemaUpgrade kUpgrades[] = {
    {FileKeyMissing, AddFileKey},
    {FileHashMissing, AddFileHash},
    {PeriodsMissing, FillPeriods},
};

} // namespace

void TDM::UpdateSchema() {
    Transaction tx(Db());
    // Each upgrade looks at the database as it was opened, before the missing tables are made.
    std::vector<const SchemaUpgrade*> due;
    for (const SchemaUpgrade& upgrade : kUpgrades) {
        if (upgrade.needed(Db()))
            due.push_back(&upgrade);
    }
    CreateTables();
    for (const SchemaUpgrade* upgrade : due)
        upgrade->apply(*this);
    tx.commit();
}

void TDM::FillReestr() {
    Transaction tx(Db());
    Db().exec("DELETE FROM reestr");
    Lease q(Cached("INSERT INTO reestr (Col, Name, Exist, Data, Cfg) VALUES (?, ?, 1, ?, ?)"));
    for (const auto& row : kReestr) {
        q->bind(1, row.col).bind(2, row.name).bind(3, row.data);
        if (row.cfg)
            q->bind(4, *row.cfg);
        else
            q->bind(4, nullptr);
        q->run();
    }
    tx.commit();
}

std::vector<ReestrRow> TDM::Reestr() {
    Lease q(Cached("SELECT Col, Name, Exist, Data, Cfg, Info FROM reestr ORDER BY rowid"));
    std::vector<ReestrRow> rows;
    while (q->step()) {
        auto cfg = q->getOptInt(4);
        rows.push_back({asInt(q->getInt(0)), q->getText(1), asInt(q->getInt(2)),
                        asInt(q->getInt(3)), cfg ? std::optional<int>(asInt(*cfg)) : std::nullopt,
                        q->getText(5)});
    }
    return rows;
}

} // namespace info
