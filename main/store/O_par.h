#pragma once
// Parameters of the station description: one named quantity of a station record each.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace info {

// Base of the parameter family; the configuration object owns every instance.
class TPar {
public:
    TPar() = default;
    TPar(const TPar&) = delete;
    TPar& operator=(const TPar&) = delete;
    virtual ~TPar() = default;

    virtual void Init(std::uint8_t tip, int number);
    // The decoder always hands two bytes; most kinds use only the first.
    virtual void SetValue(std::span<const std::uint8_t, 2> bytes);
    virtual int GetValue() const { return value; }
    virtual bool Check(int v) const;
    virtual int GetNum() const { return number; }
    virtual std::string BitText(int pos) const;
    virtual std::string GetName() const;
    virtual std::string GetShort() const;

    // Shown at the current access level: not the user level, or marked visible to users.
    bool Shown() const;

    std::uint8_t tip = 0; // 0 TPar, 1 TAnPar, 2 TBitPar, 3 TEvPar, 5 TCalcPar
    int number = 0;
    std::string name;
    std::string short_; // "short" of the description
    std::string ed;
    std::string frm;
    int msg = 0;
    std::uint8_t status = 0;
    bool valid = false;
    int obr = 0;
    int buf = 0;
    int raw = 0; // record bytes, high byte then low byte: 0..0xFFFF
    int value = 0;
    int gr = 0;
    std::array<TPar*, 8> links{}; // bit parameters of a word, or a TCalcPar's sources
    bool inProtocol = false;
    int counter = 0;
    bool userVisible = false;
};

// Measured value scaled by "obr", valid within [min, max].
class TAnPar : public TPar {
public:
    void Init(std::uint8_t tip, int number) override;
    void SetValue(std::span<const std::uint8_t, 2> bytes) override;
    // True when v lies OUT of the range.
    bool Check(int v) const override;
    std::string GetName() const override;
    std::string GetShort() const override;

    int min = 0;
    int max = 0;
};

// Value computed from other parameters (slot 0 receives it, 1..3 averaged, 4 the divisor).
class TCalcPar : public TAnPar {
public:
    void SetValue(std::span<const std::uint8_t, 2> bytes) override;

    double calcValue = 0;
};

// One bit of a status word; linked into slot `bit` of its owner word.
class TBitPar : public TPar {
public:
    void Init(std::uint8_t tip, int number) override;
    void SetValue(std::span<const std::uint8_t, 2> bytes) override;
    bool Check(int v) const override;
    // The owner word's number; -1 without an owner.
    int GetNum() const override;
    std::string GetName() const override;
    std::string GetShort() const override;

    TPar* owner = nullptr;
    int bit = 0;
    int good = 0;
    int bos = 0;
};

// Record code parameter: member 0 of a buffer.
class TEvPar : public TPar {
public:
    void Init(std::uint8_t tip, int number) override;

    int kod = 0;
};

// Value text of a parameter by its "obr".
std::string ValueText(const TPar& par);
// Decimal text of a byte, with a leading zero when it has one digit.
std::string TwoDigits(std::uint8_t b);
std::string IntText(int v);
// Name of group `gr` (1..9); empty for any other number.
std::string_view GroupName(int gr);

} // namespace info
