#include "app/test_harness_app.h"

#include <QApplication>
#include <QString>

#include "app/resources.h"
#include "app/test_harness_dialog.h"

bool CTestHarnessApp::InitInstance() {
    const vandrel::VersionInfo& version = vandrel::kVersionInfo;
    QApplication::setApplicationName(version.ProductName);
    QApplication::setApplicationVersion(QString("%1.%2.%3.%4")
                                            .arg(version.FileVersion[0])
                                            .arg(version.FileVersion[1])
                                            .arg(version.FileVersion[2])
                                            .arg(version.FileVersion[3]));
    vandrel::RegisterAppResources();

    CTestHarnessDialog dialog;
    MainWnd = &dialog;
    dialog.DoModal();
    MainWnd = nullptr;
    return false;
}
