// Program entry: one program run is one game. Takes no arguments and reads no settings.
#include <cstdio>

#include "app/MainForm.h"
#include "platform/desktop/DesktopSystem.h"

int main() {
    std::string error;
    auto system = platform::desktop::DesktopSystem::Create(error);
    if (!system) {
        std::fprintf(stderr, "krushing-zeru: %s\n", error.c_str());
        return 1;
    }
    return kz::RunProgram(*system);
}
