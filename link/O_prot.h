#pragma once
// The accumulated-information file writer: requests the blocks of each selected data kind and
// appends every received 528-byte block unchanged to a file of the download folder, which Info
// imports. Keeps a descriptor of the last stored block per kind so that a stopped download can
// continue where it ended. No Qt in here: the windows take part through ProtView.
#include "link/Com_mek.h"
#include "link/DeviceWindow.h"
#include "link/LinkState.h"
#include "link/StationFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stationlink {

// Frame bytes of a data-block answer: address, N, code, rest (2), the block, CRC (2).
inline constexpr std::size_t kBlockFrameSize = 6 + kDataBlockSize + 2;
// The longest name a place-file item's length byte can carry (it counts the closing zero).
inline constexpr std::size_t kMaxPlaceName = 254;

enum WriterState : std::uint8_t {
    kWriterCreated = 1,
    kWriterStarting = 2, // a kind is starting: its first block is awaited
    kWriterTransferring = 4,
    kWriterFinished = 16,
};

// Data kinds of the device memory.
enum DataKind : std::uint8_t {
    kParameters = 1,
    kTechProtocol = 2,
    kSystemProtocol = 3,
};

// Button states the writer sets (SetButtons).
enum ButtonsMode : std::uint8_t {
    kButtonsTransfer = 4,
    kButtonsIdle = 16,
};

// NextKind modes: 2 starts the first kind of the list afresh, 32 continues the current one.
enum NextKindMode : std::uint8_t {
    kNextKindStart = 2,
    kNextKindContinue = 32,
};

// Colours of the panel's kind labels (0x00BBGGRR).
inline constexpr std::uint32_t kColourGreen = 0x008000;
inline constexpr std::uint32_t kColourPurple = 0x800080;
inline constexpr std::uint32_t kColourNavy = 0x800000;

// Position of the last stored block of one kind.
struct TStoreInfo {
    std::uint8_t Pzu = 0;
    std::uint16_t base = 0;
    std::uint16_t rest = 0;  // blocks still to come after it
    std::uint16_t total = 1; // blocks of this download of the kind, for the progress
    std::string text;

    void Reset() { *this = TStoreInfo{}; }
};

enum class RunCounter : std::uint8_t {
    TwoBytesInCurrentFolder, // Mek: little-endian u16, stops at 65535
    OneByteInDownloadFolder, // Plimo: wraps after 255
};

// Whose download the writer serves.
enum class ProtHost : std::uint8_t {
    DownloadWindow,
    // The panel's page: each finished kind redraws its kind button, and the place file is
    // written anew with the panel's settings at the end.
    PanelPage,
};

// Where the programs' writers and download windows differ: their command kinds and the counter.
struct ProtRules {
    std::uint8_t blockKind = 3;
    std::uint8_t blockAnswer = 14;
    std::uint8_t speedKind = 10;
    std::uint8_t ackKind = 11;
    std::uint8_t eraseKind = 9;
    bool speedBackAtEnd = true; // queue the return to 9600 baud when no kind is left
    RunCounter counter = RunCounter::TwoBytesInCurrentFolder;
    ProtHost host = ProtHost::DownloadWindow;
};

ProtRules MekProtRules();
ProtRules PlimoProtRules();
ProtRules PanelProtRules();

// Speed-change parameters.
inline constexpr std::uint8_t kSpeedHigh = 4; // 115200 baud
inline constexpr std::uint8_t kSpeedLow = 0;  // 9600 baud

// The panel's station settings for the place file (taken from its tables by the panel).
struct SetupValues {
    std::array<std::uint32_t, 4> params{}; // mode-0 parameter records 15 to 18
    // One entry per set-point record in table order; nullopt for a record without a number.
    std::vector<std::optional<std::uint16_t>> setpoints;
};

// The words written after the count byte: record 15 low word, records 16 to 18 as high and low
// words, then the set points; records passed over leave zero words at the end.
std::vector<std::uint16_t> SetupWords(const SetupValues& values);

// Percent of the download done; a total of 0 (a wrapped count) gives 0, or 100 with no rest.
int PercentDone(std::uint16_t total, std::uint16_t rest);

// Display bindings of the open device window (the download window or the panel's page).
class ProtView {
public:
    virtual ~ProtView() = default;
    virtual void ShowFileName(std::string_view path) = 0;
    virtual void SetProgressMax(std::uint16_t total) = 0;
    virtual void ShowProgress(std::uint16_t total, std::uint16_t rest) = 0;
    // DownloadButtons: Start, Continue, Stop.
    virtual void SetDownloadButtons(bool start, bool resume, bool stop) = 0;
    virtual void EnableSaveMesto(bool enabled) = 0;
    // A file of the download could not be written (a block could not be stored: the transfer
    // has ended). The text names the file and why.
    virtual void ShowWriteError(std::string_view text) = 0;
    // No kind is left. The download window enables Continue when `canContinue`.
    virtual void DownloadFinished(bool canContinue) = 0;

    // The panel's page only (ProtHost::PanelPage).
    virtual bool IsInfoSelected() const { return true; }
    virtual void DrawIco(std::uint8_t /*kind*/) {}
    virtual void ShowKindLabel(std::uint8_t /*kind*/, std::string_view /*text*/,
                               std::uint32_t /*colour*/) {}
    virtual std::optional<SetupValues> SetupSource() { return std::nullopt; }
};

// The download folder: "MailMEK" under the drive root, found without regard to case.
std::filesystem::path DownloadFolder();

class TParProt : public TransferWriter {
public:
    // Becomes the link's current writer; `folder` is created when missing. `number` is the
    // station number an earlier writer of this program run took, if any.
    TParProt(LinkState& link, tCollectionCmd& queue, ProtRules rules = MekProtRules(),
             std::filesystem::path folder = DownloadFolder(),
             std::optional<std::uint16_t> number = std::nullopt);
    ~TParProt() override;
    TParProt(const TParProt&) = delete;
    TParProt& operator=(const TParProt&) = delete;

    void SetView(ProtView* view) { view_ = view; }
    // Runs when no kind is left, before the view hears of it: the download clears its speed
    // flag (the panel its download flag).
    void SetFinishedHandler(std::function<void()> handler) { finished_ = std::move(handler); }

    // Takes the next run counter; false when the counter file could not be written, which the
    // view is shown (the counter is 0 then).
    bool NextIndex();
    void SelectKinds(bool system, bool technological, bool parameters);
    // Continue: the kinds to fetch become the selected ones that have a rest, in the order 3, 2,
    // 1, and each resumes behind its last stored block. When none has a rest, the selected
    // kinds are taken as SelectKinds does and the current kind is asked for again.
    void ResumeKinds(bool system, bool technological, bool parameters);
    void NextKind(std::uint8_t mode);
    void StoreBlock(std::span<const std::uint8_t> frame);
    // Folder + "Par_", "Tex_" or "Sys_" for kinds 1 to 3; empty for any other kind.
    std::string GetFileName(std::uint8_t kind) const;
    void SetButtons(std::uint8_t mode);
    void ResetInfo();
    bool GetRest(std::uint8_t kind) const;
    BlockRequest GetRequest() const override;
    void StopTransfer() override;
    // Appends the three names to the place file; false when it could not be written, which the
    // view is shown.
    bool SaveMesto(std::string_view field, std::string_view pad, std::string_view well);
    // Writes the place file anew with the panel's settings; false on a failed write, which the
    // view is shown.
    bool WriteSetup(const SetupValues& values);

    std::uint8_t State() const { return state_; }
    void SetState(std::uint8_t state) { state_ = state; }
    std::uint8_t Kind() const { return kind_; }
    void SetKind(std::uint8_t kind) { kind_ = kind; }
    void Stop() { stop_ = 1; }
    bool StopRequested() const { return stop_ != 0; }
    const std::string& Index() const { return index_; }
    std::optional<std::uint16_t> Number() const { return number_; }
    const std::filesystem::path& Folder() const { return folder_; }
    const std::string& FileName() const { return fileName_; }
    const std::vector<std::uint8_t>& Kinds() const { return kinds_; }
    // Descriptor of kind 1 to 3.
    const TStoreInfo& Info(std::uint8_t kind) const;
    std::filesystem::path PlaceFile() const;

private:
    class DataFile;

    TStoreInfo& InfoOf(std::uint8_t kind);
    std::filesystem::path CounterPath() const;
    void BeginFile();
    bool Append(std::span<const std::uint8_t> block);
    void EndKind();
    void FailTransfer(int error);
    // Shows the view why `file` could not be written (errno `error`).
    void ReportWriteError(const std::filesystem::path& file, int error);
    void Finish();

    LinkState& link_;
    tCollectionCmd& queue_;
    ProtRules rules_;
    ProtView* view_ = nullptr;
    std::function<void()> finished_;
    std::uint8_t stop_ = 0;
    std::uint8_t state_ = kWriterCreated;
    std::uint8_t kind_ = 0;
    std::optional<std::uint16_t> number_;
    std::vector<std::uint8_t> kinds_;
    std::string index_;
    std::filesystem::path folder_;
    std::string fileName_;
    std::array<TStoreInfo, 3> infos_{}; // indexed by 3 - kind
    std::unique_ptr<DataFile> file_;
    bool resuming_ = false; // the kinds to fetch continue where they stopped
    // The place names appended to the place file `namesFile_`; writing the settings anew keeps
    // them.
    std::vector<std::uint8_t> names_;
    std::filesystem::path namesFile_;
};

} // namespace stationlink
