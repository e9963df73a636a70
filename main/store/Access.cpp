#include "main/store/Access.h"

namespace info {

std::uint8_t AccessLevel = 1;

} // namespace info
