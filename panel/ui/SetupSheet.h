#pragma once
// The set-point editor page "&3. Редактор уставок": a row of widgets for every editor row (a
// check box captioned with the set-point number, the label, the value control, the unit) in
// the page's groups, the inner pages "Параметры месторождения" and "Команды сброса", and the
// batch button. The widgets show the core's state (panel/SetupEditor.h) and hand the
// operator's actions to it.
#include "panel/Commands.h"
#include "panel/SetupEditor.h"

#include <QWidget>

#include <array>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace panel {

class SetupSheetPage : public QWidget {
    Q_OBJECT
public:
    SetupSheetPage(PanelCore& core, SetupEditor& editor, PanelCommands& commands,
                   QWidget* parent = nullptr);

    // Shows the core's state.
    void Sync();

    // Handlers.
    void Click_Dbl(std::size_t control);
    void BitBtn1Click();

    // One row's widgets.
    struct Row {
        QCheckBox* check = nullptr;
        QLineEdit* edit = nullptr; // spin edits, DateF, TimeF
        QComboBox* list = nullptr; // set points 54 and 62
        QWidget* Value() const;
    };
    std::array<Row, kEditorRowCount> rows;
    QLineEdit* DateF = nullptr;
    QLineEdit* TimeF = nullptr;
    QLineEdit* OperPar = nullptr;
    QLineEdit* SuperPar = nullptr;
    QTabWidget* DopSetupPage = nullptr;
    QToolButton* ReSetup = nullptr;
    QToolButton* NullParVD = nullptr;
    QToolButton* NullParNork = nullptr;
    QPushButton* BitBtn1 = nullptr;

private:
    QWidget* BuildGroup(std::string_view group, QWidget* parent, int width);
    void AddRow(QGridLayout* grid, std::size_t index, QWidget* parent);
    QLineEdit* BuildEdit(std::size_t index, QWidget* parent);
    QComboBox* BuildList(std::size_t index, QWidget* parent);
    QWidget* BuildResetCommands();
    QToolButton* SpeedButton(const QString& hint, void (PanelCommands::*click)(), QWidget* parent);
    void SyncRow(std::size_t index);

    PanelCore& core_;
    SetupEditor& editor_;
    PanelCommands& commands_;
};

} // namespace panel
