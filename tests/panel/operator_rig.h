#pragma once
// The exchange rig with the operator's side of the panel: the set-point editor, the access
// check and the commands, wired as the window wires them (set-point answers on the editor's
// page, the link unchecking a row it sends; the editor takes part in page changes itself).
#include "panel/Access.h"
#include "panel/Commands.h"
#include "panel/SetupEditor.h"
#include "tests/panel/exchange_rig.h"

#include <string>
#include <vector>

namespace paneltest {

class EditorWindow : public CoreWindow {
public:
    EditorWindow(panel::PanelCore& core, panel::SetupEditor& editor)
        : CoreWindow(core), core_(core), editor_(editor) {}
    bool SetpointEditorActive() const override { return core_.ShownPage() == panel::kSetupSheet; }
    void UncheckSetpoint(std::string_view caption) override { editor_.UncheckSetpoint(caption); }

private:
    panel::PanelCore& core_;
    panel::SetupEditor& editor_;
};

struct OperatorRig : ExchangeRig {
    explicit OperatorRig(testsupport::SimControllerOptions options = {})
        : ExchangeRig(options), editor(*core), access(*core, editor),
          commands(*core, editor, access), editorWindow(*core, editor) {
        host.fillSetupEditor = [this] { editor.FillSetupEditor(); };
        link.window = &editorWindow;
    }

    // Types a code into the password field and presses Enter.
    void LogIn(std::uint32_t code) {
        access.PasswordEdit = std::to_string(code);
        access.PasswordEditKeyPress(13);
    }
    // Started, logged in with `code`, its log-in answered, and the editor's page shown.
    void OpenEditor(std::uint32_t code) {
        StartUp();
        LogIn(code);
        Drain();
        host.ShowPage(panel::kSetupSheet);
        Drain();
    }
    // Sends until the queue is empty (at most `limit` exchanges).
    void Drain(int limit = 20) {
        for (int i = 0; i < limit && queue.Count() > 0; ++i)
            Step();
    }

    panel::SetupEditor editor;
    panel::AccessCheck access;
    panel::PanelCommands commands;
    EditorWindow editorWindow;
};

} // namespace paneltest
