#include "app/MainForm.h"

#include <cstdio>

#include "input/Keys.h"
#include "player/SoundCheck.h"

namespace kz {
namespace {

// An error that reaches the top of a timer handler or of the key-down handler ends the program.
template <class F>
void FatalOnError(F&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "krushing-zeru: run-time error: %s\n", e.what());
        throw platform::ProgramEnd{1};
    }
}

void RunTimer(Game& g, TimerId id) {
    switch (id) {
        case RightTimer: RightTimer_Timer(g); break;
        case LeftTimer: LeftTimer_Timer(g); break;
        case ToTimer: ToTimer_Timer(g); break;
        case FroTimer: FroTimer_Timer(g); break;
        case BonusSpeedTimer: BonusSpeedTimer_Timer(g); break;
        case StickyPaddleTimer: StickyPaddleTimer_Timer(g); break;
        case StopLayerSoundsTimer: StopLayerSoundsTimer_Timer(g); break;
        default: break;  // NoHolesTimer has no handler
    }
}

}  // namespace

void InstallHandlers(Game& g, Player& player) {
    platform::WindowHandlers h;
    // Escape cuts a sentence of the voice short; the arrows reach the key-down handler.
    h.speechCutKey = dik::Escape;
    h.keyDownKeys = {{dik::Up, vk::Up}, {dik::Down, vk::Down}};
    h.keyPressed = [&player](uint8_t code) { player.KeyPressed(code); };
    h.input = [&g, &player] {
        try {
            player.BeforeInput();
            if (player.Paused()) return;
            DirectXEvent8_DXCallback(g, g.EventHandle);
        } catch (const std::exception&) {
            // The run ends here; what it changed stays, and the next input event starts afresh.
        }
        player.AfterHandler();
    };
    h.keyDown = [&g, &player](int32_t vk) {
        if (player.Paused()) return;
        FatalOnError([&] { Form_KeyDown(g, static_cast<int16_t>(vk), 0); });
        player.AfterHandler();
    };
    h.timer = [&g, &player](TimerId id) {
        FatalOnError([&] { RunTimer(g, id); });
        player.AfterHandler();
    };
    h.close = [&g] { Form_Unload(g); };
    g.Window().SetHandlers(std::move(h));
}

// Every step is guarded on its own: a step that fails (a missing service, a refused device, a
// missing file) is skipped silently and the next one runs. A step that needs an object whose
// creation failed fails in its turn.
void Form_Load(Game& g) {
    g.Window().SetCaption("Krushing Zeru");                               // coordinate unit: nothing to do
    Guarded([&] { g.Voice = g.sys.CreateVoice(); });
    Guarded([&] { g.ProgramDir = g.sys.ProgramDirectory(); });
    Guarded([&] { g.Window().Show(); });
    Guarded([&] { g.DxRoot = &g.sys; });
    Guarded([&] {
        if (!g.DxRoot) throw GameError("no root object");
        g.DSound = g.DxRoot->DirectSoundCreate();
    });
    Guarded([&] { (void)*g.DSound; });                                    // priority cooperative level
    Guarded([&] { g.BufferDescFlags = 0xE0; });
    Guarded([&] {
        if (!g.DxRoot) throw GameError("no root object");
        g.DInput = g.DxRoot;
    });
    Guarded([&] {
        if (!g.DInput) throw GameError("no input object");
        g.MouseDevice = g.DInput->CreateMouse();
    });
    Guarded([&] { (void)*g.MouseDevice; });                               // data format, mouse
    Guarded([&] { (void)*g.MouseDevice; });                               // exclusive, foreground
    Guarded([&] { (void)*g.MouseDevice; });                               // 50 buffered reports
    Guarded([&] {
        if (!g.DxRoot) throw GameError("no root object");
        g.EventHandle = 1;
    });
    Guarded([&] { (void)*g.MouseDevice; });                               // event notification
    Guarded([&] { (void)*g.MouseDevice; });                               // acquire
    Guarded([&] {
        if (!g.DInput) throw GameError("no input object");
        g.KeyboardDevice = g.DInput->CreateKeyboard();
    });
    Guarded([&] { (void)*g.KeyboardDevice; });                            // data format, keyboard
    Guarded([&] { (void)*g.KeyboardDevice; });                            // exclusive, background
    Guarded([&] { (void)*g.KeyboardDevice; });                            // event notification
    Guarded([&] { (void)*g.KeyboardDevice; });                            // acquire
    Guarded([&] { LoadSoundBank(g); });
    Guarded([&] { g.AtMenu = kTrue; });
    Guarded([&] {
        g.Enable(RightTimer, false);
        g.Enable(LeftTimer, true);
    });
    Guarded([&] { SayClip(g, "mode"); });
}

// A close always goes ahead: the program ends at once, also in the middle of a clip, and nothing
// of the game runs afterwards.
void Form_Unload(Game&) { throw platform::ProgramEnd{0}; }

void LoadMainForm(Game& g, Player& player) {
    InstallHandlers(g, player);
    Guarded([&] { player.KeepBestScores(g.sys.DataFolder()); });
    Guarded([&] { FindOwnSounds(g, g.sys.DataFolder()); });
    for (TimerId id : {RightTimer, ToTimer, StopLayerSoundsTimer}) g.Window().SetTimerEnabled(id, true);
    Form_Load(g);
    // Beyond the game's own silence on failures: a player who cannot see the terminal hears why
    // the keys do nothing when a sound file is missing.
    Guarded([&] { ReportMissingSounds(g); });
    player.AfterHandler();  // a help asked for during "mode"
}

int RunProgram(platform::System& system, const std::string& soundsFolder) {
    Game g(system);
    g.soundsFolder = soundsFolder;
    Player player(g);
    try {
        LoadMainForm(g, player);
        g.Window().Run();
    } catch (const platform::ProgramEnd& end) {
        return end.status;
    }
    return 0;
}

}  // namespace kz
