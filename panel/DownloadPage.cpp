/*
 * Turns the operator's clicks into calls on the download job, and the job's reports, which arrive
 * through the ProtView methods, into fields of `display`. Showing the page creates a writer and
 * hands it to the panel core, which passes incoming blocks to it; hiding the page takes it back.
 * In between, each kind button passes through KindClicked, which works out whether Start and
 * Continue are offered. Nearly every path ends in Changed(), whose revision count tells the view
 * that something moved.
 */
#include "panel/DownloadPage.h"

#include <algorithm>
#include <string>

namespace panel {

namespace {

constexpr int kSaveWindow = 480;
constexpr int kSavePage = 350;

stationlink::DownloadVariant PageVariant(std::filesystem::path folder) {
    stationlink::DownloadVariant v = stationlink::PanelDownloadVariant();
    v.folder = std::move(folder);
    return v;
}

// KindIndex computes 3 - kind, so a kind outside this range would index past the three-element
// arrays: 0 gives 3, and 4 wraps to a huge value.
bool ValidKind(std::uint8_t kind) {
    return kind >= stationlink::kParameters && kind <= stationlink::kSystemProtocol;
}

} // namespace

DownloadPage::DownloadPage(PanelCore& core, const stationlink::DownloadLink& link,
                           std::filesystem::path folder)
    : core_(core), link_(link), job_(link, PageVariant(std::move(folder)), *this) {
    display.kindGlyph.fill(core_.unit.IconUp);
    core_.AttachPage(kTabSheetSave, this);
    core_.SetDownload(&job_);
}

// Runs before job_ is destroyed, so the core drops its pointers to the page, the job and the
// writer while they still exist. The writer is withdrawn only if it is this job's.
DownloadPage::~DownloadPage() {
    core_.AttachPage(kTabSheetSave, nullptr);
    core_.SetDownload(nullptr);
    if (core_.Writer() == Writer())
        core_.SetWriter(nullptr);
}

bool DownloadPage::TransferRunning() const {
    const stationlink::TParProt* w = Writer();
    if (!w)
        return false;
    if (w->State() == stationlink::kWriterTransferring)
        return true;
    if (w->State() != stationlink::kWriterStarting)
        return false;
    // Started, its first block not yet here: running while its request waits (a lost link
    // empties the queue and ends it).
    const std::uint8_t blockKind = job_.Variant().rules.blockKind;
    // The whole queue is searched because other commands may stand ahead of the block request.
    for (std::size_t i = 0; i < link_.queue.Count(); ++i)
        if (link_.queue.GetCommand(i) == blockKind)
            return true;
    return false;
}

// ---------------------------------------------------------------- show and hide

void DownloadPage::TabSheetSaveShow() {
    if (!core_.DatabaseActive())
        return;
    core_.SetHeights(kSaveWindow, kSavePage);
    // Must precede the loop: the kind handlers ask the writer for its state and for what is left
    // of a kind.
    core_.SetWriter(&job_.NewWriter());
    display.bbStop = false;
    for (std::size_t i = 0; i < kKindButtons; ++i) {
        // The first two only when enabled; the third always.
        if (i == kKindButtons - 1 || display.kindEnabled[i])
            display.kindDown[i] = true;
        // Called for a disabled button too, so its glyph and the Start and Continue states are
        // refreshed from whatever it held.
        KindClicked(i);
    }
    Changed();
}

void DownloadPage::TabSheetSaveHide() {
    // The core lets go first; dropping the writer before that would leave it holding a dead
    // pointer.
    if (Writer() && core_.Writer() == Writer())
        core_.SetWriter(nullptr);
    job_.DropWriter();
    Changed();
}

// ---------------------------------------------------------------- kind buttons

void DownloadPage::sbInfo1Click() {
    KindClicked(0);
}

void DownloadPage::sbInfo2Click() {
    KindClicked(1);
}

void DownloadPage::sbInfo3Click() {
    KindClicked(2);
}

void DownloadPage::KindClicked(std::size_t button) {
    if (sbInfoXClick(button, KindOf(button)))
        display.bbStart = IsInfoSelected();
    // With no button down, SelectedKind can still return true and GetRest may switch Continue on;
    // nothing is selected, so it goes off again here.
    if (!display.bbStart && display.bbReStart)
        display.bbReStart = false;
    Changed();
}

bool DownloadPage::sbInfoXClick(std::size_t button, std::uint8_t kind) {
    stationlink::TParProt* w = Writer();
    // During a transfer the click is undone.
    if (w && (w->State() == stationlink::kWriterStarting ||
              w->State() == stationlink::kWriterTransferring)) {
        // The state was already flipped before the handler ran, so flipping it again restores it.
        // Returning false keeps KindClicked from recomputing Start.
        display.kindDown[button] = !display.kindDown[button];
        return false;
    }
    display.kindGlyph[button] = display.kindDown[button] ? core_.unit.IconDown : core_.unit.IconUp;
    if (w) {
        // Starts as the clicked kind and is replaced by the kind of the last button down, so
        // GetRest may be asked about another button's kind.
        std::uint8_t k = kind;
        const auto& down = display.kindDown;
        if (SelectedKind(down[0], down[1], k, down[2]))
            display.bbReStart = w->GetRest(k);
        else
            display.bbReStart = false;
    }
    return true;
}

bool DownloadPage::SelectedKind(bool first, bool second, std::uint8_t& kind, bool third) const {
    int count = 0;
    const bool down[] = {first, second, third};
    for (std::size_t i = 0; i < kKindButtons; ++i) {
        if (down[i]) {
            ++count;
            kind = KindOf(i);
        }
    }
    // With buttons 0 and 2 down, count is 2 and kind ends as 1, and the result depends on Continue
    // being off. With none down the same test applies and kind keeps the caller's value.
    return count == 1 || !display.bbReStart;
}

bool DownloadPage::IsInfoSelected() const {
    return std::ranges::any_of(display.kindDown, [](bool d) { return d; });
}

stationlink::DataKinds DownloadPage::SelectedKinds() const {
    // Filled by position, so this order has to match the fields of DataKinds.
    return {display.kindDown[KindIndex(stationlink::kSystemProtocol)],
            display.kindDown[KindIndex(stationlink::kTechProtocol)],
            display.kindDown[KindIndex(stationlink::kParameters)]};
}

// ---------------------------------------------------------------- buttons

// A download asks for another line speed: not on a link that is lost or not heard yet, where
// the request would go out blind at the return.
void DownloadPage::bbStartClick() {
    if (!Writer() || !core_.CommandsOpen())
        return;
    job_.Start(SelectedKinds()); // the writer reports a counter it could not write
    Changed();
}

// Every selected kind that stopped halfway resumes where it stopped, in the order 3, 2, 1.
void DownloadPage::bbReStartClick() {
    if (!Writer() || !core_.CommandsOpen())
        return;
    job_.Continue(SelectedKinds());
    Changed();
}

void DownloadPage::bbStopClick() {
    // Unlike Start and Continue, this does not wait for CommandsOpen, so a stop reaches the job
    // even when commands are closed.
    job_.Stop();
}

void DownloadPage::SaveMestoClick(std::string_view field, std::string_view pad,
                                  std::string_view well) {
    job_.SaveMesto(field, pad, well); // as typed; a failure shows as a write error
    // Set after the call, so the button ends up disabled whatever the job reported meanwhile;
    // EnableSaveMesto can enable it again.
    display.SaveMesto = false;
    Changed();
}

// ---------------------------------------------------------------- what the writer shows

void DownloadPage::ShowFileName(std::string_view path) {
    display.OutFPanel = path;
    Changed();
}

void DownloadPage::SetProgressMax(std::uint16_t total) {
    display.ProgressMax = total;
    Changed();
}

void DownloadPage::ShowProgress(std::uint16_t total, std::uint16_t rest) {
    // The rest, percentage and bar position come from one calculation, so they agree with each
    // other.
    const stationlink::Progress p = stationlink::ProgressOf(total, rest);
    display.RestBuf = std::to_string(p.rest);
    display.ProcessPanel = std::to_string(p.percent);
    display.ProgressPosition = p.position;
    Changed();
}

void DownloadPage::SetDownloadButtons(bool start, bool resume, bool stop) {
    display.bbStart = start;
    display.bbReStart = resume;
    display.bbStop = stop;
    Changed();
}

void DownloadPage::EnableSaveMesto(bool enabled) {
    display.SaveMesto = enabled;
    Changed();
}

void DownloadPage::ShowWriteError(std::string_view text) {
    core_.ShowLinkError(text);
    // Copied into a string, so the caller's text need not outlive the call.
    display.writeErrorBox = text;
    Changed();
}

// The panel's Continue follows the kind buttons.
void DownloadPage::DownloadFinished(bool /*canContinue*/) {
    Changed();
}

void DownloadPage::DrawIco(std::uint8_t kind) {
    if (!ValidKind(kind))
        return;
    // Releases the button directly, not through KindClicked, so Start and Continue stay as they
    // were until SetDownloadButtons or a click changes them.
    display.kindDown[KindIndex(kind)] = false;
    display.kindGlyph[KindIndex(kind)] = core_.unit.IconUp;
    Changed();
}

void DownloadPage::ShowKindLabel(std::uint8_t kind, std::string_view text, std::uint32_t colour) {
    if (!ValidKind(kind))
        return;
    display.kindLabel[KindIndex(kind)] = text;
    display.kindLabelColour[KindIndex(kind)] = colour;
    Changed();
}

} // namespace panel
