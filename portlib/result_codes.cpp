/*
 * Finds the text for a result code. The fixed table is searched first; a code it lacks that lies
 * in the device range goes to the instrument's own row, and the rest get one general text. The
 * device type therefore matters for device codes alone, and an unknown type does no harm to the
 * fixed texts.
 */
#include "portlib/result_codes.h"

#include "portlib/device_table.h"
#include "portlib/kvint.h"

namespace kvint {

namespace {

struct CodeText {
    std::int32_t code;
    std::string_view text;
};

// Searched from the top, and the first match wins, so a code entered twice would show its upper
// text.
constexpr CodeText kCodeTexts[] = {
    {KV_OK, "Ok"},
    {KV_ERR_GENERAL, "Error"},
    {KV_ERR_PARAMS, "Ошибка в параметрах вызываемой функции"},
    {KV_ERR_ALREADY_OPEN, "COM-порт уже открыт"},
    {KV_ERR_NO_PORT, "COM-порт отсутствует"},
    {KV_ERR_PORT_BUSY, "COM-порт занят другой программой"},
    {KV_ERR_PORT_UNAVAILABLE, "COM-порт недоступен"},
    {KV_ERR_GET_SETTINGS, "Невозможно определить настройки COM-порта"},
    {KV_ERR_SET_SETTINGS, "Невозможно установить настройки COM-порта"},
    {KV_ERR_NOT_OPEN, "COM-порт не был открыт"},
    {KV_ERR_CLOSE, "Невозможно закрыть COM-порт"},
    {KV_ERR_WRITE_FAILED, "Невозможно передать данные в COM-порт"},
    {KV_ERR_WRITE, "Ошибка при передаче данных в COM-порт"},
    {KV_ERR_READ_FAILED, "Невозможно принять данные из COM-порта"},
    {KV_ERR_READ, "Ошибка при приеме данных из COM-порта"},
    {KV_ERR_LENGTH, "Неверная длина посылки"},
    {KV_ERR_STRUCTURE, "Неверная структура посылки (остутствует признак начала посылки (символ "
                       "\":\" или \"!\") или нет данных после этих символов)"},
    {KV_ERR_DEVICE_TYPE, "Неизвестный тип прибора"},
    {KV_ERR_COMMAND, "Неверная команда (прибор ее не воспринимает)"},
    {KV_ERR_CRC, "Ошибка контрольной суммы прибора"},
    {KV_ERR_ADDRESS, "Неверный адрес прибора в ответе"},
    {KV_ERR_PAYLOAD, "Ошибочные полезные данные от прибора"},
    {KV_ERR_DEVICE, "Прибор сообщает об ошибке"},
    {KV_ERR_HANDLE, "Ошибка DLL - Handle неопределен"},
};

constexpr std::string_view kUnknownError = "Неизвестная ошибка";
constexpr std::string_view kUnknownDeviceError = "Поступила неизвестная ошибка от прибора";
// Device errors N = 0..235 map to the codes -100..-335.
constexpr std::int32_t kLowestDeviceCode = KV_ERR_DEVICE_BASE - 235;

std::string_view DeviceErrorText(std::uint16_t deviceType, std::int32_t code) {
    TDeviceInfo row;
    if (FindDeviceByType(deviceType, row) != KV_OK) {
        return "Неизвестный тип прибора";
    }
    // The caller has checked the range, so the difference is 0 to 235 and fits a byte: -103 gives
    // 3.
    const auto number = static_cast<std::uint8_t>(KV_ERR_DEVICE_BASE - code);
    // A number the instrument has no text for still reads as a device error, not as the general
    // unknown one.
    return row.ErrorText(number).value_or(kUnknownDeviceError);
}

} // namespace

std::string_view ExtendedErrorInfo(std::uint16_t deviceType, std::int32_t code) {
    for (const CodeText& entry : kCodeTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // Both ends belong to the range: -100 is device error 0 and -335 is 235, while -336 falls
    // through to the unknown text.
    if (code <= KV_ERR_DEVICE_BASE && code >= kLowestDeviceCode) {
        return DeviceErrorText(deviceType, code);
    }
    return kUnknownError;
}

} // namespace kvint
