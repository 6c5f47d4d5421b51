// TALVEN Modeler: shape the built-in figure or tree, orbit the camera, and
// save ray scene files, screenshots and position files; from the command
// line, write them with no window at all.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "app/batch.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "app/modeler_application.h"
#include "app/startup.h"
#include "draw/output_file.h"
#include "model/model.h"

namespace {

// Help, version and the preset list go to standard output; a failed write there is a failure.
int print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "talven-modeler: cannot write to standard output: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Read before any toolkit call, and never handed to the toolkit: a run
    // with outputs must not open the display.
    CommandLine commandLine = parseCommandLine(argc, argv);
    if (commandLine.action == CommandLine::Action::ListControls ||
        (commandLine.action == CommandLine::Action::ListPresets && !commandLine.model.empty()) ||
        commandLine.action == CommandLine::Action::WriteOutputs ||
        commandLine.action == CommandLine::Action::OpenWindows) {
        if (int status = openCommandLineModel(commandLine))
            return status;
    }
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        return print(helpText());
    case CommandLine::Action::Version:
        return print(versionText() + "\n");
    case CommandLine::Action::ListPresets:
        return print(presetListText());
    case CommandLine::Action::ListControls:
        return print(controlListText());
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "talven-modeler: %s\n%s\n", commandLine.error.c_str(), usageHint());
        return kExitUsage;
    case CommandLine::Action::WriteOutputs:
        // Before any thread (the GL driver's) starts: Ctrl+C ends the run
        // with no temporary left and nothing half-written.
        handleSaveSignals(-1);
        return runBatch(commandLine);
    case CommandLine::Action::OpenWindows:
        break;
    }

    // In the windows the same signals are a close request for the event loop.
    int signalPipe[2] = {-1, -1};
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0)
        handleSaveSignals(signalPipe[1]);
    else
        handleSaveSignals(-1);

    // Without a display the toolkit would end the process with its own
    // message; say it plainly instead.
    if (!openDisplay()) {
        const char* d = std::getenv("DISPLAY");
        std::fprintf(stderr, "talven-modeler: cannot open the display %s; it needs a graphical session.\n",
                     d && *d ? d : "(DISPLAY is not set)");
        return 1;
    }

    startModeler();
    ModelerApplication* app = ModelerApplication::current();
    app->loadOptions.packagePaths = commandLine.packagePaths;
    if (signalPipe[0] >= 0)
        app->closeOnSignals(signalPipe[0]);
    if (!commandLine.positionFiles.empty())
        app->mainWindow->openPositionFile(commandLine.positionFiles.front());
    else if (!shownModel().builtIn())
        app->frameWhenShown();
    if (!commandLine.trajectory.empty())
        app->mainWindow->importTrajectory(commandLine.trajectory);
    int result = app->execute();
    ModelerApplication::destroy();
    return result;
}
