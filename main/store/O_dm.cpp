#include "main/store/O_dm.h"

#include "link/StationFile.h"

#include "main/store/Fragments.h"
#include "main/store/O_cfg.h"
#include "platform/codec.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace info {

std::unique_ptr<TDM> DM;

namespace {

using platform::DateTime;
using platform::sql::Filter;
using platform::sql::Statement;
using platform::sql::Transaction;

constexpr std::string_view kPadName = "Куст";
constexpr std::string_view kWellName = "Скважина";

struct TableDef {
    std::string_view name;
    std::string_view columns;
    std::vector<std::string> indexes; // full CREATE INDEX statements
};

// idxFile: the name is compared through NameKey, the name with its letters upper-cased by the
// program, so that any SQLite tool opens the file (no collation of our own in the schema).
constexpr std::string_view kFileIndex = "CREATE INDEX idxFile ON dfile (NameKey, ValDT, Size)";

// Field order, types and indexes are the stored format. Index names are global in SQLite, so
// the two idxDT indexes carry their table's name. dfile ends with NameKey (see kFileIndex).
std::vector<TableDef> tableDefs() {
    return {
        {"dfile",
         "Id_file INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(200), DT TEXT, ValDT INTEGER, "
         "Size INTEGER, DTObr TEXT, Arc VARCHAR(10), Source VARCHAR(100), Tag INTEGER, "
         "Info VARCHAR(200), NameKey TEXT",
         {std::string(kFileIndex)}},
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

// Resets a cached statement however its use ends, so no read stays open.
class Lease {
public:
    explicit Lease(Statement& statement) : st_(statement) {}
    ~Lease() { st_.reset(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Statement* operator->() { return &st_; }
    Statement& operator*() { return st_; }

private:
    Statement& st_;
};

int asInt(std::int64_t v) {
    return static_cast<int>(v);
}

void bindOpt(Statement& st, int index, const std::optional<std::int64_t>& value) {
    if (value)
        st.bind(index, *value);
    else
        st.bind(index, nullptr);
}

void bindTextOrNull(Statement& st, int index, std::string_view text) {
    if (text.empty())
        st.bind(index, nullptr);
    else
        st.bind(index, text);
}

constexpr std::string_view kFileColumns = "Id_file, Name, DT, ValDT, Size, DTObr, Arc, Tag";

FileRow readFile(const Statement& q) {
    return {asInt(q.getInt(0)), q.getText(1),     q.getDateTime(2), q.getInt(3),
            q.getInt(4),        q.getDateTime(5), q.getText(6),     asInt(q.getInt(7))};
}

constexpr std::string_view kEdColumns =
    "Id_ed, Id_blok, Id_skv, DT, ValDT, Buf, AdrSrc, Id_file, Id_buf, Pzu, Tag, AdrPzu";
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

std::string_view workTableName(WorkTable table) {
    return table == WorkTable::Data ? "data" : "Par";
}

// The positions a read selects, in column order: Id_data and DT, then the fields asked for.
std::vector<int> readPositions(WorkFieldSet fields) {
    std::vector<int> positions{0, 1};
    if (fields.empty()) {
        for (int i = 2; i < static_cast<int>(kWorkFields.size()); ++i)
            positions.push_back(i);
        return positions;
    }
    for (const int f : fields)
        if (f > 1 && f < static_cast<int>(kWorkFields.size()))
            positions.push_back(f);
    return positions;
}

std::string workColumnList(const std::vector<int>& positions) {
    std::string out;
    for (const int f : positions)
        out += (out.empty() ? "" : ", ") +
               platform::sql::quoteIdentifier(kWorkFields[static_cast<std::size_t>(f)]);
    return out;
}

std::string workColumnList() {
    return workColumnList(readPositions({}));
}

std::string workInsertSql(WorkTable table) {
    std::string sql = "INSERT INTO " + platform::sql::quoteIdentifier(workTableName(table)) + " (";
    std::string values;
    for (size_t i = 1; i < kWorkFields.size(); ++i) {
        sql += (i > 1 ? ", " : "") + platform::sql::quoteIdentifier(kWorkFields[i]);
        values += i > 1 ? ", ?" : "?";
    }
    return sql + ") VALUES (" + values + ")";
}

std::int64_t keyDate(const Statement& q, int column) {
    const auto dt = q.getDateTime(column);
    return dt ? dt->msecs() : WorkKey::kNoDT;
}

void readWorkField(const Statement& q, int column, int position, WorkRow& r) {
    switch (position) {
    case 0:
        r.Id_data = asInt(q.getInt(column));
        break;
    case 1:
        r.DT = q.getDateTime(column);
        break;
    case 2:
        r.Id = q.getOptInt(column);
        break;
    case 3:
        r.Name = q.getText(column);
        break;
    case 4:
        r.Par = q.getText(column);
        break;
    case 5:
        r.Regim = q.getText(column);
        break;
    default:
        r.NumAt(position) = q.getOptInt(column);
    }
}

WorkRow readWork(const Statement& q) {
    WorkRow r;
    for (int i = 0; i < static_cast<int>(kWorkFields.size()); ++i)
        readWorkField(q, i, i, r);
    return r;
}

// A field the read does not select stays empty in the row.
void forEachWorkRow(Statement& q, const std::vector<int>& positions,
                    const std::function<void(const WorkRow&)>& row) {
    while (q.step()) {
        WorkRow r;
        for (std::size_t c = 0; c < positions.size(); ++c)
            readWorkField(q, static_cast<int>(c), positions[c], r);
        row(r);
    }
}

} // namespace

// ---- free helpers

std::int64_t ValDT(const DateTime& t) {
    if (!t.valid() || t.year < 1980 || t.year > 2099)
        return 0;
    return (std::int64_t{t.year - 1980} << 25) | (std::int64_t{t.month} << 21) |
           (std::int64_t{t.day} << 16) | (std::int64_t{t.hour} << 11) |
           (std::int64_t{t.minute} << 5) | (t.second / 2);
}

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
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(Dev));
        out = hex;
    }
    return out + " № " + std::to_string(Log) + " версия " + std::to_string(PO);
}

int WorkField(std::string_view name) {
    for (size_t i = 0; i < kWorkFields.size(); ++i)
        if (platform::equalsNoCase(kWorkFields[i], name))
            return static_cast<int>(i);
    return -1;
}

platform::sql::Value WorkRow::At(int position) const {
    auto text = [](const std::string& s) -> platform::sql::Value {
        if (s.empty())
            return std::monostate{};
        return s;
    };
    switch (position) {
    case 0:
        return std::int64_t{Id_data};
    case 1:
        return DT ? platform::sql::Value(*DT) : std::monostate{};
    case 2:
        return Id ? platform::sql::Value(*Id) : std::monostate{};
    case 3:
        return text(Name);
    case 4:
        return text(Par);
    case 5:
        return text(Regim);
    default:
        break;
    }
    if (position < 0 || position >= static_cast<int>(kWorkFields.size()))
        return std::monostate{};
    const auto& v = NumAt(position);
    return v ? platform::sql::Value(*v) : std::monostate{};
}

// ---- connection and schema

TDM::TDM() = default;

TDM::~TDM() {
    Close();
}

void TDM::Start(const std::filesystem::path& dataDir, bool dataExists) {
    if (!dataExists)
        std::filesystem::create_directory(dataDir); // one level, as the program folder exists
    Open(dataDir);
    FillReestr();
    OpenBoss();
}

void TDM::Open(const std::filesystem::path& dataDir) {
    OpenFile(dataDir / kDatabaseFile);
}

void TDM::OpenFile(const std::filesystem::path& file) {
    Close();
    db_ = std::make_unique<platform::sql::Database>(file);
    try {
        UpdateSchema();
    } catch (...) {
        Close(); // a database that cannot be brought up to date is not used
        throw;
    }
}

void TDM::Close() {
    cache_.clear(); // statements go before their connection
    db_.reset();
    if (wellKeys_)
        wellKeys_->clear();
    bossId_.reset();
    bossName_.clear();
    bossModified_ = false;
}

platform::sql::Database& TDM::Db() {
    if (!db_)
        throw std::runtime_error("database is not open");
    return *db_;
}

Statement& TDM::Cached(std::string_view sql) {
    auto it = cache_.find(std::string(sql));
    if (it == cache_.end())
        it = cache_.emplace(std::string(sql), Db().prepare(sql)).first;
    return it->second;
}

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

// ---- files

int TDM::FindFile(std::string_view Name, std::int64_t Size, const DateTime& DT) {
    Lease q(Cached("SELECT Id_file FROM dfile WHERE NameKey = ? AND ValDT = ? AND Size = ? "
                   "ORDER BY Id_file LIMIT 1"));
    q->bind(1, FileKey(Name)).bind(2, ValDT(DT)).bind(3, Size);
    return q->step() ? asInt(q->getInt(0)) : -1;
}

int TDM::AddFile(std::string_view Name, std::int64_t Size, const DateTime& DT,
                 const DateTime& DTObr, int Tag) {
    Lease q(Cached("INSERT INTO dfile (Name, DT, ValDT, Size, DTObr, Tag, NameKey) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q->bind(1, Name).bind(2, DT).bind(3, ValDT(DT)).bind(4, Size).bind(5, DTObr).bind(6, Tag);
    q->bind(7, FileKey(Name));
    q->run();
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

void TDM::SetFileTag(int Id_file, int Tag) {
    Lease q(Cached("UPDATE dfile SET Tag = ? WHERE Id_file = ?"));
    q->bind(1, Tag).bind(2, Id_file).run();
}

void TDM::SetFileArc(int Id_file, std::string_view Arc) {
    Lease q(Cached("UPDATE dfile SET Arc = ? WHERE Id_file = ?"));
    q->bind(1, Arc).bind(2, Id_file).run();
}

// ---- blocks

std::optional<int> TDM::FindBlok(int Dev, int Log) {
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

// ---- kept periods

namespace {

// Aggregates of the records of known types (Id_buf <> 255) per block and well.
constexpr std::string_view kPeriodAggregates =
    "count(Id_buf <> 255 OR NULL), count(Id_buf <> 255 AND DT IS NULL OR NULL), "
    "min(CASE WHEN Id_buf <> 255 THEN DT END), max(CASE WHEN Id_buf <> 255 THEN DT END)";

} // namespace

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

void TDM::RefreshPeriod(int Id_skv, int Id_blok) {
    {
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

TDM::PeriodScope::PeriodScope(TDM& dm) : dm_(dm), owner_(!dm.periods_) {
    if (owner_)
        dm_.periods_.emplace();
}

TDM::PeriodScope::~PeriodScope() {
    if (!owner_)
        return;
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
    auto gathered = std::move(*dm_.periods_);
    dm_.periods_->clear();
    for (const auto& [key, change] : gathered)
        dm_.AddToPeriod(key, change);
}

void TDM::NotePeriod(int Id_skv, int Id_blok, int Id_buf, const DateTime& DT) {
    const PeriodKey key{Id_skv, Id_blok};
    if (periods_) {
        (*periods_)[key].Add(Id_buf, DT);
        return;
    }
    PeriodChange change;
    change.Add(Id_buf, DT);
    AddToPeriod(key, change);
}

void TDM::DeleteEd(const Filter& condition) {
    DeleteEdWhere(std::string(OnlyKeyFields(condition) ? "ed_period" : "ed_blok"), condition.sql(),
                  condition);
}

void TDM::DeleteEdOfWells(const Filter& wells) {
    const std::string inWells = "Id_skv IN (SELECT Id_skv FROM dskvag" + wells.whereClause() + ")";
    DeleteEdWhere("ed_period", inWells, wells);
}

// Deletes the records that match `where` and refreshes the kept periods of the blocks and wells
// it touched, which `touchedFrom` lists under the same condition.
void TDM::DeleteEdWhere(const std::string& touchedFrom, const std::string& where,
                        const Filter& values) {
    Transaction tx(Db());
    std::vector<PeriodKey> touched;
    auto q =
        Db().prepare("SELECT DISTINCT Id_skv, Id_blok FROM " + touchedFrom + " WHERE " + where);
    values.bind(q);
    while (q.step())
        touched.emplace_back(asInt(q.getInt(0)), asInt(q.getInt(1)));
    auto del = Db().prepare("DELETE FROM ed_blok WHERE " + where);
    values.bind(del);
    del.run();
    for (const PeriodKey& key : touched)
        RefreshPeriod(key.first, key.second);
    tx.commit();
}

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
    const int idSkv = WellKey(Idkust, NSkv);
    Lease q(Cached("INSERT INTO ed_blok (Id_blok, Id_skv, DT, ValDT, Buf, AdrSrc, Id_file, Id_buf, "
                   "Pzu, Tag, AdrPzu) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q->bind(1, Id_blok).bind(2, idSkv).bind(3, DT).bind(4, ValDT(DT)).bind(5, Buf);
    q->bind(6, AdrSrc).bind(7, Id_file).bind(8, Id_buf).bind(9, Pzu).bind(10, NSkv == 0 ? 1 : 0);
    q->bind(11, AdrPzu);
    try {
        q->run();
    } catch (const platform::sql::Error& e) {
        if (!e.isUniqueViolation())
            throw;
        return;
    }
    NotePeriod(idSkv, Id_blok, Id_buf, DT);
}

std::int64_t TDM::CountEd(const Filter& filter) {
    auto q = Db().prepare("SELECT count(*) FROM ed_blok WHERE " + filter.sql());
    filter.bind(q);
    q.step();
    return q.getInt(0);
}

void TDM::ForEachEd(const Filter& filter, const std::function<void(const EdRow&)>& row) {
    auto q = Db().prepare("SELECT " + std::string(kEdColumns) + " FROM ed_blok WHERE " +
                          filter.sql() + std::string(kEdOrder));
    filter.bind(q);
    while (q.step())
        row(readEd(q));
}

std::optional<EdRow> TDM::EdAt(const Filter& filter, bool last) {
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

// ---- station tree

std::vector<KustRow> TDM::Pads() {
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
    if (!q->step() || q->getInt(0) == 0)
        return std::nullopt;
    // An empty date comes first, as in a plain "order by dt".
    const std::optional<DateTime> first = q->getInt(1) > 0 ? std::nullopt : q->getDateTime(2);
    return BlockPeriod{first, q->getDateTime(3)};
}

// ---- work tables

void TDM::ClearWork(WorkTable table) {
    Db().exec("DELETE FROM " + platform::sql::quoteIdentifier(workTableName(table)));
}

int TDM::AddWork(WorkTable table, const WorkRow& row) {
    static const std::string kInsertData = workInsertSql(WorkTable::Data);
    static const std::string kInsertPar = workInsertSql(WorkTable::Par);
    Lease q(Cached(table == WorkTable::Data ? kInsertData : kInsertPar));
    q->bind(1, row.DT);
    bindOpt(*q, 2, row.Id);
    bindTextOrNull(*q, 3, row.Name);
    bindTextOrNull(*q, 4, row.Par);
    bindTextOrNull(*q, 5, row.Regim);
    for (int i = kFirstNumField; i < static_cast<int>(kWorkFields.size()); ++i)
        bindOpt(*q, i, row.NumAt(i));
    q->run();
    return asInt(Db().lastInsertId());
}

void TDM::ForEachWork(WorkTable table, const Filter& filter,
                      const std::function<void(const WorkRow&)>& row, WorkFieldSet fields) {
    const std::vector<int> positions = readPositions(fields);
    auto q = Db().prepare("SELECT " + workColumnList(positions) + " FROM " +
                          platform::sql::quoteIdentifier(workTableName(table)) + " WHERE " +
                          filter.sql() + " ORDER BY DT, Id_data");
    filter.bind(q);
    forEachWorkRow(q, positions, row);
}

// UNION ALL: two rows that happen to agree in every field are still two rows. The source
// column puts the events before the parameter rows of the same moment.
void TDM::ForEachFullProtocol(const Filter& dataFilter, const Filter& parFilter,
                              const std::function<void(const WorkRow&)>& row, WorkFieldSet fields) {
    const std::vector<int> positions = readPositions(fields);
    const std::string columns = workColumnList(positions);
    auto q = Db().prepare("SELECT " + columns + ", 0 AS src FROM data WHERE " + dataFilter.sql() +
                          " UNION ALL SELECT " + columns + ", 1 FROM Par WHERE " + parFilter.sql() +
                          " ORDER BY DT, src, Id_data");
    parFilter.bind(q, dataFilter.bind(q));
    forEachWorkRow(q, positions, row);
}

void TDM::ForEachWorkKey(WorkTable table, const Filter& filter,
                         const std::function<void(const WorkKey&)>& key) {
    auto q = Db().prepare("SELECT Id_data, DT FROM " +
                          platform::sql::quoteIdentifier(workTableName(table)) + " WHERE " +
                          filter.sql() + " ORDER BY DT, Id_data");
    filter.bind(q);
    while (q.step())
        key(WorkKey{table, asInt(q.getInt(0)), keyDate(q, 1)});
}

void TDM::ForEachFullProtocolKey(const Filter& dataFilter, const Filter& parFilter,
                                 const std::function<void(const WorkKey&)>& key) {
    auto q = Db().prepare("SELECT Id_data, DT, 0 AS src FROM data WHERE " + dataFilter.sql() +
                          " UNION ALL SELECT Id_data, DT, 1 FROM Par WHERE " + parFilter.sql() +
                          " ORDER BY DT, src, Id_data");
    parFilter.bind(q, dataFilter.bind(q));
    while (q.step())
        key(WorkKey{q.getInt(2) == 0 ? WorkTable::Data : WorkTable::Par, asInt(q.getInt(0)),
                    keyDate(q, 1)});
}

std::optional<WorkRow> TDM::Work(WorkTable table, int Id_data) {
    static const std::string kData = "SELECT " + workColumnList() + " FROM data WHERE Id_data = ?";
    static const std::string kPar = "SELECT " + workColumnList() + " FROM Par WHERE Id_data = ?";
    Lease q(Cached(table == WorkTable::Data ? kData : kPar));
    q->bind(1, Id_data);
    if (!q->step())
        return std::nullopt;
    return readWork(*q);
}

// ---- organisation

void TDM::OpenBoss() {
    Lease q(Cached("SELECT Id_boss, Name FROM dboss ORDER BY Id_boss LIMIT 1"));
    bossId_.reset();
    bossName_.clear();
    bossModified_ = false;
    if (q->step()) {
        bossId_ = asInt(q->getInt(0));
        bossName_ = q->getText(1);
    }
}

void TDM::SetBossName(std::string name) {
    bossName_ = std::move(name);
    bossModified_ = true;
}

void TDM::PostBoss() {
    if (!bossModified_)
        return;
    if (bossId_) {
        Lease q(Cached("UPDATE dboss SET Name = ? WHERE Id_boss = ?"));
        q->bind(1, bossName_).bind(2, *bossId_).run();
    } else {
        Lease q(Cached("INSERT INTO dboss (Name) VALUES (?)"));
        q->bind(1, bossName_).run();
        bossId_ = asInt(Db().lastInsertId());
    }
    bossModified_ = false;
}

// ---- creation and destruction handlers

void DataModuleCreate(const std::string& programPath) {
    DM = std::make_unique<TDM>();
    if (!Cfg)
        Cfg = std::make_unique<TCfg>(programPath);
    DM->Start(Cfg->DataDir, Cfg->DataExists);
    // On the first start the description was built before the Data folder existed, so it made
    // no folder and read nothing: built again now, the first run imports like every later one.
    if (!Cfg->DataExists)
        Cfg = std::make_unique<TCfg>(programPath);
}

void DataModuleDestroy() {
    if (!DM)
        return;
    struct Release {
        ~Release() { DM.reset(); }
    } release;
    if (DM->IsOpen())
        DM->PostBoss();
}

} // namespace info
