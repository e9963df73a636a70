#pragma once
// A measuring instrument at the far end of a pseudo-terminal: it reads request parcels
// ("\xFF:address;command;[data;]checksum\r") and answers them from a script, with faults on
// cue (wrong checksum, wrong address, noise, silence).
#include "tests/support/pty_port.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

struct InstrumentRequest {
    std::string raw; // as received, up to and including the carriage return
    int address = -1;
    int command = -1;
    std::string data; // empty for a request without data
    bool checksumOk = false;
};

enum class InstrumentFault { None, BadChecksum, WrongAddress, Silence };

class SimInstrument {
public:
    // Raw bytes to send back for a request; nullopt sends nothing.
    using Script = std::function<std::optional<std::string>(const InstrumentRequest&)>;

    explicit SimInstrument(const PtyPort& port);
    ~SimInstrument();
    // Ends the serving thread; call it before closing the pty master. A thread still polling
    // the master keeps it open, so the program would never see the device go; and a closed
    // descriptor number may be handed to the next file opened.
    void stop();
    SimInstrument(const SimInstrument&) = delete;
    SimInstrument& operator=(const SimInstrument&) = delete;

    // How an address answers: a data parcel with this payload, with the fault, after the
    // noise bytes. Addresses without a reply stay silent.
    void reply(int address, std::string payload, InstrumentFault fault = InstrumentFault::None,
               std::string noise = {});
    // Replaces the per-address replies.
    void script(Script script);
    // While on, every request is followed by noise without end (no "!", no carriage return).
    void chatter(bool on) { chatter_ = on; }

    // A request is listed before its answer goes out: once the program has the answer, the
    // request is here.
    std::vector<InstrumentRequest> requests() const;
    bool
    waitForRequests(std::size_t count,
                    std::chrono::milliseconds deadline = std::chrono::milliseconds(2000)) const;

    // "!address;payload;checksum\r" with the checksum over "address;payload;".
    static std::string answerParcel(int address, std::string_view payload,
                                    bool badChecksum = false);
    static std::uint16_t checksum(std::string_view text);

private:
    void serve();
    void handle(const std::string& raw);
    // False when nobody takes the bytes any more or the simulator is being stopped.
    bool send(std::string_view bytes) const;

    int master_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    struct Reply {
        std::string payload;
        InstrumentFault fault;
        std::string noise;
    };
    std::map<int, Reply> replies_;
    Script script_;
    std::vector<InstrumentRequest> requests_;
    std::atomic<bool> chatter_{false};
    std::thread thread_;
};

} // namespace testsupport
