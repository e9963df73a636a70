/*
 * Simulates the devices of a station on the master side of a pty. One thread collects bytes, cuts
 * them into frames, judges each and builds a reply from a rule table, an optional controller or
 * block memory; the reply goes out with the requested faults mixed in. Tests steer it from their
 * own thread, so faults, memory, answer data and the log share one mutex, while speed, stop flag
 * and block countdown are atomics. The log holds the frames as they were before faults, and
 * waiting tests are woken after each entry.
 */
#include "tests/support/sim_station.h"

#include "link/Frame.h"
#include "tests/support/sim_controller.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <poll.h>
#include <unistd.h>

using namespace std::chrono;
using stationlink::BuildFrame;
using stationlink::ReadWord;

namespace testsupport {

namespace {

// A longer announced length is taken as a false start, not as a frame to wait for.
constexpr std::size_t kMaxFrame = 600;
constexpr std::uint8_t kStatusSpeedChanged = 128;
constexpr std::uint8_t kSpeedFast = 4;
constexpr std::uint8_t kBlockAnswer = 0x68;
constexpr int kBlockData = 512;
// Device codes of block headers, and a record code in each one's range (below 0x46 for the
// controller, above it for the converter).
constexpr std::uint8_t kControllerCode = 54;
constexpr std::uint8_t kConverterCode = 77;
constexpr std::uint8_t kControllerRecord = 0x21;
constexpr std::uint8_t kConverterRecord = 0x61;

enum class Reaction { Ack, Data, Blocks, SpeedChange, Erase };

// The answer code and length are read for Data only; the other reactions take their code from the
// options or use the block answer code.
struct Rule {
    std::uint8_t address;
    std::uint8_t request;
    Reaction reaction;
    std::uint8_t answer = 0;
    std::size_t length = 0; // data bytes after the answer code
};

// What each device answers to each request code.
constexpr Rule kRules[] = {
    {54, 0x88, Reaction::Ack},
    {54, 0x94, Reaction::Data, 0x64, 99},
    {54, 0x9C, Reaction::Data, 0x6C, 45},
    {54, 0xA4, Reaction::Data, 0x70, 4},
    {54, 0x8C, Reaction::Ack},
    {54, 0x80, Reaction::Ack},
    {54, 0x84, Reaction::Ack},
    {54, 0x90, Reaction::Ack},
    {54, 0xA0, Reaction::SpeedChange},
    {54, 0x98, Reaction::Blocks},
    {77, 0x88, Reaction::Ack},
    {77, 0xA5, Reaction::Data, 0x73, 23},
    {77, 0x98, Reaction::Blocks},
    {77, 0xA0, Reaction::SpeedChange},
    {154, 0x88, Reaction::Ack},
    {154, 0x98, Reaction::Blocks},
    {154, 0x8A, Reaction::Erase},
    {154, 0xA0, Reaction::SpeedChange},
};

// A null result ends up as the Unknown verdict, and the request goes unanswered.
const Rule* RuleFor(std::uint8_t address, std::uint8_t code) {
    for (const Rule& r : kRules)
        if (r.address == address && r.request == code)
            return &r;
    return nullptr;
}

// Counting bytes 0, 1, 2 and so on, so a value shows its own offset; they wrap to 0 after 255.
std::vector<std::uint8_t> Pattern(std::size_t length) {
    std::vector<std::uint8_t> data(length);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<std::uint8_t>(i);
    return data;
}

} // namespace

// The port is kept by reference and must outlive the station.
SimStation::SimStation(const PtyPort& port, SimStationOptions options)
    : port_(port), options_(std::move(options)) {
    for (std::uint8_t address : {std::uint8_t{77}, std::uint8_t{154}})
        memory_[{address, 1}] = SampleBlocks(address, 3);
    for (std::uint8_t kind : {1, 2, 3})
        memory_[{54, kind}] = ControllerBlocks(kind);
    // Started last: the memory above is filled without the lock, which is only right while no
    // other thread runs.
    thread_ = std::thread([this] { Run(); });
}

SimStation::~SimStation() {
    Unplug();
}

// With a count of 2, two block answers bring the counter to 1 and then 0, and from there Judge
// silences requests of every kind. A count of 0 silences at once, a negative one sets no limit.
void SimStation::SilenceAfterBlocks(int count) {
    blocksLeft_ = count;
}

// May be called again, as the destructor does after a test's own call. It must not be called from
// the station's thread, for instance in the erased callback, because a thread cannot join itself.
void SimStation::Unplug() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

// A new count replaces what was left of the old one; the two are not added.
void SimStation::Inject(StationFault fault, int times) {
    std::lock_guard lock(m_);
    faults_[fault] = times;
}

void SimStation::Clear(StationFault fault) {
    std::lock_guard lock(m_);
    faults_.erase(fault);
}

void SimStation::ClearFaults() {
    std::lock_guard lock(m_);
    faults_.clear();
}

// Keyed by the answer code, not the request code: data for the controller's request 0x94 is set
// under 0x64.
void SimStation::SetData(std::uint8_t address, std::uint8_t code, std::vector<std::uint8_t> data) {
    std::lock_guard lock(m_);
    data_[{address, code}] = std::move(data);
}

// An empty list makes the device answer with a single blank block, as after an erase.
void SimStation::SetBlocks(std::uint8_t address, std::uint8_t kind, std::vector<GenBlock> blocks) {
    std::lock_guard lock(m_);
    memory_[{address, kind}] = std::move(blocks);
}

std::uint8_t SimStation::SampleDeviceCode(std::uint8_t address) {
    return address == kConverterCode ? kConverterCode : kControllerCode;
}

std::vector<GenRecord> SimStation::SampleRecords(std::uint8_t address, int blockCount) {
    const bool converter = SampleDeviceCode(address) == kConverterCode;
    GenRecord record;
    record.code = converter ? kConverterRecord : kControllerRecord;
    record.data = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<GenRecord> records;
    MemoryImage image(0);
    // Records are added until the image just passes the end of the last block but one: for 3
    // blocks the loop stops at the first size above 1024 bytes, so the third block is begun. The
    // scratch image serves only to measure that size.
    for (int i = 0; image.End() - image.Base() <= (blockCount - 1) * kBlockData; ++i) {
        // The time tells the records apart: record 61 gets minute 1 of hour 1.
        record.date.minute = i % 60;
        record.date.hour = (i / 60) % 24;
        records.push_back(record);
        image.AppendRecord(record);
    }
    return records;
}

std::vector<GenBlock> SimStation::SampleBlocks(std::uint8_t address, int blockCount) {
    MemoryImage image(0);
    // Laying out the very records SampleRecords returns lets a test compare a download with that
    // list.
    for (const GenRecord& record : SampleRecords(address, blockCount))
        image.AppendRecord(record);
    GenHeader header;
    header.dev = SampleDeviceCode(address);
    header.log = 1234;
    return image.Blocks(header);
}

std::vector<GenBlock> SimStation::ControllerBlocks(std::uint8_t kind) {
    // Each kind a size of its own, and its number in the headers' first byte.
    std::vector<GenBlock> blocks = SampleBlocks(54, kind == 3 ? 4 : (kind == 2 ? 3 : 5));
    for (GenBlock& b : blocks)
        b.header.type = kind;
    return blocks;
}

// The codes $21 and $61 must stay equal to the two record codes above, since the sample records
// carry them.
std::string SimStation::SampleDescription() {
    // Record codes 1 and 2, each followed by eight one-byte parameters (section 10).
    std::string text = "[1]\ntip=3\nkod=$21\n[2]\ntip=3\nkod=$61\n[10]\ntip=1\n";
    for (const char* buffer : {"[100]\ntip=4\n0=1\n", "[101]\ntip=4\n0=2\n"}) {
        text += buffer;
        for (int member = 1; member <= 8; ++member)
            text += std::to_string(member) + "=10\n";
    }
    return text;
}

// Returns a copy, so the caller can walk it while the station's thread goes on appending.
std::vector<SimFrame> SimStation::Log() const {
    std::lock_guard lock(m_);
    return log_;
}

std::vector<SimFrame> SimStation::Requests() const {
    std::vector<SimFrame> out;
    // Moving the frames out is fine here, as Log() gave a copy and the station's own log keeps its
    // bytes.
    for (SimFrame& f : Log())
        if (f.direction == SimDirection::Request)
            out.push_back(std::move(f));
    return out;
}

void SimStation::ClearLog() {
    std::lock_guard lock(m_);
    log_.clear();
}

// The condition is tested at once and again after each new entry; false means the deadline passed
// without it. It runs with the mutex held, so it must not call Log, Inject or another method that
// locks.
bool SimStation::WaitFor(const std::function<bool(const std::vector<SimFrame>&)>& condition,
                         milliseconds deadline) const {
    std::unique_lock lock(m_);
    return changed_.wait_for(lock, deadline, [&] { return condition(log_); });
}

void SimStation::Record(SimDirection direction, std::vector<std::uint8_t> bytes,
                        SimVerdict verdict) {
    {
        std::lock_guard lock(m_);
        log_.push_back({direction, std::move(bytes), baud_.load(), verdict, steady_clock::now()});
    }
    // Notified after the lock is released, so a woken waiter does not run straight into it.
    changed_.notify_all();
}

// Asking uses the fault up: injected twice, it is true for two calls and gone at the third, while
// a negative count is never lowered. Call it only where the fault would take effect.
bool SimStation::TakeFault(StationFault fault) {
    std::lock_guard lock(m_);
    auto it = faults_.find(fault);
    if (it == faults_.end())
        return false;
    if (it->second > 0 && --it->second == 0)
        faults_.erase(it);
    return true;
}

void SimStation::Run() {
    std::vector<std::uint8_t> pending;
    auto lastByte = steady_clock::now();
    while (!stop_) {
        // The 10 ms timeout lets the loop notice the stop flag and stale bytes on a quiet line.
        pollfd p{port_.masterFd(), POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
            std::uint8_t buf[1024];
            const ssize_t n = ::read(port_.masterFd(), buf, sizeof buf);
            if (n > 0) {
                pending.insert(pending.end(), buf, buf + n);
                lastByte = steady_clock::now();
            }
        }
        const auto now = steady_clock::now();
        // A request whose bytes stopped coming is dropped, as a device's receiver does.
        if (!pending.empty() && now - lastByte > options_.frameGap)
            pending.clear();
        Consume(pending);
    }
}

// Cuts whole requests out of the input; the zero bytes that follow each request are skipped.
void SimStation::Consume(std::vector<std::uint8_t>& pending) {
    for (;;) {
        auto lead = std::ranges::find_if(pending, [](std::uint8_t b) { return b != 0; });
        pending.erase(pending.begin(), lead);
        const std::optional<std::size_t> length = stationlink::FrameLength(pending);
        // What has come so far stays in the buffer for the next round.
        if (!length)
            return;
        // A frame with nothing but overhead, or one over the limit, means the start was wrong.
        // Dropping a single byte and looking again finds a real frame that begins further on.
        if (*length == stationlink::kFrameOverhead || *length > kMaxFrame) {
            pending.erase(pending.begin());
            continue;
        }
        // The rest may still come; if it does not, Run drops these bytes after the frame gap.
        if (stationlink::FrameBytesNeeded(pending) != 0)
            return;
        const auto end = pending.begin() + static_cast<std::ptrdiff_t>(*length);
        // Copied before the erase, which invalidates the iterators.
        std::vector<std::uint8_t> frame(pending.begin(), end);
        pending.erase(pending.begin(), end);
        Handle(frame);
    }
}

void SimStation::Handle(const std::vector<std::uint8_t>& request) {
    Reply reply;
    const SimVerdict verdict = Judge(request, reply);
    // Logged before the answer is sent, so a program that has the answer can rely on the request
    // being in the log. Unanswered requests are logged too, with their verdict.
    Record(SimDirection::Request, request, verdict);
    if (verdict != SimVerdict::Answered)
        return;
    Send(request, reply);
    // Only block answers count, recognised by the code in byte 3; the unlimited value -1 is left
    // alone.
    if (reply.frame.size() > 3 && reply.frame[3] == kBlockAnswer && blocksLeft_ > 0)
        --blocksLeft_;
    Record(SimDirection::Answer, reply.frame, SimVerdict::Answered);
    // Switched last, so the answer to a speed change is logged with the old speed, and the next
    // request is judged by the new one.
    if (reply.switchTo != 0)
        baud_ = reply.switchTo;
}

// The order of the checks matters. A request with a bad CRC does not count as noise, and one for
// an absent device does not use up a Silence fault.
SimVerdict SimStation::Judge(const std::vector<std::uint8_t>& request, Reply& reply) {
    if (!stationlink::FrameIntact(request))
        return SimVerdict::BadCrc;
    // At another speed the station hears only noise; enough of it and it listens at 9600 again.
    if (port_.baud() != baud_) {
        // With the default of 3, the third request in a row at the wrong speed resets the station
        // but still gets no answer; the next one at 9600 is heard.
        if (++noiseInARow_ >= options_.speedFallback) {
            baud_ = 9600;
            noiseInARow_ = 0;
        }
        return SimVerdict::WrongSpeed;
    }
    noiseInARow_ = 0;
    if (!options_.devices.contains(request[0]))
        return SimVerdict::NoDevice;
    if (TakeFault(StationFault::Silence) || blocksLeft_ == 0)
        return SimVerdict::Silenced;
    std::optional<Reply> answer = Answer(request);
    if (!answer)
        return SimVerdict::Unknown;
    reply = std::move(*answer);
    return SimVerdict::Answered;
}

std::optional<SimStation::Reply> SimStation::Answer(const std::vector<std::uint8_t>& request) {
    const std::uint8_t address = request[0];
    // The controller object goes first; requests it has no answer for fall through to the table.
    if (address == 54 && options_.controller)
        if (auto frame = options_.controller->Answer(request))
            return Reply{std::move(*frame), 0};
    const Rule* rule = RuleFor(address, request[3]);
    if (!rule)
        return std::nullopt;
    const std::uint8_t ack[] = {0};
    switch (rule->reaction) {
    case Reaction::Ack:
        return Reply{BuildFrame(address, options_.ackCode, ack), 0};
    case Reaction::Erase: {
        {
            std::lock_guard lock(m_);
            // Drops every kind stored for this address, so later block requests get the blank
            // block.
            std::erase_if(memory_, [&](const auto& entry) { return entry.first.first == address; });
        }
        // Called after the lock is released, so the callback may use methods that take it, and
        // before the answer goes out.
        if (options_.erased)
            options_.erased(address);
        return Reply{BuildFrame(address, options_.ackCode, ack), 0};
    }
    case Reaction::SpeedChange: {
        const std::uint8_t status[] = {kStatusSpeedChanged};
        // The length check ensures that byte 4 exists; any other value, or none, selects 9600.
        // Handle makes the switch once the answer is sent.
        const bool fast = request.size() > 5 && request[4] == kSpeedFast;
        return Reply{BuildFrame(address, options_.ackCode, status), fast ? 115200 : 9600};
    }
    case Reaction::Blocks:
        return BlockAnswer(request);
    case Reaction::Data: {
        std::lock_guard lock(m_);
        auto it = data_.find({address, rule->answer});
        const std::vector<std::uint8_t> data =
            it != data_.end() ? it->second : Pattern(rule->length);
        return Reply{BuildFrame(address, rule->answer, data), 0};
    }
    }
    return std::nullopt;
}

// The block after the one the request names (by Pzu and base address), or the first block
// when the request says nothing is left; the answer carries how many blocks follow it.
SimStation::Reply SimStation::BlockAnswer(const std::vector<std::uint8_t>& request) {
    const std::uint8_t address = request[0];
    const std::uint8_t kind = request.size() > 5 ? request[4] : 0;
    const bool continues = request.size() >= 15 && ReadWord(request, 8) != 0;
    // Copied under the lock, so a test may replace the memory while the answer is built.
    std::vector<GenBlock> blocks;
    {
        std::lock_guard lock(m_);
        auto it = memory_.find({address, kind});
        if (it != memory_.end())
            blocks = it->second;
    }
    // Erased or never filled memory answers as one block of 0xFF with nothing following, which
    // ends a download at once.
    if (blocks.empty()) {
        GenBlock empty;
        empty.data.fill(0xFF);
        empty.header.dev = SampleDeviceCode(address);
        blocks.push_back(empty);
    }
    std::size_t index = 0;
    if (continues) {
        auto at = std::ranges::find_if(blocks, [&](const GenBlock& b) {
            return b.header.pzu == request[5] && b.header.base == ReadWord(request, 6);
        });
        // With 3 blocks, naming the first gives index 1, and naming the last gives index 2 again
        // instead of running past the end. An unknown block starts over at index 0.
        if (at != blocks.end())
            index = std::min<std::size_t>(at - blocks.begin() + 1, blocks.size() - 1);
    }
    // Of 3 blocks, the first is sent with 2 to follow, as bytes 0 and 2, high byte first.
    // LastBlockStored looks for 0 here.
    const auto rest = static_cast<std::uint16_t>(blocks.size() - 1 - index);
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(rest >> 8),
                                   static_cast<std::uint8_t>(rest)};
    const std::vector<std::uint8_t> block = blocks[index].Bytes();
    data.insert(data.end(), block.begin(), block.end());
    return Reply{BuildFrame(address, kBlockAnswer, data), 0};
}

// The order of the steps is the order on the line: echo, zero bytes, foreign bytes, answer.
void SimStation::Send(const std::vector<std::uint8_t>& request, const Reply& reply) {
    std::vector<std::uint8_t> out;
    if (TakeFault(StationFault::Echo))
        out = request;
    if (TakeFault(StationFault::Padding))
        out.insert(out.end(), options_.paddingBytes, 0);
    if (TakeFault(StationFault::ForeignBytes))
        out.insert(out.end(), options_.foreignBytes.begin(), options_.foreignBytes.end());
    // Faults change this copy, so Handle logs the intact frame.
    std::vector<std::uint8_t> answer = reply.frame;
    // Done before the cut, while the last byte still belongs to the CRC.
    if (TakeFault(StationFault::BadCrc))
        ++answer.back();
    // The default of 4 lets through everything up to the answer code; the minimum keeps a shorter
    // answer from being filled up with zeros.
    if (TakeFault(StationFault::CutLine))
        answer.resize(std::min(answer.size(), options_.cutAfter));
    out.insert(out.end(), answer.begin(), answer.end());
    // An exception leaving the station's thread would end the whole test program.
    try {
        port_.write(out);
    } catch (const std::exception&) {
        // Nobody reads the line any more: the answer is lost, as on a real line.
    }
}

std::string Describe(const SimFrame& frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%u:0x%02X",
                  frame.direction == SimDirection::Request ? ">" : "<", frame.Address(),
                  frame.Code());
    return text;
}

// The first block answer with no blocks to follow decides, and later downloads in the same log are
// not looked at. It takes no lock, so it can serve as a WaitFor condition.
bool LastBlockStored(const std::vector<SimFrame>& log) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        const SimFrame& f = log[i];
        if (f.direction == SimDirection::Answer && f.Code() == kBlockAnswer &&
            ReadWord(f.bytes, 4) == 0)
            return i + 1 < log.size() && log[i + 1].direction == SimDirection::Request;
    }
    return false;
}

} // namespace testsupport
