#pragma once
// How the link core reaches the open device window (the panel or the download window) and the
// current file writer, without knowing their widgets.
#include "link/Com_mek.h"

#include <cstdint>
#include <string_view>

namespace stationlink {

enum class WindowKind : std::uint8_t { Panel, Download };

// Modal result of a device window that closed itself; the program then ends.
inline constexpr int kModalClosed = 99;

// What arrived, told to the open device window; its idle handler consumes and clears it.
enum AnswerState : std::uint8_t {
    kAnswerNone = 0,
    kAnswerSetpoints = 1,
    kAnswerParameters = 2,
    kAnswerAck = 4,
    kAnswerPasswords = 8,
    kAnswerBlock = 16,
};

// Position of the last stored block of the writer's current kind.
struct BlockRequest {
    std::uint8_t pzu = 0;
    std::uint16_t base = 0;
    std::uint16_t rest = 0;
};

class TransferWriter {
public:
    virtual ~TransferWriter() = default;
    virtual BlockRequest GetRequest() const = 0;
    // A running transfer ends: state done, buttons set for the end of a transfer.
    virtual void StopTransfer() = 0;
};

class DeviceWindow {
public:
    virtual ~DeviceWindow() = default;

    virtual WindowKind Kind() const = 0;
    virtual int ModalResult() const = 0;
    virtual void SetAnswerState(std::uint8_t state) = 0;
    virtual void ShowCommand(std::string_view name) = 0;
    // An empty text clears the error panel.
    virtual void ShowError(std::string_view text) = 0;
    virtual bool ErrorShown() const = 0;
    // Empties the answer panel if it shows text.
    virtual void ClearAnswer() = 0;
    // The device stopped answering and the search starts again; the queue is emptied next.
    virtual void LinkLost() {}
    // A command sent once went unanswered and left the queue: what it did is unknown.
    virtual void CommandUnanswered(const QueuedCommand& /*command*/) {}

    // The panel's exchange indicator picture, when it has one.
    virtual bool HasExchangeIndicator() const { return false; }
    virtual void ShowExchangeIndicator(std::string_view /*picture*/) {}
    // The panel's set-point editor: unchecks the box whose caption is `caption`.
    virtual bool SetpointEditorActive() const { return false; }
    virtual void UncheckSetpoint(std::string_view /*caption*/) {}
    virtual bool DownloadPageActive() const { return false; }
};

} // namespace stationlink
