#include "link/Frame.h"
#include "link/Recalc.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

using namespace stationlink;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

// The expected CRCs were worked out apart from this code, bit by bit: register 0, each byte
// XORed into the high byte, eight shifts left with 0x8005 XORed in whenever bit 15 falls out.
TEST(Crc, CheckValueAndKnownFrames) {
    TBufOper crc;
    EXPECT_EQ(crc.Calc(Ascii("123456789")), 0xFEE8u);
    EXPECT_EQ(FrameCrc(Bytes{0x36, 0x00, 0x01, 0x88}), 0x3D39);
    EXPECT_EQ(FrameCrc(Bytes{0x36, 0x00, 0x01, 0x94}), 0xBD72);
    EXPECT_EQ(FrameCrc(Bytes{0x9A, 0x00, 0x0A, 0x98, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}), 0x3627);
    EXPECT_EQ(FrameCrc(Bytes{0x9A, 0x00, 0x02, 0xA0, 0x04}), 0xF88A);
}

TEST(Crc, CalcStartsAfreshAndMatchesByteUpdates) {
    TBufOper crc;
    crc.Calc(Ascii("garbage left in the register"));
    crc.Init();
    for (std::uint8_t b : Ascii("123456789"))
        crc.Update(b);
    EXPECT_EQ(crc.Register(), 0xFEE8u);
    EXPECT_EQ(crc.Calc(Ascii("123456789")), 0xFEE8u);
    EXPECT_EQ(crc.Calc(Bytes{}), 0u);
}

TEST(Frame, BuildsDeviceRequestWithPadding) {
    EXPECT_EQ(BuildFrame(kControllerAddress, 0x88, {}, 1),
              (Bytes{0x36, 0x00, 0x01, 0x88, 0x3D, 0x39, 0x00}));
    // Length 3 (code and two data bytes), CRC 0x0189 worked out as above, no padding.
    EXPECT_EQ(BuildFrame(kInfoBlockAddress, 0x0B, Bytes{0x02, 0x41}),
              (Bytes{0x9A, 0x00, 0x03, 0x0B, 0x02, 0x41, 0x01, 0x89}));
}

TEST(Frame, LongFrameWithPaddingBehind) {
    Bytes data(530, 0);
    data[0] = 0x01; // a 16-bit length needs both bytes
    data[529] = 0x5A;
    Bytes frame = BuildFrame(kInfoBlockAddress, 0x68, data, 2);
    ASSERT_EQ(frame.size(), 538u);
    EXPECT_EQ(frame[0], kInfoBlockAddress);
    EXPECT_EQ(ReadWord(frame, 1), 531);
    EXPECT_EQ(frame[3], 0x68);
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.begin() + 534), data);
    EXPECT_EQ(FrameLength(frame), 536u);
    EXPECT_TRUE(FrameIntact(frame));
}

TEST(Frame, BrokenFramesAreNotIntact) {
    const Bytes good = BuildFrame(kConverterAddress, 0x94, {});
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes flipped = good;
    flipped[3] ^= 0x01;
    Bytes zeroLength{0x36, 0x00, 0x00, 0x11, 0x22};
    const Case cases[] = {
        {"empty", {}},
        {"length cut", {0x36, 0x00}},
        {"CRC missing", Bytes(good.begin(), good.end() - 1)},
        {"code changed", flipped},
        {"no room for a code", zeroLength},
        {"long length field", {0x36, 0xFF, 0xFF, 0x88, 0, 0}},
    };
    EXPECT_TRUE(FrameIntact(good));
    for (const Case& c : cases)
        EXPECT_FALSE(FrameIntact(c.bytes)) << c.what;
}

// The reader's length-driven steps as reception meets them, byte by byte: first the length
// bytes, then the rest of the frame; padding behind a whole frame is not its business.
TEST(Frame, ReaderCountsTheBytesStillNeeded) {
    const Bytes frame = BuildFrame(kControllerAddress, 0x0B, Bytes{0x80, 0x01}, 2); // 8 + 2
    struct Case {
        std::size_t have;
        std::optional<std::size_t> length;
        std::size_t needed;
        bool intact;
    };
    const Case cases[] = {
        {0, std::nullopt, 3, false},
        {2, std::nullopt, 1, false},
        {3, 8, 5, false},
        {7, 8, 1, false},
        {8, 8, 0, true},
        {10, 8, 0, true},
    };
    for (const Case& c : cases) {
        const auto bytes = std::span(frame).first(c.have);
        EXPECT_EQ(FrameLength(bytes), c.length) << c.have;
        EXPECT_EQ(FrameBytesNeeded(bytes), c.needed) << c.have;
        EXPECT_EQ(FrameIntact(bytes), c.intact) << c.have;
    }
    // A length field of 65535 asks for the whole 65540 bytes; N = 0 is whole at 5 bytes, yet
    // holds no code and is never intact.
    EXPECT_EQ(FrameBytesNeeded(Bytes{0x36, 0xFF, 0xFF, 0x88}), 65536u);
    const Bytes empty{0x36, 0x00, 0x00, 0x11, 0x22};
    EXPECT_EQ(FrameBytesNeeded(empty), 0u);
    EXPECT_FALSE(FrameIntact(empty));
}
