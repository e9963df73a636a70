#pragma once
// What a link program is made of: the texts and rules of its connection window and download
// window, the panel it brings, and its entry. Mek (mek/) and the reader program (reader/)
// differ only in the variant they pass. No Qt here; the windows (link/ui) apply it.
#include "link/Connect.h"
#include "link/DeviceLinks.h"
#include "link/Download.h"
#include "link/O_mek.h"
#include "link/O_param.h"
#include "link/PortSetup.h"
#include "link/Rs.h"
#include "portlib/kvint.hpp"

#include <functional>
#include <optional>
#include <string>

namespace stationlink {

// Where Mek's and Plimo's download windows differ.
struct BsiVariant {
    DownloadVariant download{};
    std::string caption{};
    std::string dialogCaption{};  // the exchange group
    std::string requestCaption{}; // the group of Start, Continue and Stop
    std::string stopCaption{};
    std::string leftLabel{}, rightLabel{}; // side labels of the exchange group
    bool centred = false;
};

BsiVariant MekBsiVariant();
BsiVariant PlimoBsiVariant();

// Where the programs' connection windows differ.
struct ConnectVariant {
    // Program entry.
    std::string title{};
    std::string helpFile{}; // beside the program; empty: no help file

    // The window.
    std::string caption{};
    // A single border with the system menu and the minimise button only, at a fixed size.
    bool singleBorder = false;

    // The port component as the form sets it up, before the ini file is read.
    std::function<void(TRS&)> portDefaults{};
    // Purge both directions of the port just before it is opened at creation.
    bool purgeBeforeOpen = false;

    Dictionary dictionary{};
    LinkRules linkRules{};
    ConnectRules connectRules{};
    PortSetupRules portSetup{};
    // Kvint's port functions when linked into the program; without them the library is
    // loaded from the program folder at first use.
    std::optional<kvint::Api> linkedKvint{};

    BsiVariant download{};
    // The panel for the station controller (address 54); a program without one keeps showing
    // its connection window when the controller answers.
    PanelFactory panel{};
    // Every restart of the search clears the download window's speed flag: the new link
    // starts at 9600 baud, whatever the old one had asked for.
    bool restartClearsSpeedFlag = false;
};

ConnectVariant MekVariant();

// The program entry of a link program: one copy of Mek or the reader at a time, then the
// connection window as the only form. An error that escapes the window's creation or its event
// handlers is shown in the standard error box. Returns the exit code. Comes with the windows
// (link/ui).
int RunConnectProgram(int& argc, char** argv, const ConnectVariant& variant);

} // namespace stationlink
