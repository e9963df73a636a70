#pragma once
// Info's database: the data module TDM over Data/info.db and its global DM. The tables are the
// stored format; the operations below are everything the other units do with them. O_dm.cpp
// holds the connection and the organisation row; the rest is defined by concern: DmSchema.cpp
// (tables, upgrades, reestr), DmCatalogue.cpp (files, blocks, pads, wells), DmRecords.cpp
// (stored records), DmPeriods.cpp (kept periods), DmWork.cpp (work tables, full protocol).
#include "platform/datetime.h"
#include "platform/sqlfilter.h"
#include "platform/sqlite.h"

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace info {

inline constexpr std::string_view kDatabaseFile = "info.db";
// How long the database waits for a lock that another program holds before it gives up.
inline constexpr int kBusyTimeoutMs = 5000;

// Packed MS-DOS date-time: (y-1980)<<25 | m<<21 | d<<16 | h<<11 | min<<5 | s/2, so times in
// one 2-second step are equal. 0 for an invalid date-time and for years outside 1980-2099.
// 64 bits wide, so years from 2044 on stay non-negative and in order.
std::int64_t ValDT(const platform::DateTime& t);

// Text of a station block: "КСУ " (Dev 54), "ПЧ " (77) or Dev as two hexadecimal digits,
// then " № ", Log, " версия ", PO.
std::string Device(int Dev, int Log, int PO);

// dfile's NameKey: the file name with its Latin and Cyrillic letters upper-cased. idxFile and
// FindFile compare it, so a file is known whatever the case of its name's letters.
std::string FileKey(std::string_view Name);

struct FileRow {
    int Id_file = 0;
    std::string Name;
    std::optional<platform::DateTime> DT;
    std::int64_t ValDT = 0;
    std::int64_t Size = 0;
    std::optional<platform::DateTime> DTObr;
    std::string Arc;
    int Tag = 0;
};

struct KustRow {
    int Id_kust = 0;
    int N_kust = 0;
    std::string Name;
};

struct SkvagRow {
    int Id_skv = 0;
    int N_skv = 0;
    int Id_kust = 0;
    std::string Name;
};

struct BlokRow {
    int Id_blok = 0;
    int Dev = 0;
    int Log = 0;
    std::string Skaf;
    int PO = 0;
    std::string Device() const { return info::Device(Dev, Log, PO); }
};

struct EdRow {
    int Id_ed = 0;
    int Id_blok = 0;
    int Id_skv = 0;
    std::optional<platform::DateTime> DT;
    std::int64_t ValDT = 0;
    std::string Buf;
    std::int64_t AdrSrc = 0;
    int Id_file = 0;
    int Id_buf = 0;
    int Pzu = 0;
    int Tag = 0;
    int AdrPzu = 0;
};

// First and last record date of a block for one well; a date may be empty.
struct BlockPeriod {
    std::optional<platform::DateTime> First;
    std::optional<platform::DateTime> Last;
};

struct ReestrRow {
    int Col = 0;
    std::string Name;
    int Exist = 0;
    int Data = 0;
    std::optional<int> Cfg;
    std::string Info;
};

// The per-well window's work tables: data (events) and Par (parameter rows).
enum class WorkTable { Data, Par };

// Fields of data and Par by position; "I%" keeps its percent sign.
inline constexpr std::array<std::string_view, 48> kWorkFields = {
    "Id_data", "DT",    "Id",    "Name",  "Par",   "Regim", "N",     "I",   "IvdA",   "IvdB",
    "IvdC",    "UvdUV", "UvdVW", "UvdWU", "UinAB", "UinBC", "UinCA", "T1",  "T2",     "Riz",
    "Toc",     "Z",     "I%",    "U2",    "UN",    "UIp",   "UZp",   "UIn", "UZn",    "KfI",
    "Tvd",     "Pnas",  "Ax",    "Fx",    "Ay",    "Fy",    "Az",    "Fz",  "Kalibr", "Cl1",
    "Cl2",     "Cl3",   "Cl4",   "Cl5",   "Cl6",   "Cl7",   "Cl8",   "Tag"};
inline constexpr int kFirstNumField = 6; // "N"; every field from here on is an integer

// Position of a work field by name, case ignored; -1 when there is none.
int WorkField(std::string_view name);

struct WorkRow {
    int Id_data = 0; // given by the table on insert
    std::optional<platform::DateTime> DT;
    std::optional<std::int64_t> Id;
    std::string Name, Par, Regim; // empty is stored as null
    std::array<std::optional<std::int64_t>, kWorkFields.size() - kFirstNumField> Num;

    // Integer field at position 6 ("N") to 47 ("Tag").
    std::optional<std::int64_t>& NumAt(int position) { return Num.at(position - kFirstNumField); }
    const std::optional<std::int64_t>& NumAt(int position) const {
        return Num.at(position - kFirstNumField);
    }
    // Any field by position (null as std::monostate), for grids that go by field name.
    platform::sql::Value At(int position) const;
};

// Work fields by position for a read that needs only some of them (Id_data and DT are always
// read, the others stay empty); no positions means every field.
using WorkFieldSet = std::span<const int>;

// A row of a work table as the protocols order it: its table, key and date.
struct WorkKey {
    static constexpr std::int64_t kNoDT = INT64_MIN; // an empty DT sorts first
    WorkTable table = WorkTable::Data;
    int Id_data = 0;
    std::int64_t DT = kNoDT; // DateTime::msecs()
};

class TDM {
public:
    using Filter = platform::sql::Filter;

    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Start-up: when the Data folder did not exist, create it; open or create info.db in it;
    // create the missing tables; rewrite reestr; read the organisation row.
    void Start(const std::filesystem::path& dataDir, bool dataExists);
    // Opens (creating the file when missing) dataDir/info.db and brings it up to date
    // (UpdateSchema); on a failure it stays closed.
    void Open(const std::filesystem::path& dataDir);
    // The same for a database file named whole; ":memory:" makes one that lives in memory.
    void OpenFile(const std::filesystem::path& file);
    // Releases the connection, so that the file can be replaced, and forgets the organisation
    // row read from it (a pending change is dropped). Open and OpenBoss start again.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // The connection, for transactions around groups of writes; throws when not open.
    platform::sql::Database& Db();

    // Creates each table (with its indexes) that does not exist; existing ones stay untouched.
    void CreateTables();
    // The one place where an opened database is brought up to date, in one transaction: the
    // missing tables are created (CreateTables), then what an earlier version of the program
    // stored in another form is converted. Open runs it.
    void UpdateSchema();
    // Empties reestr and writes its 17 rows.
    void FillReestr();
    std::vector<ReestrRow> Reestr(); // in table order

    // ---- files (dfile)
    // Id_file of the registered file with this name (case ignored), DOS date-time and size;
    // -1 when there is none.
    int FindFile(std::string_view Name, std::int64_t Size, const platform::DateTime& DT);
    // Id_file of the registered file with these contents (their SHA-256 in hex); -1 when none.
    int FindFileByContent(std::string_view Hash);
    // Registers a file; returns its Id_file.
    int AddFile(std::string_view Name, std::int64_t Size, const platform::DateTime& DT,
                const platform::DateTime& DTObr, int Tag, std::string_view Hash = {});
    std::optional<FileRow> File(int Id_file);
    std::vector<FileRow> FilesWithTag(int Tag); // by Id_file
    void SetFileTag(int Id_file, int Tag);
    void SetFileArc(int Id_file, std::string_view Arc);
    // The name a registered file came under this time (the archive step moves it by its name).
    void SetFileName(int Id_file, std::string_view Name);

    // ---- station blocks (dblok)
    // The first block of this device kind and number.
    std::optional<int> FindBlok(int Dev, int Log);
    int AddBlok(int Dev, int Log, std::string_view Skaf, int PO);
    std::optional<BlokRow> Blok(int Id_blok);

    // ---- records (ed_blok)
    // Files one record under its pad and well, adding pad "Куст" and well "Скважина" when
    // missing. A record that the unique index refuses (already stored) is dropped in silence,
    // but gives the stored one its milliseconds when they are more in the same second (a reading
    // that holds more of the records of its second knows more of its order in it); every other
    // failure, of the record, the pad or the well, is thrown.
    void AddEd(int Id_file, int Idkust, int NSkv, int Id_blok, int Id_buf, int Pzu, int AdrPzu,
               const platform::DateTime& DT, std::int64_t AdrSrc, std::string_view Buf);

    // While one lives, AddEd remembers the well key of each pad and well number it has filed
    // under, so that a run of records looks them up once. Make it inside the transaction that
    // files the records and let it end first: a rollback takes away rows it would remember.
    // Nothing else may delete pads or wells meanwhile. An inner scope adds nothing.
    class [[nodiscard]] WellKeyScope {
    public:
        explicit WellKeyScope(TDM& dm);
        ~WellKeyScope();
        WellKeyScope(const WellKeyScope&) = delete;
        WellKeyScope& operator=(const WellKeyScope&) = delete;

    private:
        TDM& dm_;
        bool owner_;
    };
    // While one lives, AddEd gathers the periods of what it stores per block and well, and
    // Flush writes them to ed_period: call it inside the transaction of the records, before the
    // commit. Without one, AddEd writes each record's period at once. Ending without an error,
    // it flushes what is left; ending by an error, it drops it with the records' rollback.
    class [[nodiscard]] PeriodScope {
    public:
        explicit PeriodScope(TDM& dm);
        ~PeriodScope();
        PeriodScope(const PeriodScope&) = delete;
        PeriodScope& operator=(const PeriodScope&) = delete;
        void Flush();

    private:
        TDM& dm_;
        bool owner_;
    };
    // Deletes the records that match `condition` and keeps ed_period in step, in one
    // transaction (joining the caller's).
    void DeleteEd(const Filter& condition);
    // The same for the records of the wells of dskvag that match `wells`.
    void DeleteEdOfWells(const Filter& wells);
    // ed_period again from the records: all of it, or one block and well.
    void RebuildPeriods();
    void RefreshPeriod(int Id_skv, int Id_blok);

    // Calls `each` with AdrPzu, DT and Buf of the records of known types of a block and memory
    // area whose ValDT lies from that of `from` to that of `to`, until it returns true; returns
    // whether it did.
    bool AnyEd(int Id_blok, int Pzu, const platform::DateTime& from, const platform::DateTime& to,
               const std::function<bool(int AdrPzu, const platform::DateTime& DT,
                                        std::string_view Buf)>& each);

    // Whether a record of a block and memory area with this AdrPzu, Buf and date (whole
    // seconds, milliseconds of any value) is stored.
    bool HoldsEd(int Id_blok, int Pzu, int AdrPzu, const platform::DateTime& DT,
                 std::string_view Buf);

    std::int64_t CountEd(const Filter& filter);
    // Records in the order of idxDTblok (ValDT, Id_blok, Id_buf, Id_skv).
    void ForEachEd(const Filter& filter, const std::function<void(const EdRow&)>& row);
    std::optional<EdRow> FirstEd(const Filter& filter);
    std::optional<EdRow> LastEd(const Filter& filter);

    // ---- station tree
    std::vector<KustRow> Pads();               // by N_kust
    std::vector<SkvagRow> Wells(int Id_kust);  // by N_skv
    std::vector<int> BlocksOfWell(int Id_skv); // every block with a row of the well, ascending
    // Dates of the first and last record of the block and well, rows of type 255 left out;
    // nullopt when there is no such record. Both read the kept periods (ed_period).
    std::optional<BlockPeriod> Period(int Id_blok, int Id_skv);

    // ---- work tables data and Par
    void ClearWork(WorkTable table);
    int AddWork(WorkTable table, const WorkRow& row); // returns Id_data
    // Rows in DT order.
    void ForEachWork(WorkTable table, const Filter& filter,
                     const std::function<void(const WorkRow&)>& row, WorkFieldSet fields = {});
    // Rows of data and Par together, each table with its own filter, in DT order; on equal DT
    // the rows of data come first, then each table's rows by Id_data.
    void ForEachFullProtocol(const Filter& dataFilter, const Filter& parFilter,
                             const std::function<void(const WorkRow&)>& row,
                             WorkFieldSet fields = {});
    // The keys of the same rows in the same order, for views that read rows when shown.
    void ForEachWorkKey(WorkTable table, const Filter& filter,
                        const std::function<void(const WorkKey&)>& key);
    void ForEachFullProtocolKey(const Filter& dataFilter, const Filter& parFilter,
                                const std::function<void(const WorkKey&)>& key);
    // One row by its key; nullopt when the table no longer holds it.
    std::optional<WorkRow> Work(WorkTable table, int Id_data);

    // ---- organisation (first row of dboss)
    void OpenBoss();
    const std::string& BossName() const { return bossName_; }
    void SetBossName(std::string name); // kept until PostBoss
    bool BossModified() const { return bossModified_; }
    void PostBoss(); // writes a pending change, adding the first row when there is none

private:
    using PeriodKey = std::pair<int, int>; // Id_skv, Id_blok
    struct PeriodChange {
        std::int64_t records = 0, nullDates = 0;
        std::optional<platform::DateTime> first, last;
        void Add(int Id_buf, const platform::DateTime& DT);
    };
    void NotePeriod(int Id_skv, int Id_blok, int Id_buf, const platform::DateTime& DT);
    void RaiseEdMsec(int Id_skv, int Id_blok, int Id_buf, const platform::DateTime& DT,
                     std::string_view Buf);
    void AddToPeriod(const PeriodKey& key, const PeriodChange& change);
    void ForgetWhatWasDeleted(const std::vector<PeriodKey>& touched);
    void DeleteEdWhere(const std::string& touchedFrom, const std::string& where,
                       const Filter& values);

    platform::sql::Statement& Cached(std::string_view sql);
    int FindOrAddPad(int nKust);
    int FindOrAddWell(int nSkv, int idKust);
    int WellKey(int nKust, int nSkv);
    std::optional<EdRow> EdAt(const Filter& filter, bool last);

    std::unique_ptr<platform::sql::Database> db_;
    std::unordered_map<std::string, platform::sql::Statement> cache_;
    // (N_kust, N_skv) -> Id_skv while a WellKeyScope lives.
    std::optional<std::map<std::pair<int, int>, int>> wellKeys_;
    // What AddEd stored per block and well while a PeriodScope lives.
    std::optional<std::map<PeriodKey, PeriodChange>> periods_;
    std::optional<int> bossId_;
    std::string bossName_;
    bool bossModified_ = false;
};

// The data module of the running program; null until DataModuleCreate.
extern std::unique_ptr<TDM> DM;

// Creation handler: makes DM, builds Cfg from the program path when it is null, then starts the
// database in Cfg's DataDir. An error stops it where it happened and is thrown; DM then exists
// with the database closed or partly set up, and start-up goes on (the entry drops the error).
void DataModuleCreate(const std::string& programPath);
// Destruction handler: saves a pending organisation change, then releases DM.
void DataModuleDestroy();

} // namespace info
