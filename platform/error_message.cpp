#include "platform/error_message.h"

#include "platform/file.h"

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

namespace {

constexpr char kRefusedText[] =
    "это символьная ссылка или не обычный файл этого пользователя, запись в него запрещена";

} // namespace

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
    case kRefusedName:
        return kRefusedText;
    default:
        return std::nullopt;
    }
}

std::string refusedNameReason(const std::filesystem::path& path) {
    switch (refusedNameAt(path)) {
    case RefusedName::SymbolicLink:
        return "это символьная ссылка, запись через неё запрещена";
    case RefusedName::HardLink:
        return "это жёсткая ссылка: у файла есть и другие имена, запись в него запрещена";
    case RefusedName::OtherOwner:
        return "это файл другого пользователя, запись в него запрещена";
    case RefusedName::Folder:
        return "на месте файла папка, запись запрещена";
    case RefusedName::NotRegular:
        return "это не обычный файл (устройство, канал или сокет), запись в него запрещена";
    case RefusedName::Unknown:
        break;
    }
    return kRefusedText;
}

} // namespace platform
