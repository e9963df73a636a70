#pragma once
// The link object: turns the head of the queue into a request frame and judges each answer.
#include "link/Com_mek.h"
#include "link/LinkPort.h"
#include "link/LinkState.h"
#include "link/O_param.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace stationlink {

// Data bytes a request kind carries after its code.
enum class RequestLayout : std::uint8_t {
    None,
    Block,          // block kind, Pzu, base address, rest, three zero bytes
    Parameter,      // the queued parameter
    SetpointChange, // set-point number, value
};

// What a linked answer kind tells the device window.
enum class AnswerAction : std::uint8_t {
    Acknowledge,
    Setpoints,
    Parameters,
    DataBlock,
    Passwords,
};

struct DefaultRequest {
    std::uint8_t kind = 0;
    std::uint8_t answer = 0;
};

// Where the programs' links differ, besides the dictionary.
struct LinkRules {
    std::vector<std::pair<std::uint8_t, RequestLayout>> layouts; // other kinds: no data
    std::vector<std::pair<std::uint8_t, AnswerAction>> actions;
    std::uint8_t linkKind = 0; // the answer that acknowledges the device request
    // Default request for an empty queue: one for the controller's address, one for the rest.
    std::optional<DefaultRequest> controllerDefault;
    DefaultRequest otherDefault;
    std::optional<std::uint8_t> fixedAddress; // every request goes there
    // The CRC is checked before the kind, and a bad frame counts as no answer.
    bool crcFirst = false;
};

LinkRules MekRules();
LinkRules PlimoRules();

class tMEK {
public:
    tMEK(LinkState& link, tCollectionCmd& queue, LinkPort& port, std::unique_ptr<tParam> param,
         std::uint8_t formOpened, std::uint8_t increase, LinkRules rules = MekRules());

    std::uint16_t SendCommand(std::uint8_t& lastRequestCode);
    std::uint8_t ReceiveAnswer();
    bool CheckAnswer();
    void StopTransfer();
    // The answer to the last request is lost (none in time, or garbled): a command sent once
    // leaves the queue instead of going out again, and the device window hears of it.
    void AnswerLost();
    void SetAddress(std::uint8_t address) { address_ = address; }
    std::uint8_t GetAddress() const { return address_; }

    tParam& Param() { return *param_; }
    const tParam& Param() const { return *param_; }

    std::uint8_t formOpened = 0;
    std::uint8_t initialised = 0;
    std::uint8_t ready = 1;
    std::uint8_t increase = 0;

private:
    std::vector<std::uint8_t> BuildRequest(const QueuedCommand& head, std::uint16_t n,
                                           std::uint8_t code);
    void FillData(const QueuedCommand& head, std::span<std::uint8_t> data);
    RequestLayout LayoutOf(std::uint8_t kind) const;
    std::optional<AnswerAction> ActionOf(std::uint8_t kind) const;
    QueuedCommand Head();
    bool FrameSound(std::span<const std::uint8_t> frame, bool judged) const;
    bool Garbled();
    bool Link(std::span<const std::uint8_t> frame, std::uint8_t kind);
    bool Tell(AnswerAction action, std::span<const std::uint8_t> frame);
    bool MatchQueue(std::uint8_t kind);
    // The head is a command sent once that went out already.
    bool OnceAtHead() const;
    void ShowError(std::string_view text);
    void ToggleIndicator();

    LinkState& link_;
    tCollectionCmd& queue_;
    LinkPort& port_;
    std::unique_ptr<tParam> param_;
    LinkRules rules_;
    std::uint8_t address_ = 0;
    bool indicatorLeft_ = false;
};

} // namespace stationlink
