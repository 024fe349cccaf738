// How late the 64 Hz motion timers run on the real window's event loop: two 1 ms timers and the
// 100 ms one, as in play, for 10 seconds, with the loop turning as the program's own does, and
// again as a wait loop (speech) turns it. Prints p50 and p99 in ms.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/CoreWindow.h"
#include "platform/desktop/DesktopSystem.h"

int main() {
    std::string error;
    auto system = platform::desktop::DesktopSystem::Create(error);
    if (!system) {
        std::fprintf(stderr, "kz_tick_bench: %s\n", error.c_str());
        return 1;
    }
    auto& window = static_cast<platform::CoreWindow&>(system->MainWindow());
    std::vector<double> lateness;
    lateness.reserve(4096);
    window.SetLatenessLog(&lateness);
    platform::WindowHandlers handlers;
    handlers.timer = [](platform::TimerId) {};
    window.SetHandlers(handlers);
    // As in play: two motion timers at 1 ms (the game's 0 and 3) and the wall's 100 ms timer (7).
    constexpr platform::TimerId kWallTimer = 7;
    for (platform::TimerId id : {0, 3, kWallTimer}) {
        window.SetTimerInterval(id, id == kWallTimer ? 100 : 1);
        window.SetTimerEnabled(id, true);
    }
    auto measure = [&](const char* what, auto turn) {
        lateness.clear();
        double end = system->SecondsSinceMidnight() + 10;
        while (system->SecondsSinceMidnight() < end) turn();
        std::sort(lateness.begin(), lateness.end());
        auto pct = [&](double p) { return lateness[static_cast<size_t>(p * (lateness.size() - 1))] * 1000; };
        std::printf("%s: %zu timer ticks in 10 s; lateness p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", what,
                    lateness.size(), pct(0.5), pct(0.99), lateness.back() * 1000);
    };
    measure("event loop", [&] { window.RunOnce(); });
    measure("speech wait loop", [&] { window.WaitForEvents(); });
    return 0;
}
