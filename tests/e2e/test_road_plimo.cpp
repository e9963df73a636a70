// The operator's main road: plimo downloads the simulated information block on a pseudo-terminal,
// Info imports the file, the per-well window of the block loads a period, its event protocol and
// full protocol go to CSV files and the full protocol report to a PDF file; each is checked
// against the records placed in the block's memory.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/views/ui/FormPech.h"
#include "main/views/ui/WPrev.h"
#include "main/views/ui/WSelData.h"
#include "main/views/ui/WSkvag.h"
#include "platform/ini_write.h"
#include "platform/qt/messages.h"
#include "tests/e2e/installation.h"
#include "tests/support/import_run.h"
#include "tests/support/output_files.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/sim_station.h"
#include "tests/support/well_station.h"

#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr int kStation = 1234;
// One record every 30 s from 01.02.2010 08:00 for pad 12, well 3: 08:00:00 .. 09:14:30. The
// period loaded is 08:10 .. 08:39, records 20 to 79.
constexpr int kRecords = 150, kFirst = 20, kLast = 79;
const char* const kCaption = "Куст 12. Скважина 3. КСУ. ";

std::vector<GenRecord> Records() {
    return WellRecords(kRecords, {2010, 2, 1, 8, 0, 0, 0}, 30, 12, 3);
}

// The block's memory: the records from address 0 on, in the controller's name.
std::vector<GenBlock> Memory(const std::vector<GenRecord>& records) {
    MemoryImage image(0);
    for (const GenRecord& r : records)
        image.AppendRecord(r);
    GenHeader header;
    header.log = kStation;
    return image.Blocks(header);
}

// A date as the grids and the exports show it: "01.02.2010 8:12:30".
std::string DateText(const GenDate& d) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %d:%02d:%02d", d.day, d.month, d.year, d.hour,
                  d.minute, d.second);
    return text;
}

// A protocol row as the exports write it: date and event name, then the event's parameters.
struct Row {
    std::string date, name, par;
    bool operator==(const Row&) const = default;
};
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.date << " | " << r.name << " | " << r.par;
}

// The rows that the records of the period make. Events: each start and each fault record; the
// full protocol: the events and the parameter rows (a fault record gives both, its event first,
// each under its buffer's name).
std::vector<Row> EventRows(const std::vector<GenRecord>& records) {
    std::vector<Row> rows;
    for (int i = kFirst; i <= kLast; ++i) {
        const GenRecord& r = records[static_cast<std::size_t>(i)];
        if (r.code == well::kStartKod)
            rows.push_back({DateText(r.date), "Пуск станции", ""});
        else if (r.code == well::kFaultKod)
            rows.push_back({DateText(r.date), "Аварийный останов", "E01П"});
    }
    return rows;
}
std::vector<Row> FullRows(const std::vector<GenRecord>& records) {
    std::vector<Row> rows;
    for (int i = kFirst; i <= kLast; ++i) {
        const GenRecord& r = records[static_cast<std::size_t>(i)];
        const std::string date = DateText(r.date);
        if (r.code == well::kStartKod) {
            rows.push_back({date, "Пуск станции", ""});
            continue;
        }
        const char* name = r.code == well::kFaultKod ? "Аварийный останов" : "Параметры станции";
        if (r.code == well::kFaultKod)
            rows.push_back({date, name, ""});
        rows.push_back({date, name, ""});
    }
    return rows;
}

// Rows of an export: the lines after the caption, the titles and the two empty lines.
std::vector<Row> ExportedRows(const fs::path& file, bool withPar) {
    const std::vector<std::string> lines = CsvLines(file);
    std::vector<Row> rows;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        const std::vector<std::string> v = CsvValues(lines[i]);
        Row row{v.size() > 0 ? v[0] : "?", v.size() > 1 ? v[1] : "?", ""};
        if (withPar)
            row.par = v.size() > 2 && v[1] == "Аварийный останов" ? v[2] : "";
        rows.push_back(row);
    }
    return rows;
}

class PlimoRoad : public ::testing::Test {
protected:
    void TearDown() override {
        info::FreeWSelData();
        w.reset();
        session.reset();
        info::DM.reset();
        info::Cfg.reset();
    }

    // Plimo's unattended run, ended once the last block is stored.
    void Download() {
        auto plimo = site.Start("plimo");
        const bool stored = station.WaitFor(LastBlockStored, 20s);
        plimo->Terminate();
        ASSERT_TRUE(stored) << site.Messages();
    }

    // The per-well window of the block, as the main window opens it, with the period loaded.
    void OpenWindow() {
        session = std::make_unique<info::Session>(site.info.programPath().string());
        w = std::make_unique<info::TWSkvag>(*session);
        ASSERT_TRUE(w->InitScv(FirstBlockFilter(*info::DM), kCaption));
        w->Session().LoadPending = false; // the first load runs below, with the period
        w->show();
        w->FromTime->setText("08:10");
        w->ToTime->setText("08:39");
        w->LoadScv(false);
        ASSERT_TRUE(qttest::PollUntil([&] { return !w->Session().Busy; }));
    }

    // The export of a button to `file`, through the replaced save dialog.
    void Export(QToolButton* button, const fs::path& file) {
        std::vector<std::string> suggested;
        w->ExportCsvDialog = [&](QWidget*, const std::string& name) {
            suggested.push_back(name);
            return std::optional(file);
        };
        button->click();
        EXPECT_EQ(suggested.size(), 1u);
    }

    e2etest::Installation site{WellDescription(), 7};
    const std::vector<GenRecord> records = Records();
    SimStation station{site.pty, {.devices = {154}}};
    std::unique_ptr<info::Session> session;
    std::unique_ptr<info::TWSkvag> w;
    platform::ScriptedMessages script;
    TempDir out;
};

TEST_F(PlimoRoad, DownloadImportLoadExportAndPrint) {
    const std::vector<GenBlock> memory = Memory(records);
    ASSERT_GT(memory.size(), 5u);
    station.SetBlocks(154, 1, memory);
    ASSERT_NO_FATAL_FAILURE(Download());
    const std::string file = "Par_" + std::to_string(kStation) + ".0";
    ASSERT_EQ(ReadBytes(site.Incoming() / file), JoinBlocks(memory));

    // Info starts and imports the file.
    StartInfoGlobals(site.info.programPath());
    ASSERT_TRUE(ImportFolder(*info::DM, *info::Cfg));
    EXPECT_EQ(StoredBufs(*info::DM).size(), records.size());
    ASSERT_TRUE(platform::writeIniText(site.dir() / "export2.ini",
                                       "[Field_1]\nfield_name=Name\ndesc=Событие\nwidth=200\n"
                                       "[Field_2]\nfield_name=DT\ndesc=Дата, время\nwidth=115\n"));
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_TRUE(script.shown.empty());

    // The two protocols in CSV files: every row of the period in time order.
    const fs::path events = out / "events.csv", full = out / "full.csv";
    Export(w->tbtEventProtExport, events);
    Export(w->tbtFullProtExport, full);
    EXPECT_TRUE(script.shown.empty());
    const std::vector<std::string> eventLines = CsvLines(events), fullLines = CsvLines(full);
    ASSERT_GT(eventLines.size(), 4u);
    EXPECT_EQ(eventLines[0], kCaption);
    EXPECT_EQ(eventLines[1], "Дата, время;Событие;Параметры;");
    EXPECT_EQ(ExportedRows(events, true), EventRows(records));
    ASSERT_GT(fullLines.size(), 4u);
    EXPECT_EQ(fullLines[1], "Дата, время;Событие;");
    EXPECT_EQ(ExportedRows(full, false), FullRows(records));

    // The full protocol report, printed to a PDF file where no printer exists.
    w->tbtFullProtReport->click();
    ASSERT_TRUE(qttest::PollUntil([&] { return w->WPrev && w->WPrev->PagesCounted; }));
    info::TWPrev& prev = *w->WPrev;
    const int pages = prev.Prev->Document()->Layout().CountPages();
    info::TFormPech dialog;
    prev.PrintDialog = &dialog;
    prev.Printer().setOutputFormat(QPrinter::PdfFormat);
    prev.Printer().setOutputFileName(QString());
    const fs::path pdf = out / "protocol.pdf";
    prev.PdfDialog = [&](QWidget*, const std::string&, const std::string&) {
        return std::optional(pdf);
    };
    qttest::PressInTurn(dialog, {dialog.BitBtnOk});
    prev.BtPrn->click();
    EXPECT_TRUE(script.shown.empty());
    ASSERT_GE(pages, 2);
    EXPECT_EQ(PdfPages(pdf), pages);
    const std::string first = PdfPageText(pdf, 1);
    for (const char* text : {"Протокол работы", "Куст 12. Скважина 3. КСУ.",
                             "c 01.02.10 08:10:00 по 01.02.10 08:39:30", "01.02.2010 8:10:00",
                             "Пуск станции", "1 стр."})
        EXPECT_NE(first.find(text), std::string::npos) << text << "\n" << first;
    // Every row of the full protocol printed once, on some page.
    std::size_t printed = 0;
    for (int n = 1; n <= pages; ++n) {
        const std::string text = PdfPageText(pdf, n);
        for (std::size_t at = text.find("01.02.2010 "); at != std::string::npos;
             at = text.find("01.02.2010 ", at + 1))
            ++printed;
    }
    EXPECT_EQ(printed, FullRows(records).size());
    prev.BtExitClick();
}

} // namespace
