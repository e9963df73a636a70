#pragma once
// The panel's core behind the real link object, talking to the simulated controller directly:
// each Step sends the head of the queue, hands the controller's answer to the link object and
// runs the panel's exchange loop once, as the window does when the link announces an answer.
// No port, no timers, no display.
#include "link/O_mek.h"
#include "panel/Mekushka.h"
#include "tests/support/sim_controller.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace paneltest {

// A queued command: kind, parameter, value, expected answer.
struct QueuedCommand {
    int kind, param, value, answer;
    bool operator==(const QueuedCommand&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const QueuedCommand& c) {
        return os << "{" << c.kind << "," << c.param << "," << c.value << "," << c.answer << "}";
    }
};

// The queue from index `from` on.
inline std::vector<QueuedCommand> Queued(const stationlink::tCollectionCmd& q,
                                         std::size_t from = 0) {
    std::vector<QueuedCommand> out;
    for (std::size_t i = from; i < q.Count(); ++i)
        out.push_back({q.GetCommand(i), q.GetParam(i), q.GetValue(i), q.GetAnswer(i)});
    return out;
}

// Set point `n` = `value` (kind 7, answer: set points).
inline QueuedCommand Setpoint(int n, int value) {
    return {7, n, value, 12};
}

class CapturePort : public stationlink::LinkPort {
public:
    void Purge(bool, bool) override {}
    bool Write(std::span<const std::uint8_t> bytes) override {
        written.assign(bytes.begin(), bytes.end());
        requests.push_back(written);
        return true;
    }
    std::vector<std::uint8_t> written;
    std::vector<std::vector<std::uint8_t>> requests;
};

// What the window would do for the core: shows pages.
class RecordingHost : public panel::PanelHost {
public:
    void ShowPage(int index) override {
        pages.push_back(index);
        if (core)
            core->MekControlChange(index);
    }
    void ShowStatusBits(std::uint8_t first) override { statusBits.push_back(first); }
    void AcxPointAdded(std::size_t points) override { acx = points; }
    void FillSetupEditor() override {
        if (fillSetupEditor)
            fillSetupEditor();
    }
    void Beep() override { ++beeps; }
    void Tell(std::string_view text) override { told.emplace_back(text); }
    bool Confirm(std::string_view question) override {
        questions.emplace_back(question);
        if (whileAsking)
            whileAsking(); // the question is open: the event loop goes on
        return confirm;
    }

    panel::PanelCore* core = nullptr;
    std::vector<int> pages;
    std::vector<int> statusBits;
    std::size_t acx = 0;
    int beeps = 0;
    std::vector<std::string> told; // what the operator was told
    bool confirm = true;           // the operator's answer to a question
    std::function<void()> whileAsking;
    std::vector<std::string> questions;
    // The set-point editor's part in answers, where a test has one.
    std::function<void()> fillSetupEditor;
};

// The panel as the link sees it: the answer state goes to the core.
class CoreWindow : public stationlink::DeviceWindow {
public:
    explicit CoreWindow(panel::PanelCore& core) : core_(core) {}
    stationlink::WindowKind Kind() const override { return stationlink::WindowKind::Panel; }
    int ModalResult() const override { return 0; }
    void SetAnswerState(std::uint8_t state) override { core_.window.AnswerState = state; }
    void ShowCommand(std::string_view name) override { core_.ShowCommand(name); }
    void ShowError(std::string_view text) override { core_.ShowLinkError(text); }
    bool ErrorShown() const override { return !core_.display.ErrPanel.empty(); }
    void ClearAnswer() override { core_.ClearAnswer(); }
    void LinkLost() override { core_.LinkLost(); }
    void CommandUnanswered(const stationlink::QueuedCommand& c) override {
        core_.CommandUnanswered(c);
    }
    bool DownloadPageActive() const override { return core_.ShownPage() == panel::kTabSheetSave; }

private:
    panel::PanelCore& core_;
};

struct ExchangeRig {
    explicit ExchangeRig(testsupport::SimControllerOptions options = {},
                         std::shared_ptr<panel::UnitState> sharedUnit = nullptr,
                         bool withTables = true)
        : unit(sharedUnit ? std::move(sharedUnit) : std::make_shared<panel::UnitState>()),
          tables(testsupport::ShippedMekTables()), sim(tables, options) {
        mek.initialised = 1;
        mek.SetAddress(54);
        link.flags = stationlink::kLinked;
        link.deviceAddress = 54;
        core = std::make_unique<panel::PanelCore>(panel::PanelLink{link, queue, mek.Param()}, *unit,
                                                  host);
        host.core = core.get();
        window = std::make_unique<CoreWindow>(*core);
        link.window = window.get();
        if (withTables)
            created = core->FormCreate(tables);
        else
            created = core->FormCreate(std::string("Не найдены таблицы описания МЕК"));
    }
    ~ExchangeRig() { link.window = nullptr; }

    // One request and its answer; false when the controller had no answer.
    bool Step() {
        std::uint8_t code = 0;
        mek.SendCommand(code);
        const auto answer = sim.Answer(port.written);
        if (!answer)
            return false;
        Deliver(*answer);
        return true;
    }
    // An answer as the link would hand it over.
    void Deliver(const std::vector<std::uint8_t>& frame) {
        link.SetFrame(frame);
        mek.ReceiveAnswer();
        core->ApplicationEvents1Idle();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i)
            Step();
    }
    // Runs until the version is known and a mode-0 answer came after it.
    void StartUp() {
        for (int i = 0; i < 20 && core->window.ControllerVersion == 0; ++i)
            Step();
        for (int i = 0; i < 5; ++i) {
            Step();
            if (port.written[3] == 0x94 && sim.DisplayMode() == 0)
                break;
        }
    }
    bool ModeZeroShown() const { return !core->Par0.Cell(2, 1).empty(); }
    std::string Cell(const panel::TColorStringGrid& grid, int col, int row) const {
        return grid.Cell(col, row);
    }

    stationlink::LinkState link;
    stationlink::tCollectionCmd queue{link};
    CapturePort port;
    stationlink::tMEK mek{link, queue, port, std::make_unique<stationlink::tParam>(), 0, 0};
    RecordingHost host;
    std::shared_ptr<panel::UnitState> unit;
    panel::MekTables tables;
    testsupport::SimController sim;
    std::unique_ptr<panel::PanelCore> core;
    std::unique_ptr<CoreWindow> window;
    std::optional<std::string> created;
};

// The value cell of the row of set point `n` in the set-point grid.
inline std::string SetpointCell(const ExchangeRig& rig, int n) {
    const auto& setup = rig.core->SetupRecords();
    for (std::size_t i = 0; i < setup.size(); ++i)
        if (setup[i].NumbSetup == n)
            return rig.core->Ustavky.Cell(2, static_cast<int>(i) + 1);
    return "?";
}

} // namespace paneltest
