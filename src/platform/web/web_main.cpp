// web_main.cpp -- the magazine in a page: the web back end and the issue it carries
#include "content/issue.h"
#include "menu/startup.h"
#include "platform/web/web_platform.h"

namespace textzine::issues {
extern const IssueAssets builtin; // NOLINT(readability-identifier-naming): named by the press
}

int main() {
    const auto platform = textzine::open_web_platform();
    textzine::start_up(*platform, textzine::issues::builtin);
}
