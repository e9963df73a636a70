// Station frames and the link object's answer judgement. Input: a few bytes that set up the
// link (program, flags, open device window, queue), then the received frame.
#include "link/Frame.h"
#include "link/O_mek.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/link_fakes.h"

#include <cstdint>
#include <memory>
#include <vector>

using namespace stationlink;
using Bytes = std::vector<std::uint8_t>;

namespace {

using testsupport::FakeWindow;

// Whatever FrameIntact accepts is exactly a frame that BuildFrame would make.
void CheckSplit(std::span<const std::uint8_t> bytes) {
    if (!FrameIntact(bytes))
        return;
    // FrameIntact has already passed, so the length can be dereferenced. It may be smaller than
    // the input, and bytes after the frame are ignored.
    const std::size_t size = *FrameLength(bytes);
    fuzz::expect(size > kFrameOverhead && size <= bytes.size(), "frame size within the bytes");
    // The check above stops the run unless size exceeds kFrameOverhead, so this unsigned
    // subtraction cannot wrap. At the smallest size, kFrameOverhead + 1, data is empty.
    const auto data = bytes.subspan(4, size - kFrameOverhead - 1);
    const Bytes rebuilt = BuildFrame(bytes[0], bytes[3], data);
    fuzz::expect(rebuilt.size() == size, "frame length");
    // The comparison runs over the length of rebuilt, so the size check before it keeps the read
    // inside bytes.
    fuzz::expect(std::equal(rebuilt.begin(), rebuilt.end(), bytes.begin()), "frame rebuilt");
}

// The low two bits choose the window, and 0 and 3 give none. For example, 0x19 makes a Panel
// window with indicator and editor on, downloadPage off and modal set to kModalClosed.
std::unique_ptr<FakeWindow> MakeWindow(std::uint8_t choice) {
    std::unique_ptr<FakeWindow> window;
    switch (choice & 0x03) {
    case 1:
        window = std::make_unique<FakeWindow>(WindowKind::Panel);
        window->hasIndicator = window->editorActive = (choice & 0x10) != 0;
        window->downloadPage = (choice & 0x20) != 0;
        break;
    case 2:
        window = std::make_unique<FakeWindow>(WindowKind::Download);
        break;
    default:
        return nullptr;
    }
    window->modal = (choice & 0x08) ? kModalClosed : 0;
    return window;
}

// One setup byte feeds several settings: 0x27 picks the Plimo dictionary and rules, sets
// initialised to 1 and link.flags to 1, and attaches the writer.
void Judge(fuzz::Reader& r) {
    const std::uint8_t setup = r.u8();
    const bool plimo = setup & 0x01;
    LinkState link;
    tCollectionCmd queue(link);
    testsupport::RecordingPort port;
    testsupport::FakeWriter writer;
    writer.request = {0x12, 0x3456, 0x789A};
    tMEK mek(link, queue, port,
             std::make_unique<tParam>(plimo ? PlimoDictionary() : MekDictionary()), 0, setup >> 6,
             plimo ? PlimoRules() : MekRules());
    mek.initialised = (setup & 0x02) ? 1 : 0;
    link.flags = (setup >> 2) & 0x03;
    link.retries = r.u8() & 0x07;
    link.state = r.u8() & 0x07;
    const std::unique_ptr<FakeWindow> window = MakeWindow(r.u8());
    // The link gets a bare pointer, null when no window was made; the unique_ptr keeps the window
    // alive until Judge returns.
    link.window = window.get();
    link.writer = (setup & 0x20) ? &writer : nullptr;
    const std::size_t queued = r.u8() & 0x03;
    for (std::size_t i = 0; i < queued; ++i)
        queue.Add(r.u8() & 0x1F, r.u8(), r.u8() & 0x1F, r.u16());

    const std::span<const std::uint8_t> frame = r.rest();
    CheckSplit(frame);
    link.SetFrame(frame);
    const std::uint8_t state = mek.ReceiveAnswer();
    fuzz::expect(state == link.state, "ReceiveAnswer returns the link state");
    fuzz::expect(queue.Count() <= queued, "judging an answer never queues");

    // The next request is a sound frame whatever the answer left behind.
    std::uint8_t lastCode = 0;
    const std::uint16_t crc = mek.SendCommand(lastCode);
    // This must hold before the lines below: back() needs a written entry, and a shorter one would
    // make the subtraction of mek.increase wrap.
    fuzz::expect(!port.written.empty() &&
                     port.written.back().size() >= mek.increase + kFrameOverhead,
                 "request written");
    const std::vector<std::uint8_t>& written = port.written.back();
    // The last mek.increase bytes lie outside the frame, so they are cut off before the CRC is
    // read from its final two bytes.
    const std::span<const std::uint8_t> request =
        std::span(written).first(written.size() - mek.increase);
    fuzz::expect(FrameIntact(request), "request intact");
    fuzz::expect(ReadWord(request, request.size() - 2) == crc, "request CRC returned");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader r({data, size});
    Judge(r);
    return 0;
}
