/*
 * Holds the two command tables and answers lookups in them, by kind when a request is built and by
 * wire code when a frame is judged. Both searches take the first matching record, so the order of
 * the table is part of its meaning. The class also turns Windows-style relative paths into paths
 * below the start folder for the pictures and animations.
 */
#include "link/O_param.h"

#include <algorithm>
#include <utility>

namespace stationlink {

// The twelve requests stand first, as requestCount says. Kind 2 has two records, so looking it up
// by kind gives code 0x94, while a received 0xA5 still maps to kind 2. Codes 0x0B and 0x77
// likewise share kind 11. No record may use unknownKind, or its answers would be ignored.
Dictionary MekDictionary() {
    return Dictionary{
        .commands =
            {
                {"Запрос устройства", 0, 0x88, 1},
                {"Запрос накопленной информации", 3, 0x98, 10},
                {"Запрос текущей информации БЦУУ", 2, 0x94, 1},
                {"Запрос уставок БЦУУ", 1, 0x9C, 1},
                {"Изменить направление вращения", 4, 0x8C, 2},
                {"Запустить двигатель", 5, 0x80, 1},
                {"Остановить двигатель", 6, 0x84, 1},
                {"Заменить уставку", 7, 0x90, 4},
                {"Запрос паролей", 8, 0xA4, 1},
                {"Сменить скорость обмена", 10, 0xA0, 2},
                {"Запрос текущей информации ПЧ", 2, 0xA5, 1},
                {"Стереть информацию БСИ", 9, 0x8A, 1},
                {"Команда от МЕК получена", 11, 0x0B, 2},
                {"Команда от МЕК получена", 11, 0x77, 2},
                {"Передаю параметры БЦУУ", 13, 0x64, 100},
                {"Передаю параметры ПЧ", 13, 0x73, 24},
                {"Передаю уставки БЦУУ", 12, 0x6C, 46},
                {"Передаю накопленную информацию", 14, 0x68, 531},
                {"Передаю пароли", 15, 0x70, 5},
            },
        .requestCount = 12,
        .lastRequestKind = 10,
        .unknownKind = 18,
    };
}

// Kinds up to 5 are requests here, and 10 stands for an unknown code, although in MekDictionary 10
// is a request.
Dictionary PlimoDictionary() {
    return Dictionary{
        .commands =
            {
                {"Запрос устройства", 0, 0x88, 1},
                {"Запрос накопленной информации", 3, 0x98, 10},
                {"Сменить скорость обмена", 5, 0xA0, 2},
                {"Стереть информацию БСИ", 4, 0x8A, 1},
                {"Команда ПЛИМО  получена", 6, 0x0B, 2},
                {"Команда ПЛИМО получена", 6, 0x77, 2},
                {"Передаю накопленную информацию", 7, 0x68, 531},
            },
        .requestCount = 4,
        .lastRequestKind = 5,
        .unknownKind = 10,
    };
}

tParam::tParam(Dictionary dictionary, std::string startFolder)
    : dict_(std::move(dictionary)), startFolder_(std::move(startFolder)) {}

// The pointer leads into the table and holds only as long as the table is neither changed nor
// destroyed.
const tCommand* tParam::FirstWithCode(std::uint8_t code) const {
    auto it = std::ranges::find(dict_.commands, code, &tCommand::code);
    return it == dict_.commands.end() ? nullptr : &*it;
}

std::uint8_t tParam::GetKind(std::uint8_t code) const {
    const tCommand* cmd = FirstWithCode(code);
    return cmd ? cmd->kind : dict_.unknownKind;
}

std::uint8_t tParam::IndexOfKind(std::uint8_t kind) const {
    auto it = std::ranges::find(dict_.commands, kind, &tCommand::kind);
    if (it == dict_.commands.end())
        return kNoIndex;
    // The index must fit a byte and stay below kNoIndex, which limits the table to 255 records.
    return static_cast<std::uint8_t>(it - dict_.commands.begin());
}

std::uint8_t tParam::GetCommand(std::uint8_t kind, std::uint16_t& n, std::string& name,
                                std::uint8_t& code) const {
    const std::uint8_t index = IndexOfKind(kind);
    if (index == kNoIndex) {
        // N and code are left alone here, so the caller must set them beforehand, as SendCommand
        // does with 1 and 0.
        name = std::string(1, '0'); // assigning the literal trips a false -Wrestrict in GCC 12
        return index;
    }
    const tCommand& cmd = dict_.commands[index];
    n = cmd.n;
    name = cmd.name;
    code = cmd.code;
    return index;
}

std::uint16_t tParam::LengthOf(std::uint8_t code) const {
    const tCommand* cmd = FirstWithCode(code);
    return cmd ? cmd->n : 0;
}

std::string tParam::GetName(std::uint8_t code) const {
    const tCommand* cmd = FirstWithCode(code);
    return cmd ? cmd->name : "Неизвестная команда";
}

std::string tParam::InStartFolder(std::string_view windowsPath) const {
    std::string rel(windowsPath);
    std::ranges::replace(rel, '\\', '/');
    // A leading slash would make the result absolute when the start folder is empty.
    // "\Ico\Fish.BMP" becomes "Ico/Fish.BMP", and a path of nothing but separators becomes empty.
    rel.erase(0, rel.find_first_not_of('/'));
    if (startFolder_.empty())
        return rel;
    // The separator is added once, whether or not the folder already ends in one.
    return startFolder_.ends_with('/') ? startFolder_ + rel : startFolder_ + '/' + rel;
}

std::string tParam::GetRotationText(std::uint8_t index) const {
    switch (index) {
    case 0:
        return InStartFolder("\\Animate\\Clock_L.avi");
    case 1:
        return InStartFolder("\\Animate\\Clock_r.avi");
    default:
        // An index other than 0 or 1 has no animation and yields an empty path.
        return {};
    }
}

std::string tParam::GetModeText(std::uint8_t index) const {
    switch (index) {
    case 0:
        return "РУЧНОЙ режим работы НОРК";
    case 1:
        return "АВТОМАТИЧЕСКИЙ режим работы НОРК";
    default:
        return {};
    }
}

} // namespace stationlink
