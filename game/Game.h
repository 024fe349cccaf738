// The game's one state record and the handles it works through. Procedures are free functions on
// it, one subsystem per file, named as the game's own design names them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "game/Num.h"
#include "platform/Platform.h"

namespace kz {

using platform::TimerId;

// A reference to a platform object that may be empty (its creation failed or it was released):
// using an empty one raises an error instead of crashing.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::shared_ptr<T> p) : p_(std::move(p)) {}  // NOLINT: assigned like the object itself
    T* operator->() const {
        if (!p_) throw GameError("object not set");
        return p_.get();
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() { p_.reset(); }
    const std::shared_ptr<T>& Shared() const { return p_; }

private:
    std::shared_ptr<T> p_;
};

using SoundRef = Ref<platform::SoundBuffer>;

struct Game {
    explicit Game(platform::System& system) : sys(system) {}

    platform::System& sys;
    platform::Window& Window() const { return sys.MainWindow(); }

    // Devices created by start-up; each may stay empty when its step failed.
    Ref<platform::Voice> Voice;
    platform::System* DxRoot = nullptr;
    Ref<platform::SoundDevice> DSound;
    platform::System* DInput = nullptr;
    Ref<platform::MouseDevice> MouseDevice;
    Ref<platform::KeyboardDevice> KeyboardDevice;
    int32_t EventHandle = 0;
    int32_t BufferDescFlags = 0;  // 0xE0: control frequency, pan and volume
    std::string ProgramDir;

    // The resident sound bank, in load order.
    SoundRef ThreeDZeruSound, BonusSound, LaunchSound, BounceSound, CrashSound, ShrinkSound,
        GrowSound, OpponentSlideSound, PaddleSlideSound, PaddleLeftSound, PaddleRightSound,
        SpringSound, KrushingZeruSound, ZeruSound, ReboundSound, PaddleSound, BackgroundSound;
    SoundRef ClipSound;  // the clip started last

    // Per-block buffers, made at every game start.
    Array2<SoundRef, 0, 8, 0, 16> LayerSounds;   // (layer, column)
    Array1<SoundRef, 0, 16> ShatterSounds;        // (column)
    Array2<SoundRef, 0, 16, 0, 9> BonkSounds;    // (column, hardness)
    Array1<SoundRef, 0, 4> HitSounds;

    // The wall.
    Array2<Flag, 0, 8, 0, 16> Blocks;              // (layer, column), -1 standing
    Array2<int32_t, 0, 8, 0, 16> BlockHardness;    // strikes still absorbed before shattering

    std::array<uint8_t, 256> KeyState{};  // by DirectInput key code, refilled by every input run

    // Game state.
    Flag AtMenu = 0;
    Flag LaunchStyle = 0;
    int32_t GameType = 0, ChosenGameType = 0;
    int32_t Level = 0, BallsLeft = 0, BlocksBroken = 0, Score = 0;
    int32_t SideSpeed = 0, DepthSpeed = 0;
    int32_t BounceDamping = 0;
    int32_t HoleHalfWidth = 0;
    int32_t PaddleWidth = 0;
    double PaddleDepth = 0;
    int32_t ZeruX = 0, ZeruDepth = 0;
    int32_t MouseDeltaX = 0, MouseDeltaY = 0;
    int32_t WindUpLimit = 0;
    int32_t GrowSpotX = 0, GrowSpotDepth = 0, BonusSpotX = 0, BonusSpotDepth = 0, BonusKind = 0;
    Flag ClosingActive = 0, PointBonusActive = 0, PaddleSticky = 0, SpeedLimitOff = 0;
    int32_t SavedDamping = 0, SavedSideSpeed = 0, SavedDepthSpeed = 0;
    int32_t Work = 0, LayerIndex = 0, ColumnIndex = 0, ColumnCenter = 0, BonkIndex = 0;
    double ColumnPan = 0;

    // The program-wide random generator: a uniform single-precision draw in [0, 1).
    // Seeded from the clock at game start unless a test fixed the seed.
    std::optional<uint32_t> fixedSeed;
    std::mt19937 rng{1};
    float Rnd() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng); }

    bool gameStarting = false;   // StartGame is running (its announcements turn the event queue)
    bool reparkingBall = false;  // a weak launch is being parked again, "launch" being spoken

    // Events the game raises for the player layer (the best scores); its own rules never depend on
    // them. lastBallLost: the last ball is lost and the score is final (it may be raised again by
    // the game over that follows). afterGameOver: the game-over sequence has been spoken, just
    // before the program ends.
    std::function<void(Game&)> lastBallLost;
    std::function<void(Game&)> afterGameOver;
    // Where the sound files are read from when the player named a folder; empty: the folder the
    // program finds itself (ChosenSoundsFolder).
    std::string soundsFolder;
    // The player's own sound files (FindOwnSounds), by lower-case file name: each is read instead of
    // the file of that name in the sounds folder.
    std::map<std::string, std::string> ownSounds;
    // Speech waits (SayClip, Pause) now in progress: an announcement is being made.
    int speechWaits = 0;

    // Seconds a wall sweep waits per layer step, without processing events.
    double startSweepStepSeconds = 0.005;
    double levelSweepStepSeconds = 0.025;

    // Timers' enabled flags and intervals. A failing window raises like any platform operation.
    bool Enabled(TimerId id) const { return Window().GetTimerEnabled(id); }
    void Enable(TimerId id, bool on) { Window().SetTimerEnabled(id, on); }
    void Toggle(TimerId id) { Enable(id, !Enabled(id)); }
    void SetInterval(TimerId id, int32_t ms) { Window().SetTimerInterval(id, ms); }
};

// The timers by their game names. Their numbers are the order in which timers due at once run.
constexpr TimerId RightTimer = 0;
constexpr TimerId LeftTimer = 1;
constexpr TimerId ToTimer = 2;
constexpr TimerId FroTimer = 3;
constexpr TimerId BonusSpeedTimer = 4;
constexpr TimerId StickyPaddleTimer = 5;
constexpr TimerId NoHolesTimer = 6;
constexpr TimerId StopLayerSoundsTimer = 7;
static_assert(StopLayerSoundsTimer + 1 == platform::kTimerCount);

// Where a ball waits for its launch in the launch style: off the court to the right (pan units).
constexpr int32_t kParkedPan = 8000;

// Holds a flag set for as long as a procedure runs, exceptions included.
class FlagWhile {
public:
    explicit FlagWhile(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagWhile() { flag_ = false; }
    FlagWhile(const FlagWhile&) = delete;
    FlagWhile& operator=(const FlagWhile&) = delete;

private:
    bool& flag_;
};

// Runs one step of a procedure that skips a failing step and goes on with the next.
template <class F>
void Guarded(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
        // Swallowed on purpose: the caller's rule is to go on. ProgramEnd is no std::exception.
    }
}

// Damping at a bounce or deflection keeps speed - speed / divisor, rounded half to even.
inline int32_t Damp(int32_t speed, int32_t divisor) {
    if (divisor == 0) throw GameError("division by zero");
    return Round(speed - static_cast<double>(speed) / divisor);
}

// --- Start-up and shutdown (app/MainForm.cpp, audio/SoundBank.cpp)
void Form_Load(Game& g);
void Form_Unload(Game& g);
void LoadSoundBank(Game& g);
void ReleaseDirectX(Game& g);
// The folder the game's sounds are read from: the player's choice (soundsFolder), else `sounds`
// beside the program, else the installed ../share/krushing-zeru/sounds.
std::string ChosenSoundsFolder(const Game& g);
// A sound file's path: the player's own file of that name, else the one in ChosenSoundsFolder.
std::string SoundPath(const Game& g, std::string_view fileName);
// Lists the player's own sounds, the files in `dataFolder`/sounds (none when it is empty or absent).
void FindOwnSounds(Game& g, const std::string& dataFolder);
// The files of the resident bank, in load order, and those a game start loads for the wall.
std::vector<std::string> ResidentSoundFiles();
std::vector<std::string> BlockSoundFiles();

// --- Speech (audio/Speech.cpp)
void SayClip(Game& g, std::string_view name);
void Pause(Game& g, double seconds);
void SayNumber(Game& g, double number);

// --- Input (input/)
void DirectXEvent8_DXCallback(Game& g, int32_t eventid);
void Form_KeyDown(Game& g, int16_t keyCode, int16_t shift);
void ZoneKey(Game& g, int key);          // key 0..35 in grid order
void CommandKeysBeforeZones(Game& g);    // Escape, Page Up, Page Down, the Ctrl keys
void CommandKeysAfterZones(Game& g);     // Shift keys, Space, Home, Insert, Delete, End, Tab

// --- Ball motion (game/)
void RightTimer_Timer(Game& g);
void LeftTimer_Timer(Game& g);
void FroTimer_Timer(Game& g);
void ToTimer_Timer(Game& g);
void MoveZeru(Game& g);
void CheckBlockHit(Game& g);
void DeflectRight(Game& g);
void DeflectLeft(Game& g);
void ReverseDepth(Game& g);

// Shared steps of MoveZeru and CheckBlockHit: the pitch follows the speed and ZeruX follows the
// pan; a nonzero DepthSpeed is at least 10, and the caps hold unless the speed bonus lifts them.
void PitchAndTrackZeru(Game& g);
void ApplySpeedLimits(Game& g);

// --- Game rules (game/)
void StartGame(Game& g);
void PlaceGrowSpot(Game& g);
void PlaceBonusSpot(Game& g);
void NextLevel(Game& g);
void AnnounceClosing(Game& g);
void GrantSpeedBonus(Game& g);
void GrantMegaGrow(Game& g);
void GrantStuckPaddle(Game& g);
void GrantPointBonus(Game& g);
void BonusSpeedTimer_Timer(Game& g);
void StickyPaddleTimer_Timer(Game& g);
void StopLayerSoundsTimer_Timer(Game& g);

// The wall sweep of a game start or level change: columns left to right, each layer given the
// column's pan and `volume`, the front tone started, `stepSeconds` of waiting per layer step.
void SweepWall(Game& g, int32_t volume, double stepSeconds);

// Busy-waits `seconds` of the window's clock without processing events (the wall sweeps).
void BusyWait(Game& g, double seconds);

}  // namespace kz
