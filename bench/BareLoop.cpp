// The floor the game's figures are measured against: what this machine gives a program that does
// nothing but the bare minimum the game does too.
//
//   kz_bare_loop sleep SECONDS   a loop that sleeps to each 64 Hz tick and does nothing else; prints
//                                its CPU use and how late it woke (p50, p99 in ms)
//   kz_bare_loop sdl             a window and an SDL audio device opened as the game opens its own
//                                (48 kHz float stereo, the same frames per callback), turning its
//                                event loop at 64 Hz; every key press starts a 20 ms tone at the
//                                next callback. Runs until its window is closed or it is killed.
#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/desktop/AudioOutput.h"

namespace {

constexpr long kTickNs = 15625000;  // 1/64 s
constexpr int kRate = 48000;

double CpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
}

int SleepLoop(double seconds) {
    std::vector<double> lateMs;
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    double cpu0 = CpuSeconds();
    long ticks = static_cast<long>(seconds * 64);
    for (long i = 0; i < ticks; ++i) {
        due.tv_nsec += kTickNs;
        if (due.tv_nsec >= 1000000000) {
            due.tv_nsec -= 1000000000;
            ++due.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        lateMs.push_back((now.tv_sec - due.tv_sec) * 1e3 + (now.tv_nsec - due.tv_nsec) * 1e-6);
    }
    double cpu = CpuSeconds() - cpu0;
    std::sort(lateMs.begin(), lateMs.end());
    auto pct = [&](double p) { return lateMs[static_cast<size_t>(p * (lateMs.size() - 1))]; };
    std::printf("cpu %.3f %% lateness_p50 %.3f ms lateness_p99 %.3f ms\n", cpu / seconds * 100, pct(0.5), pct(0.99));
    return 0;
}

std::atomic<int> pressesPending{0};
int toneLeft = 0;  // frames of the current tone still to play; the audio thread's own
long tonePhase = 0;

void SDLCALL Render(void*, Uint8* stream, int bytes) {
    auto* out = reinterpret_cast<float*>(stream);
    int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (pressesPending.exchange(0) > 0) {
        toneLeft = kRate / 50;
        tonePhase = 0;
    }
    for (int i = 0; i < frames; ++i) {
        float v = 0;
        if (toneLeft > 0) {
            v = ((tonePhase++ / 24) % 2 == 0) ? 0.5f : -0.5f;  // a 1 kHz square wave
            --toneLeft;
        }
        out[2 * i] = out[2 * i + 1] = v;
    }
}

int SdlLoop() {
    SDL_SetHint(SDL_HINT_APP_NAME, "Bare loop");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "kz_bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Bare loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = platform::desktop::AudioOutput::kFrames;
    want.callback = &Render;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (window == nullptr || device == 0) {
        std::fprintf(stderr, "kz_bare_loop: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(device, 0);
    std::printf("audio %s\n", SDL_GetCurrentAudioDriver());
    std::fflush(stdout);
    Uint64 period = SDL_GetPerformanceFrequency() / 64;
    Uint64 due = SDL_GetPerformanceCounter() + period;
    for (bool running = true; running;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_KEYDOWN && event.key.repeat == 0) ++pressesPending;
        }
        Uint64 now = SDL_GetPerformanceCounter();
        if (now >= due) {
            due += period * ((now - due) / period + 1);
            continue;
        }
        int ms = static_cast<int>(std::ceil(static_cast<double>(due - now) * 1000.0 / SDL_GetPerformanceFrequency()));
        SDL_WaitEventTimeout(nullptr, std::max(ms, 1));
    }
    SDL_CloseAudioDevice(device);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "sleep") == 0) return SleepLoop(std::atof(argv[2]));
    if (argc >= 2 && std::strcmp(argv[1], "sdl") == 0) return SdlLoop();
    std::fprintf(stderr, "usage: kz_bare_loop sleep SECONDS | kz_bare_loop sdl\n");
    return 2;
}
