#pragma once
// The panel's download page "&6. Накопленная инф": the kind buttons, start, continue and stop,
// the progress and the place names. Forwards the operator's clicks to the page's core
// (panel/DownloadPage.h) and shows its state.
#include "link/ui/DownloadControls.h"
#include "panel/DownloadPage.h"

#include <QWidget>

#include <array>
#include <string>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace panel {

class DownloadPageView : public QWidget {
    Q_OBJECT
public:
    // `panel` holds the texts of the place edits (the pad and the well come with the set points).
    DownloadPageView(DownloadPage& page, PanelDisplay& panel, QWidget* parent = nullptr);
    // Shows the page's state as it stands.
    void Sync();

    // Handlers.
    void sbInfo1Click();
    void sbInfo2Click();
    void sbInfo3Click();
    void bbStartClick();
    void bbReStartClick();
    void bbStopClick();
    void SaveMestoClick();

    QLabel* RestBuf = nullptr;
    QLabel* ProcessPanel = nullptr;
    QLabel* OutFPanel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    std::array<QToolButton*, kKindButtons> KindButtons{}; // sbInfo1, sbInfo2, sbInfo3
    std::array<QLabel*, kKindButtons> KindLabels{};       // SysLabel, TechLabel, ParLabel
    QPushButton* bbStart = nullptr;
    QPushButton* bbReStart = nullptr;
    QPushButton* bbStop = nullptr;
    QLineEdit* Mesto = nullptr;
    QLineEdit* Kust = nullptr;
    QLineEdit* Skv = nullptr;
    QPushButton* SaveMesto = nullptr;
    QPushButton* BitBtn3 = nullptr; // "Очистить п&араметры": the window's BitBtn3Click

private:
    QWidget* BuildProgress();
    QWidget* BuildKinds();
    QWidget* BuildButtons();
    QWidget* BuildPlace();
    void KindClicked(std::size_t button, bool down);
    void SyncKinds();
    void SyncPlace();

    stationlink::DownloadProgressGroup* progress_ = nullptr;
    DownloadPage& page_;
    PanelDisplay& panel_;
    unsigned revision_ = ~0U;
    std::array<std::string, kKindButtons> glyphs_;
};

} // namespace panel
