#pragma once
// Import of accumulated-information files: every file of the incoming folder is read as blocks,
// its records are recognised and filed in the database, and each file read to its end is moved
// to the archive folder. GUI-free: the window drives it through ImportView and the stop flags.
#include "main/store/BlockScanner.h"
#include "main/store/ImportFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace info {

class TCfg;
class TDM;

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

// What the import says when the description has no record types: "Остутствует файл
// конфигураци: <file>" when the file is missing, else that it describes no records.
std::string DescriptionProblem(const std::string& descriptionFile);

// One import run over the incoming folder (the window's AssembleData and NormalizeData).
class Importer : private ScanControl, private RecordSink, private StoredRecords {
public:
    Importer(TDM& dm, const TCfg& cfg, ImportView& view);
    ~Importer() override;

    // Reads every file of InFolder, then archives what was read to its end. Returns false when
    // a missing folder or description, links left in the folder or files that held no record
    // were reported and the window should stay open. Exceptions end the run; what a file had
    // written before is rolled back with it, and the file is read again later.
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
    bool Any(const MemoryKey& memory, const platform::DateTime& after,
             const platform::DateTime& upTo,
             const std::function<bool(int address, std::string_view buf)>& each) override;
    bool Holds(const MemoryKey& memory, int address, const platform::DateTime& date,
               std::string_view buf) override;
    void ImportFiles(const std::vector<std::filesystem::path>& files);
    std::vector<std::string> ArchiveCopies();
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
    int recordsOfFile_ = 0;
    std::vector<std::string> noRecords_; // names of files read to their end without a record
    // Copies of files read to their end before: the file they copy, and where they lie.
    std::vector<std::pair<int, std::filesystem::path>> copies_;
    int blockId_ = 0;
    MemoryKey block_; // the device and number of blockId_
};

} // namespace info
