/*
 * Downloads a device's stored data kind by kind into files and writes the settings and place names
 * that go with a run. SelectKinds or ResumeKinds sets the list of kinds, and NextKind queues a
 * block request whose position the link object fetches through GetRequest. StoreBlock appends the
 * answered block, moves the position and queues the next request until nothing is left; EndKind
 * then goes on to the next kind or to Finish. NextIndex gives the run number that ends the file
 * names, so it belongs before the first block.
 */
#include "link/O_prot.h"

#include "link/Frame.h"
#include "link/StationFile.h"
#include "platform/codec.h"
#include "platform/error_message.h"
#include "platform/file.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace stationlink {

namespace fs = std::filesystem;

namespace {

// Frame offsets of a data-block answer.
constexpr std::size_t kRestAt = 4;
// The two-byte rest fills offsets 4 and 5, and the block starts right behind it.
constexpr std::size_t kBlockAt = 6;

// The frame must reach past the header, as subspan and first do not check; StoreBlock tests the
// length beforehand.
BlockHeader HeaderOf(std::span<const std::uint8_t> frame) {
    return DecodeHeader(frame.subspan(kBlockAt).first<kBlockHeaderSize>());
}

// Names the file and why it could not be written (errno `error`): for a refused name, what
// stands there.
std::string WriteErrorText(const std::string& file, int error) {
    const std::string reason =
        error == platform::kRefusedName
            ? platform::refusedNameReason(file)
            : platform::writeFailureReason(error).value_or(std::strerror(error));
    return "Ошибка записи файла " + file + ": " + reason;
}

// Builds one name as a length byte, the cp1251 text and a zero, where the length includes the
// zero: "ABC" gives 4, A, B, C, 0. An empty name is a single zero byte. The cut is made after the
// conversion, when a character takes one byte, so it cannot split one.
std::vector<std::uint8_t> PlaceItem(std::string_view name) {
    std::string bytes = platform::utf8ToCp1251(name);
    if (bytes.empty())
        return {0};
    if (bytes.size() > kMaxPlaceName)
        bytes.resize(kMaxPlaceName);
    std::vector<std::uint8_t> item;
    item.reserve(bytes.size() + 2);
    item.push_back(static_cast<std::uint8_t>(bytes.size() + 1));
    item.insert(item.end(), bytes.begin(), bytes.end());
    item.push_back(0);
    return item;
}

} // namespace

// The data file of the kind being transferred, held open and locked (flock) from its first
// block to the end of the kind, so that Info's import leaves it alone meanwhile.
class TParProt::DataFile {
public:
    bool Open(const fs::path& path) {
        fd_ = OpenForAppending(path);
        if (!fd_.valid())
            return Fail();
        return CutToWholeBlocks();
    }

    // Appends one block; a failed or short write cuts the file back to its last whole block.
    bool Append(std::span<const std::uint8_t> block) {
        const std::int64_t end = platform::seekToEnd(fd_.get());
        if (end < 0)
            return Fail();
        if (platform::writeAll(fd_.get(), block))
            return true;
        // errno is saved first, because the truncation may overwrite it.
        error_ = errno;
        platform::truncateFile(fd_.get(), end);
        return false;
    }

    bool IsOpen() const { return fd_.valid(); }
    // Assigning an empty descriptor releases the old one, and the lock goes with it.
    void Close() { fd_ = platform::UniqueFd(); }
    int Error() const { return error_; }

private:
    // A stray tail (not ours: we only ever write whole blocks) would misalign every block
    // appended behind it.
    bool CutToWholeBlocks() {
        const auto status = platform::fileStatus(fd_.get());
        if (!status) {
            // The error is taken before Close, which could change errno.
            Fail();
            Close();
            return false;
        }
        // A file of two and a half blocks is cut back to two; a size that is already a multiple
        // stays as it is.
        const std::int64_t whole =
            status->size - status->size % static_cast<std::int64_t>(kDataBlockSize);
        if (whole == status->size || platform::truncateFile(fd_.get(), whole))
            return true;
        Fail();
        Close();
        return false;
    }

    bool Fail() {
        error_ = errno;
        return false;
    }

    platform::UniqueFd fd_;
    int error_ = 0;
};

ProtRules MekProtRules() {
    return ProtRules{};
}

// These are kinds of PlimoDictionary and must change together with it: 3 asks for a block, 7
// brings it, 6 acknowledges.
ProtRules PlimoProtRules() {
    return ProtRules{
        .blockKind = 3,
        .blockAnswer = 7,
        .speedKind = 5,
        .ackKind = 6,
        .eraseKind = 4,
        .speedBackAtEnd = false,
        .counter = RunCounter::OneByteInDownloadFolder,
    };
}

ProtRules PanelProtRules() {
    ProtRules rules;
    rules.host = ProtHost::PanelPage;
    return rules;
}

// Parameter 0 gives its low word alone; the others give the high word and then the low, so 0x12345
// becomes 1 and 0x2345. Absent set-points are skipped, and the ones behind them move up.
std::vector<std::uint16_t> SetupWords(const SetupValues& values) {
    const auto& p = values.params;
    std::vector<std::uint16_t> words{static_cast<std::uint16_t>(p[0])};
    for (std::size_t i = 1; i < p.size(); ++i) {
        words.push_back(static_cast<std::uint16_t>(p[i] >> 16));
        words.push_back(static_cast<std::uint16_t>(p[i]));
    }
    for (const auto& s : values.setpoints) {
        if (s)
            words.push_back(*s);
    }
    // Zeros at the end make up for skipped set-points, so the length does not depend on how many
    // are present.
    words.resize(values.setpoints.size() + 7, 0);
    return words;
}

// The share still missing is rounded down, so the share done is rounded up: total 3 and rest 1
// give 100 - 33 = 67. A zero total is handled apart to avoid the division.
int PercentDone(std::uint16_t total, std::uint16_t rest) {
    if (total == 0)
        return rest == 0 ? 100 : 0;
    return 100 - static_cast<int>(static_cast<unsigned>(rest) * 100U / total);
}

fs::path DownloadFolder() {
    return platform::resolveNoCase(platform::driveRoot(), "MailMEK");
}

TParProt::TParProt(LinkState& link, tCollectionCmd& queue, ProtRules rules, fs::path folder,
                   std::optional<std::uint16_t> number)
    : link_(link), queue_(queue), rules_(rules), number_(number), folder_(std::move(folder)),
      file_(std::make_unique<DataFile>()) {
    for (TStoreInfo& info : infos_)
        info.total = 0;
    std::error_code ec;
    fs::create_directories(folder_, ec); // a failure shows when the first block is written
    // From here on the link object reaches this writer through the shared state, for block
    // positions and for stopping.
    link_.writer = this;
}

TParProt::~TParProt() {
    // A newer writer may have registered itself meanwhile, and its pointer must survive this
    // destructor.
    if (link_.writer == this)
        link_.writer = nullptr;
}

// Kinds are stored in reverse: 3 is at index 0 and 1 at index 2. A kind above 3 wraps to a huge
// index, and at() throws.
const TStoreInfo& TParProt::Info(std::uint8_t kind) const {
    return infos_.at(static_cast<std::size_t>(3 - kind));
}

TStoreInfo& TParProt::InfoOf(std::uint8_t kind) {
    return infos_.at(static_cast<std::size_t>(3 - kind));
}

fs::path TParProt::CounterPath() const {
    fs::path dir = folder_;
    if (rules_.counter == RunCounter::TwoBytesInCurrentFolder) {
        std::error_code ec;
        dir = fs::current_path(ec); // a vanished current folder makes the write fail instead
    }
    return platform::resolveNoCase(dir, "Index.dat");
}

// Takes the stored value as this run's index and writes the following one back. The wide counter
// is low byte first: 0x2C 0x01 is run 300, and 0x2D 0x01 is stored. It stops at 65535, while the
// one-byte counter goes from 255 to 0.
bool TParProt::NextIndex() {
    const bool wide = rules_.counter == RunCounter::TwoBytesInCurrentFolder;
    const std::size_t width = wide ? 2 : 1;
    std::uint8_t bytes[2] = {0, 0};
    const fs::path path = CounterPath();
    const platform::UniqueFd fd = platform::openForWriting(path);
    if (fd.valid())
        platform::readAt(fd.get(), 0, std::span(bytes, width));
    unsigned value = bytes[0] | (wide ? bytes[1] << 8 : 0);
    index_ = std::to_string(value);
    if (wide)
        value += value < 0xFFFF ? 1 : 0;
    else
        value = (value + 1) & 0xFF;
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
    // Without its counter the download goes on all the same, as run 0.
    if (fd.valid() && platform::writeAt(fd.get(), 0, std::span(bytes, width)))
        return true;
    ReportWriteError(path, errno);
    return false;
}

// The order of the pushes is the order of the download, since EndKind removes finished kinds from
// the front.
void TParProt::SelectKinds(bool system, bool technological, bool parameters) {
    resuming_ = false;
    kinds_.clear();
    if (system)
        kinds_.push_back(kSystemProtocol);
    if (technological)
        kinds_.push_back(kTechProtocol);
    if (parameters)
        kinds_.push_back(kParameters);
}

void TParProt::ResumeKinds(bool system, bool technological, bool parameters) {
    SelectKinds(system, technological, parameters);
    std::vector<std::uint8_t> stopped = kinds_;
    // A kind counts as stopped when its rest is not zero. GetRest says no while a transfer is
    // starting or running, so this must be called after it has ended.
    std::erase_if(stopped, [this](std::uint8_t kind) { return !GetRest(kind); });
    // None stopped halfway: the current kind is asked for as it stands.
    if (stopped.empty())
        return;
    kinds_ = std::move(stopped);
    resuming_ = true;
}

// kNextKindStart clears the position and so begins the kind anew. When resuming, the kind is taken
// from the list but its position is kept. In the remaining case the current kind is asked for
// again.
void TParProt::NextKind(std::uint8_t mode) {
    if (!kinds_.empty()) {
        if (mode == kNextKindStart) {
            kind_ = kinds_.front();
            ResetInfo();
        } else if (resuming_) {
            kind_ = kinds_.front();
        }
        queue_.Add(rules_.blockKind, kind_, rules_.blockAnswer, 0);
        return;
    }
    Finish();
}

void TParProt::Finish() {
    // Set before the view is told: GetRest returns false in the starting state, in which EndKind
    // comes here, and the view would not learn of an unfinished kind.
    state_ = kWriterFinished;
    resuming_ = false;
    file_->Close();
    if (rules_.host == ProtHost::PanelPage && view_) {
        if (auto values = view_->SetupSource())
            WriteSetup(*values);
    }
    if (finished_)
        finished_();
    if (view_) {
        view_->DownloadFinished(GetRest(kind_));
        view_->EnableSaveMesto(true);
    }
    if (rules_.speedBackAtEnd)
        queue_.Add(rules_.speedKind, kSpeedLow, rules_.ackKind, 0);
}

// Gives the beginning of the name, to which BeginFile adds number and run: kind 3, number 12 and
// run 5 make Sys_12.5.
std::string TParProt::GetFileName(std::uint8_t kind) const {
    static constexpr const char* kPrefixes[] = {"Par_", "Tex_", "Sys_"};
    if (kind < kParameters || kind > kSystemProtocol)
        return {};
    return (folder_ / kPrefixes[kind - 1]).string();
}

void TParProt::SetButtons(std::uint8_t mode) {
    if (!view_)
        return;
    if (mode == kButtonsTransfer)
        view_->SetDownloadButtons(false, false, true);
    else if (mode == kButtonsIdle)
        view_->SetDownloadButtons(view_->IsInfoSelected(), false, false);
}

void TParProt::ResetInfo() {
    if (kind_ >= kParameters && kind_ <= kSystemProtocol)
        InfoOf(kind_).Reset();
}

bool TParProt::GetRest(std::uint8_t kind) const {
    if (state_ == kWriterStarting || state_ == kWriterTransferring)
        return false;
    return kind >= kParameters && kind <= kSystemProtocol && Info(kind).rest != 0;
}

// The position moves after a block has been stored, so a request repeated for lack of an answer
// asks for the same block.
BlockRequest TParProt::GetRequest() const {
    if (kind_ < kParameters || kind_ > kSystemProtocol)
        return {};
    const TStoreInfo& info = Info(kind_);
    return {info.Pzu, info.base, info.rest};
}

// The position and rest stay as they are, which lets ResumeKinds pick the kind up again.
void TParProt::StopTransfer() {
    if (state_ != kWriterTransferring)
        return;
    state_ = kWriterFinished;
    file_->Close();
    SetButtons(kButtonsIdle);
}

void TParProt::BeginFile() {
    fileName_ = GetFileName(kind_) + std::to_string(number_.value_or(0)) + "." + index_;
    if (view_) {
        view_->ShowFileName(fileName_);
        view_->SetProgressMax(InfoOf(kind_).total);
    }
    state_ = kWriterTransferring;
    SetButtons(kButtonsTransfer);
    if (view_)
        view_->EnableSaveMesto(false);
}

void TParProt::StoreBlock(std::span<const std::uint8_t> frame) {
    // A block outside a download of a known kind has no file to go to.
    if (frame.size() < kBlockAt + kDataBlockSize || kind_ < kParameters || kind_ > kSystemProtocol)
        return;
    const BlockHeader header = HeaderOf(frame);
    const std::uint16_t rest = ReadWord(frame, kRestAt);
    TStoreInfo& info = InfoOf(kind_);
    if (state_ == kWriterStarting) {
        // A resumed kind keeps the total of its first pass.
        if (!resuming_)
            info.total = static_cast<std::uint16_t>(info.total + rest);
        // A number not given to the constructor comes from the first block's header. It has to be
        // known before BeginFile puts it into the file name.
        if (!number_)
            number_ = static_cast<std::uint16_t>(header.Log);
        if (view_)
            view_->ShowKindLabel(kind_, "Передача", kColourGreen);
    }
    if (state_ != kWriterTransferring)
        BeginFile();
    if (!file_->IsOpen() && !file_->Open(fileName_))
        return FailTransfer(file_->Error());
    // The position below is updated after a successful append; a failed block leaves it alone and
    // is asked for again on resuming.
    if (!file_->Append(frame.subspan(kBlockAt, kDataBlockSize)))
        return FailTransfer(file_->Error());
    info.Pzu = static_cast<std::uint8_t>(header.Pzu);
    info.base = static_cast<std::uint16_t>(header.base);
    info.rest = rest;
    if (view_)
        view_->ShowProgress(info.total, info.rest);
    // A stop request takes effect here, between blocks, after the current one is in the file.
    if (rest != 0 && !stop_) {
        queue_.Add(rules_.blockKind, kind_, rules_.blockAnswer, 0);
        return;
    }
    EndKind();
}

void TParProt::EndKind() {
    file_->Close();
    if (view_ && rules_.host == ProtHost::PanelPage)
        view_->DrawIco(kind_);
    // A kind that was interrupted keeps its position for a later resume; a completed one is reset,
    // so its rest no longer marks it as stopped.
    if (stop_) {
        stop_ = 0;
        if (view_)
            view_->ShowKindLabel(kind_, "Прервано", kColourPurple);
    } else {
        ResetInfo();
        if (view_)
            view_->ShowKindLabel(kind_, "Завершено", kColourNavy);
    }
    SetButtons(kButtonsIdle);
    if (!kinds_.empty())
        kinds_.erase(kinds_.begin());
    // The starting state makes the next kind's first block set its total and open a new file. It
    // must be set before NextKind, which may call Finish and leave the finished state behind.
    state_ = kWriterStarting;
    NextKind(resuming_ ? kNextKindContinue : kNextKindStart);
}

// The block is not stored (a full disk, or a name refused as a link or another user's file):
// the transfer stops with the reason. The file holds only whole blocks and the descriptor still
// points behind the last stored one, so Continue resumes there; Start begins the kind again
// under the next run counter, so the device's memory is never lost to a refused name.
void TParProt::FailTransfer(int error) {
    file_->Close();
    stop_ = 0;
    // Emptying the list drops the kinds still waiting as well, because one failed write ends the
    // whole download.
    kinds_.clear();
    if (view_) {
        if (rules_.host == ProtHost::PanelPage)
            view_->DrawIco(kind_);
        view_->ShowKindLabel(kind_, "Прервано", kColourPurple);
        view_->ShowWriteError(WriteErrorText(fileName_, error));
    }
    SetButtons(kButtonsIdle);
    Finish();
}

fs::path TParProt::PlaceFile() const {
    return folder_ / ("Setup_" + std::to_string(number_.value_or(0)) + "." + index_);
}

// Appends the three names to the setup file and remembers their bytes, since WriteSetup replaces
// that file and has to put them back.
bool TParProt::SaveMesto(std::string_view field, std::string_view pad, std::string_view well) {
    std::vector<std::uint8_t> bytes;
    for (std::string_view name : {field, pad, well}) {
        const std::vector<std::uint8_t> item = PlaceItem(name);
        bytes.insert(bytes.end(), item.begin(), item.end());
    }
    const platform::UniqueFd fd =
        platform::openForWriting(PlaceFile(), platform::WriteMode::Append);
    if (!fd.valid() || !platform::writeAll(fd.get(), bytes)) {
        ReportWriteError(PlaceFile(), errno);
        return false;
    }
    // The path changes with the number and the run; names kept for an earlier file must not reach
    // the new one.
    if (namesFile_ != PlaceFile()) {
        names_.clear();
        namesFile_ = PlaceFile();
    }
    names_.insert(names_.end(), bytes.begin(), bytes.end());
    return true;
}

// The file starts with one byte for the number of words, followed by the words low byte first:
// 0x1234 is stored as 0x34, 0x12.
bool TParProt::WriteSetup(const SetupValues& values) {
    const std::vector<std::uint16_t> words = SetupWords(values);
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(words.size())};
    for (std::uint16_t w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    // The names the operator saved into this file stay behind the settings.
    if (namesFile_ == PlaceFile())
        bytes.insert(bytes.end(), names_.begin(), names_.end());
    const platform::UniqueFd fd =
        platform::openForWriting(PlaceFile(), platform::WriteMode::Replace);
    if (fd.valid() && platform::writeAll(fd.get(), bytes))
        return true;
    ReportWriteError(PlaceFile(), errno);
    return false;
}

// Without a view no message appears, and the callers' false result is the remaining sign of the
// failure.
void TParProt::ReportWriteError(const fs::path& file, int error) {
    if (view_)
        view_->ShowWriteError(WriteErrorText(file.string(), error));
}

} // namespace stationlink
