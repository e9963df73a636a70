#include "main/store/Import.h"

#include "link/StationFile.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "platform/codec.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/sha256.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace info {

// ---------------------------------------------------------------- files

namespace {

// Reads exactly `out.size()` bytes at `offset`; a short file or a read error throws.
void ReadAt(int fd, std::int64_t offset, std::span<std::uint8_t> out) {
    const std::int64_t n = platform::readAt(fd, offset, out);
    if (n < 0)
        throw std::system_error(errno, std::generic_category(), "read");
    if (static_cast<std::size_t>(n) < out.size())
        throw std::runtime_error("unexpected end of file");
}

// The link programs keep their run counter and place files beside the station files: they hold
// no records by their nature and go to the archive without a word.
bool CompanionFile(std::string_view name) {
    const std::string key = platform::upperUtf8(name);
    return key == "INDEX.DAT" || key.starts_with("SETUP_");
}

// SHA-256 of the file's `size` bytes.
std::string ContentHash(int fd, std::int64_t size) {
    platform::Sha256 hash;
    std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
    for (std::int64_t at = 0; at < size;) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(size - at, static_cast<std::int64_t>(chunk.size())));
        ReadAt(fd, at, std::span(chunk).first(n));
        hash.add(std::span(chunk).first(n));
        at += static_cast<std::int64_t>(n);
    }
    return hash.hex();
}

} // namespace

// ---------------------------------------------------------------- the run

namespace {
constexpr std::string_view kMissingFolder = "Папка не найдена: ";
constexpr std::chrono::milliseconds kGroupCommit{500};

std::string ListText(std::string_view one, std::string_view several,
                     const std::vector<std::string>& names) {
    std::string text(names.size() == 1 ? one : several);
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : ", ") + names[i];
    return text;
}

// What the window keeps open for: links it left in the folder, files (archived as the others)
// that held no record, which would otherwise pass for imported data, and copies of files read
// before, which add nothing.
std::string LeftOverText(const std::vector<fs::path>& links,
                         const std::vector<std::string>& noRecords,
                         const std::vector<std::string>& copies) {
    std::vector<std::string> parts;
    if (!links.empty()) {
        std::vector<std::string> names;
        for (const fs::path& link : links)
            names.push_back(link.string());
        parts.push_back(ListText("Ссылка не принята и оставлена в папке: ",
                                 "Ссылки не приняты и оставлены в папке: ", names));
    }
    if (!noRecords.empty()) {
        parts.push_back(
            ListText("Файл не содержит записей: ", "Файлы не содержат записей: ", noRecords));
    }
    if (!copies.empty()) {
        parts.push_back(
            ListText("Копия уже принятого файла: ", "Копии уже принятых файлов: ", copies));
    }
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}
} // namespace

std::string DescriptionProblem(const std::string& descriptionFile) {
    std::error_code ec;
    if (!fs::is_regular_file(descriptionFile, ec))
        return "Остутствует файл конфигураци: " + descriptionFile;
    return "В файле конфигурации нет описания записей: " + descriptionFile;
}

Importer::Importer(TDM& dm, const TCfg& cfg, ImportView& view)
    : dm_(dm), cfg_(cfg), view_(view), codes_(cfg),
      scanner_(codes_, fragments_, *this, *this, this) {}

Importer::~Importer() = default;

bool Importer::AssembleData() {
    Tag = 0;
    view_.ShowStatus(".. идет процесс сборки данных", MsgColor::Black);
    std::error_code ec;
    if (!fs::is_directory(InFolder, ec)) {
        view_.ShowStatus(std::string(kMissingFolder) + InFolder, MsgColor::Red);
        return false;
    }
    // Without record types nothing would be recognised, and the files would go to the archive
    // as if imported: they stay where they are until there is a description.
    if (cfg_.Bufs.empty()) {
        view_.ShowStatus(DescriptionProblem(cfg_.DescriptionFile), MsgColor::Red);
        return false;
    }
    std::vector<fs::path> links;
    noRecords_.clear();
    copies_.clear();
    ImportFiles(ListImportFiles(InFolder, &links));
    view_.ShowEndTime();
    if (!NormalizeData())
        return false;
    const std::vector<std::string> copies = ArchiveCopies();
    if (links.empty() && noRecords_.empty() && copies.empty())
        return true;
    // The window stays open with the line, so that the operator sees what was left.
    view_.ShowStatus(LeftOverText(links, noRecords_, copies), MsgColor::Red);
    return false;
}

// Each file is its own savepoint (an error undoes that file alone), inside a transaction that
// is committed about every kGroupCommit and at the end: a commit costs the disk's syncs, which
// would otherwise cost more than a small file's records. Nothing is archived before its records
// are committed, so a run cut short leaves the uncommitted files in the incoming folder.
void Importer::ImportFiles(const std::vector<fs::path>& files) {
    using Clock = std::chrono::steady_clock;
    // What waits in the database is read afresh each run: a run that ended by an error leaves
    // the store ahead of what its rollback kept.
    fragments_.Clear();
    fragmentTable_.emplace(dm_.Db(), fragments_);
    std::optional<platform::sql::Transaction> group;
    auto since = Clock::now();
    try {
        for (const fs::path& file : files) {
            if (!group) {
                group.emplace(dm_.Db());
                since = Clock::now();
            }
            ImportFile(file);
            if (StopAll)
                break;
            if (Clock::now() - since >= kGroupCommit) {
                group->commit();
                group.reset();
            }
        }
        if (group)
            group->commit();
    } catch (...) {
        // The failed file is undone already; what the files before it wrote is kept.
        if (group) {
            try {
                group->commit();
            } catch (...) {
            }
        }
        fragmentTable_.reset();
        throw;
    }
    fragmentTable_.reset(); // its statements go before the connection can
}

void Importer::ImportFile(const fs::path& path) {
    view_.ShowStatus("Следующий файл...", MsgColor::Black);
    FilePath = path.string();
    const platform::UniqueFd fd = stationlink::OpenForImport(path);
    const auto status = fd.valid() ? platform::fileStatus(fd.get()) : std::nullopt;
    if (!status)
        return; // stays in the folder, unchanged, for the next run
    const auto size = static_cast<std::int64_t>(status->size);
    view_.ShowFile(FilePath + " (" + std::to_string(size) + ")",
                   static_cast<int>(size / kBlockSize));
    const std::string name = path.filename().string();
    const platform::DateTime fileTime = platform::DateTime::fromTimeT(status->modified);

    platform::sql::Transaction transaction(dm_.Db());
    const TDM::WellKeyScope wellKeys(dm_); // ends before a rollback
    TDM::PeriodScope periods(dm_);
    // A file is known by its contents, under any name: Plimo's names start again after every
    // import, and download sizes and times repeat.
    const std::string hash = ContentHash(fd.get(), size);
    fileId_ = dm_.FindFileByContent(hash);
    const std::optional<FileRow> known =
        fileId_ >= 0 ? dm_.File(fileId_) : std::optional<FileRow>();
    ++Tag;
    StopFile = false;
    if (known && known->Tag != 2) {
        // Read to its end before: everything it holds was taken then (its records, and its
        // halves of cut records, joined since or waiting). The file itself waits for the
        // archive when a run ended before moving it; any other is a copy.
        if (known->Tag != 1 || platform::upperUtf8(known->Name) != platform::upperUtf8(name))
            copies_.emplace_back(fileId_, path);
        return;
    }
    if (known && known->Name != name)
        dm_.SetFileName(fileId_, name); // its reading was cut short under another name
    if (fileId_ < 0)
        fileId_ = dm_.AddFile(name, size, fileTime, platform::DateTime::now(), 2, hash);
    scanner_.BeginFile(fileId_);
    recordsOfFile_ = 0;
    ReadBlocks(fd.get(), size);
    scanner_.EndFile();
    const bool empty = recordsOfFile_ == 0 && !fragments_.Added() && !CompanionFile(name);
    fragmentTable_->Save();
    if (!StopFile)
        dm_.SetFileTag(fileId_, 1);
    periods.Flush();
    transaction.commit();
    if (empty && !StopFile)
        noRecords_.push_back(name);
    StopFile = false;
}

void Importer::ReadBlocks(int fd, std::int64_t size) {
    std::array<std::uint8_t, kBlockSize> block{};
    int progress = 0;
    for (std::int64_t offset = 0; offset < size && !StopFile; offset += kBlockSize) {
        view_.ShowStatus("Адрес " + std::to_string(offset), MsgColor::Black);
        if (offset + kHeaderSize > size)
            return;
        ReadAt(fd, offset, std::span(block).first<kHeaderSize>());
        const BlockHeader header = DecodeHeader(std::span(block).first<kHeaderSize>());
        if (KnownDevice(header.Dev)) {
            if (offset + kBlockSize > size)
                return; // a partial block at the end
            const std::optional<int> found = dm_.FindBlok(header.Dev, header.Log);
            blockId_ = found
                           ? *found
                           : dm_.AddBlok(header.Dev, header.Log, SkafText(header.type), header.PO);
            block_ = MemoryKey::Of(header);
            fragmentTable_->Need(block_);
            ReadAt(fd, offset + kHeaderSize, std::span(block).subspan<kHeaderSize>());
            scanner_.ScanBlock(header, std::span(block).subspan<kHeaderSize>(), offset);
        }
        view_.ShowProgress(++progress);
        view_.Pump();
    }
}

// A record joined at the end of a file may come from another device's block than the last one
// read; both of its halves are of one station block.
int Importer::BlockOf(const MemoryKey& memory) {
    if (memory.dev == block_.dev && memory.log == block_.log)
        return blockId_;
    const std::optional<int> found = dm_.FindBlok(memory.dev, memory.log);
    return found ? *found : dm_.AddBlok(memory.dev, memory.log, SkafText(memory.type), 0);
}

bool Importer::Any(const MemoryKey& memory, const platform::DateTime& after,
                   const platform::DateTime& upTo,
                   const std::function<bool(int address, std::string_view buf)>& each) {
    const std::optional<int> blok = dm_.FindBlok(memory.dev, memory.log);
    if (!blok)
        return false;
    return dm_.AnyEd(*blok, memory.pzu, after, upTo,
                     [&](int adrPzu, const platform::DateTime& dt, std::string_view buf) {
                         const platform::DateTime at = WholeSeconds(dt);
                         return after < at && !(upTo < at) && each(adrPzu + 1, buf);
                     });
}

bool Importer::Holds(const MemoryKey& memory, int address, const platform::DateTime& date,
                     std::string_view buf) {
    const std::optional<int> blok = dm_.FindBlok(memory.dev, memory.log);
    return blok && dm_.HoldsEd(*blok, memory.pzu, address - 1, date, buf);
}

void Importer::Store(const FoundRecord& r) {
    if (r.bufId != kUnknownBufId)
        ++recordsOfFile_;
    dm_.AddEd(r.fileId, r.pad, r.well, BlockOf(r.memory), r.bufId, r.pzu, r.adrPzu, r.dt, r.adrSrc,
              r.buf);
}

bool Importer::NormalizeData() {
    if (Tag > 0) {
        view_.ShowStatus("Нормализация данных", MsgColor::Black);
        view_.ShowProgressFull();
        view_.ShowStatus("Данные приняты", MsgColor::Blue);
        view_.ShowAccepted();
    }
    const std::vector<FileRow> rows = dm_.FilesWithTag(1);
    // The archive is Info's own folder: made again when it went missing.
    std::error_code ec;
    if (!rows.empty() && !fs::is_directory(cfg_.ArcinDir, ec) &&
        !fs::create_directory(cfg_.ArcinDir, ec)) {
        view_.ShowStatus(std::string(kMissingFolder) + cfg_.ArcinDir, MsgColor::Red);
        return false;
    }
    // The files move first, then their rows are marked in one transaction (one commit for the
    // run, not two per file). A run cut short between the two leaves rows marked 1 whose files
    // are archived already: the next run finds no such file and marks them.
    std::vector<std::pair<int, std::string>> archived;
    for (const FileRow& row : rows) {
        if (!PlainFileName(row.Name))
            continue; // a name from the table is never joined into a path unless plain
        const std::string stem = std::to_string(row.Id_file);
        const auto arc =
            MoveToArchive(platform::resolveNoCase(cfg_.InDir, row.Name), cfg_.ArcinDir, stem);
        archived.emplace_back(row.Id_file, arc ? *arc : stem + ".arc");
        view_.Pump(); // a day's downloads are hundreds of files
    }
    platform::sql::Transaction marks(dm_.Db());
    for (const auto& [id, arc] : archived) {
        dm_.SetFileArc(id, arc);
        dm_.SetFileTag(id, 0);
    }
    marks.commit();
    return true;
}

// Copies go where the file they copy went, which keeps its bytes: there they are removed.
std::vector<std::string> Importer::ArchiveCopies() {
    std::error_code ec;
    if (!copies_.empty() && !fs::is_directory(cfg_.ArcinDir, ec))
        fs::create_directory(cfg_.ArcinDir, ec);
    std::vector<std::string> names;
    for (const auto& [fileId, path] : copies_) {
        MoveToArchive(path, cfg_.ArcinDir, std::to_string(fileId));
        // The run counter and the place file repeat their bytes by nature.
        if (!CompanionFile(path.filename().string()))
            names.push_back(path.filename().string());
        view_.Pump();
    }
    copies_.clear();
    return names;
}

} // namespace info
