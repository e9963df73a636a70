/*
 * Holds the constant table of instruments and answers lookups by type code or by name. The command
 * sets, error lists and one long channel text are built at compile time, and the rows of kDevices
 * only point to them, so several types can share one set or list. A lookup scans the rows and
 * copies the match out; the copy still refers to static data and stays valid for the whole run.
 * The copied row then answers for itself whether a command is accepted, what data goes each way
 * and what an error number means.
 */
#include "portlib/device_table.h"

#include "portlib/kvint.h"

#include <initializer_list>

namespace kvint {

namespace {

// Input row for makeSet, so that a set is written as its few accepted codes and not as 256
// entries.
struct CommandRule {
    std::uint8_t code;
    CommandKinds kinds;
};

// Starts from a set that accepts nothing and turns on the listed codes. {6, {1, 1}} makes
// accepted[6] true, with data required in the request and data expected from the addressed device.
// A code listed twice would keep its last kinds.
constexpr CommandSet makeSet(std::initializer_list<CommandRule> rules) {
    CommandSet set;
    for (const CommandRule& rule : rules) {
        set.accepted[rule.code] = true;
        set.kinds[rule.code] = rule.kinds;
    }
    return set;
}

constexpr CommandSet makeAll() {
    CommandSet set;
    // The counter must be wider than a byte: a std::uint8_t would wrap from 255 to 0 and the loop
    // would not end.
    for (std::size_t code = 0; code < 256; ++code) {
        set.accepted[code] = true;
        set.kinds[code] = CommandKinds{2, 2};
    }
    // Must follow the loop, which has just given codes 0 and 1 the loose kinds {2, 2}.
    set.kinds[0] = CommandKinds{0, 1};
    set.kinds[1] = CommandKinds{1, 1};
    return set;
}

constexpr CommandSet kSetA = makeSet({{0, {0, 1}}, {1, {1, 1}}});
constexpr CommandSet kSetB = makeSet({{0, {0, 1}}, {1, {1, 1}}, {6, {1, 1}}});
constexpr CommandSet kSetC = makeSet({{0, {0, 1}},
                                      {1, {1, 1}},
                                      {2, {1, 0}},
                                      {3, {1, 1}},
                                      {4, {1, 0}},
                                      {5, {1, 1}},
                                      {6, {1, 0}},
                                      {7, {1, 1}},
                                      {8, {1, 0}},
                                      {9, {1, 1}},
                                      {10, {1, 1}},
                                      {11, {1, 0}}});
// Codes 10 and 12 are left out between accepted ones, so the highest accepted code does not tell
// which lower ones are accepted.
constexpr CommandSet kSetD = makeSet({{0, {0, 1}},
                                      {1, {1, 1}},
                                      {2, {1, 0}},
                                      {3, {0, 1}},
                                      {4, {1, 0}},
                                      {5, {1, 0}},
                                      {6, {0, 1}},
                                      {7, {1, 0}},
                                      {8, {1, 0}},
                                      {9, {1, 0}},
                                      {11, {0, 0}},
                                      {13, {0, 0}},
                                      {14, {0, 0}},
                                      {255, {0, 0}}});
// Kinds belong to the set and not to the code: 7 is {0, 1} here, {1, 0} in kSetD and {1, 1} in
// kSetC.
constexpr CommandSet kSetE = makeSet({{0, {0, 1}},
                                      {1, {1, 1}},
                                      {2, {1, 0}},
                                      {3, {0, 1}},
                                      {4, {1, 0}},
                                      {5, {1, 0}},
                                      {6, {1, 0}},
                                      {7, {0, 1}},
                                      {8, {1, 1}},
                                      {9, {1, 0}},
                                      {10, {1, 0}},
                                      {254, {0, 1}},
                                      {255, {0, 0}}});
constexpr CommandSet kSetAll = makeAll();

constexpr std::string_view kNeedsRepair = "Прибор неисправен и требует ремонта";
constexpr std::string_view kNoErrors = "Ошибок нет";
constexpr std::string_view kNoChannel = "Не существующий номер канала";

constexpr KnownError kE1[] = {
    {0, kNeedsRepair},
    {1, kNeedsRepair},
    {2, "Входной сигнал превышает максимально допустимый уровень"},
    {3, kNoChannel},
};
// Numbers 4 and 5 have no text, so ErrorText gives nullopt for them.
constexpr KnownError kE2[] = {
    {0, kNeedsRepair},
    {1, "Обрыв в цепи датчика"},
    {2, "Входной сигнал превышает максимально допустимый уровень(переполнение)"},
    {3, kNoChannel},
    {6, "Измеряемые данные недоступны(например, сразу после включения прибора)"},
};
// Number 0 reports no errors here, while in kE1, kE2 and kE4 it means a faulty instrument; a
// number has to be read with the list of its own device type.
constexpr KnownError kE3[] = {
    {0, kNoErrors},
    {1, kNeedsRepair},
    {2, "Переполнение"},
    {3, "Неверная контрольная сумма при чтении чисел из eeprom"},
    {4, "Получена неверная команда"},
};
// E4' is E4 without its last entry (error 9).
constexpr KnownError kE4[] = {
    {0, kNeedsRepair},
    {1, "Переполнение АЦП (вниз) или обрыв датчика"},
    {3, kNoChannel},
    {6, "Измеряемые данные недоступны (например, сразу после включения прибора)"},
    {8, "Переполнение АЦП (вверх)"},
    {9, kNeedsRepair},
};
constexpr KnownError kE5[] = {
    {0, kNoErrors},
    {16, "Неопознанная команда"},
    {17, "Неверный тип данных команды"},
    {18, "Превышение максимального адреса"},
    {19, "Ошибка вычисления контрольной суммы"},
    {20, "Слишком большой адрес дисплея"},
    {48, "АЦП не готов. Прошло недостаточно времени от момента включения или изменения "
         "параметров АЦП"},
    {49, "Обрыв датчика"},
    {50, "Выход за границу диапазона"},
    {51, "Ошибка EEPROM"},
    {52, "Предупреждение: АЦП заперт"},
};
constexpr KnownError kE6[] = {
    {0, kNoErrors},
    {21, "Неопознанная команда"},
    {22, "Неверный тип данных команды"},
    {23, "Превышение максимального адреса"},
    {24, "Ошибка EEPROM прибора"},
};
constexpr KnownError kE7[] = {{0, kNoErrors}};

// Counts by position: of the entries 0, 1, 3, 6, 8, 9 the first five stay. An entry inserted ahead
// of 8 would push 8 out unless the 5 grows too.
constexpr std::span<const KnownError> kE4Short = std::span(kE4).first(5);

// "[0][1]...[127]": 10 + 90 * 2 + 28 * 3 digits and 128 bracket pairs.
constexpr std::size_t kRow10GroupsLength = 530;
// The loop has to fill the array exactly: one character too many stops the compilation, one too
// few leaves a zero character at the end of the text.
constexpr std::array<char, kRow10GroupsLength> makeRow10Groups() {
    std::array<char, kRow10GroupsLength> text{};
    std::size_t at = 0;
    for (int n = 0; n < 128; ++n) {
        text[at++] = '[';
        if (n >= 100) {
            text[at++] = static_cast<char>('0' + n / 100);
        }
        // The test is on n and not on the digit, so an inner zero is kept: 107 gives 1, then 107 /
        // 10 % 10 = 0, then 7, written as [107].
        if (n >= 10) {
            text[at++] = static_cast<char>('0' + n / 10 % 10);
        }
        text[at++] = static_cast<char>('0' + n % 10);
        text[at++] = ']';
    }
    return text;
}
// Has no terminating zero, so its length must go with it into the string_view.
constexpr std::array<char, kRow10GroupsLength> kRow10Groups = makeRow10Groups();

// The type code is not an index, since 15 follows 13 directly; rows are found by searching. Their
// order shows in AllDevicesNames.
constexpr TDeviceInfo kDevices[] = {
    {0, "Unknown device", 1200, 0, 0, "", &kSetAll, {}},
    {1, "QL 7306", 400, 8, 8, "[0,8][1,9][2,10][3,11][4,12][5,13][6,14][7,15]", &kSetA, kE1},
    {2, "QL 7305", 400, 4, 8, "[0,4,8][1,5,9][2,6,10][3,7,11]", &kSetA, kE1},
    {3, "ЗУВ 4615D Old", 400, 1, 2, "[0,1,2]", &kSetA, kE2},
    {4, "ЗУВ 4615U", 400, 1, 2, "[0,1,2]", &kSetA, kE2},
    {5, "ЗУВ 4615D", 400, 1, 2, "[0,1,2]", &kSetA, kE2},
    {6, "QL 7304", 400, 8, 0, "[0][1][2][3][4][5][6][7][8]", &kSetA, kE1},
    {7, "ШМЛ 62D", 400, 3, 12, "[1,4,7,10,13][2,5,8,11,14][3,6,9,12,15]", &kSetC, kE3},
    {8, "QL 7420", 400, 6, 12, "[0,8,16][1,9,17][2,10,18][3,11,19][4,12,20][5,13,21]", &kSetB, kE4},
    {9, "ЗУВ 8370(40)", 150, 1, 3, "[0,1,2,3]", &kSetD, kE5},
    {10, "ЗУВЛ-6318", 400, 128, 0, std::string_view(kRow10Groups.data(), kRow10Groups.size()),
     &kSetB, kE4Short},
    {11, "SML 52D", 400, 6, 24,
     "[1,7,13,19,25][2,8,14,20,26][3,9,15,21,27][4,10,16,22,28][5,11,17,23,29][6,12,18,24,30]",
     &kSetC, kE3},
    {12, "ПФЖ-07", 400, 1, 0, "[0]", &kSetA, kE7},
    {13, "ОКЗ-5", 1200, 3, 0, "[0][1][2]", &kSetE, kE6},
    {15, "ЗЕФТ-4100", 400, 3, 0, "[1][2][3]", &kSetC, kE3},
};

// Common scan of both lookups; the first matching row wins. On failure the caller's row is
// emptied, so nothing of an earlier lookup remains and its null Commands refuses every command.
template <typename Match> int findDevice(TDeviceInfo& row, Match match) {
    for (const TDeviceInfo& candidate : kDevices) {
        if (match(candidate)) {
            row = candidate;
            return KV_OK;
        }
    }
    row = TDeviceInfo{};
    return KV_ERR_DEVICE_TYPE;
}

} // namespace

bool TDeviceInfo::Accepts(std::uint8_t command) const {
    return Commands != nullptr && Commands->accepted[command];
}

// A refused command reads as {0, 0}, which is also a real entry, such as 255 in kSetD. Only
// Accepts tells the two apart.
CommandKinds TDeviceInfo::KindsOf(std::uint8_t command) const {
    return Commands != nullptr ? Commands->kinds[command] : CommandKinds{};
}

std::optional<std::string_view> TDeviceInfo::ErrorText(std::uint8_t number) const {
    for (const KnownError& known : KnownErrors) {
        if (known.number == number) {
            return known.text;
        }
    }
    return std::nullopt;
}

std::span<const TDeviceInfo> DeviceTable() {
    return kDevices;
}

// Type 0 is a real row, "Unknown device", and so is found; 14 or 16 is not.
int FindDeviceByType(std::uint16_t type, TDeviceInfo& row) {
    return findDevice(row, [type](const TDeviceInfo& r) { return r.TypeCode == type; });
}

// Names are compared byte by byte in UTF-8, so a name in another encoding has to be converted
// first.
int FindDeviceByName(std::string_view name, TDeviceInfo& row) {
    return findDevice(row, [name](const TDeviceInfo& r) { return r.Name == name; });
}

std::string AllDevicesNames() {
    std::string names;
    for (const TDeviceInfo& row : kDevices) {
        names.append(row.Name).append(";");
    }
    return names;
}

} // namespace kvint
