#include "app/test_harness_app.h"

#include <QApplication>

#include "app/resources.h"
#include "app/test_harness_dialog.h"

bool CTestHarnessApp::InitInstance() {
    QApplication::setApplicationName("Vandrel");
    QApplication::setApplicationVersion("1.0.0.1");
    vandrel::RegisterAppResources();

    CTestHarnessDialog dialog;
    MainWnd = &dialog;
    dialog.DoModal();
    MainWnd = nullptr;
    return false;
}
