#pragma once
// The devices of a motor control station at the far end of a pseudo-terminal: the controller
// (54), the frequency converter (77) and the information block (154). Each answers the link's
// requests as the command dictionary says; block requests are served from accumulated-
// information memory built with aifile_gen (the controller's three kinds, the others' kind 1).
// Faults come on cue, and every frame is logged.
//
// A pty carries no real line speed, so the station keeps its own: a request that arrives while
// the program's side of the pty is set to another speed counts as garbage and goes unanswered,
// and a few of them in a row take the station back to 9600 baud.
#include "tests/support/aifile_gen.h"
#include "tests/support/pty_port.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SimController;

// Named faults; each applies to the next `times` answers (or requests, for Silence).
enum class StationFault {
    BadCrc,       // the answer's CRC is off by one
    Echo,         // the request comes back before the answer, as on a half-duplex line
    Padding,      // zero bytes before the answer (after an echo)
    ForeignBytes, // bytes that are no device address before the answer (after an echo)
    Silence,      // requests are not answered
    CutLine,      // only the first part of the answer is sent
};

enum class SimDirection { Request, Answer };

// What became of a request.
enum class SimVerdict {
    Answered,
    NoDevice,   // addressed to a device that is not on the line
    WrongSpeed, // sent at a speed the station is not listening at
    BadCrc,     // the request's CRC did not match
    Unknown,    // a code the device has no answer for
    Silenced,   // the Silence fault swallowed it
};

struct SimFrame {
    SimDirection direction = SimDirection::Request;
    std::vector<std::uint8_t> bytes;           // the frame alone, without faults or padding
    int baud = 0;                              // the station's speed at that moment
    SimVerdict verdict = SimVerdict::Answered; // requests only
    std::chrono::steady_clock::time_point at;

    std::uint8_t Address() const { return bytes.empty() ? 0 : bytes[0]; }
    std::uint8_t Code() const { return bytes.size() > 3 ? bytes[3] : 0; }
};

struct SimStationOptions {
    std::set<std::uint8_t> devices{54, 77, 154};
    std::uint8_t ackCode = 0x0B; // 0x77 is the other acknowledgement
    // Back to 9600 baud after this many requests in a row that came at another speed (noise to
    // it): a link that lost the station searches again at 9600.
    int speedFallback = 3;
    // Bytes of a request that stop coming for this long are dropped.
    std::chrono::milliseconds frameGap{200};
    // Zero bytes of the Padding fault, foreign bytes of the ForeignBytes fault.
    std::size_t paddingBytes = 1;
    std::vector<std::uint8_t> foreignBytes{0x00, 0x11};
    // Bytes of the answer the CutLine fault lets through.
    std::size_t cutAfter = 4;
    // The controller as the panel meets it; it answers the requests to 54 it knows (without
    // it the controller answers patterned data).
    std::shared_ptr<SimController> controller = nullptr;
    // Told, in the station's thread, that a device's memory was erased on request.
    std::function<void(std::uint8_t address)> erased = nullptr;
};

class SimStation {
public:
    explicit SimStation(const PtyPort& port, SimStationOptions options = {});
    ~SimStation(); // stops the thread
    SimStation(const SimStation&) = delete;
    SimStation& operator=(const SimStation&) = delete;

    // The fault applies to the next `times` answers; a negative count keeps it on.
    void Inject(StationFault fault, int times = -1);
    void Clear(StationFault fault);
    void ClearFaults();

    // Data bytes (after the code) of the answer `code` of a device, in place of the default.
    void SetData(std::uint8_t address, std::uint8_t code, std::vector<std::uint8_t> data);
    // Memory of one block kind (1 parameters, 2 technological, 3 system) of a device.
    void SetBlocks(std::uint8_t address, std::uint8_t kind, std::vector<GenBlock> blocks);
    // The device code in the headers of the memory of the device at `address`: the
    // information block keeps the controller's records, so its blocks carry the controller's
    // code (the only codes Info files are the controller's and the converter's).
    static std::uint8_t SampleDeviceCode(std::uint8_t address);
    // The parameter records of a device's default memory, in memory order, and that memory
    // laid out by address into blocks (station number 1234).
    static std::vector<GenRecord> SampleRecords(std::uint8_t address, int blockCount);
    static std::vector<GenBlock> SampleBlocks(std::uint8_t address, int blockCount);
    // The controller's memory of one kind (1, 2, 3): 5, 3 and 4 blocks, the kind in the first
    // header byte.
    static std::vector<GenBlock> ControllerBlocks(std::uint8_t kind);
    // Info's station description (UTF-8) that knows the sample records of either device code.
    static std::string SampleDescription();

    int Baud() const { return baud_.load(); }
    // The next `count` block requests are answered, and no request after them: the device is
    // about to be unplugged in the middle of a download.
    void SilenceAfterBlocks(int count);
    // The station stops for good: nothing more is read from or written to the pty, so that its
    // master side can be closed (the device unplugged).
    void Unplug();

    std::vector<SimFrame> Log() const;
    std::vector<SimFrame> Requests() const;
    void ClearLog();
    // Waits until the log satisfies `condition`.
    bool WaitFor(const std::function<bool(const std::vector<SimFrame>&)>& condition,
                 std::chrono::milliseconds deadline = std::chrono::milliseconds(3000)) const;

private:
    struct Reply {
        std::vector<std::uint8_t> frame;
        int switchTo = 0; // speed to take once the answer is out
    };

    void Run();
    void Consume(std::vector<std::uint8_t>& pending);
    void Handle(const std::vector<std::uint8_t>& request);
    SimVerdict Judge(const std::vector<std::uint8_t>& request, Reply& reply);
    std::optional<Reply> Answer(const std::vector<std::uint8_t>& request);
    Reply BlockAnswer(const std::vector<std::uint8_t>& request);
    bool TakeFault(StationFault fault);
    void Send(const std::vector<std::uint8_t>& request, const Reply& reply);
    void Record(SimDirection direction, std::vector<std::uint8_t> bytes, SimVerdict verdict);

    const PtyPort& port_;
    SimStationOptions options_;
    std::atomic<int> baud_{9600};
    int noiseInARow_ = 0; // requests heard at another speed since the last one it could read
    std::atomic<int> blocksLeft_{-1}; // block answers before silence; -1: no limit

    mutable std::mutex m_;
    mutable std::condition_variable changed_;
    std::map<StationFault, int> faults_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<GenBlock>> memory_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::uint8_t>> data_;
    std::vector<SimFrame> log_;

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Short texts for failure messages: "154:0x88".
std::string Describe(const SimFrame& frame);

// The last block of a download was answered, and the request after it went out, which the link
// sends only once that block is stored.
bool LastBlockStored(const std::vector<SimFrame>& log);

} // namespace testsupport
