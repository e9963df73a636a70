#pragma once
// The download of a device's accumulated information, without Qt: the file writer of the run,
// the speed flag and the start / continue / stop / erase sequences (Download), and the download
// window's part of the link, which takes the answers the link hands it (DownloadWindowCore).
// Mek's and Plimo's download windows are thin forms over DownloadWindowCore; the panel's
// download page drives a Download of its own, and the panel's exchange loop hands it the
// controller's speed acknowledgements and its "no data".
#include "link/Com_mek.h"
#include "link/DeviceWindow.h"
#include "link/LinkPort.h"
#include "link/LinkState.h"
#include "link/O_param.h"
#include "link/O_prot.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace stationlink {

// What a download shows of its progress: the blocks still to come, the percent done (0..100)
// and the progress bar's position (0 when the count has wrapped).
struct Progress {
    std::uint16_t rest = 0;
    int percent = 0;
    int position = 0;
};
Progress ProgressOf(std::uint16_t total, std::uint16_t rest);

// Where the downloads of Mek's window, Plimo's window and the panel's page differ.
struct DownloadVariant {
    ProtRules rules;
    bool guardedSpeedChange = false; // queue the speed change only when not already asked for
    bool eraseAlwaysVisible = false; // the erase command is offered for the converter too
    std::filesystem::path folder;    // empty: DownloadFolder()
};

DownloadVariant MekDownloadVariant();
DownloadVariant PlimoDownloadVariant();
// The panel's download page: kind labels and buttons, the set-up file written at the end.
DownloadVariant PanelDownloadVariant();

// The data kinds a download fetches, as the kind buttons select them.
struct DataKinds {
    bool system = false;
    bool technological = false;
    bool parameters = true;
};

// The link objects a download works with; all outlive it.
struct DownloadLink {
    LinkState& link;
    tCollectionCmd& queue;
    ConnectPort& port; // reopened at the other speed when the device acknowledges the change
};

class Download {
public:
    // `view` shows the progress and holds the buttons (the window or the panel's page).
    Download(const DownloadLink& link, DownloadVariant variant, ProtView& view);
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // A new writer, which becomes the link's current one; the station number an earlier writer
    // of this download took is handed over.
    TParProt& NewWriter();
    // The writer is freed (the panel's page is hidden).
    void DropWriter();

    // Start: next run counter, speed change, the selected kinds from their beginning. False
    // when the run counter could not be written (shown by the writer; the download goes on all
    // the same).
    bool Start(const DataKinds& kinds = {});
    // Continue: every selected kind that stopped halfway resumes behind its last stored block,
    // in the order 3, 2, 1 (TParProt::ResumeKinds).
    void Continue(const DataKinds& kinds = {});
    // The transfer ends once the block in progress has been stored.
    void Stop();
    // Erase the information block.
    void Erase();
    // Appends the names to the place file; the writer shows a failure as a write error.
    void SaveMesto(std::string_view field, std::string_view pad, std::string_view well);

    // A data-block answer (answer state 16).
    void StoreBlock(std::span<const std::uint8_t> frame);
    // The device acknowledged a speed change: the port is reopened at the speed that the last
    // request sent asked for (at the flag's when the last request was no speed change).
    void SwitchSpeed();
    // The device has nothing of the kind asked for: the next selected kind starts; with none
    // left the download ends. Without a writer the line goes back to 9600 baud at once.
    void NoData();

    std::uint8_t SpeedFlag() const { return speedFlag_; }
    void SetSpeedFlag(std::uint8_t flag) { speedFlag_ = flag; }
    TParProt* Writer() const { return writer_.get(); }
    const DownloadVariant& Variant() const { return variant_; }

private:
    void QueueSpeedChange();
    void Finished();

    DownloadLink link_;
    DownloadVariant variant_;
    ProtView& view_;
    std::unique_ptr<TParProt> writer_;
    std::optional<std::uint16_t> number_; // of a writer already freed
    std::uint8_t speedFlag_ = 0;
};

// What the download window shows besides the progress: the exchange with the device.
class DownloadView : public ProtView {
public:
    // The command, answer and error panels.
    virtual void ShowCommand(std::string_view name) = 0;
    virtual void ShowAnswer(std::string_view text) = 0;
    // The answer panel's text turns teal: an answer arrived.
    virtual void MarkAnswer() = 0;
    // Empties the answer panel if it shows text.
    virtual void ClearAnswer() = 0;
    // An empty text clears the error panel.
    virtual void ShowError(std::string_view text) = 0;
    virtual bool ErrorShown() const = 0;
    // An answer waits: DownloadWindowCore::Idle is to run at the next idle moment.
    virtual void WantIdle() = 0;
    // A command the operator asked for was refused.
    virtual void Beep() {}
    // Idle consumed an answer.
    virtual void AnswerConsumed() {}
};

// The link objects of the download window.
struct BsiLink {
    LinkState& link;
    tCollectionCmd& queue;
    tParam& param;
    ConnectPort& port;
};

// The download window as the link sees it: the device window that the link tells what
// arrived, and the handlers of the window's buttons.
class DownloadWindowCore : public DeviceWindow {
public:
    // Registers itself as the link's device window.
    DownloadWindowCore(const BsiLink& link, DownloadVariant variant, DownloadView& view);
    ~DownloadWindowCore() override;
    DownloadWindowCore(const DownloadWindowCore&) = delete;
    DownloadWindowCore& operator=(const DownloadWindowCore&) = delete;

    // DeviceWindow
    WindowKind Kind() const override { return WindowKind::Download; }
    int ModalResult() const override { return modalResult_; }
    void SetAnswerState(std::uint8_t state) override;
    void ShowCommand(std::string_view name) override { view_.ShowCommand(name); }
    void ShowError(std::string_view text) override { view_.ShowError(text); }
    bool ErrorShown() const override { return view_.ErrorShown(); }
    void ClearAnswer() override { view_.ClearAnswer(); }

    // The window became active: it is the link's device window again; the first time, it
    // takes the device address, makes the writer and starts the download.
    void Activate();
    // Start, Continue, Stop, erase and the place names, as the buttons ask. Start, Continue
    // and erase go out only on a link that stands and answers (else a beep): queued on a lost
    // link they would go out blind at its return.
    void Start();
    void Continue();
    void Stop();
    void Erase();
    void SaveMesto(std::string_view field, std::string_view pad, std::string_view well);
    // Consumes the answer the link told: names it, switches the speed on an acknowledged
    // speed change, stores a data block and lets the next request go out.
    void Idle();
    // The window closed: modal result 99.
    void Closed() { modalResult_ = kModalClosed; }

    // The erase command is offered: not for the frequency converter, unless the variant says.
    bool EraseAvailable() const;
    std::uint8_t AnswerState() const { return answerState_; }
    std::uint8_t DeviceAddress() const { return deviceAddress_; }
    Download& Job() { return job_; }
    const Download& Job() const { return job_; }

private:
    bool LinkOpen();

    BsiLink link_;
    DownloadView& view_;
    Download job_;
    std::uint8_t answerState_ = kAnswerNone;
    std::uint8_t deviceAddress_ = 0;
    int modalResult_ = 0;
    bool started_ = false;
};

} // namespace stationlink
