#pragma once
// A small station database for the tree and main-window tests.
#include "main/store/O_dm.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <memory>

namespace testsupport {

platform::DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0);

// Adds a pad row directly (the import would reuse the first pad of a number).
int addPad(info::TDM& dm, int number, const std::string& name = "Куст");
int addWell(info::TDM& dm, int idKust, int number, const std::string& name = "Скважина");
void addRecord(info::TDM& dm, int idSkv, int idBlok, int idBuf, const platform::DateTime& dt);

// The station used by several tests:
//   Куст 12 / Скважина 3: КСУ №1 (PO 105) with records 01.02.2010 12:30:05 and 03.02.2010
//                        00:00:00 plus an earlier type-255 row; ПЧ №2 (PO 110), one record
//                        Скважина 7: no records
//   Резерв. Куст 0 / Резерв.  Скважина 0: a block of device 99 (PO 300) with type-255 rows only
//   Куст 5 twice (the second one empty).
struct Station {
    int pad12, well3, well7, pad0, well0, pad5a, pad5b;
    int ksu, pch, odd;
};
Station buildStation(info::TDM& dm);

// A data module started on `dataDir` (created when missing).
std::unique_ptr<info::TDM> startDm(const std::filesystem::path& dataDir);

} // namespace testsupport
