// Random play on the simulated backend: random keys from the whole keyboard (held and released),
// random mouse motion and buttons, random arrow key-downs, at random times, for many seeds.
// Nothing may crash; the only ends are the game's own (game over, status 0). Memory stays flat.
//
//   kz_soak [--seeds N | --hours H] [--first SEED] [--minutes M]
// plays N seeds, or as many seeds as it takes to reach H hours of play, M minutes at most each.
#include <sys/resource.h>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer runtime's own count
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/sim/SimGame.h"

namespace {

// Bytes the program holds on the heap now (without the address sanitizer's quarantine).
long LiveHeapKb() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return static_cast<long>(mallinfo2().uordblks / 1024);
#endif
}

long MaxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One random thing a player (or a cat on the keyboard) does.
void RandomAction(kz::test::SimGame& game, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 99);
    int k = kind(rng);
    if (k < 35) {
        int dx = std::uniform_int_distribution<int>(-40, 40)(rng);
        int dy = std::uniform_int_distribution<int>(-40, 40)(rng);
        game.Mouse(dx, dy);
    } else if (k < 75) {
        // Menu and zone keys most often, so that games start and strokes happen; any key at times.
        static const uint8_t kCommon[] = {0x11, 0x1F, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                          0x10, 0x14, 0x1E, 0x22, 0x2C, 0x31, 0x39, 0x1D, 0x9D, 0x2A, 0x36,
                                          0x01, 0xC9, 0xD1, 0xCF, 0xC7, 0xD2, 0xD3, 0x0F,
                                          0x19, 0xC5, 0x3B};  // pause, the Pause key, help
        uint8_t code = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                           ? static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng))
                           : kCommon[std::uniform_int_distribution<size_t>(0, sizeof kCommon - 1)(rng)];
        double hold = std::uniform_real_distribution<double>(0.0, 1.5)(rng);
        game.KeyDown(code);
        game.KeyUp(code, hold);
    } else if (k < 85) {
        int button = std::uniform_int_distribution<int>(0, 2)(rng);
        game.sys.MouseButton(0, button, true);
        game.sys.MouseButton(0.05, button, false);
    } else if (k < 97) {
        game.sys.WindowKeyDown(0, std::uniform_int_distribution<int>(0, 1)(rng) ? 38 : 40);
    } else {
        // A storm: many motion reports at once, more than the device buffer holds.
        for (int i = 0; i < 80; ++i) game.Mouse(3, -3, i * 0.001);
    }
}

// Ends a pause from the pump: the keys that pause are let go and P pressed afresh, again and
// again until the pause is over (a key already held down makes no new press).
void EndPause(kz::test::SimGame& game) {
    if (!game.player.Paused()) return;
    game.KeyUp(kz::playerkey::P, 0.0);
    game.KeyUp(kz::playerkey::Pause, 0.0);
    game.KeyDown(kz::playerkey::P, 0.01);
    game.KeyUp(kz::playerkey::P, 0.05);
    game.sys.At(0.1, [&game] { EndPause(game); });
}

}  // namespace

int main(int argc, char** argv) {
    int seeds = 4;
    uint32_t first = 1;
    double minutes = 2, hours = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seeds")) seeds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--first")) first = static_cast<uint32_t>(std::atol(argv[i + 1]));
        if (!std::strcmp(argv[i], "--minutes")) minutes = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--hours")) hours = std::atof(argv[i + 1]);
    }
    if (hours > 0) seeds = INT32_MAX;
    double played = 0;
    int gameOvers = 0, failures = 0;
    long heapAfterFirst = 0, heapAfterLast = 0;
    int s = 0;
    for (; s < seeds && (hours <= 0 || played < hours * 3600); ++s) {
        uint32_t seed = first + static_cast<uint32_t>(s);
        {
        kz::test::SimGame game(kz::test::GeneratedProgramDir(), false, seed);
        game.sys.log.enabled = false;
        game.Start();
        std::mt19937 rng(seed);
        const double end = minutes * 60;
        while (!game.ended && game.sys.Now() < end) {
            RandomAction(game, rng);
            double chunk = std::uniform_real_distribution<double>(0.005, 0.4)(rng);
            // A pause holds the pump where P was pressed, so the next action could never come: a
            // pause still on at the end of this stretch is ended with P from the pump itself.
            game.sys.At(chunk, [&game] { EndPause(game); });
            game.Run(chunk);
        }
        played += game.sys.Now();
        if (std::getenv("KZ_SOAK_VERBOSE"))
            std::printf("seed %u: %.0f s, menu %d, level %d, balls %d, broken %d, score %d\n", seed, game.sys.Now(),
                        game.g.AtMenu, game.g.Level, game.g.BallsLeft, game.g.BlocksBroken, game.g.Score);
        if (game.ended) {
            if (game.exitStatus == 0) {
                ++gameOvers;
            } else {
                ++failures;
                std::printf("seed %u: the program ended with status %d after %.1f s\n", seed, game.exitStatus,
                            game.sys.Now());
            }
        }
        }
        // Measured between games, when nothing of a game should be left on the heap.
        (s == 0 ? heapAfterFirst : heapAfterLast) = LiveHeapKb();
    }
    std::printf("soak: %d seeds from %u, %.2f hours of play, %d games over, %d failures; heap between games "
                "%ld kB after the first, %ld kB after the last; max RSS %ld kB\n",
                s, first, played / 3600, gameOvers, failures, heapAfterFirst, heapAfterLast, MaxRssKb());
    if (failures > 0) return 1;
    // Flat memory: what a game leaves behind does not pile up from one game to the next.
    if (s > 1 && heapAfterLast - heapAfterFirst > 1024) {
        std::printf("soak: the heap grew by %ld kB across games\n", heapAfterLast - heapAfterFirst);
        return 1;
    }
    std::printf("%d passed, 0 failed\n", s);
    return 0;
}
