// Random play on the simulated backend: random keys from the whole keyboard (held and released),
// random mouse motion and buttons, random arrow key-downs, at random times, for many seeds.
// Nothing may crash; the only ends are the game's own (game over, status 0). Memory stays flat.
//
//   kz_soak [--seeds N] [--first SEED] [--minutes M]   (M minutes of play per seed)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/sim/SimGame.h"

namespace {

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
                                          0x01, 0xC9, 0xD1, 0xCF, 0xC7, 0xD2, 0xD3, 0x0F};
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

}  // namespace

int main(int argc, char** argv) {
    int seeds = 4;
    uint32_t first = 1;
    double minutes = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seeds")) seeds = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--first")) first = static_cast<uint32_t>(std::atol(argv[i + 1]));
        if (!std::strcmp(argv[i], "--minutes")) minutes = std::atof(argv[i + 1]);
    }
    double played = 0;
    int gameOvers = 0, failures = 0;
    long rssAfterFirst = 0;
    for (int s = 0; s < seeds; ++s) {
        uint32_t seed = first + static_cast<uint32_t>(s);
        kz::test::SimGame game(kz::test::GeneratedProgramDir(), false, seed);
        game.sys.log.enabled = false;
        game.Start();
        std::mt19937 rng(seed);
        const double end = minutes * 60;
        while (!game.ended && game.sys.Now() < end) {
            RandomAction(game, rng);
            game.Run(std::uniform_real_distribution<double>(0.005, 0.4)(rng));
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
        if (s == 0) rssAfterFirst = MaxRssKb();
    }
    long rss = MaxRssKb();
    std::printf("soak: %d seeds from %u, %.2f hours of play, %d games over, %d failures, max RSS %ld kB "
                "(%ld kB after the first seed)\n",
                seeds, first, played / 3600, gameOvers, failures, rss, rssAfterFirst);
    if (failures > 0) return 1;
    // Flat memory: later seeds may not grow the peak by more than a few megabytes.
    if (seeds > 1 && rss - rssAfterFirst > 16 * 1024) {
        std::printf("soak: memory grew by %ld kB across seeds\n", rss - rssAfterFirst);
        return 1;
    }
    std::printf("%d passed, 0 failed\n", seeds);
    return 0;
}
