// Download speed against the line rate.
//
// Mek's whole link (serial component, connection state machine, link object, download window,
// file writer) downloads 256 blocks from a simulated information block on a pseudo-terminal.
// The device paces its bytes as a 115200-baud line would carry them (10 bits a byte), and it
// starts each answer only once the request and its padding could have crossed the line. The
// payload rate (528 bytes a block) is printed with the line rate and their ratio.
#include "link/Frame.h"
#include "tests/support/download_fixture.h"
#include "tests/support/qt/link_rig.h"

#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <thread>
#include <unistd.h>

using namespace stationlink;
using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBlocks = 256;
constexpr int kBitsPerByte = 10;
constexpr double kTarget = 0.9;
constexpr std::size_t kChunk = 32;
constexpr std::size_t kPadding = 1; // the rig's `increase`

// The information block: answers the device request, the speed change and block requests,
// writing each answer no faster than the line would carry it.
class PacedDevice {
public:
    PacedDevice(const testsupport::PtyPort& port, std::vector<testsupport::GenBlock> blocks)
        : port_(port), blocks_(std::move(blocks)), thread_([this] { Run(); }) {}
    ~PacedDevice() {
        stop_ = true;
        thread_.join();
    }

    Clock::time_point FirstBlockRequest() const { return firstBlock_; }

private:
    Clock::duration ByteTime() const {
        return std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / baud_);
    }

    void Run() {
        Bytes pending;
        while (!stop_) {
            pollfd p{port_.masterFd(), POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN))
                continue;
            std::uint8_t buf[1024];
            const ssize_t n = ::read(port_.masterFd(), buf, sizeof buf);
            if (n > 0)
                pending.insert(pending.end(), buf, buf + n);
            Consume(pending);
        }
    }

    void Consume(Bytes& pending) {
        for (;;) {
            while (!pending.empty() && pending.front() == 0)
                pending.erase(pending.begin());
            if (pending.size() < 3)
                return;
            const std::size_t size = ReadWord(pending, 1) + kFrameOverhead;
            if (pending.size() < size)
                return;
            const Bytes request(pending.begin(), pending.begin() + size);
            pending.erase(pending.begin(), pending.begin() + size);
            if (FrameIntact(request))
                Answer(request);
        }
    }

    void Answer(const Bytes& request) {
        // The request and its padding crossing the line at the current speed.
        const Clock::time_point start = Clock::now() + ByteTime() * (request.size() + kPadding);
        const std::uint8_t address = request[0];
        switch (request[3]) {
        case 0x88:
            return Send(BuildFrame(address, 0x0B, Bytes{0}), start);
        case 0xA0:
            Send(BuildFrame(address, 0x0B, Bytes{128}), start);
            baud_ = request[4] == kSpeedHigh ? kFastBaud : kSlowBaud;
            return;
        case 0x98:
            if (firstBlock_ == Clock::time_point{})
                firstBlock_ = Clock::now();
            return Send(BlockAnswer(request), start);
        default:
            return;
        }
    }

    Bytes BlockAnswer(const Bytes& request) const {
        std::size_t index = 0;
        if (ReadWord(request, 8) != 0) {
            const std::uint8_t pzu = request[5];
            const std::uint16_t base = ReadWord(request, 6);
            while (index + 1 < blocks_.size() &&
                   (blocks_[index].header.pzu != pzu || blocks_[index].header.base != base))
                ++index;
            ++index;
        }
        index = std::min(index, blocks_.size() - 1);
        const auto rest = static_cast<std::uint16_t>(blocks_.size() - 1 - index);
        return BlockFrame(request[0], blocks_[index], rest);
    }

    // Each chunk goes out when its last byte would have left the line.
    void Send(const Bytes& frame, Clock::time_point start) const {
        for (std::size_t at = 0; at < frame.size(); at += kChunk) {
            const std::size_t end = std::min(frame.size(), at + kChunk);
            std::this_thread::sleep_until(start + ByteTime() * end);
            port_.write(std::span(frame).subspan(at, end - at));
        }
    }

    const testsupport::PtyPort& port_;
    std::vector<testsupport::GenBlock> blocks_;
    std::atomic<bool> stop_{false};
    int baud_ = kSlowBaud;
    Clock::time_point firstBlock_{};
    std::thread thread_;
};

ConnectRules BenchRules() {
    ConnectRules rules = MekConnectRules();
    rules.addresses = {154}; // the search itself is not measured
    return rules;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    const auto blocks = Blocks(kBlocks, 154);
    LinkRig rig(BenchRules());
    PacedDevice device(rig.pty, blocks);
    if (!rig.Connect()) {
        std::fprintf(stderr, "no link: %s\n", rig.fatal.c_str());
        return 2;
    }
    const bool done = rig.RunUntil([&] { return rig.Writer()->State() == kWriterFinished; },
                                   std::chrono::seconds(60));
    const Clock::time_point end = Clock::now();
    if (!done || ReadBytes(rig.folder / "Par_154.0") != testsupport::JoinBlocks(blocks)) {
        std::fprintf(stderr, "the download did not complete correctly\n");
        return 2;
    }

    const double seconds = std::chrono::duration<double>(end - device.FirstBlockRequest()).count();
    const double payload = static_cast<double>(kBlocks) * kDataBlockSize / seconds;
    const double line = static_cast<double>(kFastBaud) / kBitsPerByte;
    const double ratio = payload / line;
    std::printf("blocks: %d of %zu bytes in %.2f s\n", kBlocks, kDataBlockSize, seconds);
    std::printf("payload: %.0f bytes/s\n", payload);
    std::printf("line rate: %.0f bytes/s (%d baud, %d bits a byte)\n", line, kFastBaud,
                kBitsPerByte);
    std::printf("ratio: %.3f (target >= %.1f): %s\n", ratio, kTarget,
                ratio >= kTarget ? "met" : "missed");
    return ratio >= kTarget ? 0 : 1;
}
