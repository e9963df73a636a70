/*
 * Computes the frame CRC bit by bit; the register carries over between Update calls, so after one
 * Init the bytes may arrive in pieces.
 */
#include "link/Recalc.h"

namespace stationlink {

void TBufOper::Init() {
    width_ = 16;
    poly_ = 0x8005;
    initial_ = 0;
    reflectIn_ = false;
    reflectOut_ = false;
    finalXor_ = 0;
    reg_ = initial_;
}

void TBufOper::Update(std::uint8_t byte) {
    const std::uint32_t top = 1u << (width_ - 1);
    const std::uint32_t mask = (1u << width_) - 1;
    reg_ ^= std::uint32_t{byte} << (width_ - 8);
    for (int bit = 0; bit < 8; ++bit) {
        reg_ = (reg_ & top) ? (reg_ << 1) ^ poly_ : reg_ << 1;
        // Drops the bit shifted out above the width: a single byte 0x01 ends as 0x8005.
        reg_ &= mask;
    }
}

std::uint32_t TBufOper::Calc(std::span<const std::uint8_t> bytes) {
    Init();
    for (std::uint8_t b : bytes)
        Update(b);
    return reg_;
}

} // namespace stationlink
