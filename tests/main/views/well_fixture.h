#pragma once
// A program folder with the charting station's description and a started database, and ways to
// file records of one station block directly.
#include "main/store/O_dm.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/well_station.h"

#include <memory>
#include <string>

namespace viewstest {

inline platform::DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return {y, mo, d, h, mi, s, ms};
}

// Buffer section of a generated record's code.
int BufferOf(const testsupport::GenRecord& r);

class WellStation {
public:
    explicit WellStation(const std::string& description = testsupport::WellDescription());

    // Files a record of block `blok` (pad 12, well 3) at `dt` with the bytes of `r`.
    void Add(int blok, const platform::DateTime& dt, const testsupport::GenRecord& r);
    // Files a record with the stored text as given.
    void AddText(int blok, const platform::DateTime& dt, int idBuf, const std::string& buf);

    platform::sql::Filter BlockFilter(int blok) const;

    testsupport::ProgramFolder folder;
    std::unique_ptr<testsupport::InfoDatabase> db;
    int ksu = 0; // controller 1, PO 205
    int Id_skv = 0;
};

} // namespace viewstest
