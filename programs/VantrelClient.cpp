// The café PC's program: the service part ("-service", root) and its one-shot commands, and,
// with the window layer, the desktop part (the lock screen and the session panel).
#include "client/ClientProgram.h"
#if VANTREL_CLIENT_WINDOWS
#include "client/main/ClientDesktop.h"
#endif

int main(int argc, char** argv)
{
#if VANTREL_CLIENT_WINDOWS
    client::CClientDesktop desktop(argc, argv);
    return RunClientProgram(argc, argv, desktop.Parts());
#else
    return RunClientProgram(argc, argv, {});
#endif
}
