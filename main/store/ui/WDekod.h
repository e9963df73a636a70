#pragma once
// The import window "Прием новой информации": runs one import of the incoming folder after it
// is shown, shows its progress, and lets the operator stop the current file or the whole run.
#include "main/store/Import.h"
#include "platform/qt/app_errors.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace info {

class TWDekod : public QDialog, private ImportView {
    Q_OBJECT
public:
    explicit TWDekod(QWidget* owner = nullptr);
    ~TWDekod() override;

    // Opening: InFolder := folder, a new run is allowed, shown modally. Returns when the window
    // closes. The import works with the global DM and Cfg.
    int ShowModal(const std::string& folder);

    // Runs the import once per opening (started by a zero-interval timer once the window shows).
    void ApplicationEvents1Idle();
    void BitBtn1Click();
    void BtnCloseClick();
    // Listener of uncaught errors while the window exists: a "Warning" box.
    void ApplicationEvents1Exception(const std::exception& error);

    std::string InFolder;
    // Shortest time between two passes of the event loop during the run, in milliseconds.
    int PumpInterval = 25;

    QLabel* LSource;
    QLabel* LDirIn;
    QLabel* LMsg;
    QLabel* L1;
    QLabel* L2;
    QProgressBar* PBarObr;
    QPushButton* BitBtn1;
    QPushButton* BtnClose;

public slots:
    // No close box and no Escape: the window closes by the import or its buttons.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowStatus(std::string_view text, MsgColor color) override;
    void ShowFile(std::string_view caption, int blocks) override;
    void ShowProgress(int position) override;
    void ShowProgressFull() override;
    void ShowEndTime() override;
    void ShowAccepted() override;
    void Pump() override;
    void Finish();
    void PlaceRows(int extra);
    void FitStatus();
    void ResetLayout();
    // Puts the latest status text and progress on the widgets.
    void Flush();

    platform::ErrorListener ApplicationEvents1;
    std::unique_ptr<Importer> importer_;
    bool runStarted_ = false; // one run per opening
    bool running_ = false;
    bool closeRequested_ = false;
    QElapsedTimer sincePump_;
    int pumpCalls_ = 0;
    // What the engine reported since the widgets were last updated.
    QString status_;
    MsgColor statusColor_ = MsgColor::Black;
    bool statusChanged_ = false;
    int progress_ = -1; // none pending
    std::optional<MsgColor> shownColor_;
};

// Created at the first use and kept for the program's lifetime.
extern QPointer<TWDekod> WDekod;

// Creates WDekod when missing (owned by `owner`) and opens it on `folder`.
int OpenWDekod(QWidget* owner, const std::string& folder);

} // namespace info
