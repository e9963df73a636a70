#pragma once
// Import of accumulated-information files: every file of the incoming folder is read as blocks,
// its records are recognised and filed in the database, and each file read to its end is moved
// to the archive folder. GUI-free: the window drives it through ImportView and the stop flags.
#include "main/store/DataBlock.h"
#include "platform/datetime.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace info {

class TCfg;
class TDM;

// What the recognition needs of a buffer.
struct RecordType {
    int number = 0;  // Id_buf
    int size = 0;    // layout 104 length less 4
    int size103 = 0; // layout 103 length
};

// Record codes to record types, built once per run: the first buffer whose record code matches
// wins, as with the description's own lookup.
class CodeTable {
public:
    CodeTable() = default;
    explicit CodeTable(const TCfg& cfg);
    void Set(std::uint8_t code, const RecordType& type) { types_[code] = type; }
    const RecordType* Find(std::uint8_t code) const {
        return types_[code] ? &*types_[code] : nullptr;
    }

private:
    std::array<std::optional<RecordType>, 256> types_;
};

// One row for ed_blok, before the pad, well and block keys are looked up.
struct FoundRecord {
    int pad = 0;
    int well = 0;
    int bufId = 0;
    int pzu = 0;
    int adrPzu = 0;
    long adrSrc = 0;
    platform::DateTime dt;
    std::string buf;
};

class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void Store(const FoundRecord& record) = 0;
};

// What a scan needs from its surroundings: the stop flags and a chance for the interface to
// process its messages.
class ScanControl {
public:
    virtual ~ScanControl() = default;
    virtual bool Stopped() const = 0;
    virtual void Pump() = 0;
};

// Record recognition over the blocks of one file, with the two carry slots for records that run
// into another block, the pending stray bytes and the millisecond rule of the converter.
class BlockScanner {
public:
    BlockScanner(const CodeTable& codes, RecordSink& sink, ScanControl& control);

    void BeginFile();
    void ScanBlock(const BlockHeader& header, std::span<const std::uint8_t> data, long blockOffset);

private:
    enum class SlotKind { Free, Tail, Head };
    // Bytes carried to another block with their own device addresses. A tail slot holds the
    // start of a record cut by the block end, keyed by the address that follows it; a head slot
    // holds the leading bytes of a block, keyed by their first address.
    struct CarrySlot {
        SlotKind kind = SlotKind::Free;
        int key = 0;
        long offset = 0;
        const RecordType* type = nullptr;
        std::vector<std::uint8_t> bytes;
        std::vector<int> addresses;
    };
    struct Candidate {
        enum Outcome { Stray, NeedMore, Valid } outcome = Stray;
        RecordLayout layout = RecordLayout::None;
        std::size_t span = 0;
    };

    static Candidate Examine(std::span<const std::uint8_t> bytes, std::span<const int> addresses,
                             std::size_t from, const RecordType& type,
                             std::vector<std::uint8_t>& record);
    CarrySlot* FindSlot(SlotKind kind, int key);
    CarrySlot& TakeSlot();
    bool ExtendFromHeadSlot(int key);
    void CarryTail(std::size_t m, int key, const RecordType& type);
    void HandleLeading(std::size_t m);
    bool JoinTail(std::size_t m);
    Candidate ExamineJoined(const CarrySlot& tail, std::size_t m);
    std::size_t JoinCarriedRecord();
    void Stray(std::size_t m);
    void StoreUnknown();
    void StoreRecord(std::span<const std::uint8_t> record, RecordLayout layout,
                     const RecordType& type, long adrSrc, int address);
    platform::DateTime Stamp(const RecordDate& date);

    const CodeTable& codes_;
    RecordSink& sink_;
    ScanControl& control_;

    std::array<CarrySlot, 2> slots_;
    std::vector<std::uint8_t> pending_;
    long pendingOffset_ = 0;
    int pendingAddress_ = 0;
    bool noRecordYet_ = true;
    bool leadingJoined_ = false;  // the stray bytes so far follow a record joined at block start
    platform::DateTime previous_; // time of day 00:00:00.000 at the start of a run

    // The current block: its data bytes, extended by a head slot when a record needs it.
    BlockHeader header_;
    long blockOffset_ = 0;
    bool extended_ = false;
    std::vector<std::uint8_t> run_;
    std::vector<int> addresses_;
    std::vector<std::uint8_t> record_; // copy of the candidate, page bytes left out
    std::vector<std::uint8_t> joined_; // a carried record with the bytes that complete it
    std::vector<std::uint8_t> joinedRun_;
    std::vector<int> joinedAddresses_;
};

enum class MsgColor { Black, Blue, Red };

// The window's side of a run. Texts come from the engine; the view only shows them.
class ImportView {
public:
    virtual ~ImportView() = default;
    virtual void ShowStatus(std::string_view text, MsgColor color) = 0; // LMsg
    // LDirIn := caption, L1 := current time, L2 := empty, progress 0 of `blocks`.
    virtual void ShowFile(std::string_view caption, int blocks) = 0;
    virtual void ShowProgress(int position) = 0;
    virtual void ShowProgressFull() = 0;
    virtual void ShowEndTime() = 0;  // L2 := current time
    virtual void ShowAccepted() = 0; // the close button's caption becomes "Закрыть"
    virtual void Pump() = 0;         // let the interface process its messages
};

// Moves `source` into `archiveDir` as "<stem>.arc", or "<stem>_2.arc" and so on when that name
// is taken; when a taken name already holds the same bytes, `source` is removed instead. Returns
// the archive name, or none when the file stays where it is (missing, locked by another
// process, or not movable).
std::optional<std::string> MoveToArchive(const std::filesystem::path& source,
                                         const std::filesystem::path& archiveDir,
                                         const std::string& stem);

// What the import says when the description has no record types: "Остутствует файл
// конфигураци: <file>" when the file is missing, else that it describes no records.
std::string DescriptionProblem(const std::string& descriptionFile);

// True for a name that can be joined to a folder: no separator, not "." or "..", not empty.
bool PlainFileName(std::string_view name);

// Regular files of a folder in name order, letter case ignored; dotfiles count, folders do not.
// Symbolic links are not listed: they go to `links` when given.
std::vector<std::filesystem::path>
ListImportFiles(const std::filesystem::path& folder,
                std::vector<std::filesystem::path>* links = nullptr);

// One import run over the incoming folder (the window's AssembleData and NormalizeData).
class Importer : private ScanControl, private RecordSink {
public:
    Importer(TDM& dm, const TCfg& cfg, ImportView& view);
    ~Importer() override;

    // Reads every file of InFolder, then archives what was read to its end. Returns false when
    // a missing folder or description, or links left in the folder, were reported and the
    // window should stay open. Exceptions end
    // the run; what a file had written before is rolled back with it, and the file is read again
    // later.
    bool AssembleData();
    // Archives every file registered as read to its end (dfile Tag 1), also from earlier runs.
    bool NormalizeData();

    std::string InFolder; // the folder to import, set by the opener
    std::string FilePath; // the file being read
    bool StopFile = false;
    bool StopAll = false;
    int Tag = 0; // files opened in this run

private:
    bool Stopped() const override { return StopFile || StopAll; }
    void Pump() override { view_.Pump(); }
    void Store(const FoundRecord& record) override;
    void ImportFiles(const std::vector<std::filesystem::path>& files);
    void ImportFile(const std::filesystem::path& path);
    void ReadBlocks(int fd, long size);

    TDM& dm_;
    const TCfg& cfg_;
    ImportView& view_;
    CodeTable codes_;
    BlockScanner scanner_;
    int fileId_ = 0;
    int blockId_ = 0;
};

} // namespace info
