#pragma once
// Answers of the station controller written out by hand, byte by byte, for the shipped
// description tables: the decoders and the simulated controller are both checked against them.
#include <cstdint>
#include <string_view>
#include <vector>

namespace paneltest {

// "36 00 01 94 BD 72" -> bytes.
inline std::vector<std::uint8_t> Hex(std::string_view text) {
    std::vector<std::uint8_t> out;
    unsigned value = 0;
    int digits = 0;
    for (char c : text) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            continue;
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

// The request of the controller's current information.
inline constexpr std::string_view kCurrentRequest = "36 00 01 94 BD 72";

// Mode 0: running to the right, fault 56; Nвд 2910, Iвд 25, Uвд 1050, Uсети 380, then nine
// one-byte readings 50 75 120 45 60 85 3 2 1; 05.03.2024 14:07; 42 starts; counters 123456,
// 15321 and 9876 (high x 1000 + low); 57, 310, 4, 12, 25, 26, 24, 381, 379, 380, 41; 31, 32.
inline constexpr std::string_view kMode0 =
    "36 00 64 64 05 38"
    " 0B 5E 00 19 04 1A 01 7C 32 4B 78 2D 3C 55 03 02 01"
    " 05 03 07 E8 0E 07 00 2A 00 7B 01 C8 00 0F 01 41 00 09 03 6C"
    " 00 39 01 36 00 04 00 0C 00 19 00 1A 00 18 01 7D 01 7B 01 7C 00 29 1F 20"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 BA 0C";

// Set points (version 104 on: pad and well in 16 bits): 31 = 2910, 32 = 0, 33 = 20, 34 = 5,
// 35 = 30, 36 = 3, 37 = 60, 38 = 0, 39 = 30, 40 = 60, 41 = 120, 42 = 1234, 43 = 567, 45 = 0,
// 46 = 256, 47 = 30, 48 = 40000, 52 = 1000, 53 = 0, 54 = 0, 55..60 = 10 10 10 10 20 10,
// 61 = 7, 62 = 1, 63 = 110, 64 = 20, 65 = 5, 66 = 2000, one spare byte.
inline constexpr std::string_view kSetpoints =
    "36 00 2E 6C"
    " 0B 5E 00 14 00 05 1E 03 00 3C 00 1E 00 3C 00 78 04 D2 02 37 00 01 00 00 1E 9C 40 03 E8"
    " 00 00 0A 0A 0A 0A 14 0A 07 01 6E 14 05 07 D0 00 04 32";

// Passwords 1111 and 2222.
inline constexpr std::string_view kPasswords = "36 00 05 70 04 57 08 AE 89 F0";

// Mode 2: Nвд 2910, 50 Гц, 1040 В, 540 В, Imin 24, Imax 26, 45, 380, 50 20 20 70 35, 60,
// 8760, 57; status bytes 1F 80 00 21 at 31 to 34; version 210.
inline constexpr std::string_view kMode2 =
    "36 00 64 64 00 00"
    " 0B 5E 32 04 10 02 1C 00 18 00 1A 2D 01 7C 32 14 14 46 23 00 3C 22 38 00 39 1F 80 00 21"
    " 00 D2 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 B6 80";

// Mode 5: motor type 3, 45 кВт, 1050 В, 32 А, 3000 об/мин, 8, 2; curve points (60 A, 5 s),
// (45 A, 20 s), (35 A, 60 s).
inline constexpr std::string_view kMode5 =
    "36 00 64 64 00 00"
    " 00 03 00 2D 04 1A 00 20 0B B8 08 02 3C 00 05 2D 00 14 23 00 3C"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 D7 A1";

// Mode 6: station type 2, controller version 105, 210, 14, 301, number 1234, year 2023.
inline constexpr std::string_view kMode6 =
    "36 00 64 64 00 00"
    " 02 00 69 00 D2 00 0E 01 2D 04 D2 07 E7"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 28 3D";

} // namespace paneltest
