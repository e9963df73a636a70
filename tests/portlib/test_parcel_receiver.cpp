/*
 * Feeds bytes one at a time to the receiver that cuts an answer out of line noise, and checks
 * where it stops and what text it then holds.
 */
#include "portlib/parcel_receiver.h"

#include <gtest/gtest.h>

namespace kvint {
namespace {

using Step = ParcelReceiver::Step;

// Feeds bytes until the receiver stops; the last step and how many bytes it took.
std::pair<Step, std::size_t> feedAll(ParcelReceiver& receiver, std::string_view bytes) {
    Step step = Step::More;
    std::size_t used = 0;
    while (used < bytes.size() && step == Step::More) {
        // The byte that stops the receiver is counted in used as well.
        step = receiver.Feed(static_cast<std::uint8_t>(bytes[used++]));
    }
    return {step, used};
}

// Bytes before the first "!" are dropped, and a later "!" is data. A parcel may have 255 bytes
// with its CR; 255 without one is TooLong. 4095 dropped bytes are tolerated, the 4096th ends the
// wait.
TEST(ParcelReceiver, KeepsFromMarkToCarriageReturn) {
    const struct {
        std::string bytes;
        Step step;
        std::string text;
    } cases[] = {
        {"!5;1;2\r", Step::Done, "!5;1;2\r"},
        {"\xFF:5;0;123\r!7;x;9\rrest", Step::Done, "!7;x;9\r"},
        {"!a!b\r", Step::Done, "!a!b\r"},
        {"!" + std::string(253, 'x') + "\r", Step::Done, "!" + std::string(253, 'x') + "\r"},
        {"!" + std::string(254, 'x') + "\r", Step::TooLong, "!" + std::string(254, 'x')},
        {std::string(4095, 'n') + "!1\r", Step::Done, "!1\r"},
        {std::string(4096, 'n') + "!1\r", Step::TooNoisy, ""},
        {"!5;1", Step::More, "!5;1"},
    };
    for (const auto& c : cases) {
        ParcelReceiver receiver;
        EXPECT_EQ(feedAll(receiver, c.bytes).first, c.step) << c.bytes.size();
        EXPECT_EQ(receiver.Text(), c.text);
    }
}

// A CR before any mark is noise too, so it counts towards the bound instead of ending a parcel.
TEST(ParcelReceiver, ChatterEndsAfterABoundedNumberOfBytes) {
    ParcelReceiver receiver;
    const auto [step, used] = feedAll(receiver, std::string(100000, '\r'));
    EXPECT_EQ(step, Step::TooNoisy);
    EXPECT_EQ(used, kMaxDroppedBytes);
}

} // namespace
} // namespace kvint
