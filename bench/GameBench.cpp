// Speed of the game's own work: buffer creation, game start, one motion tick, a whole game.
// Run with `make bench`; the targets are in the README's benchmark section.
#include <benchmark/benchmark.h>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // the counting operator new is malloc-based

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/desktop/Mixer.h"
#include "tests/sim/SimGame.h"

// Every allocation in the process is counted, so a benchmark can show that its path makes none.
static std::atomic<long> g_allocations{0};
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using kz::test::SimGame;

std::string SoundsDir() { return std::string(KZ_BUILD_DIR) + "/sounds/"; }

// A clip on the bench ends at once: StartGame is measured without its spoken clips.
class SilentClip final : public platform::SoundBuffer {
public:
    explicit SilentClip(std::shared_ptr<platform::SoundBuffer> real) : real_(std::move(real)) {}
    void Play(int32_t) override {}
    void Stop() override {}
    void SetCurrentPosition(int32_t p) override { real_->SetCurrentPosition(p); }
    void SetPan(int32_t v) override { real_->SetPan(v); }
    int32_t GetPan() const override { return real_->GetPan(); }
    void SetVolume(int32_t v) override { real_->SetVolume(v); }
    int32_t GetVolume() const override { return real_->GetVolume(); }
    void SetFrequency(int32_t v) override { real_->SetFrequency(v); }
    int32_t GetFrequency() const override { return real_->GetFrequency(); }
    int32_t GetStatus() override { return 0; }
    double SecondsLeft() override { return 0; }

private:
    std::shared_ptr<platform::SoundBuffer> real_;
};

// Effects on the desktop mixer (OpenAL Soft on a loopback device, nothing rendered), clips silent.
class MixerDevice final : public platform::SoundDevice {
public:
    explicit MixerDevice(std::shared_ptr<platform::SoundDevice> real) : real_(std::move(real)) {}
    std::shared_ptr<platform::SoundBuffer> CreateSoundBufferFromFile(const std::string& path) override {
        auto buffer = real_->CreateSoundBufferFromFile(path);
        std::string name = path.substr(path.rfind('/') + 1);
        name.resize(name.size() - 4);
        if (kz::test::IsEffectName(name)) return buffer;
        return std::make_shared<SilentClip>(buffer);
    }

private:
    std::shared_ptr<platform::SoundDevice> real_;
};

// A simulated game whose sound buffers are the desktop mixer's.
struct MixerGame {
    platform::desktop::Mixer mixer;
    SimGame game{kz::test::GeneratedProgramDir(), false};
    MixerGame() {
        game.g.startSweepStepSeconds = 0;
        game.Start();
        game.g.DSound = std::shared_ptr<platform::SoundDevice>(std::make_shared<MixerDevice>(mixer.CreateSoundDevice()));
        kz::LoadSoundBank(game.g);
    }
};

void BM_CreatePerBlockBuffers(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto mixer = std::make_unique<platform::desktop::Mixer>();  // a fresh decode cache each time
        auto device = mixer->CreateSoundDevice();
        std::vector<std::shared_ptr<platform::SoundBuffer>> buffers;
        buffers.reserve(292);
        state.ResumeTiming();
        for (int c = 1; c <= 16; ++c) {
            buffers.push_back(device->CreateSoundBufferFromFile(SoundsDir() + "Shatter.wav"));
            for (int l = 1; l <= 8; ++l)
                buffers.push_back(device->CreateSoundBufferFromFile(SoundsDir() + "layer" + std::to_string(l) + ".wav"));
            for (int h = 1; h <= 9; ++h)
                buffers.push_back(device->CreateSoundBufferFromFile(SoundsDir() + "Bonk" + std::to_string(h) + ".wav"));
        }
        for (int k = 1; k <= 4; ++k)
            buffers.push_back(device->CreateSoundBufferFromFile(SoundsDir() + "hit" + std::to_string(k) + ".wav"));
        benchmark::DoNotOptimize(buffers.data());
        state.PauseTiming();
        buffers.clear();
        mixer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreatePerBlockBuffers)->Unit(benchmark::kMillisecond)->Iterations(20);

// The second and later starts reuse decoded files, as a level change would; the first includes the decode.
void BM_StartGame(benchmark::State& state) {
    MixerGame mg;
    std::vector<float> mix(2 * 2048);
    for (auto _ : state) {
        mg.game.g.GameType = 9;
        kz::StartGame(mg.game.g);
        // As in play, the mix runs between starts: the last start's buffers, dropped while their
        // tones played, end their fades and give their sources back (else the context runs out).
        state.PauseTiming();
        mg.mixer.Render(mix.data(), 2048);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartGame)->Unit(benchmark::kMillisecond)->Iterations(20);

// One RightTimer tick with MoveZeru, the ball in mid-court and moving, on the mixer's buffers.
void BM_MotionTick(benchmark::State& state) {
    MixerGame mg;
    kz::Game& g = mg.game.g;
    g.GameType = 9;
    kz::StartGame(g);
    g.GrowSpotDepth = g.BonusSpotDepth = 9000;  // the spots out of reach: a plain tick
    g.SideSpeed = 7;
    g.DepthSpeed = 40;
    g.ZeruSound->SetVolume(-3000);
    long allocations = 0;
    for (auto _ : state) {
        g.ZeruSound->SetPan(-3000);
        g.ZeruX = -3000;
        g.ZeruDepth = -3000;
        long before = g_allocations.load(std::memory_order_relaxed);
        kz::RightTimer_Timer(g);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocations_per_tick"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MotionTick)->Unit(benchmark::kMicrosecond);

// A whole classic game of type 9 on the simulated backend: the ball is served with B each time it
// waits, and every ball is lost through the hole. Reports virtual seconds per CPU second.
void BM_WholeSimulatedGame(benchmark::State& state) {
    double played = 0;
    for (auto _ : state) {
        SimGame game;
        game.sys.log.enabled = false;
        game.Press(0x1F);  // S: classic style
        game.Press(0x0A);  // 9
        game.g.GrowSpotDepth = game.g.BonusSpotDepth = 9000;
        while (!game.ended && game.sys.Now() < 3600) {
            if (game.g.DepthSpeed == 0 && !game.g.Enabled(kz::ToTimer)) game.Press(0x30);  // B: serve
            game.Run(0.25);
        }
        if (!game.ended) state.SkipWithError("the game did not end");
        played += game.sys.Now();
    }
    state.counters["virtual_seconds_per_game"] = benchmark::Counter(played, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeSimulatedGame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
