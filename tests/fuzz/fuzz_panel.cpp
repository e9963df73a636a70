// The panel's answer decoders and its exchange loop: the controller's answers are outside
// input. Input: a description, the panel's state, then the answer frame (panel_input.h). On the
// download page the answer may be a block, which the page's job stores in a temporary folder.
#include "link/Frame.h"
#include "panel/DownloadPage.h"
#include "panel/Mekushka.h"
#include "panel/SetupEditor.h"
#include "tests/fuzz/panel_input.h"
#include "tests/support/link_fakes.h"
#include "tests/support/temp_dir.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

using namespace panel;

namespace {

class Host : public PanelHost {
public:
    void ShowPage(int index) override {
        if (core && index >= 0 && index < kPageCount)
            core->MekControlChange(index);
    }
    PanelCore* core = nullptr;
};

// The longest texts: a date "255.255.65535", a counter "65600535".
bool Short(const std::optional<std::string>& text) {
    return !text || text->size() <= 13;
}

// The decoders answer one entry per record, and headings and spacers carry no value.
void CheckDecoders(const MekTables& t, Frame frame, int mode) {
    const auto setpoints = DecodeSetpoints(frame, t.setup);
    fuzz::expect(setpoints.size() == t.setup.size(), "one set point per record");
    for (std::size_t i = 0; i < t.setup.size(); ++i) {
        fuzz::expect(!t.setup[i].Spacer() || !setpoints[i].text, "headings take no bytes");
        fuzz::expect(Short(setpoints[i].text), "set-point text");
    }
    const std::span<const ParRecord> records = t.Mode(mode);
    const auto values =
        mode == 0 ? DecodeParams0(frame, records) : DecodeModeGrid(frame, records, mode);
    fuzz::expect(values.size() == records.size(), "one value per parameter");
    for (std::size_t i = 0; i < records.size(); ++i) {
        fuzz::expect(mode == 0 || !records[i].Spacer() || !values[i].text, "spacers take nothing");
        fuzz::expect(Short(values[i].text), "parameter text");
    }
    if (const auto codes = DecodePasswords(frame))
        fuzz::expect(AnswerEnd(frame) >= 8, "passwords inside the answer");
}

// The set-point editor filled from whatever the answers brought, and every row sent back.
void CheckEditor(PanelCore& core) {
    SetupEditor editor(core);
    core.unit.PanelAccessLevel = 4; // every row open, so that every row is sent
    editor.SetupSheetShow();
    for (std::size_t i = 0; i < kEditorRowCount; ++i) {
        const auto& item = editor.controls[i].item;
        fuzz::expect(!item || (*item >= 0 && *item < 2), "a list shows one of its items");
        editor.Click_Dbl(i);
    }
    fuzz::expect(core.Queue().Count() <= 80, "each row queues a few commands at most");
}

// The download page's folder, emptied for each input. The run counter goes to the current
// folder, which is the temporary one from the first download page on.
std::filesystem::path DownloadFolder() {
    static const testsupport::TempDir dir;
    static const testsupport::InFolder cwd{dir.path()};
    std::filesystem::remove_all(dir / "MailMEK");
    return dir / "MailMEK";
}

// What the page shows of the transfer stays in range whatever the blocks said.
void CheckDownloadPage(const DownloadPage& page) {
    const DownloadPageDisplay& d = page.display;
    fuzz::expect(d.ProgressPosition >= 0 && d.ProgressPosition <= 0xFFFF, "progress position");
    if (!d.ProcessPanel.empty()) {
        int percent = -1;
        const char* end = d.ProcessPanel.data() + d.ProcessPanel.size();
        fuzz::expect(std::from_chars(d.ProcessPanel.data(), end, percent).ptr == end &&
                         percent >= 0 && percent <= 100,
                     "percent done");
    }
}

// The link stands and the controller's state and set points came over it, as before the
// operator may start a download or write a set point.
void Hear(PanelCore& core, stationlink::LinkState& link) {
    link.flags = stationlink::kLinked;
    link.SetFrame(stationlink::BuildFrame(54, 0x64, std::vector<std::uint8_t>(99, 0)));
    core.window.AnswerState = stationlink::kAnswerParameters;
    core.ApplicationEvents1Idle();
    link.SetFrame(stationlink::BuildFrame(54, 0x6C, std::vector<std::uint8_t>(45, 0)));
    core.window.AnswerState = stationlink::kAnswerSetpoints;
    core.ApplicationEvents1Idle();
}

void Run(fuzz::Reader& r) {
    MekTables tables = fuzz::DecodeTables(r);
    const std::uint8_t answer = r.u8();
    const int page = r.u8() % 8;
    const std::uint8_t mode = r.u8() % 8;
    const std::uint16_t version = r.u16();
    const std::uint8_t flags = r.u8();
    const std::span<const std::uint8_t> frame = r.rest();
    CheckDecoders(tables, frame, mode);

    stationlink::LinkState link;
    stationlink::tCollectionCmd queue(link);
    stationlink::tParam param;
    UnitState unit;
    Host host;
    PanelCore core(PanelLink{link, queue, param}, unit, host);
    host.core = &core;
    core.FormCreate(std::move(tables));
    Hear(core, link);
    testsupport::FakeConnectPort port;
    std::optional<DownloadPage> download;
    if (page == kTabSheetSave)
        download.emplace(core, stationlink::DownloadLink{link, queue, port}, DownloadFolder());
    if (page < kPageCount)
        host.ShowPage(page);
    if (download && (flags & 8))
        download->bbStartClick();
    core.window.DisplayMode = mode;
    core.window.ControllerVersion = version;
    core.window.PadWellPending = flags & 1;
    if (download)
        download->Job().SetSpeedFlag(flags & 2 ? 4 : 0);
    unit.ModeRequestPending = (flags >> 2) & 1;
    link.SetFrame(frame);
    queue.Clear();
    core.window.AnswerState = answer;
    core.ApplicationEvents1Idle();
    fuzz::expect(core.window.AnswerState == 0, "the answer is consumed");
    fuzz::expect(core.window.ModeChanged == 0, "a mode change is acted on");
    fuzz::expect(queue.Count() <= 4, "an answer queues a few commands at most");
    for (const TColorStringGrid* g : {&core.Par0, &core.Ustavky, &core.Par2, &core.Par5})
        for (int row = 0; row < g->RowCount(); ++row)
            fuzz::expect(g->Cell(2, row).size() <= 32, "grid value");
    fuzz::expect(core.AcxPoints().size() <= kAcxPoints, "three curve points at most");
    if (download)
        CheckDownloadPage(*download);
    CheckEditor(core);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader r({data, size});
    Run(r);
    return 0;
}
