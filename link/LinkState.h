#pragma once
// The link variables shared by the connection window, the link object, the file writer and the
// device windows: one object per program, passed by reference. Main thread only.
#include "link/Com_mek.h"
#include "link/DeviceWindow.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace stationlink {

enum LinkStateValue : std::uint8_t {
    kRequestSent = 0,
    kReadyToSend = 1,
    kEarlyAnswer = 3, // an answer came while the search was restarting
    kAnswerDone = 4,
    kRestartPending = 6,
    kFrameReceived = 7,
};

enum LinkFlag : std::uint8_t {
    kLinked = 1,
    kSetpointsReceived = 2,
};

inline constexpr std::uint8_t kRetries = 3;
inline constexpr std::size_t kFrameCapacity = 600;

struct LinkState {
    std::uint8_t state = kRequestSent;
    std::uint8_t flags = 0;
    std::uint8_t retries = 0;
    // The last request went unanswered for a poll period; cleared by the next sound answer.
    bool unanswered = false;
    std::uint8_t lastAnswerKind = 0;
    std::uint16_t lastRequestCrc = 0;
    QueuedCommand sent;             // the command of the last request written
    std::uint8_t deviceAddress = 0; // copy of the linked device's address
    std::vector<std::uint8_t> frame;
    DeviceWindow* window = nullptr;   // the open device window, if any
    TransferWriter* writer = nullptr; // the current file writer, if any

    bool Linked() const { return (flags & kLinked) != 0; }
    DeviceWindow* Panel() const { return WindowOf(WindowKind::Panel); }
    DeviceWindow* DownloadWindow() const { return WindowOf(WindowKind::Download); }
    // The received frame; bytes beyond the capacity are dropped.
    void SetFrame(std::span<const std::uint8_t> bytes);

private:
    DeviceWindow* WindowOf(WindowKind kind) const;
};

} // namespace stationlink
