/*
 * Turns raw bytes into parameter values, a validity flag and display text. Init resets a
 * parameter, SetValue then fills raw, value and valid, and ValueText formats the result. The field
 * obr drives both ends: it selects the conversion in SetValue and the wording in ValueText.
 * Parameters also reach each other through links: TCalcPar reads its sources there and writes its
 * result back to one of them, so those sources have to be set first.
 */
#include "main/store/O_par.h"

#include "main/store/Access.h"

#include <cmath>

namespace info {
namespace {

// raw x factor truncated toward zero, computed exactly: the double factor is mantissa x 2^-shift,
// so the product is an integer product and a shift (raw is at most 16 bits, the mantissa 53).
int ScaleExact(int raw, double factor) {
    // Raw must not be negative, since it is widened as unsigned. The product is cut, never rounded
    // up: the double 0.74 lies just below 0.74, so raw 50 gives 36, where a plain double
    // multiplication would round to 37.
    int exp = 0;
    const double fraction = std::frexp(factor, &exp);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    __extension__ using u128 = unsigned __int128;
    const u128 product = static_cast<u128>(static_cast<std::uint32_t>(raw)) * mantissa;
    return static_cast<int>(product >> (53 - exp));
}

struct Scaling {
    int obr;
    double factor;
};
// Matched before the switch in TAnPar::SetValue, so a case there with one of these obr numbers
// would never be reached. With obr 1, raw 100 becomes 111.
constexpr Scaling kScalings[] = {{1, 1.11}, {2, 0.74}, {3, 0.816}};

std::string Prefixed(std::string_view prefix, int msg, std::string_view sep, const std::string& s) {
    return std::string(prefix) + IntText(msg) + std::string(sep) + s;
}

// Pads a single digit from 1 to 9: 7 gives "E07", 12 gives "E12".
std::string ErrorCode(int msg) {
    return (msg >= 1 && msg <= 9 ? "E0" : "E") + IntText(msg);
}

constexpr std::string_view kGroups[] = {
    "Параметры станции", "Параметры КСУ",           "Параметры ВД",
    "События",           "Смена уставок",           "Неисправности",
    "Смена состояния",   "Технологические события", "Параметры ТМС"};

constexpr std::string_view kOnOff[] = {"ВЫКЛ", "ВКЛ"};
constexpr std::string_view kControl[] = {"Ручной", "Автомат"};
constexpr std::string_view kTms[] = {"без ТМС", "с ТМС"};
constexpr std::string_view kModes[] = {"0.Основной",
                                       "1.Тарировка Rизоляции",
                                       "2.Параметры ПЧ",
                                       "3.Параметры ТМС",
                                       "4.Байты состояния станции",
                                       "5.Данные на двигатель",
                                       "6.Версии ПО процессоров"};

// A value outside the table is shown as its number, so an unexpected reading stays visible.
template <std::size_t N> std::string FromTable(const std::string_view (&table)[N], int v) {
    if (v >= 0 && static_cast<std::size_t>(v) < N)
        return std::string(table[v]);
    return IntText(v);
}

std::string Rotation(int v) {
    if (v == 0)
        return "обратное";
    if (v == 4)
        return "прямое";
    return "вращ." + IntText(v);
}

// High byte first, both in decimal: raw 0x0C05 with ":" gives "12:05".
std::string ByteParts(int raw, std::string_view sep) {
    return TwoDigits(static_cast<std::uint8_t>(raw >> 8)) + std::string(sep) +
           TwoDigits(static_cast<std::uint8_t>(raw));
}

} // namespace

// --- TPar -------------------------------------------------------------------------------------

void TPar::Init(std::uint8_t tip_, int number_) {
    // Leaves msg, links and userVisible as they were; derived Init methods call this first and
    // then reset their own fields.
    tip = tip_;
    number = number_;
    name.clear();
    short_.clear();
    ed.clear();
    frm = "%3s";
    status = 0;
    valid = false;
    obr = 0;
    raw = 0;
    value = 0;
    gr = 0;
    counter = 0;
    buf = 1;
    inProtocol = true;
}

void TPar::SetValue(std::span<const std::uint8_t, 2> bytes) {
    raw = bytes[0];
    value = raw;
    valid = true;
}

bool TPar::Check(int) const {
    return true;
}

std::string TPar::BitText(int pos) const {
    if (pos < 0 || pos > 7 || !links[pos])
        return {};
    // Only the low byte counts: raw 5 gives text for positions 0 and 2.
    if ((raw & 0xFF & (1 << pos)) == 0)
        return {};
    return "  " + links[pos]->GetShort();
}

std::string TPar::GetName() const {
    return msg == 0 ? name : Prefixed("Уставка ", msg, " ", name);
}

std::string TPar::GetShort() const {
    return msg == 0 ? short_ : Prefixed("У", msg, " ", short_);
}

bool TPar::Shown() const {
    return !IsUserLevel() || userVisible;
}

// --- TAnPar -----------------------------------------------------------------------------------

void TAnPar::Init(std::uint8_t tip_, int number_) {
    TPar::Init(tip_, number_);
    min = 0;
    max = 0;
}

void TAnPar::SetValue(std::span<const std::uint8_t, 2> bytes) {
    // Two-byte values arrive high byte first: 1 and 44 make 300.
    raw = buf == 2 ? bytes[0] * 256 + bytes[1] : bytes[0];
    value = [this] {
        for (const Scaling& s : kScalings)
            if (s.obr == obr)
                return ScaleExact(raw, s.factor);
        switch (obr) {
        case 10:
            // Bit 7 is the sign and the rest the magnitude: 0x85 (133) gives -5.
            return (raw & 0x80) ? 128 - raw : raw;
        case 21:
        case 22:
            // Keeps the value already held, so one written from outside, as TCalcPar does through
            // links[0], is not overwritten by the bytes; the limits below still apply to it.
            return value;
        case 90:
            return raw == 0 ? 380 : raw;
        default:
            return raw;
        }
    }();
    // Both limits are inclusive and apply to the converted value, not to raw.
    valid = min <= value && value <= max;
}

bool TAnPar::Check(int v) const {
    // True means out of limits, the opposite sense of valid.
    return v < min || v > max;
}

std::string TAnPar::GetName() const {
    return msg == 0 ? name : Prefixed("", msg, " ", name);
}

std::string TAnPar::GetShort() const {
    return msg == 0 ? short_ : Prefixed("", msg, " ", short_);
}

// --- TCalcPar ---------------------------------------------------------------------------------

void TCalcPar::SetValue(std::span<const std::uint8_t, 2>) {
    value = 0;
    if (obr == 3) {
        // All five links are needed, and links[4] is the divisor. On this exit links[0] keeps its
        // earlier value.
        const bool complete = links[0] && links[1] && links[2] && links[3] && links[4];
        if (!complete || links[4]->value == 0) {
            // Nothing sound to compute: no stale or infinite result is left behind.
            calcValue = 0;
            valid = false;
            return;
        }
        // Summed in 64 bits so that three large int values cannot overflow.
        const long long sum =
            static_cast<long long>(links[1]->value) + links[2]->value + links[3]->value;
        const double mean = static_cast<double>(static_cast<long double>(sum) / 3);
        // Sources 100, 110 and 120 have the mean 110; with links[4] at 190 the result is 220.
        calcValue = static_cast<double>(static_cast<long double>(mean) * 380 / links[4]->value);
        // Written as a negated comparison so that NaN is refused too; converting an out-of-range
        // double to int would be undefined.
        if (!(std::fabs(calcValue) < 2147483648.0)) {
            calcValue = 0;
            valid = false;
            return;
        }
        value = static_cast<int>(calcValue);
        links[0]->value = value;
    }
    // Tests the unrounded calcValue, so a fraction above max fails even when the truncated value
    // equals max.
    valid = min <= calcValue && calcValue <= max;
}

// --- TBitPar ----------------------------------------------------------------------------------

void TBitPar::Init(std::uint8_t tip_, int number_) {
    TPar::Init(tip_, number_);
    bit = 0;
    good = 0;
}

// Not a bit extraction: bit 0 always reads 1, bit 1 reads whether the byte is non-zero.
void TBitPar::SetValue(std::span<const std::uint8_t, 2> bytes) {
    raw = bytes[0];
    value = (bit == 0 || (bit == 1 && raw != 0)) ? 1 : 0;
    valid = value == good;
}

bool TBitPar::Check(int) const {
    return value == good;
}

int TBitPar::GetNum() const {
    // Gives the number of the owning parameter, or -1 without an owner.
    return owner ? owner->number : -1;
}

std::string TBitPar::GetName() const {
    return msg == 0 ? name : ErrorCode(msg) + " " + name;
}

std::string TBitPar::GetShort() const {
    return msg == 0 ? short_ : ErrorCode(msg) + short_;
}

// --- TEvPar -----------------------------------------------------------------------------------

void TEvPar::Init(std::uint8_t tip_, int number_) {
    TPar::Init(tip_, number_);
    kod = 0;
}

// --- helpers ----------------------------------------------------------------------------------

std::string TwoDigits(std::uint8_t b) {
    return (b < 10 ? "0" : "") + IntText(b);
}

std::string IntText(int v) {
    return std::to_string(v);
}

std::string_view GroupName(int gr) {
    // Groups count from 1; any other number gives an empty view.
    if (gr >= 1 && gr <= static_cast<int>(std::size(kGroups)))
        return kGroups[gr - 1];
    return {};
}

std::string ValueText(const TPar& par) {
    switch (par.obr) {
    case 11:
        return FromTable(kOnOff, par.value);
    case 12:
        return Rotation(par.value);
    case 13:
        // Uses raw because the two bytes must be shown separately, whatever value holds.
        return ByteParts(par.raw, ":");
    case 14:
        return ByteParts(par.raw, ".");
    case 15:
        return FromTable(kControl, par.value);
    case 16:
        return FromTable(kTms, par.value);
    case 19:
        return FromTable(kModes, par.value);
    default:
        return IntText(par.value);
    }
}

} // namespace info
