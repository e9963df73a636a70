#pragma once
// "События для протокола": the operator moves events between "left out" and "in the protocol";
// leaving the window after a change writes the in-protocol flags of the description.
#include "main/views/SelData.h"

#include <QDialog>
#include <QPointer>

#include <optional>
#include <set>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace info {

class TCfg;

class TWSelData : public QDialog {
    Q_OBJECT
public:
    // Builds the form and runs FormCreate on the current description.
    explicit TWSelData(QWidget* owner = nullptr);

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormDeactivate();
    void BtAddClick();
    void BtDelClick();
    void BtAllAddClick();
    void BtAllDelClick();
    void TreeDataChange(QTreeWidgetItem* node);
    void TreeOutChange(QTreeWidgetItem* node);
    void TreeDataChanging(QTreeWidgetItem* node); // both trees
    void TreeDataDblClick();
    void TreeOutDblClick();
    void TreeGetImageIndex(QTreeWidgetItem* node); // both trees
    void StoreProtocolFlags();
    void UpdateButtons();

    // The flags are written when the dialog ends too, so its caller sees them at once.
    void done(int result) override;

    const SelDataModel& Model() const { return model_; }

    QTreeWidget* TreeData;
    QTreeWidget* TreeOut;
    QPushButton* BtAdd;
    QPushButton* BtDel;
    QPushButton* BtAllAdd;
    QPushButton* BtAllDel;
    QPushButton* BitBtn1; // "Закрыть"
    QWidget* Panel;       // detail panel, never shown

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildForm();
    QTreeWidget* MakeTree(const QString& header);
    void ConnectTree(QTreeWidget* tree, SelTree which);
    void MoveSelected(SelTree from);
    void SyncTrees();
    void ShowButtons();
    std::optional<SelNode> NodeOf(QTreeWidgetItem* item) const;
    SelTree Which(const QTreeWidget* tree) const;

    SelDataModel model_;
};

// The window of the run; null until first needed, re-made at each change of access level.
extern QPointer<TWSelData> WSelData;

// The per-well window's way in: the window, created on the current description when missing.
TWSelData& EnsureWSelData();
// Shows it modally; the flags are written when it ends after a change. Returns the result.
int ShowWSelData();
// Main window, after a change of access level: a window that exists is made anew, so the new
// one starts with every visible event in the protocol.
void ReplaceWSelData();
// After the description was rebuilt: the operator's choice, once made, is applied to it.
void ApplyEventChoice(TCfg& cfg);
// Numbers of the description's events that the operator's choice leaves out of the protocol;
// none while no choice was made.
std::set<int> EventChoiceLeftOut(const TCfg& cfg);
// Ends the window (at program end; tests).
void FreeWSelData();

} // namespace info
