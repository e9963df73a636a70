#pragma once
// CRC calculator of the station frames: CRC-16, polynomial 0x8005, register from 0,
// most significant bit first, no reflection, no final XOR.
#include <cstdint>
#include <span>

namespace stationlink {

class TBufOper {
public:
    TBufOper() { Init(); }

    void Init();
    void Update(std::uint8_t byte);
    // Init, then every byte in order; the register afterwards.
    std::uint32_t Calc(std::span<const std::uint8_t> bytes);
    std::uint32_t Register() const { return reg_; }

private:
    std::uint8_t width_ = 16;
    std::uint32_t poly_ = 0x8005;
    std::uint32_t initial_ = 0;
    bool reflectIn_ = false;
    bool reflectOut_ = false;
    std::uint32_t finalXor_ = 0;
    std::uint32_t reg_ = 0;
};

} // namespace stationlink
