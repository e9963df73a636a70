/*
 * Makes bare parameters for tests and keeps them alive. A test asks a Pool for words and bits and
 * joins them by raw pointer, as word links or buffer members, so the Pool has to outlive whatever
 * points into it. LevelGuard swaps the global access level for the length of a scope.
 */
#pragma once
// Hand-made parameters for unit tests of the description classes.
#include "main/store/Access.h"
#include "main/store/O_par.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace desc_test {

class Pool {
public:
    template <class T = info::TPar> T& make(int number, int buf = 1, int obr = 0) {
        auto p = std::make_unique<T>();
        p->Init(TipOf<T>(), number);
        p->buf = buf;
        p->obr = obr;
        // Taken before the move empties p; the object stays put on the heap, so the reference
        // holds when owned_ grows.
        T& ref = *p;
        owned_.push_back(std::move(p));
        return ref;
    }

    // A bit parameter linked into slot `bit` of `word`.
    info::TBitPar& bit(info::TPar& word, int number, int bit, std::string shortText, int gr = 6) {
        auto& b = make<info::TBitPar>(number);
        b.bit = bit;
        b.bos = word.number;
        b.owner = &word;
        b.short_ = std::move(shortText);
        b.gr = gr;
        b.userVisible = true;
        word.links[bit] = &b;
        return b;
    }

private:
    // Compares exact types, so a class derived from one of these falls through to 0, as TPar does.
    template <class T> static std::uint8_t TipOf() {
        if constexpr (std::is_same_v<T, info::TAnPar>)
            return 1;
        else if constexpr (std::is_same_v<T, info::TBitPar>)
            return 2;
        else if constexpr (std::is_same_v<T, info::TEvPar>)
            return 3;
        else if constexpr (std::is_same_v<T, info::TCalcPar>)
            return 5;
        else
            return 0;
    }

    std::vector<std::unique_ptr<info::TPar>> owned_;
};

inline std::array<std::uint8_t, 2> bytes(int b0, int b1 = 0) {
    return {static_cast<std::uint8_t>(b0), static_cast<std::uint8_t>(b1)};
}

// Sets the access level for one test and puts the old one back.
class LevelGuard {
public:
    explicit LevelGuard(std::uint8_t level) : old_(info::AccessLevel) { info::AccessLevel = level; }
    ~LevelGuard() { info::AccessLevel = old_; }

private:
    std::uint8_t old_;
};

} // namespace desc_test
