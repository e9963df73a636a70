#pragma once
// Import of accumulated-information files: every file of the incoming folder is read as blocks,
// its records are recognised and filed in the database, and each file read to its end is moved
// to the archive folder. GUI-free: the window drives it through ImportView and the stop flags.
#include "main/store/DataBlock.h"
#include "main/store/Fragments.h"
#include "platform/datetime.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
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
    void Set(std::uint8_t code, const RecordType& type);
    const RecordType* Find(std::uint8_t code) const {
        return types_[code] ? &*types_[code] : nullptr;
    }
    // The longest record of any type that ed_blok can hold.
    int LongestRecord() const { return longest_; }

private:
    std::array<std::optional<RecordType>, 256> types_;
    int longest_ = 0;
};

// One row for ed_blok, before the pad, well and block keys are looked up.
struct FoundRecord {
    int pad = 0;
    int well = 0;
    int bufId = 0;
    int pzu = 0;
    int adrPzu = 0;
    std::int64_t adrSrc = 0;
    int fileId = 0;   // the file that holds the record's first byte
    MemoryKey memory; // its block's device and number are the station block's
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

// Record recognition over the blocks of the files of one run, with the pending stray bytes and
// the millisecond rule of the converter. A record that a block end cuts is joined from its two
// halves whichever comes first, through the fragment store: a half waits there for the other.
class BlockScanner {
public:
    // With a store of its own, which lives as long as the scanner.
    BlockScanner(const CodeTable& codes, RecordSink& sink, ScanControl& control);
    BlockScanner(const CodeTable& codes, FragmentStore& fragments, RecordSink& sink,
                 ScanControl& control);

    // `fileId` goes with the records and the fragments of the file's blocks. A file read to
    // its end before (`readBefore`) met what waited then: read again, it leaves what waits as
    // it is.
    void BeginFile(int fileId = 0, bool readBefore = false);
    void ScanBlock(const BlockHeader& header, std::span<const std::uint8_t> data,
                   std::int64_t blockOffset);
    // The halves the file brought that no block of it completed are joined to those that
    // waited before it, when they fit.
    void EndFile();

private:
    struct Candidate {
        enum Outcome { Stray, NeedMore, Valid } outcome = Stray;
        RecordLayout layout = RecordLayout::None;
        std::size_t span = 0;
    };
    using Bytes = std::vector<std::uint8_t>;

    static Candidate Examine(std::span<const std::uint8_t> bytes, std::span<const int> addresses,
                             std::size_t from, const RecordType& type, Bytes& record);
    const RecordType* TypeAt(int dev, std::uint8_t code) const;
    struct Joined {
        const RecordType* type;
        Candidate candidate;
    };
    std::optional<Joined> Fit(const Bytes& tail, const Bytes& head, int dev);
    void RetireRivals(const FragmentKey& tailKey, const Bytes& tail, const Bytes& head);
    Bytes HeadBytes() const;
    Bytes TailBytes(std::size_t m) const;
    std::optional<std::size_t> JoinWaitingTail();
    bool JoinWaitingHead(std::size_t m, const RecordType& type);
    bool JoinOlder(const FragmentKey& key);
    Candidate ExamineJoined(std::span<const std::uint8_t> tail, std::span<const int> tailAddresses,
                            std::span<const std::uint8_t> rest, std::span<const int> restAddresses,
                            const RecordType& type);
    void DecideHead(std::size_t m);
    void KeepTail(std::size_t m);
    void Stray(std::size_t m);
    void StoreUnknown();
    void StoreRecord(std::span<const std::uint8_t> record, RecordLayout layout,
                     const RecordType& type, const MemoryKey& memory, int fileId,
                     std::int64_t adrSrc, int address);
    platform::DateTime Stamp(int dev, const RecordDate& date);

    const CodeTable& codes_;
    std::unique_ptr<FragmentStore> ownFragments_;
    FragmentStore& fragments_;
    RecordSink& sink_;
    ScanControl& control_;
    int fileId_ = 0;
    bool readBefore_ = false;
    int file_ = 0;                // files begun in this run
    std::set<FragmentKey> fresh_; // where this file's halves went
    Bytes pending_;
    std::int64_t pendingOffset_ = 0;
    int pendingAddress_ = 0;
    bool noRecordYet_ = true;
    bool headDecided_ = false;
    platform::DateTime previous_; // time of day 00:00:00.000 at the start of a run

    // The current block.
    MemoryKey memory_;
    std::int64_t blockOffset_ = 0;
    std::array<std::uint8_t, kDataSize> block_{};
    std::array<int, kDataSize> addresses_{};
    Bytes record_; // copy of the candidate, page bytes left out
    Bytes joined_; // a joined record
    Bytes joinedRun_;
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
    void ReadBlocks(int fd, std::int64_t size);
    int BlockOf(const MemoryKey& memory);

    TDM& dm_;
    const TCfg& cfg_;
    ImportView& view_;
    CodeTable codes_;
    FragmentStore fragments_;
    std::optional<FragmentTable> fragmentTable_; // while files are read
    BlockScanner scanner_;
    int fileId_ = 0;
    int blockId_ = 0;
    MemoryKey block_; // the device and number of blockId_
};

} // namespace info
