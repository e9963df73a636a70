/*
 * Plays an instrument on the master side of a pseudo-terminal. A background thread collects bytes,
 * cuts them into requests at each carriage return, records every request and sends the answer
 * chosen by a script or, without one, by the table of replies. The mutex guards what the test and
 * the thread share: requests, replies and script. A pipe wakes the thread out of its waits when it
 * has to stop.
 */
#include "tests/support/sim_instrument.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

// Fields of "\xFF:a;c;[d;]crc": what follows ":" split at ";".
std::vector<std::string> fieldsAfterMarker(std::string_view raw) {
    std::vector<std::string> fields;
    const std::size_t colon = raw.find(':');
    if (colon == std::string_view::npos) {
        return fields;
    }
    std::string_view rest = raw.substr(colon + 1);
    if (rest.ends_with('\r')) {
        rest.remove_suffix(1);
    }
    for (std::size_t sep = rest.find(';'); sep != std::string_view::npos; sep = rest.find(';')) {
        fields.emplace_back(rest.substr(0, sep));
        rest.remove_prefix(sep + 1);
    }
    // The piece after the last separator is added even when empty, so "a;c;" gives three fields.
    fields.emplace_back(rest);
    return fields;
}

// Text that is not wholly a number gives -1: "12x" converts to 12 but leaves a character over, and
// empty or overflowing text throws.
int number(const std::string& text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        return used == text.size() ? value : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

InstrumentRequest parseRequest(const std::string& raw) {
    InstrumentRequest request;
    request.raw = raw;
    const std::vector<std::string> fields = fieldsAfterMarker(raw);
    // Too few fields leave the defaults in place with only the raw text filled in, so a malformed
    // request is still recorded.
    if (fields.size() < 3) {
        return request;
    }
    request.address = number(fields[0]);
    request.command = number(fields[1]);
    if (fields.size() > 3) {
        request.data = fields[2];
    }
    const std::size_t colon = raw.find(':');
    const std::size_t lastSep = raw.rfind(';');
    // The checksum covers the text after the colon up to and including the last separator: for
    // "\xFF:5;3;crc" that is "5;3;".
    const std::string covered = raw.substr(colon + 1, lastSep - colon);
    request.checksumOk = number(fields.back()) == SimInstrument::checksum(covered);
    return request;
}

} // namespace

// The descriptor still belongs to the port, which must outlive this object. The thread starts last
// because it uses the pipe and the non-blocking mode at once.
SimInstrument::SimInstrument(const PtyPort& port) : master_(port.masterFd()) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    // A long answer must not block in write() once the program stops reading.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    thread_ = std::thread([this] { serve(); });
}

SimInstrument::~SimInstrument() {
    stop();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void SimInstrument::stop() {
    // Makes a repeated call harmless, as when the destructor follows an explicit stop.
    if (!thread_.joinable()) {
        return;
    }
    const char wake = 0;
    // Nobody reads this byte, so the pipe stays readable and every later poll in the thread sees
    // the stop too.
    [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &wake, 1);
    thread_.join();
}

void SimInstrument::reply(int address, std::string payload, InstrumentFault fault,
                          std::string noise) {
    std::lock_guard lock(mutex_);
    replies_[address] = Reply{std::move(payload), fault, std::move(noise)};
}

void SimInstrument::script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<InstrumentRequest> SimInstrument::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool SimInstrument::waitForRequests(std::size_t count, std::chrono::milliseconds deadline) const {
    std::unique_lock lock(mutex_);
    // Requests that came before the call count as well; false means the deadline passed with too
    // few.
    return arrived_.wait_for(lock, deadline, [&] { return requests_.size() >= count; });
}

// CRC-16 as Modbus computes it, low bit first; empty text gives 0xFFFF.
std::uint16_t SimInstrument::checksum(std::string_view text) {
    std::uint16_t reg = 0xFFFF;
    for (unsigned char byte : text) {
        reg ^= byte;
        for (int i = 0; i < 8; ++i) {
            reg = (reg & 1U) != 0 ? static_cast<std::uint16_t>((reg >> 1) ^ 0xA001U)
                                  : static_cast<std::uint16_t>(reg >> 1);
        }
    }
    return reg;
}

std::string SimInstrument::answerParcel(int address, std::string_view payload, bool badChecksum) {
    const std::string body = std::to_string(address) + ";" + std::string(payload) + ";";
    // A bad checksum is the right one plus one, wrapped to 16 bits, so 65535 turns into 0.
    const int crc = (checksum(body) + (badChecksum ? 1 : 0)) & 0xFFFF;
    return "!" + body + std::to_string(crc) + "\r";
}

void SimInstrument::serve() {
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // A hang-up alone does not end the loop, since the program may open the line again.
        if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
            return;
        }
        char buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            // The line is hung up for now; look again a little later instead of spinning.
            pollfd wake{wakeRead_, POLLIN, 0};
            ::poll(&wake, 1, 10);
            continue;
        }
        // One read may bring part of a request or several at once; an unfinished tail waits here
        // for the next.
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end = pending.find('\r'); end != std::string::npos;
             end = pending.find('\r')) {
            handle(pending.substr(0, end + 1));
            pending.erase(0, end + 1);
        }
    }
}

void SimInstrument::handle(const std::string& raw) {
    const InstrumentRequest request = parseRequest(raw);
    std::optional<std::string> answer;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        arrived_.notify_all();
        if (script_) {
            // The script runs with the mutex held, so it must not call reply(), script() or
            // requests() on this object.
            answer = script_(request);
        } else if (auto it = replies_.find(request.address); it != replies_.end()) {
            const Reply& r = it->second;
            using Fault = InstrumentFault;
            if (r.fault != Fault::Silence) {
                const int from = request.address + (r.fault == Fault::WrongAddress ? 1 : 0);
                answer = r.noise + answerParcel(from, r.payload, r.fault == Fault::BadChecksum);
            }
        }
    }
    if (answer) {
        // Sent after the lock is released, so a slow reader does not block the test's calls.
        send(*answer);
    }
    const std::string noise(256, '\x55');
    // While chatter is on, noise follows until a send fails, and no further request is read
    // meanwhile.
    while (chatter_ && send(noise)) {
    }
}

bool SimInstrument::send(std::string_view bytes) const {
    // The descriptor is non-blocking, so a write may take only part of the bytes or none; the loop
    // then polls again for the rest, giving up after two seconds without room.
    while (!bytes.empty()) {
        pollfd fds[2] = {{master_, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, 2000) <= 0 || fds[1].revents != 0) {
            return false; // nobody reads any more, or the simulator is being stopped
        }
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    return true;
}

} // namespace testsupport
