#pragma once
// Mek's whole link on a pseudo-terminal, for the download tests and the download benchmark:
// serial component, connection state machine, link object and the download window, driven by
// an event loop of the test's own. The device at the far end of `pty` is the caller's.
#include "link/ui/Bsi_fc.h"
#include "platform/qt/messages.h"
#include "tests/support/download_fixture.h"
#include "tests/support/pty_link.h"
#include "tests/support/temp_dir.h"

#include <QApplication>

#include <filesystem>
#include <memory>

namespace testsupport {

// The connection window's part is played by the rig itself.
struct LinkRig : PtyLink {
    explicit LinkRig(stationlink::ConnectRules rules) : PtyLink(std::move(rules), 6) {}
    ~LinkRig() override { window.reset(); }

    testsupport::TempDir tmp;
    InFolder cwd{tmp.path()};
    std::filesystem::path folder = tmp / "MailMEK";
    std::unique_ptr<stationlink::TFC_BSI> window;
    platform::ScriptedMessages messages;

    void OpenDeviceWindow(stationlink::WindowKind kind) override {
        if (kind != stationlink::WindowKind::Download || window)
            return;
        stationlink::BsiVariant variant = stationlink::MekBsiVariant();
        variant.download.folder = folder;
        window = std::make_unique<stationlink::TFC_BSI>(
            stationlink::BsiLink{link, queue, mek.Param(), port}, variant);
        window->show();
    }
    // The window's idle handler runs from Qt's events.
    void Idle() override { QApplication::processEvents(); }

    stationlink::TParProt* Writer() const { return window ? window->Writer() : nullptr; }
    // The download is over and the line is back at 9600 baud.
    bool Finished() const {
        return Writer() && Writer()->State() == stationlink::kWriterFinished &&
               queue.Count() == 0 && rs.BaudRate() == 9600;
    }
    // Opens the link; the window starts the download of kind 1 at once.
    bool Connect() {
        core.StartConnect();
        return RunUntil([&] { return window != nullptr; });
    }
};

} // namespace testsupport
