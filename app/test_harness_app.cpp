/*
 * Runs the program's whole life inside one call, with the instance slot, the resources and the
 * dialog as locals that are destroyed in reverse order on return.
 */
#include "app/test_harness_app.h"

#include <QApplication>
#include <QString>
#include <cstdlib>
#include <string>

#include "app/resources.h"
#include "app/test_harness_dialog.h"
#include "platform/instance_slot.h"

namespace vandrel {

bool CTestHarnessApp::InitInstance() {
    const VersionInfo& version = kVersionInfo;
    QApplication::setApplicationName(version.product_name);
    QApplication::setApplicationVersion(QString("%1.%2.%3.%4")
                                            .arg(version.file_version[0])
                                            .arg(version.file_version[1])
                                            .arg(version.file_version[2])
                                            .arg(version.file_version[3]));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const InstanceSlot slot(runtime != nullptr ? runtime : "", "vandrel-window", 64);
    // Declared before the dialog, which refers to it until destroyed.
    const AppResources resources;

    CTestHarnessDialog dialog(resources);
    // Slot 9 gives 9 % 8 = 1, so 32 pixels, the same place as slot 1.
    const int step = (slot.index() % 8) * kCascadeStep;
    // Must come before the dialog is first shown, which applies the offset once.
    dialog.SetCascadeOffset(QPoint(step, step));
    MainWnd = &dialog;
    // The program's window: an ordinary top-level window for the desktop, run until it ends.
    dialog.RunMainWindow();
    // The dialog dies on return, so the pointer must not outlast it.
    MainWnd = nullptr;
    return false;
}

}  // namespace vandrel
