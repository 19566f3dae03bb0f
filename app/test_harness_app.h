// CTestHarnessApp: the application object of the desktop program.
//
// Its InitInstance() runs the main dialog modally and returns false, so that the program ends
// as soon as the dialog closes, by whatever means.
#pragma once

#include "app/application.h"

class CTestHarnessApp : public vandrel::Application {
  public:
    CTestHarnessApp() = default;

    // Registers the program's resources, builds a CTestHarnessDialog with no parent, makes it
    // the main window while it runs, runs it modally (its result does not matter) and returns
    // false. The main window is null again on return.
    bool InitInstance() override;
};
