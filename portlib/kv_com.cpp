/*
 * Talks to instruments over one serial port and keeps that port's rate, time-out and name.
 * Exchange is the main path: it sets the time-out from the device table, builds a request parcel,
 * writes it, collects the answer byte by byte, then unpacks and checks it. GetDeviceData and
 * SearchDevices are built on it. Steps return KV_OK or an error code, and in Exchange the first
 * failing step ends the call. A rate or time-out set before Open is kept and used once the port is
 * open.
 */
#include "portlib/kv_com.h"

#include "portlib/device_table.h"
#include "portlib/kv_text.h"
#include "portlib/kvint.h"
#include "portlib/parcel.h"
#include "portlib/parcel_receiver.h"

#include <chrono>
#include <thread>

namespace kvint {

namespace {

using platform::SerialError;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kAllowedRates[] = {3, 6, 12, 24, 48, 96, 192}; // in hundreds
constexpr std::uint16_t kUnknownTypeTimeoutMs = 1200;
// From this type on, a device search runs with kUnknownTypeTimeoutMs. A lower type without a table
// row, such as 14, ends the search with KV_ERR_DEVICE_TYPE instead.
constexpr std::uint16_t kFirstUnknownType = 17;
// Bounds both the port search and CheckPortName, so each port that the search lists has a name
// Open accepts.
constexpr int kProbedPorts = 256;
// 256 / 64 gives four notices, at ports 64, 128, 192 and 256, and so 400 ms of pauses.
constexpr int kProgressEvery = 64;
constexpr auto kProgressPause = std::chrono::milliseconds(100);
// Writes have no time-out, but a line that takes nothing for this long is given up.
constexpr int kWriteStallMs = 2000;

int openCode(SerialError error) {
    switch (error) {
    case SerialError::NotFound:
        return KV_ERR_NO_PORT;
    case SerialError::AccessDenied:
        return KV_ERR_PORT_BUSY;
    default:
        return KV_ERR_PORT_UNAVAILABLE;
    }
}

int settingsCode(SerialError error) {
    return error == SerialError::GetSettings ? KV_ERR_GET_SETTINGS : KV_ERR_SET_SETTINGS;
}

// Rounds up, so 0.4 ms left waits 1 ms and does not end early. A passed deadline gives 0 and not a
// negative number, which would mean waiting without limit.
int remainingMs(Clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

} // namespace

TKvCOM::TKvCOM() : PortsMessage(KV_PORTS_MESSAGE), DevicesMessage(KV_DEVICES_MESSAGE) {}

int TKvCOM::SetBaudRate(std::uint16_t rate) {
    bool allowed = false;
    for (std::uint16_t hundreds : kAllowedRates) {
        allowed = allowed || rate / 100 == hundreds;
    }
    if (!allowed) {
        return KV_ERR_PARAMS;
    }
    // Stored even while the port is closed, since Open applies it later. A refused rate has
    // returned above and leaves the old one in force.
    BaudRate = rate;
    return IsOpen() ? ApplyLineSettings() : KV_OK;
}

int TKvCOM::SetTimeout(std::uint16_t milliseconds) {
    Timeout = milliseconds;
    return IsOpen() ? ApplyTimeouts() : KV_OK;
}

int TKvCOM::AutoConfigTimeout(std::uint16_t deviceType) {
    TDeviceInfo row;
    if (FindDeviceByType(deviceType, row) != KV_OK) {
        return KV_ERR_DEVICE_TYPE;
    }
    // Type 0 has a row with 1200 ms, yet the current time-out is left alone. SearchDevices relies
    // on this when it sends its requests as type 0.
    return deviceType == 0 ? KV_OK : SetTimeout(row.TimeoutMs);
}

int TKvCOM::CheckPortName(std::string_view name) {
    // Leaves one to three characters for the number. COM256 passes; COM0 and COM257 fail the range
    // test below. PortName changes only after both tests.
    if (name.size() < 4 || name.size() > 6 || !name.starts_with("COM")) {
        return KV_ERR_PARAMS;
    }
    const auto number = readInteger(name.substr(3));
    if (!number || *number < 1 || *number > kProbedPorts) {
        return KV_ERR_PARAMS;
    }
    PortName = name;
    return KV_OK;
}

int TKvCOM::ApplyLineSettings() {
    platform::LineSettings line;
    line.baud = BaudRate;
    line.xonChar = 0;
    line.xoffChar = 0;
    if (const auto r = PortHandle.configure(line); !r.ok()) {
        return settingsCode(r.error);
    }
    // RTS held on, DTR off. A line without modem control (a pseudo-terminal) refuses both;
    // that does not keep the port from working.
    PortHandle.setRts(true);
    PortHandle.setDtr(false);
    return KV_OK;
}

// The read time-out lives in this object; the driver is only asked that the port still works.
int TKvCOM::ApplyTimeouts() {
    return PortHandle.currentBaud() ? KV_OK : KV_ERR_GET_SETTINGS;
}

int TKvCOM::Open(std::string_view name) {
    if (IsOpen()) {
        return KV_ERR_ALREADY_OPEN;
    }
    if (const int code = CheckPortName(name); code != KV_OK) {
        return code;
    }
    if (const auto r = PortHandle.open(PortName); !r.ok()) {
        return openCode(r.error);
    }
    int code = ApplyLineSettings();
    if (code == KV_OK) {
        code = ApplyTimeouts();
    }
    // Drops bytes left from earlier traffic, which would otherwise be read as the start of the
    // first answer.
    if (code == KV_OK &&
        !(PortHandle.clearBreak() && PortHandle.purgeOutput() && PortHandle.purgeInput())) {
        code = KV_ERR_SET_SETTINGS;
    }
    // A port that could not be set up fully is closed again, so a later Open is not refused as
    // already open.
    if (code != KV_OK) {
        PortHandle.close();
    }
    return code;
}

int TKvCOM::Close() {
    if (!IsOpen()) {
        return KV_ERR_CLOSE;
    }
    PortHandle.close();
    return KV_OK;
}

int TKvCOM::TransmitParcel(std::string_view parcel) {
    if (parcel.empty() || parcel.size() > 65535) {
        return KV_ERR_WRITE;
    }
    std::span bytes(reinterpret_cast<const std::uint8_t*>(parcel.data()), parcel.size());
    // One write may take only part of the parcel: if 6 of 10 bytes are taken, the next round
    // offers the last 4. Waiting happens only when nothing was taken.
    while (!bytes.empty()) {
        const auto r = PortHandle.write(bytes);
        if (!r.ok()) {
            return KV_ERR_WRITE_FAILED;
        }
        bytes = bytes.subspan(r.count);
        if (!bytes.empty() && r.count == 0 &&
            PortHandle.waitWritable(kWriteStallMs) != platform::WaitResult::Ready) {
            return KV_ERR_WRITE;
        }
    }
    return KV_OK;
}

// Waits up to Timeout for one byte (0: without limit).
int TKvCOM::ReceiveByte(std::uint8_t& byte) {
    // The deadline is fixed before the loop, so wake-ups that bring no byte do not lengthen the
    // wait.
    const auto end = Clock::now() + std::chrono::milliseconds(Timeout);
    for (;;) {
        const int wait = Timeout == 0 ? -1 : remainingMs(end);
        const auto ready = PortHandle.waitReadable(wait);
        if (ready == platform::WaitResult::Failed) {
            return KV_ERR_READ_FAILED;
        }
        if (ready == platform::WaitResult::TimedOut) {
            return KV_ERR_READ;
        }
        const auto r = PortHandle.read(std::span(&byte, 1));
        if (!r.ok()) {
            return KV_ERR_READ_FAILED;
        }
        if (r.count == 1) {
            return KV_OK;
        }
    }
}

// The time-out starts anew for each byte, so it limits the gaps and not the whole answer: at 400
// ms, 20 bytes may take up to 8 seconds. On failure `answer` stays empty.
int TKvCOM::ReciveParcel(std::string& answer) {
    answer.clear();
    ParcelReceiver receiver;
    for (;;) {
        std::uint8_t byte = 0;
        if (const int code = ReceiveByte(byte); code != KV_OK) {
            return code;
        }
        switch (receiver.Feed(byte)) {
        case ParcelReceiver::Step::More:
            continue;
        case ParcelReceiver::Step::Done:
            answer = receiver.Text();
            return KV_OK;
        default:
            return KV_ERR_READ;
        }
    }
}

int TKvCOM::Exchange(std::uint16_t deviceType, std::uint8_t address, std::uint8_t command,
                     std::string& data) {
    if (const int code = AutoConfigTimeout(deviceType); code != KV_OK) {
        return code;
    }
    std::string parcel;
    if (const int code = CreateRequestParcel(deviceType, address, command, data, parcel);
        code != KV_OK) {
        return code;
    }
    if (const int code = TransmitParcel(parcel); code != KV_OK) {
        return code;
    }
    std::string answer;
    if (const int code = ReciveParcel(answer); code != KV_OK) {
        return code;
    }
    std::uint8_t from = 0;
    // From here on `data` holds the answer's payload in place of the request data.
    if (const int code = AnalysisAnswerParcel(answer, from, data); code != KV_OK) {
        return code;
    }
    return CheckAnswer(deviceType, address, from, data, command);
}

int TKvCOM::GetDeviceData(std::uint16_t deviceType, std::uint8_t address, std::uint16_t channel,
                          double& value) {
    value = 0.0;
    // The channel number travels as decimal text with command 1, which in each command set of the
    // device table requires data and is answered with data.
    std::string data = std::to_string(channel);
    if (const int code = Exchange(deviceType, address, 1, data); code != KV_OK) {
        return code;
    }
    const auto number = ReadReal(data);
    if (!number) {
        return KV_ERR_PAYLOAD;
    }
    value = *number;
    return KV_OK;
}

int TKvCOM::SearchPorts(bool notify, const Poster& post, std::string& list) {
    list.clear();
    for (int n = 1; n <= kProbedPorts; ++n) {
        const std::string name = "COM" + std::to_string(n);
        // A separate port object is used for probing, so the port this object may hold open is not
        // touched.
        platform::SerialPort probe;
        // A port that exists but is busy or unusable is listed as well.
        if (probe.open(name).error != SerialError::NotFound) {
            list += name + ";";
        }
        probe.close();
        if (notify && n % kProgressEvery == 0) {
            if (post) {
                post(PortsMessage, static_cast<std::uintptr_t>(n), n);
            }
            std::this_thread::sleep_for(kProgressPause);
        }
    }
    return KV_OK;
}

int TKvCOM::SearchDevices(bool notify, const Poster& post, std::uint16_t deviceType,
                          std::uint8_t first, std::uint8_t last, std::string& list) {
    list.clear();
    if (first > last) {
        return KV_ERR_PARAMS;
    }
    const int code = deviceType >= kFirstUnknownType ? SetTimeout(kUnknownTypeTimeoutMs)
                                                     : AutoConfigTimeout(deviceType);
    if (code != KV_OK) {
        return code;
    }
    SearchActive = true;
    // `address` is an int so that a range ending at 255 can finish; a byte would wrap to 0. The
    // flag is read before each address, so a stop lets the current exchange end and keeps what was
    // found.
    for (int address = first; address <= last && SearchActive; ++address) {
        std::string payload;
        const int result = Exchange(0, static_cast<std::uint8_t>(address), 0, payload);
        // A failed write concerns the port itself, so the search ends and the list is dropped.
        // Other errors, such as no answer in time, only mean that nothing is listed for this
        // address.
        if (result == KV_ERR_WRITE_FAILED || result == KV_ERR_WRITE) {
            list.clear();
            return result;
        }
        if (result == KV_OK) {
            list += "(" + std::to_string(address) + "," + payload + ")";
        }
        // 0xFFFF marks an address without a valid answer; it cannot be mistaken for a real one, as
        // those end at 255.
        if (notify && post) {
            post(DevicesMessage, static_cast<std::uintptr_t>(address),
                 result == KV_OK ? address : 0xFFFF);
        }
    }
    return KV_OK;
}

int TKvCOM::StopSearch() {
    SearchActive = false;
    return KV_OK;
}

} // namespace kvint
