// main.cpp -- sets the process up, opens a back end and starts the magazine
#include <memory>

#include "content/issue.h"
#include "menu/startup.h"
#include "platform/backends.h"
#include "platform/process.h"

namespace textzine::issues {
extern const IssueAssets builtin; // NOLINT(readability-identifier-naming): named by the press
}

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizer build, leaks inside the host libraries that SDL loads (the D-Bus client, X11)
// are theirs, not the reader's, whatever environment the reader is started with.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2-2.0.so\n";
}
// Nor does it list them at exit: stderr carries the reader's own one line and nothing else.
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

int main(int argc, char** argv) {
    using namespace textzine;
    set_up_process();
    write_exit_message_at_exit();
    const std::unique_ptr<Platform> platform = open_host_platform(command_tail_length(argc, argv));
    start_up(*platform, issues::builtin);
}
