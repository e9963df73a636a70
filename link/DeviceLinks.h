#pragma once
// The device-link registry: what the connection window hands the controller's panel, and how a
// program brings its panel. No Qt here: the panel's form is a DeviceForm, the connection window
// shows, hides and releases it without knowing more of it.
#include "link/Com_mek.h"
#include "link/LinkState.h"
#include "link/O_param.h"
#include "link/Rs.h"

#include <filesystem>
#include <functional>
#include <memory>

namespace stationlink {

// What the controller's panel gets from the connection window; all of it outlives the panel.
struct DeviceLinks {
    LinkState& link;
    tCollectionCmd& queue;
    tParam& param;
    TRS& port; // reopened at another speed on a speed acknowledgement
    std::filesystem::path programPath;
    std::filesystem::path startFolder; // the current folder at program start
};

// A device window as the connection window handles it.
class DeviceForm {
public:
    virtual ~DeviceForm() = default;
    virtual void ShowForm() = 0;
    virtual void HideForm() = 0;
};

// Makes the controller's panel: a form whose core registers itself as the link's device window
// and, when the form closes, keeps modal result 99 for the link.
using PanelFactory = std::function<std::unique_ptr<DeviceForm>(const DeviceLinks&)>;

} // namespace stationlink
