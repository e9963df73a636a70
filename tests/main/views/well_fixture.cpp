/*
 * Files records straight into the database, without an import run. A generated record gets its
 * buffer from its code and its bytes as stored hex, then takes the same path as a record given as
 * text.
 */
#include "tests/main/views/well_fixture.h"

namespace viewstest {

using namespace testsupport;

int BufferOf(const GenRecord& r) {
    switch (r.code) {
    case well::kParamKod:
        return well::kParamBuf;
    case well::kStartKod:
        return well::kStartBuf;
    case well::kFaultKod:
        return well::kFaultBuf;
    case well::kShortKod:
        return well::kShortBuf;
    default:
        return 0;
    }
}

WellStation::WellStation(const std::string& description) : folder(description) {
    db = std::make_unique<InfoDatabase>(folder.programPath());
    ksu = db->dm.AddBlok(0x36, 1, "БРИСЕЛ01", 205);
}

void WellStation::Add(int blok, const platform::DateTime& dt, const GenRecord& r) {
    AddText(blok, dt, BufferOf(r), StoredHex(r));
}

void WellStation::AddText(int blok, const platform::DateTime& dt, int idBuf,
                          const std::string& buf) {
    // Id_skv is read back from the first stored record and then kept; until then it is 0, so
    // BlockFilter is of use only after a record is filed.
    db->dm.AddEd(1, 12, 3, blok, idBuf, 0, 0, dt, 0, buf);
    if (!Id_skv)
        Id_skv = db->dm.FirstEd({})->Id_skv;
}

platform::sql::Filter WellStation::BlockFilter(int blok) const {
    return platform::sql::Filter()
        .eq("Id_skv", std::int64_t{Id_skv})
        .eq("Id_blok", std::int64_t{blok});
}

} // namespace viewstest
