#pragma once
// The launcher program: one instance per machine (a mark named after the program), the
// product and version from the command line, and the window until "Stop Remote" ends it.
class CHalvixApp {
public:
    // The exit code: 0 also for a second instance, which ends at once.
    int Run(int argc, char** argv);
};
