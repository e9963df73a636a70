// The import run over a real incoming folder, description and database: registration, filing
// under pads, wells and blocks, archiving, stops, errors and the folder rules.
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/file.h>
#include <unistd.h>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;
using platform::sql::Filter;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// The controller's codes 0x10 and 0x11 and the converter's code 0x50.
std::string Description() {
    return ControllerAndConverterDescription();
}

GenRecord Rec(std::uint8_t code, GenLayout layout, GenDate date, int pad = 0, int well = 0) {
    return {.code = code,
            .layout = layout,
            .pad = pad,
            .well = well,
            .date = date,
            .data = std::vector<std::uint8_t>(code == 0x11 ? 12 : 2, 0x33)};
}

struct RecordingView : ImportView {
    std::vector<std::pair<std::string, MsgColor>> statuses;
    std::vector<std::string> files;
    int progress = 0;
    bool accepted = false;
    std::function<void()> onPump;

    void ShowStatus(std::string_view text, MsgColor color) override {
        if (!text.starts_with("Адрес "))
            statuses.emplace_back(text, color);
    }
    void ShowFile(std::string_view caption, int) override {
        files.emplace_back(caption);
        progress = 0;
    }
    void ShowProgress(int position) override { progress = position; }
    void ShowProgressFull() override {}
    void ShowEndTime() override {}
    void ShowAccepted() override { accepted = true; }
    void Pump() override {
        if (onPump)
            onPump();
    }
    bool Shown(std::string_view text) const {
        for (const auto& s : statuses) {
            if (s.first == text)
                return true;
        }
        return false;
    }
};

class ImportRun : public ::testing::Test {
protected:
    ProgramFolder folder{Description()};
    InfoDatabase db{folder.programPath()};
    const TCfg& cfg = db.cfg;
    TDM& dm = db.dm;
    RecordingView view;
    std::unique_ptr<Importer> importer;

    fs::path In() const { return cfg.InDir; }
    fs::path Arcin() const { return cfg.ArcinDir; }

    Importer& NewRun() {
        importer = std::make_unique<Importer>(dm, cfg, view);
        importer->InFolder = cfg.InDir;
        return *importer;
    }
    bool Run() { return NewRun().AssembleData(); }

    // A file of two controller blocks (header layout A, Log 7) and one converter block
    // (layout B, Log 12); `day` keeps the records of different files apart.
    std::vector<GenRecord> WriteStationFile(const std::string& name, int day) {
        std::vector<GenRecord> records;
        MemoryImage controller(0x1000);
        records.push_back(Rec(0x10, GenLayout::L103, {day, 3, 2012, 8, 0, 0}));
        records.push_back(Rec(0x11, GenLayout::L104, {day, 3, 2012, 8, 0, 1}, 3, 4));
        records.push_back(Rec(0x10, GenLayout::L104, {day, 3, 2012, 8, 0, 2}, 3, 0));
        for (const GenRecord& r : records)
            controller.AppendRecord(r);
        controller.SkipTo(0x1000 + 700);
        records.push_back(Rec(0x10, GenLayout::L103, {day, 3, 2012, 9, 0, 0}));
        controller.AppendRecord(records.back()); // in the second block
        GenHeader a;
        a.log = 7;
        std::vector<GenBlock> blocks = controller.Blocks(a);

        MemoryImage converter(0x2000);
        records.push_back(Rec(0x50, GenLayout::L103, {day, 3, 2012, 10, 0, 0}));
        converter.AppendRecord(records.back());
        GenHeader b;
        b.layoutB = true;
        b.type = 2;
        b.po = 202;
        b.dev = 0x4D;
        b.log = 12;
        blocks.push_back(converter.Blocks(b)[0]);
        WriteBlocks(In() / name, blocks);
        return records;
    }

    std::vector<EdRow> Rows(Filter filter = {}) {
        std::vector<EdRow> rows;
        dm.ForEachEd(filter, [&](const EdRow& r) { rows.push_back(r); });
        return rows;
    }
    std::vector<std::string> Bufs(const Filter& filter = {}) { return StoredBufs(dm, filter); }
};

std::string ReadAll(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

TEST_F(ImportRun, FilesRecordsUnderBlocksPadsAndWellsAndArchivesTheFile) {
    const auto records = WriteStationFile("mek0001.dat", 1);
    const std::string content = ReadAll(In() / "mek0001.dat");
    EXPECT_TRUE(Run());

    EXPECT_THAT(Bufs(), UnorderedElementsAreArray(StoredHexes(records)));
    const std::optional<int> controller = dm.FindBlok(54, 7);
    const std::optional<int> converter = dm.FindBlok(77, 12);
    ASSERT_TRUE(controller && converter);
    EXPECT_EQ(dm.Blok(*controller)->Skaf, "БРИСЕЛ01");
    EXPECT_EQ(dm.Blok(*controller)->PO, 205);
    EXPECT_EQ(dm.Blok(*converter)->Skaf, "2");
    EXPECT_EQ(dm.Blok(*converter)->PO, 202);
    EXPECT_EQ(Rows(Filter().eq("Id_blok", std::int64_t{*converter})).size(), 1u);

    // Layout 104 files under its pad and well, layout 103 under pad 0, well 0.
    std::map<int, std::set<int>> wellsOfPad;
    for (const KustRow& pad : dm.Pads()) {
        for (const SkvagRow& well : dm.Wells(pad.Id_kust))
            wellsOfPad[pad.N_kust].insert(well.N_skv);
    }
    EXPECT_EQ(wellsOfPad, (std::map<int, std::set<int>>{{0, {0}}, {3, {0, 4}}}));
    const EdRow first = Rows(Filter().eq("Buf", StoredHex(records[0])))[0];
    EXPECT_EQ(first.AdrSrc, FileOffset(0, 1)); // data byte 0 of base 0x1000 is a page byte
    EXPECT_EQ(first.AdrPzu, 0x1000);
    EXPECT_EQ(first.Id_buf, 100);
    EXPECT_EQ(first.Tag, 1);                                    // well 0
    EXPECT_EQ(KeptPeriods(dm.Db()), PeriodsOfRecords(dm.Db())); // what the tree reads
    EXPECT_EQ(KeptPeriods(dm.Db()).size(), 4u);                 // three wells, one with both blocks

    const std::vector<FileRow> files = dm.FilesWithTag(0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Name, "mek0001.dat");
    EXPECT_EQ(files[0].Size, static_cast<std::int64_t>(content.size()));
    EXPECT_EQ(files[0].Arc, std::to_string(files[0].Id_file) + ".arc");
    EXPECT_TRUE(FileNames(In()).empty());
    EXPECT_EQ(ReadAll(Arcin() / files[0].Arc), content);

    EXPECT_TRUE(view.Shown(".. идет процесс сборки данных"));
    EXPECT_TRUE(view.Shown("Следующий файл..."));
    EXPECT_EQ(view.statuses.back(), std::pair(std::string("Данные приняты"), MsgColor::Blue));
    EXPECT_TRUE(view.accepted);
    EXPECT_EQ(view.files, std::vector<std::string>{(In() / "mek0001.dat").string() + " (" +
                                                   std::to_string(content.size()) + ")"});
    EXPECT_EQ(view.progress, 3);
}

TEST_F(ImportRun, ReadsEveryWholeBlockAndSkipsTheRest) {
    struct Case {
        const char* what;
        std::uint8_t middleDev;
        int tailBytes;
        std::size_t records; // of the first and last block
        int progress;
    };
    const Case cases[] = {
        {"3 x 528 bytes, last block read", 0x36, 0, 2, 3},
        {"a partial block at the end", 0x36, 100, 2, 3},
        {"a header alone at the end", 0x36, 16, 2, 3},
        {"a block of another device", 0x37, 0, 2, 3},
    };
    int day = 1;
    for (const Case& c : cases) {
        MemoryImage image(0x1000);
        const GenRecord first = Rec(0x10, GenLayout::L103, {day, 1, 2012});
        const GenRecord last = Rec(0x10, GenLayout::L103, {day, 2, 2012});
        image.AppendRecord(first);
        image.SkipTo(0x1000 + 1024 + 100);
        image.AppendRecord(last);
        std::vector<GenBlock> blocks = image.Blocks(GenHeader{});
        ASSERT_EQ(blocks.size(), 3u);
        blocks[1].header.dev = c.middleDev;
        std::vector<std::uint8_t> bytes = JoinBlocks(blocks);
        bytes.resize(bytes.size() + static_cast<std::size_t>(c.tailBytes), 0x36);
        const std::string name = "f" + std::to_string(day) + ".dat";
        WriteBytes(In() / name, bytes);
        EXPECT_TRUE(Run()) << c.what;
        EXPECT_THAT(Bufs(Filter().eq("Id_file", std::int64_t{day})),
                    UnorderedElementsAreArray(StoredHexes({first, last})))
            << c.what;
        EXPECT_EQ(view.progress, c.progress) << c.what;
        EXPECT_TRUE(FileNames(In()).empty()) << c.what; // archived: the file was read to its end
        ++day;
    }
}

TEST_F(ImportRun, ReimportAddsNothingAndNeverOverwritesAnArchiveCopy) {
    const auto records = WriteStationFile("a.dat", 1);
    const auto mtime = fs::last_write_time(In() / "a.dat");
    ASSERT_TRUE(Run());
    const std::size_t stored = Rows().size();
    const FileRow file = dm.FilesWithTag(0).at(0);

    // The same file again (name in other letter case, same date and size): known already, and
    // its archive copy holds it byte for byte, so the incoming file just goes, named as a copy.
    fs::copy_file(Arcin() / file.Arc, In() / "A.DAT");
    fs::last_write_time(In() / "A.DAT", mtime);
    EXPECT_FALSE(Run());
    EXPECT_EQ(view.statuses.back(),
              std::pair(std::string("Копия уже принятого файла: A.DAT"), MsgColor::Red));
    EXPECT_EQ(Rows().size(), stored);
    const std::vector<FileRow> files = dm.FilesWithTag(0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].Arc, file.Arc);
    EXPECT_EQ(FileNames(Arcin()), std::set<std::string>{file.Arc});
    EXPECT_TRUE(FileNames(In()).empty());

    // The same name, date and size with other bytes is another file: a row and an archive copy
    // of its own, its records stored; the first file's copy stays as it was.
    std::string other = ReadAll(Arcin() / file.Arc);
    other.back() ^= 0x01;
    WriteText(In() / "a.dat", other);
    fs::last_write_time(In() / "a.dat", mtime);
    ASSERT_TRUE(Run());
    ASSERT_EQ(dm.FilesWithTag(0).size(), 2u);
    EXPECT_EQ(dm.File(2)->Arc, "2.arc");
    EXPECT_EQ(ReadAll(Arcin() / "2.arc"), other);
    EXPECT_NE(ReadAll(Arcin() / file.Arc), other);
    // ... and once more, under another name: known by its bytes, its copy holds it already.
    WriteText(In() / "copy.dat", other);
    EXPECT_FALSE(Run());
    EXPECT_EQ(FileNames(Arcin()).size(), 2u);
    EXPECT_EQ(dm.FilesWithTag(0).size(), 2u);
    EXPECT_TRUE(FileNames(In()).empty());

    // Plimo's run counter starts again after every import, so its bytes repeat: its copies go
    // without a word.
    for (int i = 0; i < 2; ++i) {
        WriteBytes(In() / "Index.dat", std::vector<std::uint8_t>{1});
        EXPECT_TRUE(Run());
        EXPECT_TRUE(FileNames(In()).empty());
    }

    // A taken name is skipped, whatever the archive holds.
    WriteBytes(Arcin() / "4.arc", std::vector<std::uint8_t>{1, 2, 3});
    WriteStationFile("b.dat", 2);
    ASSERT_TRUE(Run());
    EXPECT_EQ(dm.File(4)->Arc, "4_2.arc");
    EXPECT_EQ(ReadAll(Arcin() / "4.arc"), std::string("\1\2\3"));
}

TEST_F(ImportRun, StopKeepsTheCurrentFileForTheNextRun) {
    struct Case {
        const char* what;
        bool stopAll;
        std::vector<int> archived; // days of the files archived by the first run
    };
    const Case cases[] = {{"Прервать: the next file is read", false, {1, 3}},
                          {"Закрыть: nothing more is read", true, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(In());
        fs::create_directory(In());
        dm.Db().exec("DELETE FROM ed_blok; DELETE FROM dfile;");
        std::map<std::string, std::vector<GenRecord>> written;
        for (int day : {1, 2, 3})
            written["f" + std::to_string(day)] = WriteStationFile("f" + std::to_string(day), day);

        Importer& run = NewRun();
        int pumps = 0;
        view.onPump = [&] {
            if (run.FilePath.ends_with("f2") && ++pumps == 3) {
                run.StopFile = true;
                run.StopAll = c.stopAll;
            }
        };
        EXPECT_TRUE(run.AssembleData());
        view.onPump = nullptr;

        std::set<std::string> left = FileNames(In());
        EXPECT_TRUE(left.contains("f2"));
        EXPECT_EQ(left.contains("f3"), c.stopAll);
        std::vector<std::string> archivedRecords;
        for (int day : c.archived) {
            for (const auto& h : StoredHexes(written["f" + std::to_string(day)]))
                archivedRecords.push_back(h);
        }
        // f2's records stored before the stop stay; the rest come with the next run.
        const std::size_t before = Bufs().size();
        EXPECT_GE(before, archivedRecords.size());
        EXPECT_LT(before, archivedRecords.size() + written["f2"].size());
        for (const FileRow& f : dm.FilesWithTag(0))
            EXPECT_FALSE(f.Name == "f2");
        const std::vector<FileRow> pending = dm.FilesWithTag(2);
        ASSERT_EQ(pending.size(), 1u);
        EXPECT_EQ(pending[0].Name, "f2");

        EXPECT_TRUE(Run());
        EXPECT_TRUE(FileNames(In()).empty());
        std::vector<std::string> all;
        for (const auto& [name, records] : written) {
            for (const auto& h : StoredHexes(records))
                all.push_back(h);
        }
        EXPECT_THAT(Bufs(), UnorderedElementsAreArray(all));
        EXPECT_EQ(dm.FilesWithTag(0).size(), 3u);
    }
}

TEST_F(ImportRun, EmptyFolderArchivesRowsLeftFromAnEarlierRun) {
    // Registered and read to the end by a run that ended before archiving.
    WriteBytes(In() / "old.dat", std::vector<std::uint8_t>(528, 0));
    const int id =
        dm.AddFile("old.dat", 528, platform::DateTime::now(), platform::DateTime::now(), 1);
    fs::rename(In() / "old.dat", In() / ".." / "old.dat"); // gone from the folder: nothing listed
    EXPECT_TRUE(Run());
    EXPECT_FALSE(view.Shown("Нормализация данных"));
    EXPECT_FALSE(view.Shown("Данные приняты"));
    EXPECT_EQ(dm.File(id)->Tag, 0);

    // A hidden file is listed like any other and archived once read (said to hold no record).
    WriteBytes(In() / ".later", std::vector<std::uint8_t>(528, 0));
    EXPECT_FALSE(Run());
    EXPECT_TRUE(view.Shown("Файл не содержит записей: .later"));
    EXPECT_TRUE(view.Shown("Данные приняты"));
    EXPECT_TRUE(FileNames(In()).empty());
}

// The archive is Info's own folder and is made again; the incoming folder is the link
// programs' and is reported. Neither is ever replaced by another folder.
TEST_F(ImportRun, MissingArchiveIsMadeAgainMissingIncomingFolderIsReported) {
    WriteStationFile("a.dat", 1);
    fs::remove_all(Arcin());
    EXPECT_TRUE(Run());
    EXPECT_EQ(FileNames(Arcin()), std::set<std::string>{"1.arc"});
    EXPECT_TRUE(FileNames(In()).empty());

    // An archive that cannot be made (a file has its name) is reported; the file waits.
    fs::remove_all(Arcin());
    WriteText(Arcin(), "not a folder");
    WriteStationFile("b.dat", 2);
    EXPECT_FALSE(Run());
    EXPECT_EQ(view.statuses.back(),
              std::make_pair("Папка не найдена: " + Arcin().string(), MsgColor::Red));
    EXPECT_EQ(FileNames(In()), std::set<std::string>{"b.dat"});
    EXPECT_EQ(dm.FilesWithTag(1).size(), 1u); // read, waiting for the archive
    EXPECT_TRUE(FileNames(cfg.ExeDir).count("2.arc") == 0);

    fs::remove_all(In());
    view.statuses.clear();
    EXPECT_FALSE(Run());
    ASSERT_EQ(view.statuses.size(), 2u);
    EXPECT_EQ(view.statuses.back(),
              std::make_pair("Папка не найдена: " + In().string(), MsgColor::Red));
}

// Without record types nothing would be recognised: the files are neither registered nor
// archived, and the message names the description file.
TEST(ImportWithoutDescription, NamesTheFileAndLeavesEveryIncomingFile) {
    struct Case {
        const char* what;
        std::optional<std::string> description; // none: no file at all
        std::string message;
    };
    const Case cases[] = {
        {"no info.cfg", std::nullopt, "Остутствует файл конфигураци: "},
        {"no buffers", "[1]\ntip=3\nkod=$10\n", "В файле конфигурации нет описания записей: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramFolder folder(c.description.value_or(""));
        if (!c.description)
            fs::remove(folder.dir() / "info.cfg");
        InfoDatabase db(folder.programPath());
        const fs::path in = db.cfg.InDir;
        WriteText(in / "Par_1.0", std::string(528, '\x36'));
        WriteText(in / "Index.dat", "\1");
        RecordingView view;
        Importer importer(db.dm, db.cfg, view);
        importer.InFolder = db.cfg.InDir;
        EXPECT_FALSE(importer.AssembleData());
        EXPECT_EQ(view.statuses.back(),
                  std::make_pair(c.message + (folder.dir() / "info.cfg").string(), MsgColor::Red));
        EXPECT_EQ(FileNames(in), (std::set<std::string>{"Index.dat", "Par_1.0"}));
        EXPECT_TRUE(FileNames(db.cfg.ArcinDir).empty());
        for (int tag : {0, 1, 2})
            EXPECT_TRUE(db.dm.FilesWithTag(tag).empty()) << tag;
    }
}

TEST_F(ImportRun, FileLockedByAnotherProgramWaitsForTheNextRun) {
    WriteStationFile("a.dat", 1);
    WriteStationFile("b.dat", 2);
    {
        const int fd = ::open((In() / "b.dat").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_TRUE(Run());
        ::close(fd);
    }
    EXPECT_EQ(FileNames(In()), std::set<std::string>{"b.dat"});
    EXPECT_EQ(dm.FilesWithTag(0).size(), 1u); // a.dat; b.dat was not even registered
    EXPECT_TRUE(dm.FilesWithTag(2).empty());
    EXPECT_EQ(Rows(Filter().eq("Id_file", std::int64_t{1})).size(), Rows().size());
    EXPECT_TRUE(Run());
    EXPECT_TRUE(FileNames(In()).empty());
    EXPECT_EQ(dm.FilesWithTag(0).size(), 2u);
}

TEST_F(ImportRun, NameFromTheTableThatIsNoPlainFileNameIsNeverUsedAsAPath) {
    const fs::path outside = In().parent_path() / "escape";
    WriteBytes(outside, std::vector<std::uint8_t>{1});
    const int id =
        dm.AddFile("../escape", 1, platform::DateTime::now(), platform::DateTime::now(), 1);
    EXPECT_TRUE(Run());
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(FileNames(Arcin()).empty());
    EXPECT_EQ(dm.File(id)->Tag, 1);

    for (std::string_view name :
         {std::string_view(""), std::string_view("."), std::string_view(".."),
          std::string_view("a/b"), std::string_view("a\0b", 3)})
        EXPECT_FALSE(PlainFileName(name)) << name;
    for (std::string_view name : {"a", ".hidden", "a\\b", "Файл 1.dat"})
        EXPECT_TRUE(PlainFileName(name)) << name;
}

TEST_F(ImportRun, AnErrorEndsTheRunAndKeepsWhatWasCommitted) {
    const auto first = WriteStationFile("a", 1);
    WriteStationFile("b", 2);
    WriteStationFile("c", 3);
    dm.Db().exec("CREATE TRIGGER fail BEFORE INSERT ON ed_blok WHEN NEW.Id_file = 2 "
                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(Run(), platform::sql::Error);
    EXPECT_THAT(Bufs(), UnorderedElementsAreArray(StoredHexes(first)));
    EXPECT_EQ(dm.FilesWithTag(1).size(), 1u); // a: read, but nothing is archived in that run
    EXPECT_EQ(FileNames(In()), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(view.Shown("Данные приняты"));

    dm.Db().exec("DROP TRIGGER fail");
    EXPECT_TRUE(Run());
    EXPECT_TRUE(FileNames(In()).empty());
    EXPECT_EQ(dm.FilesWithTag(0).size(), 3u);
}

// The incoming folder may be shared: a link there is neither read nor moved into the archive,
// also when it took the place of a file registered by an earlier run, and the window keeps a
// line naming it.
TEST_F(ImportRun, LinksAreLeftInTheFolderWithALine) {
    const auto records = WriteStationFile("a.dat", 1);
    WriteStationFile("outside.dat", 2);
    const fs::path outside = In().parent_path() / "outside.dat";
    fs::rename(In() / "outside.dat", outside);
    const std::string content = ReadAll(outside);
    fs::create_symlink(outside, In() / "link.dat");
    fs::create_symlink(outside, In() / "late.dat");
    dm.AddFile("late.dat", 1, platform::DateTime::now(), platform::DateTime::now(), 1);

    EXPECT_FALSE(Run());
    EXPECT_EQ(view.statuses.back(),
              std::pair("Ссылки не приняты и оставлены в папке: " + (In() / "late.dat").string() +
                            ", " + (In() / "link.dat").string(),
                        MsgColor::Red));
    EXPECT_TRUE(view.Shown("Данные приняты"));
    EXPECT_THAT(Bufs(), UnorderedElementsAreArray(StoredHexes(records)));
    EXPECT_EQ(FileNames(In()), (std::set<std::string>{"late.dat", "link.dat"}));
    EXPECT_TRUE(fs::is_symlink(In() / "link.dat"));
    EXPECT_EQ(FileNames(Arcin()).size(), 1u);
    EXPECT_EQ(ReadAll(outside), content);

    fs::remove(In() / "late.dat");
    EXPECT_FALSE(Run());
    EXPECT_EQ(view.statuses.back(),
              std::pair("Ссылка не принята и оставлена в папке: " + (In() / "link.dat").string(),
                        MsgColor::Red));
}

TEST(ImportFiles, ListedInNameOrderIgnoringCase) {
    const testsupport::TempDir tmp;
    const fs::path& dir = tmp.path();
    for (const char* name : {"b", "A", ".hidden", "c.dat", "яблоко", "Апрель"})
        WriteBytes(dir / name, std::vector<std::uint8_t>{0});
    fs::create_directory(dir / "B-folder");
    fs::create_symlink(dir / "b", dir / "C-link");
    std::vector<std::string> names;
    std::vector<fs::path> links;
    for (const fs::path& p : ListImportFiles(dir, &links))
        names.push_back(p.filename().string());
    EXPECT_THAT(names, ElementsAre(".hidden", "A", "b", "c.dat", "Апрель", "яблоко"));
    EXPECT_THAT(links, ElementsAre(dir / "C-link"));
}

// A file that holds no record (random bytes, or less than a block) is archived like the others,
// and the window stays open with a line that names it: nothing passes for imported data.
TEST_F(ImportRun, FilesWithoutRecordsAreSaid) {
    WriteStationFile("a.dat", 1);
    std::vector<std::uint8_t> noise(5000);
    std::uint32_t x = 12345;
    for (std::uint8_t& b : noise) {
        x = x * 1103515245 + 12345;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    WriteBytes(In() / "noise.bin", noise);
    WriteBytes(In() / "short.dat", std::vector<std::uint8_t>(300, 0x11));
    EXPECT_FALSE(Run());
    EXPECT_EQ(
        view.statuses.back(),
        std::pair(std::string("Файлы не содержат записей: noise.bin, short.dat"), MsgColor::Red));
    EXPECT_TRUE(FileNames(In()).empty());

    WriteStationFile("b.dat", 2);
    EXPECT_TRUE(Run());
}
