#include "platform/error_message.h"

#include <cerrno>

namespace platform {

std::string exceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

std::optional<std::string> writeFailureReason(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "нет прав на запись";
    case EROFS:
        return "диск доступен только для чтения";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "на диске нет места";
    case ELOOP: // platform::kRefusedName
        return "это символьная ссылка или не обычный файл этого пользователя, запись в него "
               "запрещена";
    default:
        return std::nullopt;
    }
}

} // namespace platform
