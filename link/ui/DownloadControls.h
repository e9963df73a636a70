#pragma once
// The controls of a download, one set for both places that run one: the download window and
// the panel's download page. The progress group shows the blocks still to come, the percent
// done (ProgressOf), the file being written and the progress bar; the place group takes the
// field, pad and well names with "Запо&мнить" and "Очистить п&араметры".
#include <QGroupBox>

#include <cstdint>
#include <string_view>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace stationlink {

// A sunken panel of plain text, as the link's windows show their read-outs.
QLabel* SunkenPanel(QWidget* parent, int minWidth);

// Start ("&Запросить   "), Continue ("Про&должить") and Stop of a download, added in that order
// to `row`, each at least `minWidth` wide. Their states and handlers are the caller's.
struct DownloadButtons {
    QPushButton* bbStart = nullptr;
    QPushButton* bbReStart = nullptr;
    QPushButton* bbStop = nullptr;
};
DownloadButtons AddDownloadButtons(QBoxLayout* row, QWidget* parent, const QString& stopCaption,
                                   int minWidth = 0);

class DownloadProgressGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit DownloadProgressGroup(const QString& caption, QWidget* parent = nullptr);

    // The path of the file being written; past the widest width it breaks into lines, and the
    // panel widens to hold it whole.
    void ShowFileName(std::string_view path);
    void SetProgressMax(int total);
    // The blocks still to come, the percent done and the bar's position.
    void ShowProgress(std::string_view rest, std::string_view percent, int position);
    // The rows below the progress bar, for the caller's buttons.
    QGridLayout* Grid() const { return grid_; }
    int FirstFreeRow() const { return kRows; }

    QLabel* RestBuf = nullptr;
    QLabel* ProcessPanel = nullptr;
    QLabel* OutFPanel = nullptr;
    QProgressBar* ProgressBar = nullptr;

private:
    static constexpr int kRows = 4; // three panels and the bar
    QGridLayout* grid_ = nullptr;
};

class PlaceGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit PlaceGroup(QWidget* parent = nullptr);

    QLineEdit* Mesto = nullptr;
    QLineEdit* Kust = nullptr;
    QLineEdit* Skv = nullptr;
    QPushButton* SaveMesto = nullptr;
    QPushButton* BitBtn3 = nullptr;
};

} // namespace stationlink
