#include "tests/support/hand_station.h"

#include "tests/support/sim_controller.h"
#include "tests/support/well_station.h"

#include <stdexcept>

namespace testsupport {

namespace {

constexpr int kStepSeconds = 90;
constexpr int kMemoryLimit = 0xFF00; // block headers hold 16-bit addresses
constexpr std::uint8_t kRunning = 0x01;

// 0 up to `half` and down again, over 2 x `half` seconds.
int Triangle(int second, int half) {
    const int t = second % (2 * half);
    return t < half ? t : 2 * half - t;
}

struct Reading {
    int mode, numbPar, value;
};

} // namespace

std::string HandDescription() {
    return DiagramDescription();
}

std::vector<GenRecord> HandRecords(std::uint8_t kind) {
    // Kind 1 the latest day, kinds 2 and 3 the days before it.
    const platform::DateTime start{2024, 3, 5 - kind, 0, 0, 0, 0};
    return DiagramRecords(kHandRecords, start, kStepSeconds, kHandPad, kHandWell);
}

std::vector<GenBlock> HandBlocks(std::uint8_t kind) {
    MemoryImage image(0);
    for (const GenRecord& r : HandRecords(kind))
        image.AppendRecord(r);
    if (image.End() > kMemoryLimit)
        throw std::logic_error("the hand station's memory passes its 16-bit addresses");
    GenHeader header;
    header.type = kind;
    header.log = kHandStation;
    header.po = 205;
    return image.Blocks(header);
}

void AnimateController(SimController& controller, int second, const platform::DateTime& now) {
    const bool running = (controller.State() & kRunning) != 0;
    const int swing = Triangle(second, 20); // 0..20..0 over 40 s
    const int on = running ? 1 : 0;
    const int current = on * (22 + swing / 4);
    const int mains = 378 + Triangle(second, 3);
    const int motorVolts = on * (1040 + swing);
    const Reading readings[] = {
        // Mode 0: the station.
        {0, 1, on * (2880 + swing * 3)},
        {0, 2, current},
        {0, 3, motorVolts},
        {0, 4, mains},
        {0, 5, on * (48 + swing / 10)},
        {0, 6, on * (65 + swing)},
        {0, 7, 120 - (second / 60) % 5},
        {0, 8, 40 + (second / 30) % 10},
        {0, 9, 58 + swing / 5},
        {0, 10, running ? 80 + (second / 20) % 8 : 60},
        {0, 11, on * (2 + swing % 3)},
        {0, 17, 123456 + second / 10},
        {0, 18, 15321 + second / 3600},
        {0, 19, 9876 + on * second / 3600},
        {0, 24, current},
        {0, 25, current + on},
        {0, 26, current ? current - 1 : 0},
        {0, 27, mains},
        {0, 28, mains + 2},
        {0, 29, mains - 1},
        {0, 30, on * (38 + swing / 2)},
        // Mode 2: the frequency converter.
        {2, 1, on * (2880 + swing * 3)},
        {2, 2, on * (48 + swing / 10)},
        {2, 3, motorVolts},
        {2, 4, 535 + swing / 2},
        {2, 5, current ? current - 1 : 0},
        {2, 6, current ? current + 1 : 0},
        {2, 7, 40 + (second / 30) % 10},
        {2, 8, mains},
        // Mode 3: the telemetry unit.
        {3, 1, 58 + swing / 5},
        {3, 2, running ? 80 + (second / 20) % 8 : 60},
        {3, 3, on * (1 + swing % 3)},
        {3, 4, 70 + (second / 60) % 4},
        {3, 5, on * (2 + swing % 2)},
        {3, 6, 40 + (second / 45) % 3},
        {3, 7, on * (1 + swing % 4)},
    };
    for (const Reading& r : readings)
        controller.SetParam(r.mode, r.numbPar, static_cast<std::uint32_t>(r.value));
    controller.SetDate(now.day, now.month, now.year);
    controller.SetTime(now.hour, now.minute);
}

} // namespace testsupport
