#pragma once
// Info's import as the end-to-end tests of Mek and the reader run it on what they downloaded.
#include "main/store/Import.h"

#include <string_view>

namespace linktest {

// The import window, with nobody watching it.
struct NullImportView : info::ImportView {
    void ShowStatus(std::string_view, info::MsgColor) override {}
    void ShowFile(std::string_view, int) override {}
    void ShowProgress(int) override {}
    void ShowProgressFull() override {}
    void ShowEndTime() override {}
    void ShowAccepted() override {}
    void Pump() override {}
};

} // namespace linktest
