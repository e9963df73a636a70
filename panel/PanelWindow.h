#pragma once
// The panel window as the link sees it, without its widgets: the device window that the link
// tells what arrived, over the panel's cores (the exchange loop with the pages, the set-point
// editor, the access check, the commands and the download page). The form (panel/ui) runs the
// idle moment the core asks for and draws; DownloadWindowCore does the same for the download
// window.
#include "link/DeviceWindow.h"
#include "link/LinkPort.h"
#include "panel/Access.h"
#include "panel/Commands.h"
#include "panel/DownloadPage.h"
#include "panel/Mekushka.h"
#include "panel/SetupEditor.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace panel {

class PanelWindowCore : public stationlink::DeviceWindow {
public:
    // Registers itself as the link's device window. `line`: the port that a download reopens
    // at another speed; `folder`: where downloads go, empty for the download folder.
    PanelWindowCore(const PanelLink& link, stationlink::ConnectPort& line, UnitState& unit,
                    PanelHost& host, std::uint16_t fullAccessCode = kDefaultFullAccessCode,
                    std::filesystem::path folder = {});
    ~PanelWindowCore() override;
    PanelWindowCore(const PanelWindowCore&) = delete;
    PanelWindowCore& operator=(const PanelWindowCore&) = delete;

    // DeviceWindow
    stationlink::WindowKind Kind() const override { return stationlink::WindowKind::Panel; }
    int ModalResult() const override { return modalResult_; }
    // Kept for the exchange loop, which runs at the idle moment the host is asked for.
    void SetAnswerState(std::uint8_t state) override;
    void ShowCommand(std::string_view name) override;
    void ShowError(std::string_view text) override;
    bool ErrorShown() const override { return !core_.display.ErrPanel.empty(); }
    void ClearAnswer() override;
    void LinkLost() override;
    void CommandUnanswered(const stationlink::QueuedCommand& command) override;
    bool HasExchangeIndicator() const override { return true; }
    void ShowExchangeIndicator(std::string_view picture) override;
    bool SetpointEditorActive() const override { return core_.ShownPage() == kSetupSheet; }
    void UncheckSetpoint(std::string_view caption) override;
    bool DownloadPageActive() const override { return core_.ShownPage() == kTabSheetSave; }

    // The idle moment after an answer: the exchange loop consumes it.
    void Idle() { core_.ApplicationEvents1Idle(); }
    // The window closed: modal result 99, which ends the program.
    void Closed() { modalResult_ = stationlink::kModalClosed; }

    PanelCore& Core() { return core_; }
    const PanelCore& Core() const { return core_; }
    SetupEditor& Editor() { return editor_; }
    AccessCheck& Access() { return access_; }
    PanelCommands& Commands() { return commands_; }
    DownloadPage& SavePage() { return savePage_; }

private:
    stationlink::LinkState& link_;
    PanelHost& host_;
    PanelCore core_;
    SetupEditor editor_{core_};
    AccessCheck access_{core_, editor_};
    PanelCommands commands_{core_, editor_, access_};
    DownloadPage savePage_;
    int modalResult_ = 0;
};

} // namespace panel
