#include "app/application.h"

#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vandrel {

namespace {

Application* current = nullptr;
QtMessageHandler previous_handler = nullptr;

// While the Qt application starts: a fatal message (no display that can be opened, no platform
// plugin) ends the program with one line and status 1, instead of an abort and a core dump.
void StartUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previous_handler != nullptr) {
            previous_handler(type, context, message);
        }
        return;
    }
    QByteArray text = message.toLocal8Bit().simplified();
    std::fprintf(stderr, "vandrel: cannot start: %s\n", text.constData());
    std::_Exit(1);
}

}  // namespace

Application::Application() {
    current = this;
}

Application::~Application() {
    if (current == this) {
        current = nullptr;
    }
}

Application* Application::Instance() {
    return current;
}

int Application::Run(int argc, char** argv) {
    std::unique_ptr<QApplication> owned;
    if (QApplication::instance() == nullptr) {
        // QApplication keeps a reference to argc for its whole life.
        static int saved_argc;
        saved_argc = argc;
        previous_handler = qInstallMessageHandler(StartUpMessage);
        owned = std::make_unique<QApplication>(saved_argc, argv);
        qInstallMessageHandler(previous_handler);
    }
    if (!InitInstance()) {
        return 0;
    }
    return QApplication::exec();
}

}  // namespace vandrel
