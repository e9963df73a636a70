// Records cut by block ends, imported from files in the arrangements downloads bring them in:
// the blocks in another order, in one file or in two imported in one run or in two, two memories
// at the same addresses interleaved, an erased copy of a block before the real one, and a block
// whose rest never comes. Every record is stored once, under its own station block, pad and
// well, with the file and offset of its first byte; what waits in ed_fragment is exactly what can
// still be completed; reading the files again adds nothing.
#include "main/store/Actions.h"
#include "main/store/Fragments.h"
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The controller's codes 0x10 and 0x11, the converter's 0x50 (as 0x10).
std::string Description() {
    return ControllerAndConverterDescription();
}

GenRecord Rec(std::uint8_t code, GenLayout layout, int pad = 0, int well = 0) {
    return {.code = code,
            .layout = layout,
            .pad = pad,
            .well = well,
            .date = {},
            .data = std::vector<std::uint8_t>(code == 0x11 ? 12 : 2, 0x33)};
}

int BufId(std::uint8_t code) {
    return code == 0x10 ? 100 : code == 0x11 ? 101 : 102;
}

constexpr std::time_t k2012 = 1325376000; // 2012-01-01 00:00:00

// A device's memory of five blocks from `base`, each block end cutting a record; the fifth block
// is never delivered, so the record cut by the end of the fourth waits for ever.
struct Memory {
    GenHeader header;
    int base = 0;
    CutMemory cut;
};

Memory MakeMemory(std::uint8_t dev, int log, int base, const GenRecord& cut,
                  const GenRecord& filler, std::span<const int> cuts, std::time_t clock) {
    Memory m;
    m.header = DeviceHeader(dev, log);
    m.base = base;
    m.cut = CutChain(m.header, base, cuts, cut, filler, clock);
    return m;
}

// Two controllers with the same record dates, cut at the same places: the record cut by the
// first block end has the same address, date and checksum in both (pad and well swapped), and
// the same bytes after the cut.
std::array<Memory, 2> TwoStations() {
    const int cuts[] = {5, 13, 1, 20};
    return {MakeMemory(0x36, 7, 0x1010, Rec(0x11, GenLayout::L104, 1, 2),
                       Rec(0x10, GenLayout::L103), cuts, k2012),
            MakeMemory(0x36, 8, 0x1010, Rec(0x11, GenLayout::L104, 2, 1),
                       Rec(0x10, GenLayout::L103), cuts, k2012)};
}

// A controller and a converter at the same addresses, over the top of the address space. The
// converter's records fall on odd seconds, so no two records share a second.
std::array<Memory, 2> TwoDevices() {
    const int controllerCuts[] = {5, 13, 1, 20};
    const int converterCuts[] = {9, 1, 13, 6};
    return {MakeMemory(0x36, 7, 0xFE10, Rec(0x11, GenLayout::L104, 1, 2),
                       Rec(0x10, GenLayout::L104, 1, 3), controllerCuts, k2012),
            MakeMemory(0x4D, 7, 0xFE10, Rec(0x50, GenLayout::L104, 3, 4),
                       Rec(0x50, GenLayout::L103), converterCuts, k2012 + 1)};
}

struct BlockRef {
    int memory = 0;
    int block = 0;
    bool erased = false; // an erased copy of the block: every data byte 0xFF
};

// A program folder with its database, and the memories whose blocks it is given.
class Station {
public:
    explicit Station(std::array<Memory, 2> m) : memories(std::move(m)) {}

    ProgramFolder folder{Description()};
    InfoDatabase db{folder.programPath()};
    std::array<Memory, 2> memories;
    // Where each delivered block lies: its file and its place there.
    std::map<std::pair<int, int>, std::pair<std::string, int>> where;
    std::map<std::string, fs::file_time_type> written;

    fs::path In() const { return db.cfg.InDir; }

    void Write(const std::string& name, const std::vector<BlockRef>& refs) {
        std::vector<GenBlock> blocks;
        for (const BlockRef& ref : refs) {
            GenBlock b = memories[static_cast<std::size_t>(ref.memory)]
                             .cut.blocks[static_cast<std::size_t>(ref.block)];
            if (ref.erased)
                b.data.fill(0xFF);
            else
                where[{ref.memory, ref.block}] = {name, static_cast<int>(blocks.size())};
            blocks.push_back(b);
        }
        WriteBlocks(In() / name, blocks);
        written[name] = fs::last_write_time(In() / name);
    }

    // A run that reads copies of files read before says so and keeps its window open.
    void Run(bool copies = false) { EXPECT_EQ(ImportFolder(db.dm, db.cfg), !copies); }

    // Every file imported so far, back in the incoming folder as it came.
    void DeliverAgain() {
        for (const FileRow& f : db.dm.FilesWithTag(0)) {
            fs::copy_file(fs::path(db.cfg.ArcinDir) / f.Arc, In() / f.Name);
            fs::last_write_time(In() / f.Name, written.at(f.Name));
        }
    }

    // The records the memories hold in their delivered blocks, less the one whose rest is
    // never delivered: "Dev|Log|pad|well|Id_buf|DT|AdrPzu|Buf".
    std::vector<std::string> ModelRecords() const {
        std::vector<std::string> rows;
        for (const Memory& m : memories) {
            const std::vector<GenRecord>& records = m.cut.records;
            for (std::size_t i = 0; i < records.size(); ++i) {
                const int at = m.cut.starts[i] - m.base;
                const bool restDelivered =
                    i + 1 < records.size() && m.cut.starts[i + 1] - m.base < 4 * 512;
                if (at >= 4 * 512 || !restDelivered)
                    continue;
                rows.push_back(ModelRow(m, records[i], m.cut.starts[i]));
            }
        }
        return rows;
    }

    static std::string ModelRow(const Memory& m, const GenRecord& r, int start) {
        const bool l104 = r.layout == GenLayout::L104;
        const platform::DateTime dt{r.date.year,   r.date.month,  r.date.day, r.date.hour,
                                    r.date.minute, r.date.second, 0};
        return std::to_string(m.header.dev) + "|" + std::to_string(m.header.log) + "|" +
               std::to_string(l104 ? r.pad : 0) + "|" + std::to_string(l104 ? r.well : 0) + "|" +
               std::to_string(BufId(r.code)) + "|" + dt.text() + "|" +
               std::to_string((start & 0xFFFF) - 1) + "|" + StoredHex(r);
    }

    // Where the model's records begin: "Dev|Log|AdrPzu|file|AdrSrc".
    std::vector<std::string> ModelOffsets() const {
        std::vector<std::string> rows;
        for (std::size_t k = 0; k < memories.size(); ++k) {
            const Memory& m = memories[k];
            for (std::size_t i = 0; i + 1 < m.cut.records.size(); ++i) {
                const int at = m.cut.starts[i] - m.base;
                if (m.cut.starts[i + 1] - m.base >= 4 * 512)
                    continue;
                const auto& [file, index] = where.at({static_cast<int>(k), at / 512});
                rows.push_back(std::to_string(m.header.dev) + "|" + std::to_string(m.header.log) +
                               "|" + std::to_string((m.cut.starts[i] & 0xFFFF) - 1) + "|" + file +
                               "|" + std::to_string(FileOffset(index, at % 512)));
            }
        }
        return rows;
    }

    std::vector<std::string> Texts(const std::string& sql) {
        return testsupport::Texts(db.dm.Db(), sql);
    }

    std::vector<std::string> StoredRecords() {
        return Texts("SELECT b.Dev || '|' || b.Log || '|' || k.N_kust || '|' || s.N_skv || '|' || "
                     "e.Id_buf || '|' || e.DT || '|' || e.AdrPzu || '|' || e.Buf FROM ed_blok e "
                     "JOIN dblok b ON b.Id_blok = e.Id_blok "
                     "JOIN dskvag s ON s.Id_skv = e.Id_skv "
                     "JOIN dkust k ON k.Id_kust = s.Id_kust WHERE e.Id_buf <> 255");
    }

    std::vector<std::string> StoredOffsets() {
        return Texts("SELECT b.Dev || '|' || b.Log || '|' || e.AdrPzu || '|' || f.Name || '|' || "
                     "e.AdrSrc FROM ed_blok e JOIN dblok b ON b.Id_blok = e.Id_blok "
                     "JOIN dfile f ON f.Id_file = e.Id_file WHERE e.Id_buf <> 255");
    }

    // The halves that wait for their partner (joined ones stay for a twin).
    std::vector<std::string> Waiting() {
        return Texts("SELECT Dev || '|' || Log || '|' || Kind || '|' || Adr FROM ed_fragment "
                     "WHERE Joined IS NULL ORDER BY Dev, Log, Kind, Adr");
    }

    std::int64_t AllRows() { return db.dm.CountEd({}); }

    // The model's records of one memory: "Dev|Log|..." rows.
    std::vector<std::string> ModelRecordsOf(int memory) const {
        const Memory& m = memories[static_cast<std::size_t>(memory)];
        const std::string prefix =
            std::to_string(m.header.dev) + "|" + std::to_string(m.header.log) + "|";
        std::vector<std::string> rows;
        for (const std::string& row : ModelRecords()) {
            if (row.starts_with(prefix))
                rows.push_back(row);
        }
        return rows;
    }

    void DeleteWell(int pad, int well) {
        auto q = db.dm.Db().prepare("SELECT s.Id_skv FROM dskvag s JOIN dkust k "
                                    "ON k.Id_kust = s.Id_kust WHERE k.N_kust = ? AND s.N_skv = ?");
        q.bind(1, pad).bind(2, well);
        ASSERT_TRUE(q.step());
        DeleteFormTableDskvag(db.dm, platform::sql::Filter().eq("Id_skv", q.getInt(0)));
    }
};

std::string WaitingRow(const Memory& m, FragmentKind kind, int address) {
    return std::to_string(m.header.dev) + "|" + std::to_string(m.header.log) + "|" +
           std::to_string(static_cast<int>(kind)) + "|" + std::to_string(address & 0xFFFF);
}

// The blocks of both memories, block by block in `order`, with the erased copy of the first
// memory's block 1 just before the real one.
std::vector<BlockRef> Interleaved(const std::array<int, 4>& order) {
    std::vector<BlockRef> refs;
    for (const int b : order) {
        if (b == 1)
            refs.push_back({0, 1, true});
        refs.push_back({0, b});
        refs.push_back({1, b});
    }
    return refs;
}

enum class Delivery { OneFile, TwoFilesOneRun, TwoRuns, TwoRunsLaterFirst };

} // namespace

TEST(CutRecords, EveryRecordOnceUnderItsOwnBlockPadAndWellHoweverTheBlocksCome) {
    const std::array<int, 4> orders[] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 0, 3, 1}, {1, 3, 0, 2}};
    const Delivery deliveries[] = {Delivery::OneFile, Delivery::TwoFilesOneRun, Delivery::TwoRuns,
                                   Delivery::TwoRunsLaterFirst};
    for (const bool devices : {false, true}) {
        for (const auto& order : orders) {
            for (const Delivery delivery : deliveries) {
                SCOPED_TRACE(::testing::Message()
                             << (devices ? "controller and converter" : "two controllers")
                             << ", order " << ::testing::PrintToString(order) << ", delivery "
                             << static_cast<int>(delivery));
                Station s(devices ? TwoDevices() : TwoStations());
                const std::vector<BlockRef> refs = Interleaved(order);
                const std::vector<BlockRef> first(refs.begin(), refs.begin() + 4);
                const std::vector<BlockRef> second(refs.begin() + 4, refs.end());
                switch (delivery) {
                case Delivery::OneFile:
                    s.Write("Par_7.0", refs);
                    s.Run();
                    break;
                case Delivery::TwoFilesOneRun:
                    s.Write("Par_7.0", first);
                    s.Write("Par_7.1", second);
                    s.Run();
                    break;
                case Delivery::TwoRuns:
                case Delivery::TwoRunsLaterFirst: {
                    const bool later = delivery == Delivery::TwoRunsLaterFirst;
                    s.Write("Par_7.0", later ? second : first);
                    s.Run();
                    s.Write("Par_7.1", later ? first : second);
                    s.Run();
                    break;
                }
                }
                ASSERT_THAT(s.StoredRecords(),
                            ::testing::UnorderedElementsAreArray(s.ModelRecords()));
                EXPECT_THAT(s.StoredOffsets(),
                            ::testing::UnorderedElementsAreArray(s.ModelOffsets()));
                // Waiting: the records cut by the last delivered blocks; never the first bytes of
                // the erased copy, which end no record.
                const Memory& m0 = s.memories[0];
                const Memory& m1 = s.memories[1];
                std::vector<std::string> waiting{
                    WaitingRow(m0, FragmentKind::Tail, m0.base + 4 * 512),
                    WaitingRow(m1, FragmentKind::Tail, m1.base + 4 * 512)};
                EXPECT_THAT(s.Waiting(), ::testing::UnorderedElementsAreArray(waiting));

                // Read again, the files add nothing, not even a fragment.
                const std::int64_t rows = s.AllRows();
                const std::vector<std::string> before = s.Waiting();
                s.DeliverAgain();
                s.Run(true);
                EXPECT_EQ(s.AllRows(), rows);
                EXPECT_EQ(s.Waiting(), before);
                EXPECT_TRUE(FileNames(s.In()).empty());
            }
        }
    }
}

// A file that fails is undone with the halves it brought and the ones it joined: the next run
// stores the record once.
TEST(CutRecords, AFailedFileKeepsTheHalvesAsTheyWere) {
    Station s(TwoStations());
    s.Write("Par_7.0", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}});
    s.Run();
    const std::vector<std::string> waiting = s.Waiting();
    s.Write("Par_7.1", {{0, 3}, {1, 3}});
    s.db.dm.Db().exec("CREATE TRIGGER fail BEFORE INSERT ON ed_blok WHEN NEW.Id_file = 2 "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(s.Run(), platform::sql::Error);
    EXPECT_EQ(s.Waiting(), waiting);
    s.db.dm.Db().exec("DROP TRIGGER fail");
    s.Run();
    EXPECT_THAT(s.StoredRecords(), ::testing::UnorderedElementsAreArray(s.ModelRecords()));
}

// A database of an earlier version, without ed_fragment, gets it when opened; AdrSrc keeps
// offsets past 2 GiB.
TEST(CutRecords, OlderDatabasesGetTheTableAndOffsetsStay64Bit) {
    ProgramFolder folder{Description()};
    InfoDatabase db{folder.programPath()};
    db.dm.Db().exec("DROP TABLE ed_fragment");
    db.dm.Open(db.cfg.DataDir);
    EXPECT_TRUE(db.dm.Db().tableExists("ed_fragment"));

    const std::int64_t offset = (std::int64_t{1} << 31) + 16 + 528;
    const int blok = db.dm.AddBlok(54, 7, "БРИСЕЛ01", 205);
    db.dm.AddEd(1, 0, 0, blok, 100, 3, 15, platform::DateTime{2012, 1, 1, 0, 0, 0, 0}, offset,
                "10203341");
    const std::optional<EdRow> row = db.dm.FirstEd({});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->AdrSrc, offset);
}

// A file is known by its bytes: a new download with the name, size and time of an earlier one
// (Plimo's names start again after every import) is new, and the records cut across it are
// joined; a copy of a download under another name adds neither a record nor a half.
TEST(CutRecords, FilesAreKnownByTheirContents) {
    Station s(TwoStations());
    s.Write("Par_7.0", {{0, 0}});
    s.Run();
    const fs::file_time_type time = s.written.at("Par_7.0");
    s.Write("Par_7.0", {{0, 2}});
    fs::last_write_time(s.In() / "Par_7.0", time);
    s.Run();
    s.Write("Par_7.1", {{0, 1}, {0, 3}});
    s.Run();
    EXPECT_EQ(s.db.dm.FilesWithTag(0).size(), 3u);
    s.where[{0, 2}] = {"Par_7.0", 0};
    s.memories[1].cut.records.clear(); // not delivered
    s.memories[1].cut.starts.clear();
    EXPECT_THAT(s.StoredRecords(), ::testing::UnorderedElementsAreArray(s.ModelRecordsOf(0)));

    const std::int64_t rows = s.AllRows();
    const std::vector<std::string> waiting = s.Waiting();
    fs::copy_file(fs::path(s.db.cfg.ArcinDir) / "3.arc", s.In() / "copy of Par_7.1");
    s.Run(true);
    EXPECT_EQ(s.AllRows(), rows);
    EXPECT_EQ(s.Waiting(), waiting);
    EXPECT_TRUE(FileNames(s.In()).empty());
}

// Deleting a well takes the halves of its records that wait: the next download does not bring
// one of its records back. Files brought back after a deletion, with their names and times,
// restore every record, those joined across them included.
TEST(CutRecords, DeletionTakesTheWellsHalvesAndFilesBroughtBackRestoreEveryRecord) {
    {
        Station s(TwoStations());
        // The second block ends with the first bytes of a record of pad 1, well 2.
        s.Write("Par_7.0", {{0, 0}, {0, 1}});
        s.Run();
        ASSERT_EQ(s.Waiting().size(), 1u);
        s.DeleteWell(1, 2);
        EXPECT_TRUE(s.Waiting().empty());
        s.Write("Par_7.1", {{0, 2}});
        s.Run();
        for (const std::string& row : s.StoredRecords())
            EXPECT_FALSE(row.starts_with("54|7|1|2|")) << row;
    }
    Station s(TwoStations());
    s.Write("Par_7.0", {{0, 0}, {0, 1}});
    s.Run();
    s.Write("Par_7.1", {{0, 2}, {0, 3}});
    s.Run();
    const std::vector<std::string> stored = s.StoredRecords();
    ASSERT_EQ(stored.size(), s.ModelRecordsOf(0).size());
    s.DeleteWell(0, 0);
    s.DeleteWell(1, 2);
    ASSERT_TRUE(s.StoredRecords().empty());
    s.DeliverAgain();
    s.Run();
    EXPECT_THAT(s.StoredRecords(), ::testing::UnorderedElementsAreArray(stored));
}

// The halves are written in the transaction of the file's records: when writing them fails, the
// file stays unread, with neither its records nor a change to what waits.
TEST(CutRecords, AFailedWriteOfTheHalvesLeavesTheFileUnread) {
    Station s(TwoStations());
    s.Write("Par_7.0", {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}});
    s.Run();
    const std::vector<std::string> waiting = s.Waiting();
    const std::int64_t rows = s.AllRows();
    s.Write("Par_7.1", {{0, 3}, {1, 3}});
    s.db.dm.Db().exec("CREATE TRIGGER fail BEFORE INSERT ON ed_fragment "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(s.Run(), platform::sql::Error);
    EXPECT_EQ(s.Waiting(), waiting);
    EXPECT_EQ(s.AllRows(), rows);
    EXPECT_EQ(FileNames(s.In()), std::set<std::string>{"Par_7.1"});
    EXPECT_TRUE(s.db.dm.FilesWithTag(1).empty());
    s.db.dm.Db().exec("DROP TRIGGER fail");
    s.Run();
    EXPECT_THAT(s.StoredRecords(), ::testing::UnorderedElementsAreArray(s.ModelRecords()));
}
