// The import engine on damaged accumulated-information files: the input is a file. Its first
// half of blocks is imported in one run and its second half in another, as two downloads come,
// then both again under other names in one run, as copies. Each file must be archived unchanged
// and leave only well-formed rows whose first byte is the file's; the halves of cut records left
// waiting must be the files' own bytes, a few at most per place; copies must leave the incoming
// folder and add no record and no waiting half. The description and the database are made once per
// process: the database lives in memory, and each input is undone by rolling back a savepoint
// around it.
#include "main/store/Fragments.h"
#include "main/store/Import.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/station_file.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace info;
using testsupport::StationDescription;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::optional<Bytes> FromHex(const std::string& text) {
    if (text.size() % 2 != 0 || text.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return std::nullopt;
    Bytes bytes;
    for (std::size_t i = 0; i < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

BlockHeader HeaderAt(const Bytes& file, std::size_t block) {
    return DecodeHeader(
        std::span<const std::uint8_t, kHeaderSize>(file.data() + block * kBlockSize, kHeaderSize));
}

// Data bytes of a block from `m` on, page bytes left out: to the block end, or `limit` bytes up
// to the wrap point (a block's first bytes).
Bytes DataBytes(const Bytes& file, std::size_t block, int m, std::size_t limit = kDataSize) {
    const BlockHeader h = HeaderAt(file, block);
    const std::uint8_t* data = file.data() + block * kBlockSize + kHeaderSize;
    Bytes out;
    for (int p = m; p < kDataSize && out.size() < limit; ++p) {
        const int address = ByteAddress(h, p);
        if (limit < static_cast<std::size_t>(kDataSize) && address != CarryKey(h.base + p))
            break;
        if (!IsPageByte(address))
            out.push_back(data[p]);
    }
    return out;
}

// Files in memory too, where the machine has a folder for it.
std::optional<testsupport::ScopedEnv> FilesInMemory() {
    std::error_code ec;
    if (std::getenv("TMPDIR") != nullptr || !fs::is_directory("/dev/shm", ec))
        return std::nullopt;
    return std::optional<testsupport::ScopedEnv>(std::in_place, "TMPDIR", "/dev/shm");
}

// Keeps the line the window would stay open with.
struct LineView : testsupport::NullImportView {
    std::string red;
    void ShowStatus(std::string_view text, MsgColor color) override {
        if (color == MsgColor::Red)
            red = text;
    }
};

struct Station {
    std::optional<testsupport::ScopedEnv> tmp = FilesInMemory();
    testsupport::ProgramFolder folder{StationDescription()};
    TCfg cfg{folder.programPath().string()};
    TDM dm;
    LineView view;
    std::set<int> bufIds{kUnknownBufId};
    CodeTable codes{cfg};
    std::map<int, Bytes> files;     // Id_file to the bytes of the files of this input
    std::vector<const Bytes*> read; // the files of this input read so far

    std::optional<platform::sql::Statement> rows, fragments, waiting, count;
    std::optional<Importer> importer; // its record codes are taken from the description once

    Station() {
        for (const auto& b : cfg.Bufs)
            bufIds.insert(b->number);
        dm.OpenFile(":memory:");
        importer.emplace(dm, cfg, view);
        importer->InFolder = cfg.InDir;
        auto& db = dm.Db();
        rows.emplace(db.prepare("SELECT Id_buf, Buf, AdrSrc, Id_file, DT FROM ed_blok"));
        fragments.emplace(db.prepare("SELECT Dev, Log, Pzu, Typ, Kind, Adr, Bytes, AdrFirst, "
                                     "Id_file, AdrSrc FROM ed_fragment"));
        // What waits, whichever copy of a file brought it: a copy read under another name may
        // retire a half and bring the same half again.
        waiting.emplace(db.prepare(
            "SELECT group_concat(f, ',') FROM (SELECT Dev || '/' || Log || '/' || Pzu || '/' || "
            "Typ || '/' || Kind || '/' || Adr || ':' || Bytes || ':' || ifnull(AdrFirst, '') || "
            "':' || ifnull(AdrSrc, '') AS f FROM ed_fragment ORDER BY f)"));
        count.emplace(db.prepare("SELECT count(*) FROM ed_blok"));
    }

    // One run over `named` files. A file with the bytes of one read before is a copy: it leaves
    // the incoming folder, named in the window, and adds nothing.
    void Import(const std::vector<std::pair<std::string, const Bytes*>>& named) {
        for (const auto& [name, bytes] : named) {
            std::ofstream out(fs::path(cfg.InDir) / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes->data()),
                      static_cast<long>(bytes->size()));
        }
        view.red.clear();
        const bool closes = importer->AssembleData();
        const bool copies = std::any_of(named.begin(), named.end(), [&](const auto& file) {
            return std::count_if(read.begin(), read.end(),
                                 [&](const Bytes* b) { return *b == *file.second; }) > 0 ||
                   std::count_if(named.begin(), named.end(), [&](const auto& other) {
                       return *other.second == *file.second;
                   }) > 1;
        });
        fuzz::expect(closes || view.red.find("не содерж") != std::string::npos ||
                         (copies && view.red.find("Копи") != std::string::npos),
                     "the run ends normally, or names files without records or copies");
        fuzz::expect(fs::is_empty(cfg.InDir), "the files read to their end are archived");
        const std::vector<FileRow> rows = dm.FilesWithTag(0);
        for (const auto& file : named) {
            const std::string& name = file.first;
            const Bytes* bytes = file.second;
            if (std::any_of(read.begin(), read.end(), [&](const Bytes* b) { return *b == *bytes; }))
                continue; // a copy
            read.push_back(bytes);
            const auto row = std::find_if(rows.begin(), rows.end(),
                                          [&](const FileRow& r) { return r.Name == name; });
            fuzz::expect(row != rows.end(), "the file is registered");
            const fs::path archived = fs::path(cfg.ArcinDir) / row->Arc;
            std::ifstream in(archived, std::ios::binary);
            const Bytes kept{std::istreambuf_iterator<char>(in), {}};
            fuzz::expect(kept == *bytes, "the archive copy is the file");
            files[row->Id_file] = *bytes;
        }
        for (const FileRow& row : rows)
            fs::remove(fs::path(cfg.ArcinDir) / row.Arc);
        CheckRows();
        CheckFragments();
    }

    void CheckRows() {
        platform::sql::Statement& q = *rows;
        while (q.step()) {
            CheckRow(static_cast<int>(q.getInt(0)), q.getText(1), q.getInt(2),
                     static_cast<int>(q.getInt(3)), q.getDateTime(4).has_value());
        }
        q.reset();
    }

    // The bytes of the input's file `fileId`, where `adrSrc` is a data byte.
    const Bytes& FileOf(int fileId, std::int64_t adrSrc, const char* known,
                        const char* dataByte) const {
        const auto file = files.find(fileId);
        fuzz::expect(file != files.end(), known);
        fuzz::expect(adrSrc % kBlockSize >= kHeaderSize &&
                         static_cast<std::size_t>(adrSrc) < file->second.size(),
                     dataByte);
        return file->second;
    }

    void CheckRow(int bufId, const std::string& text, std::int64_t adrSrc, int fileId,
                  bool dated) const {
        fuzz::expect(bufIds.count(bufId) == 1, "a known buffer id");
        const std::size_t chars = text.size();
        fuzz::expect(chars >= 2 && chars <= kMaxBufChars, "Buf length");
        const std::optional<Bytes> buf = FromHex(text);
        fuzz::expect(buf.has_value(), "Buf is upper-case hex");
        if (bufId == kUnknownBufId)
            fuzz::expect(chars <= 200, "at most 100 stray bytes in a row");
        // A record may begin in a block anywhere in its file, even in another file than the one
        // that brought its rest; its first byte is a data byte of that file.
        const Bytes& bytes = FileOf(fileId, adrSrc, "the row's file is one of the input's",
                                    "AdrSrc at a data byte of the file");
        fuzz::expect(bytes[static_cast<std::size_t>(adrSrc)] == buf->front(),
                     "AdrSrc at the row's first byte");
        fuzz::expect(dated, "a date");
    }

    // Every waiting half is bytes of the input's files, at its place, brought there once by its
    // file; a few at most per place.
    void CheckFragments() {
        platform::sql::Statement& q = *fragments;
        std::map<std::tuple<int, int, int, int, int, int>, std::set<std::string>> places;
        const auto longest = static_cast<std::size_t>(codes.LongestRecord());
        while (q.step()) {
            const MemoryKey memory{static_cast<int>(q.getInt(0)), static_cast<int>(q.getInt(1)),
                                   static_cast<int>(q.getInt(2)), static_cast<int>(q.getInt(3))};
            const int kind = static_cast<int>(q.getInt(4));
            const int adr = static_cast<int>(q.getInt(5));
            const std::optional<Bytes> bytes = FromHex(q.getText(6));
            fuzz::expect(kind == 0 || kind == 1, "a fragment is a tail or a head");
            fuzz::expect(adr >= 0 && adr <= 0xFFFF, "a 16-bit place");
            // A tail is less than a record; a head is the rest of one and the record after it.
            const std::size_t most = kind == 0 ? std::max<std::size_t>(longest, 11) - 1
                                               : longest - 1 + std::max<std::size_t>(longest, 11);
            fuzz::expect(bytes && !bytes->empty() && bytes->size() <= most,
                         "a fragment is no longer than a half can be");
            auto& place = places[{memory.dev, memory.log, memory.pzu, memory.type, kind, adr}];
            fuzz::expect(place.insert(q.getText(6) + "/" + q.getText(8)).second,
                         "no file brings a fragment twice");
            fuzz::expect(place.size() <= FragmentStore::kKeptPerKey, "a few per place");
            if (kind == 0)
                CheckTail(memory, adr, *bytes, static_cast<int>(q.getInt(7)),
                          static_cast<int>(q.getInt(8)), q.getInt(9));
            else
                CheckHead(memory, adr, *bytes);
        }
        q.reset();
    }

    void CheckTail(const MemoryKey& memory, int adr, const Bytes& bytes, int first, int fileId,
                   std::int64_t adrSrc) const {
        const Bytes& data = FileOf(fileId, adrSrc, "a tail's file is one of the input's",
                                   "a tail starts at a data byte of its file");
        const auto block = static_cast<std::size_t>(adrSrc / kBlockSize);
        const BlockHeader h = HeaderAt(data, block);
        const int m = static_cast<int>(adrSrc % kBlockSize) - kHeaderSize;
        fuzz::expect(MemoryKey::Of(h) == memory, "a tail is of its block's memory");
        fuzz::expect(first == ByteAddress(h, m), "a tail's first address");
        fuzz::expect(adr == CarryKey(ByteAddress(h, kDataSize - 1) + 1), "a tail's place");
        fuzz::expect(bytes == DataBytes(data, block, m), "a tail is its block's last bytes");
        fuzz::expect(codes.Find(bytes.front()) && InCodeRange(memory.dev, bytes.front()),
                     "a tail starts with a record code");
    }

    void CheckHead(const MemoryKey& memory, int adr, const Bytes& bytes) const {
        for (const auto& [id, data] : files) {
            for (std::size_t block = 0; (block + 1) * kBlockSize <= data.size(); ++block) {
                const BlockHeader h = HeaderAt(data, block);
                if (MemoryKey::Of(h) == memory && ByteAddress(h, 0) == adr &&
                    DataBytes(data, block, 0, bytes.size()) == bytes)
                    return;
            }
        }
        fuzz::fail("a head is a block's first bytes");
    }

    std::string Waiting() { return Single(*waiting); }
    std::string Records() { return Single(*count); }

    static std::string Single(platform::sql::Statement& q) {
        const std::string value = q.step() ? q.getText(0) : std::string();
        q.reset();
        return value;
    }
};

// Each of the comma-separated items of `part` is one of `whole`.
bool Within(const std::string& part, const std::string& whole) {
    std::set<std::string> items;
    std::stringstream all(whole);
    for (std::string item; std::getline(all, item, ',');)
        items.insert(item);
    std::stringstream some(part);
    for (std::string item; std::getline(some, item, ',');) {
        if (!items.contains(item))
            return false;
    }
    return true;
}

Station& TheStation() {
    static Station station;
    return station;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Station& s = TheStation();
    const platform::sql::Transaction undo(s.dm.Db()); // rolled back: never committed
    s.files.clear();
    s.read.clear();
    const std::size_t half = size / kBlockSize / 2 * kBlockSize;
    const Bytes first(data, data + half), second(data + half, data + size);
    s.Import({{"a", &first}});
    s.Import({{"b", &second}});
    const std::string records = s.Records();
    const std::string waiting = s.Waiting();
    s.Import({{"a2", &first}, {"b2", &second}});
    fuzz::expect(s.Records() == records, "files read again add no record");
    // Read again, files bring no half; a proven join may still take one that waited.
    fuzz::expect(Within(s.Waiting(), waiting), "files read again leave nothing new waiting");
    return 0;
}
