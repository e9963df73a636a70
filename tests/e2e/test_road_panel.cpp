// The service engineer's road to the station controller: Mek's connection window links to the
// simulated controller on a pseudo-terminal and opens the panel, which shows mode 0 and the set
// points; the operator logs in and writes a set point, which is read back; the download page
// fetches two kinds of the controller's memory, one stopped and continued; Info imports the files
// they wrote.
#include "link/Frame.h"
#include "link/O_prot.h"
#include "link/StationFile.h"
#include "link/ui/FormConnect.h"
#include "panel/ui/DownloadPageView.h"
#include "panel/ui/Mekushka.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/panel_window_fixture.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/sim_station.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using namespace paneltest;
using namespace testsupport;
using panel::TSaveForm;
using ::testing::UnorderedElementsAreArray;

namespace {

// Memory of one kind of the controller: records of its own (the kind in the data and the
// date), so that the files of two kinds import apart.
struct KindMemory {
    std::vector<GenRecord> records;
    std::vector<GenBlock> blocks;
};
KindMemory ControllerMemory(std::uint8_t kind, int blockCount) {
    KindMemory memory;
    MemoryImage image(0);
    GenRecord r;
    r.code = 0x21; // the controller's record in the sample description
    for (int i = 0; image.End() <= (blockCount - 1) * 512; ++i) {
        r.date = {1 + kind, 3, 2024, i / 60 % 24, i % 60, kind};
        r.data = {kind, static_cast<std::uint8_t>(i), 3, 4, 5, 6, 7, 8};
        memory.records.push_back(r);
        image.AppendRecord(r);
    }
    GenHeader header;
    header.type = kind;
    header.dev = SimStation::SampleDeviceCode(54);
    header.log = 1234;
    memory.blocks = image.Blocks(header);
    return memory;
}

struct PanelRoad : WindowFixture {
    // Info's program folder; its drive root is the one Mek writes into meanwhile.
    testsupport::ProgramFolder info{SimStation::SampleDescription()};
    std::shared_ptr<SimController> controller = Controller();
    SimStation station{pty, {.devices = {54}, .controller = controller}};
    const KindMemory system = ControllerMemory(3, 12), parameters = ControllerMemory(1, 5);
};

// The download is over and the panel talks at 9600 baud again: a request after the return to
// 9600 was answered at that speed.
bool Finished(TSaveForm& p, const SimStation& station) {
    const stationlink::TParProt* writer = p.SavePage().Writer();
    if (!writer || writer->State() != stationlink::kWriterFinished ||
        p.SavePage().Job().SpeedFlag() != 0)
        return false;
    const std::vector<SimFrame> requests = station.Requests();
    const auto back =
        std::ranges::find_if(requests.rbegin(), requests.rend(), [](const SimFrame& f) {
            return f.Code() == 0xA0 && f.bytes.size() > 4 && f.bytes[4] == 0;
        });
    return back != requests.rend() && back != requests.rbegin() &&
           requests.back().verdict == testsupport::SimVerdict::Answered &&
           requests.back().baud == 9600;
}

} // namespace

TEST_F(PanelRoad, LinkLogInSetPointDownloadWithStopAndContinueThenImport) {
    station.SetBlocks(54, 3, system.blocks);
    station.SetBlocks(54, 1, parameters.blocks);
    auto form = MakeForm();
    form->show();
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return Filled(*form); }, 15s));
    TSaveForm* p = Panel(*form);
    EXPECT_EQ(p->MekControl->currentIndex(), panel::kTabSheet0);
    EXPECT_EQ(Cell(p->Par0, 1, 1), "Скорость вращения ВД");
    EXPECT_EQ(Cell(p->Par0, 2, 1), panel::PadLeft("2910"));
    EXPECT_EQ(Cell(p->Ustavky, 0, 2), "31");
    EXPECT_EQ(Cell(p->Ustavky, 2, 2), panel::PadLeft("2910"));

    // Log-in with the engineer's code, one set point written and read back.
    TypeInto(p->PasswordEdit, "1111");
    QTest::keyClick(p->PasswordEdit, Qt::Key_Return);
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return controller->LoginLevel() == 2; }, 10s));
    ClickTab(p, panel::kSetupSheet);
    ASSERT_EQ(p->MekControl->currentIndex(), panel::kSetupSheet);
    QLineEdit* overload = p->SetupSheet->rows[Row(35)].edit;
    TypeInto(overload, "45");
    QTest::keyClick(overload, Qt::Key_Return);
    ASSERT_TRUE(qttest::RunEventsUntil(
        [&] {
            return controller->Setpoint(35) == 45 && SetpointCell(*p, 35) == panel::PadLeft("45");
        },
        10s));

    // The system protocol and the parameters; the first stopped after two blocks.
    ClickTab(p, panel::kTabSheetSave);
    ASSERT_EQ(p->MekControl->currentIndex(), panel::kTabSheetSave);
    panel::DownloadPageView* page = p->TabSheetSave;
    page->KindButtons[1]->click(); // no technological protocol
    const fs::path mail = info.driveDir() / "MailMEK";
    const auto blocks = [&](const char* name) {
        std::error_code ec;
        const auto size = fs::file_size(mail / name, ec);
        return ec ? 0 : size / stationlink::kDataBlockSize;
    };
    page->bbStart->click();
    // Looked at every millisecond: the blocks come as fast as the pseudo-terminal carries them.
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return blocks("Sys_1234.0") >= 2; }, 10s, 1ms));
    page->bbStop->click();
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return Finished(*p, station); }, 20s));
    EXPECT_LT(blocks("Sys_1234.0"), system.blocks.size());
    EXPECT_EQ(ReadBytes(mail / "Par_1234.0"), JoinBlocks(parameters.blocks));
    EXPECT_EQ(page->KindLabels[0]->text(), QStringLiteral("Прервано"));
    EXPECT_EQ(page->KindLabels[2]->text(), QStringLiteral("Завершено"));

    // Continue with the system protocol alone: it goes on where it stopped.
    for (QToolButton* b : page->KindButtons)
        if (b->isChecked())
            b->click();
    page->KindButtons[0]->click();
    ASSERT_TRUE(page->bbReStart->isEnabled());
    station.ClearLog();
    page->bbReStart->click();
    ASSERT_TRUE(qttest::RunEventsUntil([&] { return Finished(*p, station); }, 20s));
    EXPECT_EQ(ReadBytes(mail / "Sys_1234.0"), JoinBlocks(system.blocks));
    EXPECT_EQ(page->KindLabels[0]->text(), QStringLiteral("Завершено"));
    // Block requests of the system protocol only, the first from where it stopped.
    std::vector<std::pair<int, bool>> asked; // kind, from an address past the start
    for (const SimFrame& f : station.Requests())
        if (f.Code() == 0x98)
            asked.emplace_back(f.bytes[4], stationlink::ReadWord(f.bytes, 8) != 0);
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.front().second);
    EXPECT_TRUE(std::ranges::all_of(asked, [](const auto& a) { return a.first == 3; }));
    EXPECT_FALSE(fs::exists(mail / "Tex_1234.0"));
    EXPECT_TRUE(messages.shown.empty());

    // Info imports both files: every record of the two kinds once.
    form.reset();
    InfoDatabase db(info.programPath());
    ASSERT_TRUE(ImportFolder(db.dm, db.cfg));
    std::vector<std::string> expected = StoredHexes(system.records);
    for (const std::string& hex : StoredHexes(parameters.records))
        expected.push_back(hex);
    EXPECT_THAT(StoredBufs(db.dm), UnorderedElementsAreArray(expected));
    EXPECT_TRUE(FileNames(mail).empty());
}
