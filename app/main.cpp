// The desktop program vandrel. It takes no command-line arguments: the one application object
// runs the main dialog, and the process ends when the dialog closes.
#include "app/test_harness_app.h"
#include "platform/std_descriptors.h"

namespace {

CTestHarnessApp theApp;

}  // namespace

int main(int argc, char** argv) {
    vandrel::OpenStandardDescriptorsOrExit();
    return vandrel::Application::Instance()->Run(argc, argv);
}
