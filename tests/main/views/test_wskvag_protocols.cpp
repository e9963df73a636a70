// The per-well window's protocol pages offscreen: after a load the full protocol, the event
// protocol and the parameter table show the period's rows in their colours and columns; the
// event choice changes the full protocol; the column widths go back into the column files.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "main/store/Session.h"
#include "main/views/ParamTable.h"
#include "main/views/Timeline.h"
#include "main/views/ui/ProtocolModels.h"
#include "main/views/ui/WSelData.h"
#include "main/views/ui/WSkvag.h"
#include "platform/ini.h"
#include "platform/ini_write.h"
#include "platform/qt/colour.h"
#include "platform/qt/messages.h"
#include "tests/main/views/wskvag_fixture.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/qt/qt_helpers.h"
#include "tests/support/well_station.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace info;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 200; // one every 30 s from 01.02.2010 08:00: 160 parameter records,
                              // 20 starts and 20 faults (state 4, each also a Par row)

// An event of group 5 whose choice hides the Par rows of buffer 300.
std::string ChoiceDescription() {
    return WellDescription() + "\n[212]\ntip=0\ngr=5\nname=Смена уставки 212\n";
}

class WSkvagProtocols : public viewstest::WSkvagFixture {
protected:
    void Station() { station(ChoiceDescription(), kRecords); }
    void ColumnFiles() {
        Put("export2.ini", "[Field_1]\nfield_name=Name\ndesc=Событие\nwidth=200\n"
                           "[Field_2]\nfield_name=DT\ndesc=Дата, время\nwidth=115\n"
                           "[Field_3]\nfield_name=Id\ndesc=Код\nshow=0\n");
        Put("export.ini", "[Field_1]\nfield_name=DT\ndesc=Дата, время\nwidth=110\n"
                          "[Field_2]\nfield_name=N\ndesc=N\nshow=0\nwidth=33\n"
                          "[Field_3]\nfield_name=IvdA\ndesc=IвдА, А\nwidth=60\n");
    }
    void Put(const char* name, std::string_view text) const {
        ASSERT_TRUE(platform::writeIniText(folder->dir() / name, text));
    }
    std::string Key(const char* file, const std::string& section, const char* key) const {
        return platform::IniFile::load(folder->dir() / file).readString(section, key, "?");
    }
    // The minutes 08:from to 08:to of the block loaded as the first load.
    void OpenAndLoad(int fromMinute, int toMinute) { openPeriod(fromMinute, toMinute); }
    static QString Cell(const QAbstractItemModel* m, int row, int column) {
        return m->data(m->index(row, column)).toString();
    }
};

TEST_F(WSkvagProtocols, LoadShowsThePeriodsRowsInOrderWithTheirColours) {
    Station();
    ColumnFiles();
    OpenAndLoad(2, 5); // 08:02 .. 08:05:59.999: records 4 to 11
    EXPECT_TRUE(script.shown.empty());

    // The full protocol: the file's columns in the query's order, DT before Name.
    ProtocolTableModel* full = w->FullProtocolModel();
    ASSERT_EQ(w->DBGridFullProtocol->model(), full);
    ASSERT_EQ(full->columnCount(), 2);
    EXPECT_EQ(full->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата, время"));
    EXPECT_EQ(full->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Событие"));
    EXPECT_EQ(w->DBGridFullProtocol->columnWidth(0), 115);
    EXPECT_EQ(w->DBGridFullProtocol->columnWidth(1), 200);
    // 6 parameter records, a start, a fault as an event row and its Par row.
    ASSERT_EQ(full->rowCount(), 9);
    EXPECT_EQ(Cell(full, 0, 0), QStringLiteral("01.02.2010 8:02:00"));
    EXPECT_EQ(Cell(full, 1, 1), QStringLiteral("Пуск станции"));
    EXPECT_EQ(Cell(full, 1, 0), QStringLiteral("01.02.2010 8:02:30"));
    EXPECT_EQ(Cell(full, 5, 0), QStringLiteral("01.02.2010 8:04:30"));
    EXPECT_EQ(full->KeyAt(5)->table, WorkTable::Data); // the event row before the Par row
    EXPECT_EQ(full->KeyAt(6)->table, WorkTable::Par);
    EXPECT_EQ(Cell(full, 8, 0), QStringLiteral("01.02.2010 8:05:30"));
    const auto fg = [&](int row) {
        return full->data(full->index(row, 1), Qt::ForegroundRole).value<QBrush>().color();
    };
    EXPECT_EQ(fg(0), QColor(Qt::black));
    EXPECT_EQ(fg(1), platform::qtColour(MakeTColor(0, 153, 0)));
    EXPECT_EQ(fg(5), QColor(204, 0, 0));
    EXPECT_EQ(full->data(full->index(5, 1), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(Qt::white));

    // The event protocol: the period's events only.
    ProtocolTableModel* ev = w->EventModel();
    ASSERT_EQ(ev->rowCount(), 2);
    EXPECT_EQ(Cell(ev, 0, 1), QStringLiteral("Пуск станции"));
    EXPECT_EQ(Cell(ev, 1, 2), QStringLiteral("E01П"));
    EXPECT_EQ(ev->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Параметры"));
    EXPECT_EQ(w->DBGridEv->columnWidth(0), 115);
    EXPECT_EQ(w->DBGridEv->columnWidth(1), 225);

    // The parameter table: every Par row, in the columns of export.ini.
    ProtocolTableModel* par = w->ParamModel();
    ASSERT_EQ(w->sgDataTable->model(), par);
    ASSERT_EQ(par->columnCount(), 2);
    EXPECT_EQ(par->headerData(1, Qt::Horizontal).toString(), QStringLiteral("IвдА, А"));
    EXPECT_EQ(par->rowCount(), ParCount());
    EXPECT_EQ(par->rowCount(), 7);
    EXPECT_EQ(Cell(par, 0, 0), QStringLiteral("01.02.2010 8:02:00"));
    EXPECT_EQ(w->sgDataTable->columnWidth(0), 110);
    EXPECT_EQ(w->sgDataTable->columnWidth(1), 60);
    EXPECT_EQ(w->sgDataTable->verticalHeader()->width(), kParamFixedColumnWidth);
    EXPECT_FALSE(par->data(par->index(0, 0), Qt::ForegroundRole).isValid());
}

TEST_F(WSkvagProtocols, RowsAreDrawnInTheirColourAndTheSelectedOneHighlighted) {
    Station();
    ColumnFiles();
    OpenAndLoad(2, 5);
    w->resize(900, 600);
    w->PageControl->setCurrentWidget(w->TabSheetFullProtocol);
    w->DBGridFullProtocol->selectRow(0);
    QApplication::processEvents();
    const QImage image = w->DBGridFullProtocol->viewport()->grab().toImage();
    const auto has = [&](int row, auto match) {
        const int top = w->DBGridFullProtocol->rowViewportPosition(row);
        const int height = w->DBGridFullProtocol->rowHeight(row);
        for (int y = top; y < top + height && y < image.height(); ++y)
            for (int x = 0; x < 300 && x < image.width(); ++x)
                if (match(image.pixelColor(x, y)))
                    return true;
        return false;
    };
    const auto red = [](const QColor& c) {
        return c.red() > 150 && c.green() < 60 && c.blue() < 60;
    };
    const auto green = [](const QColor& c) {
        return c.green() > 100 && c.red() < 60 && c.blue() < 60;
    };
    const QColor highlight =
        w->DBGridFullProtocol->palette().color(QPalette::Inactive, QPalette::Highlight);
    EXPECT_TRUE(has(5, red));
    EXPECT_FALSE(has(4, red));
    EXPECT_TRUE(has(1, green));
    EXPECT_TRUE(has(0, [&](const QColor& c) { return c == highlight; }));
    EXPECT_FALSE(has(2, [&](const QColor& c) { return c == highlight; }));
}

TEST_F(WSkvagProtocols, ClosingWritesTheWidthsBack) {
    Station();
    ColumnFiles();
    OpenAndLoad(2, 5);
    w->sgDataTable->setColumnWidth(1, 77);
    w->DBGridFullProtocol->setColumnWidth(0, 130);
    w->close();
    EXPECT_EQ(Key("export.ini", "Field_1", "width"), "110");
    EXPECT_EQ(Key("export.ini", "Field_2", "width"), "33"); // hidden: untouched
    EXPECT_EQ(Key("export.ini", "Field_3", "width"), "77");
    // The full protocol's file is renumbered in the query's field order.
    EXPECT_EQ(Key("export2.ini", "Field_2", "field_name"), "DT");
    EXPECT_EQ(Key("export2.ini", "Field_2", "width"), "130");
    EXPECT_EQ(Key("export2.ini", "Field_4", "field_name"), "Name");
    EXPECT_EQ(Key("export2.ini", "Field_4", "width"), "200");
    EXPECT_EQ(Key("export2.ini", "Field_3", "desc"), "Код");
    EXPECT_EQ(Key("export2.ini", "Field_3", "show"), "0");
    EXPECT_EQ(Key("export2.ini", "Field_48", "field_name"), "Tag");
    // The event table is closed with the window.
    EXPECT_FALSE(w->Protocols().Events().IsOpen());
    EXPECT_EQ(w->EventModel()->rowCount(), 0);
}

TEST_F(WSkvagProtocols, EventChoiceChangesTheFullProtocolAfterTheNextLoad) {
    Station();
    ColumnFiles();
    OpenAndLoad(2, 5);
    ASSERT_EQ(w->FullProtocolModel()->rowCount(), 9);
    qttest::WhenReady(
        qApp, [] { return WSelData && WSelData->isVisible(); },
        [] {
            // "Смена уставок": event 212 out of the protocol.
            WSelData->TreeOut->setCurrentItem(qttest::TreeNode(WSelData->TreeOut, {2, 0}));
            WSelData->BtDelClick();
            WSelData->BitBtn1->click();
        });
    w->btReportFullProtocol->click(); // "Настройка отчета"
    // The choice left 212 out: the Par rows of buffer 300 go; the grid waits for the next load.
    EXPECT_EQ(w->FullProtocolModel()->rowCount(), 0);
    ASSERT_TRUE(w->Protocols().Query());
    EXPECT_FALSE(w->Protocols().Query()->isPar);
    EXPECT_EQ(w->Protocols().Full().Size(), 2u);
    EXPECT_EQ(w->EventModel()->rowCount(), 2);
    EXPECT_FALSE(w->Session().EventTableStale);
    EXPECT_EQ(Key("export2.ini", "Field_2", "field_name"), "DT"); // saved before the choice

    w->aReloadDbData->trigger();
    ProtocolTableModel* full = w->FullProtocolModel();
    ASSERT_EQ(full->rowCount(), 3); // the start, the fault and the fault's Par row
    for (int r = 0; r < full->rowCount(); ++r)
        EXPECT_NE(full->RowAt(r)->Id, 300);
    EXPECT_EQ(w->ParamModel()->rowCount(), 7); // the parameter table keeps every Par row
    EXPECT_TRUE(script.shown.empty());
}

TEST_F(WSkvagProtocols, SelGridEvPositionsTheEventGridWithoutAClick) {
    Station();
    openAndLoad();
    QSignalSpy clicks(w->DBGridEv, &QAbstractItemView::clicked);
    bool movingSeen = false;
    QObject::connect(w->DBGridEv->selectionModel(), &QItemSelectionModel::currentRowChanged,
                     w.get(), [&] { movingSeen = w->Session().GridMoving; });
    // Events at 8:02:30 (start), 8:04:30 (fault), 8:07:30, 8:09:30, ...
    w->SelGridEv({2010, 2, 1, 8, 5, 0, 0});
    EXPECT_EQ(w->DBGridEv->currentIndex().row(), 1);
    EXPECT_TRUE(movingSeen);
    EXPECT_FALSE(w->Session().GridMoving);
    w->SelGridEv({2010, 2, 1, 7, 0, 0, 0});
    EXPECT_EQ(w->DBGridEv->currentIndex().row(), 0);
    w->SelGridEv({2010, 2, 2, 0, 0, 0, 0});
    EXPECT_EQ(w->DBGridEv->currentIndex().row(), w->EventModel()->rowCount() - 1);
    EXPECT_EQ(clicks.count(), 0);
    const WorkRow* row = w->EventModel()->RowAt(w->DBGridEv->currentIndex().row());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Name, "Аварийный останов");
}

TEST_F(WSkvagProtocols, ColumnFilesMissingOrUnreadable) {
    Station();
    fs::create_directory(folder->dir() / "export2.ini");
    fs::create_directory(folder->dir() / "export.ini");
    openAndLoad();
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_EQ(script.shown[0].text, kParamColumnsError);
    EXPECT_EQ(script.shown[1].text,
              "Остутствует файл конфигураци: " + (folder->dir() / "export2.ini").string());
    // The full protocol shows every field of the query; the parameter table nothing.
    EXPECT_EQ(w->FullProtocolModel()->columnCount(), static_cast<int>(kWorkFields.size()));
    EXPECT_GT(w->FullProtocolModel()->rowCount(), 0);
    EXPECT_EQ(w->ParamModel()->rowCount(), 0);

    fs::remove(folder->dir() / "export2.ini");
    fs::remove(folder->dir() / "export.ini");
    script.shown.clear();
    w->aReloadDbData->trigger();
    EXPECT_TRUE(script.shown.empty()); // missing files are no error
    EXPECT_EQ(w->FullProtocolModel()->columnCount(), static_cast<int>(kWorkFields.size()));
    EXPECT_EQ(w->ParamModel()->columnCount(), 0);
    EXPECT_EQ(w->ParamModel()->rowCount(), ParCount());
}

TEST_F(WSkvagProtocols, PeriodWithoutParameterRecordsGivesTheTitleRowOnly) {
    Station();
    ColumnFiles();
    OpenAndLoad(2, 2); // 08:02:00 and 08:02:30: one parameter record, one start
    ASSERT_EQ(w->ParamModel()->rowCount(), 1);
    w->FromTime->setText(QStringLiteral("08:02"));
    w->ToTime->setText(QStringLiteral("08:02"));
    DM->DeleteEd(platform::sql::Filter().eq("Id_buf", 300));
    w->aReloadDbData->trigger();
    EXPECT_EQ(w->ParamModel()->rowCount(), 0);
    EXPECT_EQ(w->ParamModel()->columnCount(), 2);
    EXPECT_EQ(w->EventModel()->rowCount(), 1);
}

} // namespace
