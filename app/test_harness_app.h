// CTestHarnessApp: the application object of the desktop program.
//
// Its InitInstance() runs the main dialog until it ends and returns false, so that the program
// ends as soon as the dialog closes, by whatever means. The dialog is the program's one
// top-level window: for the window manager an ordinary window, not a modal dialog.
#pragma once

#include "app/application.h"

namespace vandrel {

class CTestHarnessApp : public Application {
  public:
    CTestHarnessApp() = default;

    // Builds the program's resources and a CTestHarnessDialog over them with no parent, makes
    // it the main window while it runs, runs it (RunMainWindow; its result does not matter) and
    // returns false. The main window is null again on return. A copy of the program started
    // while others run places its window so that all of them can be seen: it holds the
    // lowest free slot of $XDG_RUNTIME_DIR/vandrel-window-N.lock while it runs, and slot N
    // moves the window N * kCascadeStep pixels right and down (N counted modulo 8).
    static constexpr int kCascadeStep = 32;
    bool InitInstance() override;
};

}  // namespace vandrel
