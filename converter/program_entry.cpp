#include "converter/program_entry.h"

#include "converter/DM0.h"
#include "converter/main_form.h"
#include "login/IBSplash.h"
#include "platform/app/application.h"
#include "platform/ui/message_boxes.h"

namespace {

const char* const ProgramTitle = "Омелта->Сирмента";

void CreateConverter() {
    // The converter passes: no offline login, no check for a running copy, application code 0.
    if (LoginGate(false, true, false, 0)) {
        Application->CreateForm<TDM>();
        Application->CreateForm<TSCForm>();
    }
}

// The login window stays on screen while the main window loads its groups.
void RemoveLoginWindow() {
    if (fmSplash != nullptr) {
        fmSplash->Hide();
        Application->Free(fmSplash);
    }
}

} // namespace

int RunProgram() {
    TApplication application; // its components go before the process-wide state
    application.OnException = ShowException;
    application.SetTitle(QString::fromUtf8(ProgramTitle));
    try {
        CreateConverter();
    } catch (...) {
        RemoveLoginWindow();
        throw;
    }
    RemoveLoginWindow();
    application.Run();
    return 0;
}
