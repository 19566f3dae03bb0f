// The application object: the one object that starts the program's user interface.
//
// Exactly one Application exists, a global object constructed before main() runs; its
// constructor touches no Qt, since no Qt application exists yet. main() hands control to
// Run(), which creates the Qt application and calls InitInstance(). A program whose whole
// interface is one modal dialog runs that dialog inside InitInstance() and returns false, so
// that Run() ends at once instead of entering an event loop of its own.
#pragma once

class QWidget;

namespace vandrel {

class Application {
  public:
    // Becomes the current instance (the last one constructed and not yet destroyed).
    Application();
    virtual ~Application();

    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The current instance, or null.
    static Application* Instance();

    // Creates the Qt application when none exists yet, then calls InitInstance(). When it
    // returns false, Run() returns 0 at once; otherwise it runs the Qt event loop until it
    // quits and returns the loop's result. The Qt application it created is destroyed before
    // Run() returns.
    int Run(int argc, char** argv);

    // Sets up the interface; see Run() for the meaning of the result.
    virtual bool InitInstance() = 0;

    // The program's main window while it runs, or null; the Application does not own it.
    QWidget* MainWnd = nullptr;
};

}  // namespace vandrel
