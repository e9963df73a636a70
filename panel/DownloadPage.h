#pragma once
// The panel's download page without its widgets: the choice of data kinds, start, continue and
// stop, the progress, and the place names. It drives the same download job as the download
// window (link/Download.h) and owns the job's file writer exactly while the page is shown.
// panel/ui/DownloadPageView lays the controls out and forwards the operator's clicks here.
#include "link/Download.h"
#include "panel/Mekushka.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace panel {

// Kind buttons in their order: sbInfo1 (kind 3), sbInfo2 (kind 2), sbInfo3 (kind 1). The
// button and the label of kind k are at index 3 - k.
inline constexpr std::size_t kKindButtons = 3;
constexpr std::size_t KindIndex(std::uint8_t kind) {
    return static_cast<std::size_t>(3 - kind);
}
constexpr std::uint8_t KindOf(std::size_t index) {
    return static_cast<std::uint8_t>(3 - index);
}

// The state of the page's controls.
struct DownloadPageDisplay {
    std::array<bool, kKindButtons> kindDown{};
    std::array<bool, kKindButtons> kindEnabled{true, true, true};
    std::array<std::string, kKindButtons> kindGlyph; // IconUp or IconDown
    std::array<std::string, kKindButtons> kindLabel; // SysLabel, TechLabel, ParLabel
    std::array<TColor, kKindButtons> kindLabelColour{};
    bool bbStart = true;
    bool bbReStart = false;
    bool bbStop = false;
    bool SaveMesto = true;
    std::string RestBuf;      // blocks still to come
    std::string ProcessPanel; // percent done
    std::string OutFPanel;    // file being written
    int ProgressMax = 256;
    int ProgressPosition = 0;
    std::string writeErrorBox; // a file that could not be written, for the view to say once
    unsigned revision = 0;     // counts changes, for the view
};

class DownloadPage : public PanelPage, public stationlink::ProtView {
public:
    // Attaches itself to the panel as the handlers of TabSheetSave. `folder`: where the files
    // go, empty for the download folder.
    DownloadPage(PanelCore& core, const stationlink::DownloadLink& link,
                 std::filesystem::path folder = {});
    ~DownloadPage() override;
    DownloadPage(const DownloadPage&) = delete;
    DownloadPage& operator=(const DownloadPage&) = delete;

    // PanelPage
    void PageShow() override { TabSheetSaveShow(); }
    void PageHide() override { TabSheetSaveHide(); }
    // Not while a transfer runs: the writer transfers, or a kind has started and its block
    // request waits in the queue.
    bool CanLeave() const override { return !TransferRunning(); }
    bool TransferRunning() const;

    // Handlers. A kind button's click handler reads the button's state from `display`, which
    // the view (or a key) has set before.
    void TabSheetSaveShow();
    void TabSheetSaveHide();
    void sbInfo1Click();
    void sbInfo2Click();
    void sbInfo3Click();
    bool sbInfoXClick(std::size_t button, std::uint8_t kind);
    void bbStartClick();
    void bbReStartClick();
    void bbStopClick();
    void SaveMestoClick(std::string_view field, std::string_view pad, std::string_view well);
    // True when exactly one kind button is down, or when several are and Continue is
    // disabled; `kind` becomes the kind of the last button down.
    bool SelectedKind(bool first, bool second, std::uint8_t& kind, bool third) const;

    // ProtView: what the writer shows.
    void ShowFileName(std::string_view path) override;
    void SetProgressMax(std::uint16_t total) override;
    void ShowProgress(std::uint16_t total, std::uint16_t rest) override;
    void SetDownloadButtons(bool start, bool resume, bool stop) override;
    void EnableSaveMesto(bool enabled) override;
    void ShowWriteError(std::string_view text) override;
    void DownloadFinished(bool canContinue) override;
    bool IsInfoSelected() const override;
    void DrawIco(std::uint8_t kind) override;
    void ShowKindLabel(std::uint8_t kind, std::string_view text, std::uint32_t colour) override;
    std::optional<stationlink::SetupValues> SetupSource() override { return core_.SetupSource(); }

    DownloadPageDisplay display;
    stationlink::Download& Job() { return job_; }
    stationlink::TParProt* Writer() const { return job_.Writer(); }
    const UnitState& Unit() const { return core_.unit; }

private:
    void KindClicked(std::size_t button);
    stationlink::DataKinds SelectedKinds() const;
    void Changed() { ++display.revision; }

    PanelCore& core_;
    stationlink::DownloadLink link_;
    stationlink::Download job_;
};

} // namespace panel
