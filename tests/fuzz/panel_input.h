#pragma once
// The panel's fuzz input: a description (set points, parameters of the modes, type lists) as
// a few bytes per record, the panel's state, then the controller's answer frame. The seed
// generator writes Mek's shipped tables in the same form.
#include "panel/MekTables.h"
#include "tests/fuzz/fuzz_input.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace fuzz {

enum : std::uint8_t { kSpacer = 1, kWord = 2, kHidden = 4 };

inline std::vector<std::uint8_t> EncodeTables(const panel::MekTables& t) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(t.setup.size())};
    for (const panel::SetupRecord& r : t.setup) {
        out.push_back(
            static_cast<std::uint8_t>((r.Spacer() ? kSpacer : 0) | (r.SizeSetup ? kWord : 0)));
        out.push_back(static_cast<std::uint8_t>(r.NumbSetup.value_or(0)));
    }
    out.push_back(static_cast<std::uint8_t>(t.par.size()));
    for (const panel::ParRecord& r : t.par) {
        out.push_back(static_cast<std::uint8_t>(r.Rejime));
        out.push_back(static_cast<std::uint8_t>(
            (r.Spacer() ? kSpacer : 0) | (r.SizePar ? kWord : 0) | (r.ToShow ? 0 : kHidden)));
        out.push_back(static_cast<std::uint8_t>(r.NumbPar));
    }
    out.push_back(static_cast<std::uint8_t>(t.motorTypes.size()));
    out.push_back(static_cast<std::uint8_t>(t.stationTypes.size()));
    return out;
}

inline panel::MekTables DecodeTables(Reader& r) {
    panel::MekTables t;
    for (int i = 0, n = r.u8(); i < n; ++i) {
        panel::SetupRecord s;
        const std::uint8_t flags = r.u8();
        const std::uint8_t number = r.u8();
        if (!(flags & kSpacer))
            s.NumbSetup = number;
        s.SizeSetup = flags & kWord;
        s.NameSetup = "s";
        t.setup.push_back(s);
    }
    for (int i = 0, n = r.u8(); i < n; ++i) {
        panel::ParRecord p;
        p.Rejime = static_cast<std::int16_t>(r.u8() % 8);
        const std::uint8_t flags = r.u8();
        p.NumbPar = r.u8();
        if (!(flags & kSpacer))
            p.NomPar = std::to_string(p.NumbPar);
        p.SizePar = flags & kWord;
        p.ToShow = !(flags & kHidden);
        p.NamePar = "p";
        t.par.push_back(p);
    }
    // In answer order, as the tables are read.
    std::ranges::stable_sort(t.par, [](const panel::ParRecord& a, const panel::ParRecord& b) {
        return a.Rejime != b.Rejime ? a.Rejime < b.Rejime : a.NumbPar < b.NumbPar;
    });
    for (int i = 0, n = r.u8() % 16; i < n; ++i)
        t.motorTypes.push_back({static_cast<std::int16_t>(i + 1), "vd"});
    for (int i = 0, n = r.u8() % 16; i < n; ++i)
        t.stationTypes.push_back("nork");
    t.errors.push_back({"E56", 56, std::nullopt});
    return t;
}

} // namespace fuzz
