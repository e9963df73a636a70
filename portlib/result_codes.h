#pragma once
// Texts of the library's result codes (UTF-8).
#include <cstdint>
#include <string_view>

namespace kvint {

// The text of a code for an instrument of the given type: the fixed texts, the instrument's
// own text for -100 - N, or "Неизвестная ошибка".
std::string_view ExtendedErrorInfo(std::uint16_t deviceType, std::int32_t code);

} // namespace kvint
