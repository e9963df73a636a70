/*
 * Passes what the link reports on to the panel's core, then asks the host for the matching
 * reaction: a status redraw, an editor redraw or an idle moment. An answer state is only stored
 * here; the exchange loop consumes it later, when the host runs Idle.
 */
#include "panel/PanelWindow.h"

namespace panel {

PanelWindowCore::PanelWindowCore(const PanelLink& link, stationlink::ConnectPort& line,
                                 UnitState& unit, PanelHost& host, std::uint16_t fullAccessCode,
                                 std::filesystem::path folder)
    : link_(link.link), host_(host), core_(link, unit, host, fullAccessCode),
      savePage_(core_, stationlink::DownloadLink{link.link, link.queue, line}, std::move(folder)) {
    // Registered last, once the core and the download page are built.
    link_.window = this;
}

PanelWindowCore::~PanelWindowCore() {
    // Another window may have registered itself since; only this window's own registration is
    // withdrawn.
    if (link_.window == this)
        link_.window = nullptr;
}

void PanelWindowCore::SetAnswerState(std::uint8_t state) {
    core_.window.AnswerState = state;
    // With kAnswerNone there is nothing for the exchange loop to consume, so no idle moment is
    // requested.
    if (state != stationlink::kAnswerNone)
        host_.WantIdle();
}

void PanelWindowCore::ShowCommand(std::string_view name) {
    core_.ShowCommand(name);
    host_.StatusChanged();
}

void PanelWindowCore::ShowError(std::string_view text) {
    core_.ShowLinkError(text);
    host_.StatusChanged();
}

void PanelWindowCore::ClearAnswer() {
    core_.ClearAnswer();
    host_.StatusChanged();
}

void PanelWindowCore::LinkLost() {
    core_.LinkLost();
    host_.WantIdle(); // the idle moment draws the whole panel again
}

void PanelWindowCore::CommandUnanswered(const stationlink::QueuedCommand& command) {
    core_.CommandUnanswered(command);
    host_.WantIdle();
}

void PanelWindowCore::ShowExchangeIndicator(std::string_view picture) {
    core_.display.Fish = picture;
    host_.StatusChanged();
}

void PanelWindowCore::UncheckSetpoint(std::string_view caption) {
    editor_.UncheckSetpoint(caption);
    host_.EditorChanged();
}

} // namespace panel
