#pragma once
// Stand-ins for what the link talks to: ports that record what was written (and, for the state
// machine, hand out received bytes), a device window and a file writer that record what the
// link told them. Header-only, so the fuzz targets use them without the fixtures' library.
#include "link/DeviceWindow.h"
#include "link/LinkPort.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The line as the link object sees it: every purge and write in order.
class RecordingPort : public stationlink::LinkPort {
public:
    void Purge(bool input, bool output) override {
        log.push_back(std::string("purge") + (input ? " in" : "") + (output ? " out" : ""));
    }
    bool Write(std::span<const std::uint8_t> bytes) override {
        log.push_back("write");
        written.emplace_back(bytes.begin(), bytes.end());
        return true;
    }

    std::vector<std::string> log;
    std::vector<std::vector<std::uint8_t>> written;
};

// The line as the connection state machine and the download see it: received bytes wait in a
// queue until read; writes, speeds and the port operations are recorded.
class FakeConnectPort : public stationlink::ConnectPort {
public:
    void Purge(bool input, bool output) override {
        if (input) {
            input_.clear();
            ops.push_back("purge in");
        }
        if (output)
            ops.push_back("purge out");
    }
    bool Write(std::span<const std::uint8_t> bytes) override {
        written.emplace_back(bytes.begin(), bytes.end());
        writeTimes.push_back(clock ? *clock : 0);
        bauds.push_back(baud);
        return true;
    }
    int Read(std::span<std::uint8_t> buffer) override {
        const std::size_t n = std::min(buffer.size(), input_.size());
        for (std::size_t i = 0; i < n; ++i) {
            buffer[i] = input_.front();
            input_.pop_front();
        }
        return static_cast<int>(n);
    }
    int BaudRate() const override { return baud; }
    void SetBaudRate(int rate) override {
        baud = rate;
        ops.push_back("baud " + std::to_string(rate));
    }
    void Open() override { ops.push_back("open"); }
    void Close() override { ops.push_back("close"); }
    bool IsOpen() const override { return open; }

    void Arrive(std::span<const std::uint8_t> bytes) {
        input_.insert(input_.end(), bytes.begin(), bytes.end());
    }
    void Arrive(const std::vector<std::uint8_t>& bytes) { Arrive(std::span(bytes)); }
    std::size_t Pending() const { return input_.size(); }

    const std::int64_t* clock = nullptr; // stamps each write when set
    int baud = 9600;
    bool open = true; // false: the port could not be opened
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<std::int64_t> writeTimes;
    std::vector<int> bauds;
    std::vector<std::string> ops;

private:
    std::deque<std::uint8_t> input_;
};

// A device window of either kind that records what the link told it.
class FakeWindow : public stationlink::DeviceWindow {
public:
    explicit FakeWindow(stationlink::WindowKind kind) : kind(kind) {}
    stationlink::WindowKind Kind() const override { return kind; }
    int ModalResult() const override { return modal; }
    void SetAnswerState(std::uint8_t s) override { answerState = s; }
    void ShowCommand(std::string_view name) override { command = name; }
    void ShowError(std::string_view text) override {
        error = text;
        ++errorWrites;
    }
    bool ErrorShown() const override { return !error.empty(); }
    void ClearAnswer() override { ++answerCleared; }
    bool HasExchangeIndicator() const override { return hasIndicator; }
    void ShowExchangeIndicator(std::string_view picture) override {
        pictures.emplace_back(picture);
    }
    bool SetpointEditorActive() const override { return editorActive; }
    void UncheckSetpoint(std::string_view caption) override { unchecked.emplace_back(caption); }
    bool DownloadPageActive() const override { return downloadPage; }

    stationlink::WindowKind kind;
    int modal = 0;
    std::uint8_t answerState = 0;
    std::string command;
    std::string error;
    int errorWrites = 0;
    int answerCleared = 0;
    bool hasIndicator = false;
    std::vector<std::string> pictures;
    bool editorActive = false;
    std::vector<std::string> unchecked;
    bool downloadPage = false;
};

// A file writer that hands out a fixed block position and counts stopped transfers.
class FakeWriter : public stationlink::TransferWriter {
public:
    stationlink::BlockRequest GetRequest() const override { return request; }
    void StopTransfer() override { ++stops; }

    stationlink::BlockRequest request;
    int stops = 0;
};

} // namespace testsupport
