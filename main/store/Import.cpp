#include "main/store/Import.h"

#include "link/StationFile.h"
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "platform/codec.h"
#include "platform/file.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace info {

// ---------------------------------------------------------------- record codes

CodeTable::CodeTable(const TCfg& cfg) {
    for (int code = 0; code < 256; ++code) {
        int index = 0;
        if (!cfg.FindBuf(code, index))
            continue;
        const TBufPar& buf = *cfg.Bufs[static_cast<std::size_t>(index)];
        types_[static_cast<std::size_t>(code)] = RecordType{buf.number, buf.size, buf.size103};
    }
}

// ---------------------------------------------------------------- block scan

BlockScanner::BlockScanner(const CodeTable& codes, RecordSink& sink, ScanControl& control)
    : codes_(codes), sink_(sink), control_(control) {}

void BlockScanner::BeginFile() {
    for (CarrySlot& slot : slots_)
        slot.kind = SlotKind::Free;
    pending_.clear();
}

void BlockScanner::ScanBlock(const BlockHeader& header, std::span<const std::uint8_t> data,
                             long blockOffset) {
    if (data.size() < static_cast<std::size_t>(kDataSize))
        throw std::invalid_argument("a block holds 512 data bytes");
    header_ = header;
    blockOffset_ = blockOffset;
    extended_ = false;
    run_.assign(data.begin(), data.begin() + kDataSize);
    addresses_.resize(kDataSize);
    for (int m = 0; m < kDataSize; ++m)
        addresses_[static_cast<std::size_t>(m)] = ByteAddress(header, m);
    noRecordYet_ = true;
    leadingJoined_ = false;

    int L = header.base;
    for (std::size_t m = JoinCarriedRecord(); m < kDataSize; ++m) {
        if (control_.Stopped())
            return;
        if (header.wrap && static_cast<int>(m) > header.start)
            L = -header.start;
        if (IsPageByte(addresses_[m]))
            continue;
        const std::uint8_t code = run_[m];
        const RecordType* type = InCodeRange(header.Dev, code) ? codes_.Find(code) : nullptr;
        if (type == nullptr) {
            Stray(m);
            continue;
        }
        Candidate c = Examine(run_, addresses_, m, *type, record_);
        if (c.outcome == Candidate::NeedMore && !extended_ && ExtendFromHeadSlot(L + kDataSize))
            c = Examine(run_, addresses_, m, *type, record_);
        if (c.outcome == Candidate::NeedMore && !extended_) {
            CarryTail(m, L + kDataSize, *type);
            return; // the rest of the block belongs to the carried record
        }
        if (c.outcome != Candidate::Valid) {
            Stray(m);
            continue;
        }
        if (!pending_.empty()) {
            if (leadingJoined_)
                pending_.clear(); // leading bytes after the joined record, as the join leaves them
            else if (noRecordYet_)
                HandleLeading(m);
            else
                StoreUnknown();
        }
        leadingJoined_ = false;
        StoreRecord(record_, c.layout, *type, blockOffset_ + kHeaderSize + static_cast<long>(m),
                    addresses_[m]);
        m += c.span - 1;
    }
    // Leading bytes with no record after them: the memory's last record may end in them.
    if (noRecordYet_ && !pending_.empty())
        JoinTail(std::min(run_.size(), static_cast<std::size_t>(kDataSize)));
}

BlockScanner::Candidate BlockScanner::Examine(std::span<const std::uint8_t> bytes,
                                              std::span<const int> addresses, std::size_t from,
                                              const RecordType& type,
                                              std::vector<std::uint8_t>& record) {
    std::array<std::uint8_t, kWindowSize> window{};
    std::size_t n = 0;
    for (std::size_t pos = from; pos < bytes.size() && n < window.size(); ++pos) {
        if (!IsPageByte(addresses[pos]))
            window[n++] = bytes[pos];
    }
    const RecordLayout layout = RecognizeLayout(std::span(window).first(n));
    if (layout == RecordLayout::None)
        return {n == window.size() ? Candidate::Stray : Candidate::NeedMore};
    const int length = layout == RecordLayout::L104 ? type.size + 4 : type.size103;
    // A record that ed_blok.Buf cannot hold whole is not taken for one.
    if (length < MinRecordLength(layout) || StoredBufChars(layout, length) > kMaxBufChars)
        return {Candidate::Stray};
    record.resize(static_cast<std::size_t>(length));
    const std::size_t span = CopyRecord(bytes, addresses, from, record);
    if (span == 0)
        return {Candidate::NeedMore, layout};
    return {CheckRecord(record, layout) ? Candidate::Valid : Candidate::Stray, layout, span};
}

BlockScanner::CarrySlot* BlockScanner::FindSlot(SlotKind kind, int key) {
    for (CarrySlot& slot : slots_) {
        if (slot.kind == kind && slot.key == CarryKey(key))
            return &slot;
    }
    return nullptr;
}

BlockScanner::CarrySlot& BlockScanner::TakeSlot() {
    for (CarrySlot& slot : slots_) {
        if (slot.kind == SlotKind::Free)
            return slot;
    }
    return slots_[0];
}

bool BlockScanner::ExtendFromHeadSlot(int key) {
    CarrySlot* slot = FindSlot(SlotKind::Head, key);
    if (slot == nullptr)
        return false;
    run_.insert(run_.end(), slot->bytes.begin(), slot->bytes.end());
    addresses_.insert(addresses_.end(), slot->addresses.begin(), slot->addresses.end());
    slot->kind = SlotKind::Free;
    extended_ = true;
    return true;
}

void BlockScanner::CarryTail(std::size_t m, int key, const RecordType& type) {
    CarrySlot& slot = TakeSlot();
    slot.kind = SlotKind::Tail;
    slot.key = CarryKey(key);
    slot.offset = blockOffset_ + kHeaderSize + static_cast<long>(m);
    slot.type = &type;
    slot.bytes.assign(run_.begin() + static_cast<long>(m), run_.begin() + kDataSize);
    slot.addresses.assign(addresses_.begin() + static_cast<long>(m),
                          addresses_.begin() + kDataSize);
    pending_.clear();
}

// The block's first record follows stray bytes: they complete a record carried from the block
// before it in memory, or they are kept for the block after it.
void BlockScanner::HandleLeading(std::size_t m) {
    if (JoinTail(m))
        return;
    pending_.clear();
    CarrySlot& head = TakeSlot();
    head.kind = SlotKind::Head;
    head.key = CarryKey(addresses_[0]);
    head.offset = blockOffset_ + kHeaderSize;
    head.type = nullptr;
    head.bytes.assign(run_.begin(), run_.begin() + static_cast<long>(m));
    head.addresses.assign(addresses_.begin(), addresses_.begin() + static_cast<long>(m));
}

// The bytes carried in `tail` followed by this block's first m bytes, examined as one record.
BlockScanner::Candidate BlockScanner::ExamineJoined(const CarrySlot& tail, std::size_t m) {
    const auto mEnd = static_cast<long>(m);
    joinedRun_ = tail.bytes;
    joinedRun_.insert(joinedRun_.end(), run_.begin(), run_.begin() + mEnd);
    joinedAddresses_ = tail.addresses;
    joinedAddresses_.insert(joinedAddresses_.end(), addresses_.begin(), addresses_.begin() + mEnd);
    return Examine(joinedRun_, joinedAddresses_, 0, *tail.type, joined_);
}

// The block's first m bytes end the record carried from the block before it in memory, if one
// was carried: stored when the two make a record. False when none was carried.
bool BlockScanner::JoinTail(std::size_t m) {
    CarrySlot* tail = FindSlot(SlotKind::Tail, addresses_[0]);
    if (tail == nullptr)
        return false;
    pending_.clear();
    tail->kind = SlotKind::Free;
    const Candidate c = ExamineJoined(*tail, m);
    if (c.outcome == Candidate::Valid)
        StoreRecord(joined_, c.layout, *tail->type, tail->offset, tail->addresses[0]);
    return true;
}

// A record cut by the end of the block before this one in memory is completed from this block's
// first bytes before anything else is looked at: its continuation may hold bytes that pass for
// a record of their own, and no record needs to follow it. Returns where the scan goes on. When
// the join fails, the carried bytes stay for the block's leading bytes, as before.
std::size_t BlockScanner::JoinCarriedRecord() {
    CarrySlot* tail = FindSlot(SlotKind::Tail, addresses_[0]);
    if (tail == nullptr)
        return 0;
    const Candidate c = ExamineJoined(*tail, run_.size());
    if (c.outcome != Candidate::Valid)
        return 0;
    tail->kind = SlotKind::Free;
    pending_.clear();
    StoreRecord(joined_, c.layout, *tail->type, tail->offset, tail->addresses[0]);
    leadingJoined_ = true;
    return c.span - tail->bytes.size();
}

void BlockScanner::Stray(std::size_t m) {
    if (pending_.empty()) {
        pendingOffset_ = blockOffset_ + kHeaderSize + static_cast<long>(m);
        pendingAddress_ = addresses_[m];
    }
    pending_.push_back(run_[m]);
    if (pending_.size() > 100) {
        // Too long a run: dropped, and what follows is no longer the block's leading bytes. The
        // leading bytes may still end a record carried from the block before.
        if (noRecordYet_)
            JoinTail(m + 1);
        pending_.clear();
        noRecordYet_ = false;
        leadingJoined_ = false;
    }
    control_.Pump();
}

void BlockScanner::StoreUnknown() {
    FoundRecord row;
    row.bufId = kUnknownBufId;
    row.pzu = header_.Pzu;
    row.adrPzu = pendingAddress_ - 1;
    row.adrSrc = pendingOffset_;
    row.dt = platform::DateTime{2000, 1, 1, 0, 0, 0, 0};
    row.buf = HexText(pending_);
    pending_.clear();
    sink_.Store(row);
}

void BlockScanner::StoreRecord(std::span<const std::uint8_t> record, RecordLayout layout,
                               const RecordType& type, long adrSrc, int address) {
    FoundRecord row;
    row.pad = RecordPad(record, layout);
    row.well = RecordWell(record, layout);
    row.bufId = type.number;
    row.pzu = header_.Pzu;
    row.adrPzu = address - 1;
    row.adrSrc = adrSrc;
    row.dt = Stamp(ReadDate(record, layout));
    row.buf = StoredBuf(record, layout);
    pending_.clear();
    noRecordYet_ = false;
    sink_.Store(row);
    control_.Pump();
}

// The converter writes several records a second: they get 200 ms steps, up to 800.
platform::DateTime BlockScanner::Stamp(const RecordDate& d) {
    int msec = 0;
    if (header_.Dev == kDevConverter && d.hour == previous_.hour && d.minute == previous_.minute &&
        d.second == previous_.second)
        msec = previous_.msec < 800 ? previous_.msec + 200 : previous_.msec;
    previous_ = platform::DateTime{d.year, d.month, d.day, d.hour, d.minute, d.second, msec};
    return previous_;
}

// ---------------------------------------------------------------- files

namespace {

// Reads exactly `out.size()` bytes at `offset`; a short file or a read error throws.
void ReadAt(int fd, long offset, std::span<std::uint8_t> out) {
    const std::int64_t n = platform::readAt(fd, offset, out);
    if (n < 0)
        throw std::system_error(errno, std::generic_category(), "read");
    if (static_cast<std::size_t>(n) < out.size())
        throw std::runtime_error("unexpected end of file");
}

} // namespace

bool PlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::vector<fs::path> ListImportFiles(const fs::path& folder, std::vector<fs::path>* links) {
    std::vector<std::pair<std::string, fs::path>> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        // The folder may be shared: a link is never read through nor archived.
        std::error_code ec;
        const fs::file_type type = entry.symlink_status(ec).type();
        if (type == fs::file_type::regular)
            found.emplace_back(platform::upperUtf8(entry.path().filename().string()), entry.path());
        else if (type == fs::file_type::symlink && links)
            links->push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    if (links)
        std::sort(links->begin(), links->end());
    std::vector<fs::path> files;
    files.reserve(found.size());
    for (auto& f : found)
        files.push_back(std::move(f.second));
    return files;
}

namespace {

// True when the archive copy `archived` holds the bytes of the file open at `fd`.
bool AlreadyArchived(int fd, const fs::path& archived) {
    const platform::UniqueFd copy = platform::openForReading(archived);
    return copy.valid() && platform::sameContent(fd, copy.get());
}

} // namespace

// The archive copy is "<stem>.arc", or "<stem>_2.arc" and so on when that name is taken: the
// only copy of a file is never deleted. A file that one of those copies already holds byte for
// byte (read again after an earlier run) is removed from the incoming folder instead.
std::optional<std::string> MoveToArchive(const fs::path& source, const fs::path& archiveDir,
                                         const std::string& stem) {
    const platform::UniqueFd lock = stationlink::LockForMove(source);
    if (!lock.valid())
        return std::nullopt;
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? stem + ".arc" : stem + "_" + std::to_string(n) + ".arc";
        if (platform::moveNoReplace(source, archiveDir / name))
            return name;
        if (errno != EEXIST)
            return std::nullopt;
        if (AlreadyArchived(lock.get(), archiveDir / name)) {
            std::error_code ec;
            if (!fs::remove(source, ec))
                return std::nullopt;
            return name;
        }
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- the run

namespace {
constexpr std::string_view kMissingFolder = "Папка не найдена: ";
constexpr std::chrono::milliseconds kGroupCommit{500};

std::string LinksLeftText(const std::vector<fs::path>& links) {
    std::string text = links.size() == 1 ? "Ссылка не принята и оставлена в папке: "
                                         : "Ссылки не приняты и оставлены в папке: ";
    for (std::size_t i = 0; i < links.size(); ++i)
        text += (i == 0 ? "" : ", ") + links[i].string();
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
    : dm_(dm), cfg_(cfg), view_(view), codes_(cfg), scanner_(codes_, *this, *this) {}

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
    ImportFiles(ListImportFiles(InFolder, &links));
    view_.ShowEndTime();
    if (!NormalizeData())
        return false;
    if (links.empty())
        return true;
    // The window stays open with the line, so that the operator sees what was left.
    view_.ShowStatus(LinksLeftText(links), MsgColor::Red);
    return false;
}

// Each file is its own savepoint (an error undoes that file alone), inside a transaction that
// is committed about every kGroupCommit and at the end: a commit costs the disk's syncs, which
// would otherwise cost more than a small file's records. Nothing is archived before its records
// are committed, so a run cut short leaves the uncommitted files in the incoming folder.
void Importer::ImportFiles(const std::vector<fs::path>& files) {
    using Clock = std::chrono::steady_clock;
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
        throw;
    }
}

void Importer::ImportFile(const fs::path& path) {
    view_.ShowStatus("Следующий файл...", MsgColor::Black);
    scanner_.BeginFile();
    FilePath = path.string();
    const platform::UniqueFd fd = stationlink::OpenForImport(path);
    const auto status = fd.valid() ? platform::fileStatus(fd.get()) : std::nullopt;
    if (!status)
        return; // stays in the folder, unchanged, for the next run
    const long size = static_cast<long>(status->size);
    view_.ShowFile(FilePath + " (" + std::to_string(size) + ")",
                   static_cast<int>(size / kBlockSize));
    const std::string name = path.filename().string();
    const platform::DateTime fileTime = platform::DateTime::fromTimeT(status->modified);

    platform::sql::Transaction transaction(dm_.Db());
    const TDM::WellKeyScope wellKeys(dm_); // ends before a rollback
    TDM::PeriodScope periods(dm_);
    fileId_ = dm_.FindFile(name, size, fileTime);
    if (fileId_ < 0)
        fileId_ = dm_.AddFile(name, size, fileTime, platform::DateTime::now(), 2);
    ++Tag;
    StopFile = false;
    ReadBlocks(fd.get(), size);
    if (!StopFile)
        dm_.SetFileTag(fileId_, 1);
    periods.Flush();
    transaction.commit();
    StopFile = false;
}

void Importer::ReadBlocks(int fd, long size) {
    std::array<std::uint8_t, kBlockSize> block{};
    int progress = 0;
    for (long offset = 0; offset < size && !StopFile; offset += kBlockSize) {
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
            ReadAt(fd, offset + kHeaderSize, std::span(block).subspan<kHeaderSize>());
            scanner_.ScanBlock(header, std::span(block).subspan<kHeaderSize>(), offset);
        }
        view_.ShowProgress(++progress);
        view_.Pump();
    }
}

void Importer::Store(const FoundRecord& r) {
    dm_.AddEd(fileId_, r.pad, r.well, blockId_, r.bufId, r.pzu, r.adrPzu, r.dt,
              static_cast<int>(r.adrSrc), r.buf);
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
    }
    platform::sql::Transaction marks(dm_.Db());
    for (const auto& [id, arc] : archived) {
        dm_.SetFileArc(id, arc);
        dm_.SetFileTag(id, 0);
    }
    marks.commit();
    return true;
}

} // namespace info
