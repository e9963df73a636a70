#pragma once
// Shared pieces of the download tests: data-block answer frames, the queue as a list, and a
// view that records what the file writer showed.
#include "link/Com_mek.h"
#include "link/Frame.h"
#include "link/O_prot.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// A queued command, as the tests compare them.
struct Queued {
    std::uint8_t kind, param, answer;
    std::uint16_t value = 0;
    bool operator==(const Queued&) const = default;
};

inline void PrintTo(const Queued& q, std::ostream* os) {
    *os << "Add(" << int(q.kind) << "," << int(q.param) << "," << int(q.answer) << "," << q.value
        << ")";
}

// Everything queued so far, in order; the queue is emptied.
inline std::vector<Queued> TakeQueue(stationlink::tCollectionCmd& queue) {
    std::vector<Queued> out;
    for (std::size_t i = 0; i < queue.Count(); ++i)
        out.push_back(
            {queue.GetCommand(i), queue.GetParam(i), queue.GetAnswer(i), queue.GetValue(i)});
    queue.Clear();
    return out;
}

// The answer frame carrying `block` with `rest` blocks still to come.
inline Bytes BlockFrame(std::uint8_t address, const testsupport::GenBlock& block,
                        std::uint16_t rest) {
    Bytes data{static_cast<std::uint8_t>(rest >> 8), static_cast<std::uint8_t>(rest)};
    const Bytes bytes = block.Bytes();
    data.insert(data.end(), bytes.begin(), bytes.end());
    return stationlink::BuildFrame(address, 0x68, data);
}

// `count` blocks of one device's memory, numbered `log`, from base 0 of page `pzu` on.
inline std::vector<testsupport::GenBlock> Blocks(int count, int log = 7, bool layoutB = false,
                                                 std::uint8_t pzu = 2) {
    testsupport::GenHeader header;
    header.layoutB = layoutB;
    header.po = layoutB ? 202 : 205;
    header.dev = 0x4D;
    header.log = log;
    header.pzu = pzu;
    std::vector<testsupport::GenBlock> blocks(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // 128 blocks fill the 16-bit addresses of one memory page.
        header.pzu = static_cast<std::uint8_t>(pzu + i / 128);
        header.base = (i % 128) * 512;
        blocks[static_cast<std::size_t>(i)].header = header;
        for (std::size_t m = 0; m < 512; ++m)
            blocks[static_cast<std::size_t>(i)].data[m] = static_cast<std::uint8_t>(m * 7 + i);
    }
    return blocks;
}

struct RecordingView : stationlink::ProtView {
    void ShowFileName(std::string_view path) override { fileName = path; }
    void SetProgressMax(std::uint16_t total) override { progressMax = total; }
    void ShowProgress(std::uint16_t total, std::uint16_t rest) override {
        progress.emplace_back(total, rest);
    }
    void SetDownloadButtons(bool start, bool resume, bool stop) override {
        buttons = {start, resume, stop};
    }
    void EnableSaveMesto(bool enabled) override { saveMesto = enabled; }
    void ShowWriteError(std::string_view text) override { errors.emplace_back(text); }
    void DownloadFinished(bool canContinue) override {
        ++finished;
        continuable = canContinue;
    }
    bool IsInfoSelected() const override { return infoSelected; }
    void DrawIco(std::uint8_t kind) override { icons.push_back(kind); }
    void ShowKindLabel(std::uint8_t kind, std::string_view text, std::uint32_t colour) override {
        labels.push_back({kind, std::string(text), colour});
    }
    std::optional<stationlink::SetupValues> SetupSource() override { return setup; }

    struct Label {
        std::uint8_t kind;
        std::string text;
        std::uint32_t colour;
        bool operator==(const Label&) const = default;
    };

    std::string fileName;
    std::uint16_t progressMax = 0;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> progress;
    std::vector<bool> buttons;
    bool saveMesto = true;
    std::vector<std::string> errors;
    int finished = 0;
    bool continuable = false;
    bool infoSelected = true;
    std::vector<std::uint8_t> icons;
    std::vector<Label> labels;
    std::optional<stationlink::SetupValues> setup;
};

} // namespace testsupport
