/*
 * Gathers received bytes into one answer, keeping the partial text and the count of dropped bytes
 * between calls to Feed.
 */
#include "portlib/parcel_receiver.h"

namespace kvint {

ParcelReceiver::Step ParcelReceiver::Feed(std::uint8_t byte) {
    if (text_.empty() && byte != '!') {
        return ++dropped_ >= kMaxDroppedBytes ? Step::TooNoisy : Step::More;
    }
    if (text_.size() == kMaxAnswerLength) {
        return Step::TooLong;
    }
    text_ += static_cast<char>(byte);
    return byte == '\r' ? Step::Done : Step::More;
}

} // namespace kvint
