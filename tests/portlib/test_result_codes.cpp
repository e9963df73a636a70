/*
 * Checks the texts that ExtendedErrorInfo returns for a device type and a result code. Codes from
 * 0 down to -99 are tested against fixed texts, and codes from -100 to -335 against texts that
 * depend on the device type. A final sweep over both arguments ties the longest text to
 * KV_MAX_ERROR_TEXT.
 */
#include "portlib/result_codes.h"

#include "platform/codec.h"
#include "portlib/kvint.h"

#include <gtest/gtest.h>

namespace kvint {
namespace {

TEST(ResultCodes, FixedTexts) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Ok"},
        {-1, "Error"},
        {-2, "Ошибка в параметрах вызываемой функции"},
        {-9, "COM-порт не был открыт"},
        {-14, "Ошибка при приеме данных из COM-порта"},
        {-16, "Неверная структура посылки (остутствует признак начала посылки (символ \":\" или "
              "\"!\") или нет данных после этих символов)"},
        {-22, "Прибор сообщает об ошибке"},
        {-99, "Ошибка DLL - Handle неопределен"},
        {-23, "Неизвестная ошибка"},
        {-98, "Неизвестная ошибка"},
        {1, "Неизвестная ошибка"},
        {-336, "Неизвестная ошибка"},
        {-2147483647 - 1, "Неизвестная ошибка"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtendedErrorInfo(1, c.code), c.text) << c.code;
    }
    // The table samples only some of these codes; the loop requires each from -1 to -22 to have a
    // text of its own.
    for (int code = -1; code >= -22; --code) {
        EXPECT_NE(ExtendedErrorInfo(0, code), "Неизвестная ошибка") << code;
    }
}

TEST(ResultCodes, DeviceErrorsUseTheInstrumentsTexts) {
    const std::string_view repair = "Прибор неисправен и требует ремонта";
    const std::string_view none = "Ошибок нет";
    const std::string_view unknown = "Поступила неизвестная ошибка от прибора";
    const struct {
        std::uint16_t type;
        std::string_view text;
    } errorZero[] = {
        {0, unknown}, {1, repair}, {2, repair}, {3, repair}, {4, repair},
        {5, repair},  {6, repair}, {7, none},   {8, repair}, {9, none},
        {10, repair}, {11, none},  {12, none},  {13, none},  {15, none},
    };
    // Code -100 - n carries the instrument's error n, so -100 is error 0 and -148 below is error
    // 48. Type 14 is left out here because it gets the unknown-type text.
    for (const auto& c : errorZero) {
        EXPECT_EQ(ExtendedErrorInfo(c.type, -100), c.text) << c.type;
    }
    EXPECT_EQ(ExtendedErrorInfo(14, -101), "Неизвестный тип прибора");
    EXPECT_EQ(ExtendedErrorInfo(16, -335), "Неизвестный тип прибора");
    EXPECT_EQ(ExtendedErrorInfo(9, -148), "АЦП не готов. Прошло недостаточно времени от момента "
                                          "включения или изменения параметров АЦП");
    // The same code reads differently by type: error 9 means repair for type 8 but is unknown for
    // type 10.
    EXPECT_EQ(ExtendedErrorInfo(8, -109), repair);
    EXPECT_EQ(ExtendedErrorInfo(10, -109), unknown);
    EXPECT_EQ(ExtendedErrorInfo(13, -124), "Ошибка EEPROM прибора");
    EXPECT_EQ(ExtendedErrorInfo(13, -335), unknown);
}

TEST(ResultCodes, EveryTextFitsThePublishedBuffer) {
    std::size_t longest = 0;
    for (std::uint16_t type = 0; type <= 17; ++type) {
        for (int code = -400; code <= 1; ++code) {
            const std::size_t size = platform::utf8ToCp1251(ExtendedErrorInfo(type, code)).size();
            longest = std::max(longest, size);
        }
    }
    // Equality, not an upper limit: the constant must change when the longest text grows or
    // shrinks. Sizes are taken in CP1251, where a Cyrillic letter is one byte instead of the two
    // it needs in UTF-8.
    EXPECT_EQ(longest, std::size_t{KV_MAX_ERROR_TEXT});
}

} // namespace
} // namespace kvint
