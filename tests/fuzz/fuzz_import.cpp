// The import engine on a damaged accumulated-information file: the input is the file. It is
// imported into a real database, must be archived unchanged, must leave only well-formed rows,
// and importing it again under another name must add no record.
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/station_file.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace info;
using testsupport::StationDescription;
namespace fs = std::filesystem;

namespace {

struct Station {
    testsupport::ProgramFolder folder{StationDescription()};
    TCfg cfg{folder.programPath().string()};
    std::unique_ptr<TDM> dm;
    testsupport::NullImportView view;
    std::set<int> bufIds{kUnknownBufId};
    int files = 0;

    Station() {
        for (const auto& b : cfg.Bufs)
            bufIds.insert(b->number);
        NewDatabase();
    }

    // A fresh database now and then keeps each run quick.
    void NewDatabase() {
        dm.reset();
        fs::remove(fs::path(cfg.DataDir) / "info.db");
        dm = std::make_unique<TDM>();
        dm->Start(cfg.DataDir, true);
        dm->Db().exec("PRAGMA synchronous = OFF"); // speed only; durability is not tested here
    }

    // Imports `bytes` as a new file; returns its Id_file.
    int Import(std::span<const std::uint8_t> bytes) {
        const std::string name = "mek" + std::to_string(++files) + ".dat";
        {
            std::ofstream out(fs::path(cfg.InDir) / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        }
        Importer importer(*dm, cfg, view);
        importer.InFolder = cfg.InDir;
        fuzz::expect(importer.AssembleData(), "the run ends normally");
        fuzz::expect(fs::is_empty(cfg.InDir), "the file read to its end is archived");
        const std::vector<FileRow> rows = dm->FilesWithTag(0);
        fuzz::expect(!rows.empty() && rows.back().Name == name, "the file is registered");
        const fs::path archived = fs::path(cfg.ArcinDir) / rows.back().Arc;
        std::ifstream in(archived, std::ios::binary);
        const std::vector<std::uint8_t> kept{std::istreambuf_iterator<char>(in), {}};
        fuzz::expect(std::equal(kept.begin(), kept.end(), bytes.begin(), bytes.end()),
                     "the archive copy is the file");
        fs::remove(archived);
        return rows.back().Id_file;
    }

    void CheckRows(int fileId, std::size_t fileSize) {
        dm->ForEachEd(platform::sql::Filter().eq("Id_file", std::int64_t{fileId}),
                      [&](const EdRow& row) { CheckRow(row, fileSize); });
    }

    void CheckRow(const EdRow& row, std::size_t fileSize) const {
        fuzz::expect(bufIds.count(row.Id_buf) == 1, "a known buffer id");
        const std::size_t chars = row.Buf.size();
        fuzz::expect(chars >= 2 && chars % 2 == 0 && chars <= kMaxBufChars, "Buf length");
        fuzz::expect(row.Buf.find_first_not_of("0123456789ABCDEF") == std::string::npos,
                     "Buf is upper-case hex");
        if (row.Id_buf == kUnknownBufId)
            fuzz::expect(chars <= 200, "at most 100 stray bytes in a row");
        // A record may continue in a block anywhere in the file; its first byte is a data byte.
        fuzz::expect(row.AdrSrc % kBlockSize >= kHeaderSize &&
                         static_cast<std::size_t>(row.AdrSrc) < fileSize,
                     "AdrSrc at a data byte of the file");
        fuzz::expect(row.DT.has_value(), "a date");
    }
};

Station& TheStation() {
    static Station station;
    return station;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Station& s = TheStation();
    if (s.files % 512 == 0)
        s.NewDatabase();
    const std::span<const std::uint8_t> bytes(data, size);
    const int fileId = s.Import(bytes);
    s.CheckRows(fileId, size);
    const std::int64_t records = s.dm->CountEd({});
    s.Import(bytes);
    fuzz::expect(s.dm->CountEd({}) == records, "a file read again adds no record");
    return 0;
}
