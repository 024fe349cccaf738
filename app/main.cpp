// Program entry: one program run is one game. Takes no arguments and reads no settings.
#include <cstdio>

#include "app/MainForm.h"
#include "platform/desktop/DesktopSystem.h"
#ifdef _WIN32
#include "platform/desktop/Windows.h"
#endif

int main() {
#ifdef _WIN32
    platform::desktop::windows::ErrorsToMessageBox errors;  // a GUI program: stderr may go nowhere
#endif
    std::string error;
    auto system = platform::desktop::DesktopSystem::Create(error);
    if (!system) {
        std::fprintf(stderr, "krushing-zeru: %s\n", error.c_str());
        return 1;
    }
    return kz::RunProgram(*system);
}
