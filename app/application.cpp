#include "app/application.h"

#include <QApplication>
#include <memory>

namespace vandrel {

namespace {

Application* current = nullptr;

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
        static int savedArgc;
        savedArgc = argc;
        owned = std::make_unique<QApplication>(savedArgc, argv);
    }
    if (!InitInstance()) {
        return 0;
    }
    return QApplication::exec();
}

}  // namespace vandrel
