#pragma once
// Event thread of the port component: waits for port events and hands each one to the main
// thread, where every handler runs.
#include "platform/serial_port.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace stationlink {

// Port event bits, in the order of the component's event set.
inline constexpr std::uint32_t EV_RXCHAR = 0x0001;
inline constexpr std::uint32_t EV_RXFLAG = 0x0002;
inline constexpr std::uint32_t EV_TXEMPTY = 0x0004;
inline constexpr std::uint32_t EV_CTS = 0x0008;
inline constexpr std::uint32_t EV_DSR = 0x0010;
inline constexpr std::uint32_t EV_RLSD = 0x0020;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;
inline constexpr std::uint32_t EV_RING = 0x0100;

// Runs a job in the main thread some time later; callable from any thread. The Qt programs
// post into the event loop, tests into an EventPump.
using EventDispatcher = std::function<void(std::function<void()>)>;

// A dispatcher whose jobs run when the owning thread pumps them.
class EventPump {
public:
    EventDispatcher Dispatcher();
    // Runs every queued job; true when there was at least one.
    bool PumpPending();
    // Runs jobs until `done` holds or `timeoutMs` passed; true when `done` held.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

private:
    struct Queue {
        std::mutex m;
        std::condition_variable cv;
        std::deque<std::function<void()>> jobs;
    };
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

class TCommThread485 {
public:
    using Handler = std::function<void(std::uint32_t mask)>;
    using LostHandler = std::function<void()>;

    // `port` must stay open until the thread has ended (WaitFor). `onLost` runs in the main
    // thread when the device vanished; the thread has then stopped waiting.
    TCommThread485(platform::SerialPort& port, std::uint32_t eventMask, Handler handler,
                   LostHandler onLost, EventDispatcher dispatch);
    ~TCommThread485(); // Stop and WaitFor
    TCommThread485(const TCommThread485&) = delete;
    TCommThread485& operator=(const TCommThread485&) = delete;

    void Start();
    // Wakes the thread and asks it to end; safe while it waits for the main thread.
    void Stop();
    void WaitFor();

private:
    // What the thread and the jobs it posted share; jobs outlive neither the state nor, once
    // stopped, call into the component.
    struct Shared {
        std::mutex m;
        std::condition_variable cv;
        bool terminated = false;
        bool handled = false;
    };

    void Execute();
    std::uint32_t StatusEvents();
    void Forward(std::function<void()> job);

    platform::SerialPort& port_;
    std::uint32_t mask_;
    Handler handler_;
    LostHandler onLost_;
    EventDispatcher dispatch_;
    platform::SerialWaiter waiter_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::optional<platform::ModemLines> lines_;
    std::optional<platform::LineCounters> counters_;
    std::thread thread_;
};

} // namespace stationlink
