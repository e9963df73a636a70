/*
 * Generates the history of one station as a pure function of a step number, together with the
 * description needed to read it. HandRecord picks the record code from the step's place in its
 * hour and day, and Data fills in the bytes from ValueAt; HandRecords and HandBlocks collect the
 * results as records or as memory blocks. HandDescription is built from the same Records() table,
 * so member order and sizes have to be changed there and nowhere else. AnimateController is
 * separate: it sets a simulated controller's live readings from a count of seconds.
 */
#include "tests/support/hand_station.h"

#include "tests/support/ring_memory.h"
#include "tests/support/sim_controller.h"
#include "tests/support/well_station.h"

#include <cstdio>
#include <span>
#include <stdexcept>

namespace testsupport {

namespace {

// 64-bit, so that a step number times this does not overflow int.
constexpr std::int64_t kStepMsecs = std::int64_t{kHandStepSeconds} * 1000;
constexpr std::int64_t kDayMsecs = std::int64_t{24} * 3600 * 1000;
// Bit of the controller's state that AnimateController reads as "motor running".
constexpr std::uint8_t kRunning = 0x01;

// The hour of the station: started at step 0, stopped at step kStopStep by command or on a
// fault; once a day the supply fails at kStopStep and comes back at the hour's last step.
constexpr int kHourSteps = 3600 / kHandStepSeconds;
// An hour needs at least 30 steps: with fewer, the step of the returning supply would not come
// after this one.
constexpr int kStopStep = 28;
constexpr int kTelemetryEvery = 5;
constexpr int kNoSupplyHour = 14;

// Record codes.
constexpr std::uint8_t kParamKod = 0x10, kTelemetryKod = 0x14, kFaultKod = 0x0B;
constexpr std::uint8_t kStartKod = 0x20, kStopKod = 0x21, kSupplyOffKod = 0x22, kSupplyOnKod = 0x23;

// A buffer member: the parameter and the bytes it takes of a record.
struct Member {
    // With 0 bytes the parameter is named in the buffer's description but takes nothing from the
    // record, as 164 does.
    int param;
    int bytes;
};

// Member 2 of a parameter record is the motor speed: above 50 the record says the motor runs.
constexpr Member kValues[] = {{2, 2},  {1, 2},  {3, 2},  {4, 2},  {5, 2},  {6, 2},  {7, 2},  {9, 1},
                              {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 2}, {164, 0}};
// These 12 bytes follow the 22 of kValues, so a parameter record has 34 data bytes; kTelemetry
// adds 9 more for 43.
constexpr Member kSetPoints[] = {{111, 2}, {160, 2}, {112, 1}, {113, 1}, {122, 1},
                                 {123, 1}, {121, 1}, {161, 1}, {162, 1}, {163, 1}};
constexpr Member kTelemetry[] = {{16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1},
                                 {21, 1}, {22, 1}, {23, 1}, {24, 1}};
constexpr Member kFault[] = {{60, 1}, {1, 2}, {9, 1}, {10, 1}, {11, 1}, {2, 2}, {15, 2}, {164, 0}};
constexpr Member kMode[] = {{14, 1}};
constexpr Member kMains[] = {{2, 2}};

// Parameters the station's records carry beyond those of the per-well station's description.
constexpr char kMoreParams[] = R"([24]
tip=1
name=Калибровка канала ТМС
short=Калибр
[111]
tip=1
name=Частота вращения двигателя (уставка)
short=Nуст
ed=об/мин
buf=2
[112]
tip=1
name=Ток перегруза
short=Iпер
ed=А
[113]
tip=1
name=Защита по перегрузу
short=Zпер
ed=%
[121]
tip=1
name=Коэффициент тока
short=KfI
[122]
tip=1
name=Ток недогруза
short=Iнед
ed=А
[123]
tip=1
name=Защита по недогрузу
short=Zнед
ed=%
[160]
tip=1
name=Напряжение вторичной обмотки
short=U2
ed=В
buf=2
[161]
tip=1
name=Температура отключения
short=Tоткл
ed=°С
[162]
tip=1
name=Задержка защиты
short=Z
ed=с
[163]
tip=1
name=Ток двигателя (уставка)
short=I%
ed=%
)";

struct FaultBit {
    const char* name;
    const char* shortName;
};
// The index is the bit number in the fault word (parameter 60). HandRecord picks bits 0 to 3, and
// Data raises the currents for bit 0, so the overload has to stay first.
constexpr FaultBit kFaultBits[] = {{"Перегрузка", "Перегруз"},
                                   {"Недогрузка", "Недогруз"},
                                   {"Снижение сопротивления изоляции", "Rиз"},
                                   {"Пониженное напряжение сети", "Uсети"}};

// Ties a record code to its two description sections and to the member lists that make up its
// data, in byte order.
struct Record {
    std::uint8_t kod;
    int section; // the record-code parameter
    int buffer;  // the buffer section
    int obr;
    const char* name;
    const char* shortName;
    std::vector<std::span<const Member>> members;
};

// Built at the first call and kept for the whole run, so references from RecordOf stay valid. The
// spans point at the constant tables above.
const std::vector<Record>& Records() {
    static const std::vector<Record> records = {
        {kParamKod, 50, 300, 1, "Запись параметров", "Параметры", {kValues, kSetPoints}},
        {kTelemetryKod,
         51,
         301,
         1,
         "Запись параметров и ТМС",
         "Параметры ТМС",
         {kValues, kSetPoints, kTelemetry}},
        {kFaultKod, 52, 311, 42, "Аварийный останов", "Авария", {kFault}},
        {kStartKod, 53, 320, 41, "Пуск ВД", "Пуск", {kMode}},
        {kStopKod, 54, 321, 40, "Стоп ВД", "Стоп", {kMode}},
        {kSupplyOffKod, 55, 322, 44, "Отключение питания", "Нет питания", {kMains}},
        {kSupplyOnKod, 56, 323, 4, "Включение питания", "Питание", {kMains}},
    };
    return records;
}

const Record& RecordOf(std::uint8_t kod) {
    for (const Record& r : Records())
        if (r.kod == kod)
            return r;
    // A code that HandRecord uses but the table lacks is a mistake in this code, not in any input.
    throw std::logic_error("no such record of the hand station");
}

// One call of SetParam: mode, parameter number and value.
struct Reading {
    int mode, numbPar, value;
};

// 0 up to `half` and down again, over 2 x `half` steps.
int Triangle(std::int64_t step, int half) {
    // With half 20, step 15 gives 15, step 20 gives 20, step 25 gives 15 and step 40 gives 0
    // again. Steps must not be negative, as the remainder would be too.
    const int t = static_cast<int>(step % (2 * half));
    return t < half ? t : 2 * half - t;
}

// The value of a parameter at a step, running or not.
int ValueAt(int param, std::int64_t step, bool running) {
    const int wave = Triangle(step, 20);
    // Factor that brings the motor's own values to 0 while it stands; the mains voltages go on
    // changing.
    const int on = running ? 1 : 0;
    switch (param) {
    case 1:
        return on * (2880 + wave * 3);
    case 2:
        return 378 + wave % 5;
    case 3:
        return 380 + wave % 4;
    case 4:
        return 381 + wave % 3;
    case 5:
        return on * (1040 + wave);
    case 6:
        return on * (1042 + wave);
    case 7:
        return on * (1038 + wave);
    case 9:
        return on * (22 + wave / 4);
    case 10:
        return on * (23 + wave / 4);
    case 11:
        return on * (22 + wave / 5);
    case 12:
        return running ? 40 + wave / 2 : 30;
    case 13:
        return running ? 42 + wave / 2 : 31;
    case 14:
        return 0;
    case 15:
        // Falls by one each hour, from 550 to 501, then starts again at 550.
        return 550 - static_cast<int>(step / kHourSteps % 50);
    case 16:
        return running ? 70 + wave / 4 : 60;
    case 17:
        return 42 + wave % 3;
    case 18:
        return 22 + static_cast<int>(step / kHourSteps % 4);
    case 19:
        return running ? 75 + wave / 3 : 62;
    case 20:
        return on * (3 + wave % 5);
    case 21:
        return on * (4 + wave % 4);
    case 22:
        return 40 + wave % 2;
    case 23:
        return 55 + wave % 3;
    case 24:
        return 100;
    case 111:
        return 2910;
    case 112:
        return 30;
    case 113:
        return 120;
    case 121:
        return 100;
    case 122:
        return 12;
    case 123:
        return 60;
    case 160:
        return 1050;
    case 161:
        return 90;
    case 162:
        return 5;
    case 163:
        return 100;
    default:
        // Also covers 164, which takes no bytes in a record.
        return 0;
    }
}

// Lays the members out one after another without gaps, two-byte values high byte first: 2910
// (0x0B5E) becomes 0B 5E. `faultBit` matters only to a fault record.
std::vector<std::uint8_t> Data(const Record& record, std::int64_t step, bool running,
                               int faultBit) {
    std::vector<std::uint8_t> data;
    for (std::span<const Member> members : record.members)
        for (const Member& m : members) {
            // The fault word has one bit set: faultBit 2 gives 4.
            int v = m.param == 60 ? 1 << faultBit : ValueAt(m.param, step, running);
            if (record.kod == kFaultKod && m.param >= 9 && m.param <= 11 && faultBit == 0)
                v += 12; // the overload that stopped it
            // The supply-off record has just the one two-byte member, so this sets its whole data:
            // 00 A0.
            if (record.kod == kSupplyOffKod)
                v = 160; // the mains voltage as it fell
            if (m.bytes == 2)
                data.push_back(static_cast<std::uint8_t>(v >> 8));
            // One-byte members keep only the low byte, so their values in ValueAt have to stay
            // below 256, even with the 12 added above.
            if (m.bytes >= 1)
                data.push_back(static_cast<std::uint8_t>(v));
        }
    return data;
}

// `body` has to end with a line break, or the next section's heading would run on from its last
// line.
std::string Section(int number, std::string_view body) {
    return "[" + std::to_string(number) + "]\n" + std::string(body);
}

} // namespace

std::string HandDescription() {
    // Parameters 1 to 23, the fault word and the motor current as the per-well station
    // describes them.
    const std::string well = WellDescription();
    // Copies from the heading `from` up to, but not including, the heading `to`. A missing `from`
    // makes substr throw; a missing `to` copies the rest of the text.
    const auto part = [&](std::string_view from, std::string_view to) {
        const std::size_t at = well.find(from);
        return well.substr(at, well.find(to, at) - at);
    };
    // Everything ahead of the record codes, which this station defines itself from 50 on.
    std::string text = well.substr(0, well.find("[50]"));
    text += kMoreParams;
    text += part("[60]", "[61]");
    text += part("[164]", "[300]");
    // Bit 0 becomes section 61 with msg=1, bit 3 section 64 with msg=4. The copy above stops
    // before [61], so the two sets do not clash.
    for (std::size_t b = 0; b < std::size(kFaultBits); ++b)
        text += Section(61 + static_cast<int>(b), "tip=2\nbos=60\nbit=" + std::to_string(b) +
                                                      "\nmsg=" + std::to_string(b + 1) +
                                                      "\ngr=6\nname=" + kFaultBits[b].name +
                                                      "\nshort=" + kFaultBits[b].shortName + "\n");
    char kod[8];
    for (const Record& r : Records()) {
        std::snprintf(kod, sizeof kod, "$%02X", r.kod);
        text +=
            Section(r.section, "tip=3\nkod=" + std::string(kod) + "\nobr=" + std::to_string(r.obr) +
                                   "\nname=" + r.name + "\nshort=" + r.shortName + "\n");
    }
    // A second pass, so that all record-code sections stand ahead of the buffers that name them.
    for (const Record& r : Records()) {
        std::string body = "tip=4\nname=" + std::string(r.name) + "\nshort=" + r.shortName +
                           "\n0=" + std::to_string(r.section) + "\n";
        // Slot 0 is the record code. The count runs on across the lists: a telemetry record has
        // kValues in 1 to 15, kSetPoints in 16 to 25 and kTelemetry in 26 to 34, the order in
        // which Data writes them.
        int index = 1;
        for (std::span<const Member> members : r.members)
            for (const Member& m : members)
                body += std::to_string(index++) + "=" + std::to_string(m.param) + "\n";
        text += Section(r.buffer, body);
    }
    return text;
}

// Puts the first step so far back that step kHandDaySteps - 1 falls on `now`, which makes
// Steps(now) equal kHandDaySteps. Milliseconds are dropped because a record's date holds whole
// seconds.
HandClock HandClock::StartedAt(const platform::DateTime& now) {
    platform::DateTime whole = now;
    whole.msec = 0;
    return {platform::DateTime::fromMsecs(whole.msecs() - (kHandDaySteps - 1) * kStepMsecs)};
}

std::int64_t HandClock::Steps(const platform::DateTime& now) const {
    const std::int64_t passed = now.msecs() - first.msecs();
    // Step 0 counts from its very moment: 0 ms passed gives 1, one full step gives 2. Times before
    // the first step need their own case, as the division rounds towards zero and would give 1
    // just before it.
    return passed < 0 ? 0 : passed / kStepMsecs + 1;
}

// The result depends on the arguments alone, so a history can be produced in pieces and still fit
// together.
std::optional<GenRecord> HandRecord(std::uint8_t kind, const HandClock& clock, std::int64_t step) {
    const int inHour = static_cast<int>(step % kHourSteps);
    // Counted from the clock's first step, not the hour of the day shown in the date.
    const auto hour = static_cast<int>(step / kHourSteps % 24);
    const bool noSupply = hour == kNoSupplyHour;
    // Hours 1, 4, 7 and so on to 22. The hour without supply, 14, is not among them.
    const bool fault = hour % 3 == 1;
    std::uint8_t kod = kParamKod;
    // The order of the cases matters: the supply failure has to come before the ordinary stop,
    // which falls on the same step, and before the telemetry steps, which would otherwise leave
    // records while there is no supply.
    if (inHour == 0)
        kod = kStartKod;
    else if (noSupply && inHour == kStopStep)
        kod = kSupplyOffKod;
    else if (noSupply && inHour > kStopStep)
        kod = inHour == kHourSteps - 1 ? kSupplyOnKod : 0;
    else if (inHour == kStopStep)
        kod = fault ? kFaultKod : kStopKod;
    else if (inHour % kTelemetryEvery == 0)
        kod = kTelemetryKod;
    // Without supply nothing is recorded between the failure and the hour's last step.
    if (kod == 0)
        return std::nullopt;
    const bool running = inHour < kStopStep;
    GenRecord r;
    r.code = kod;
    r.layout = GenLayout::L104;
    r.pad = kHandPad;
    r.well = kHandWell;
    // Each kind above 1 holds the same records one more day earlier: kind 2 is dated 24 hours
    // before kind 1.
    const std::int64_t at = clock.first.msecs() + step * kStepMsecs - (kind - 1) * kDayMsecs;
    r.date = ToGenDate(platform::DateTime::fromMsecs(at));
    // A fault record shows the values of the running motor although its step counts as stopped.
    // Fault hours 1, 4, 7 and 10 give bits 0, 1, 2 and 3, and hour 13 starts again at 0.
    r.data = Data(RecordOf(kod), step, running || kod == kFaultKod, hour / 3 % 4);
    return r;
}

// Covers steps `from` up to but not including `steps`, the count HandClock::Steps returns. Steps
// without a record are left out, so the result can be shorter than the range.
std::vector<GenRecord> HandRecords(std::uint8_t kind, const HandClock& clock, std::int64_t steps,
                                   std::int64_t from) {
    std::vector<GenRecord> records;
    for (std::int64_t s = from; s < steps; ++s)
        if (std::optional<GenRecord> r = HandRecord(kind, clock, s))
            records.push_back(std::move(*r));
    return records;
}

std::vector<GenBlock> HandBlocks(std::uint8_t kind, const HandClock& clock, std::int64_t steps,
                                 std::int64_t from) {
    GenHeader header;
    header.type = kind;
    header.log = kHandStation;
    header.po = kHandVersion;
    // The records go through the ring in step order, and the blocks come from its download rather
    // than straight from the records.
    RingMemory ring(header, 0, kHandRingBlocks);
    for (const GenRecord& r : HandRecords(kind, clock, steps, from))
        ring.Write(r);
    std::vector<GenBlock> blocks;
    for (RingSnapshot& s : ring.Download(0))
        blocks.push_back(std::move(s.block));
    return blocks;
}
// Sets all readings anew from `second` and the controller's present state, so a stop or start
// shows at the next call. Related readings share one local value, which keeps the current, the
// voltages and the speed of the different modes in step.
void AnimateController(SimController& controller, int second, const platform::DateTime& now) {
    const bool running = (controller.State() & kRunning) != 0;
    const int swing = Triangle(second, 20); // 0..20..0 over 40 s
    const int on = running ? 1 : 0;
    // 22 to 27 while running. Readings derived as one less test for 0 first, since -1 would become
    // 4294967295 in the unsigned cast below.
    const int current = on * (22 + swing / 4);
    // Moves between 378 and 381 over 6 s, whether the motor runs or not.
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
