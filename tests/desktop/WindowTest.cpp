// The desktop system through SDL: events in, what the game's input devices and handlers see out;
// the sound card path; start-up without a display. SDL's offscreen video driver stands in for X,
// except in the one test that drives a real X server with xdotool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "platform/desktop/AudioOutput.h"
#include "platform/desktop/DesktopSystem.h"
#include "tests/desktop/TestAudio.h"

// libdbus, which SDL's X11 driver talks to (screensaver, input methods), keeps an allocation past
// its own shutdown. Not ours to fix; read by LeakSanitizer in the sanitizer build only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using platform::MouseEntry;
using platform::desktop::DesktopSystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace kz_test;

// Sets an environment variable (or unsets it, given nullptr) for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

MATCHER_P2(Entry, offset, data, "") { return arg.offset == uint32_t(offset) && arg.data == int32_t(data); }

class DesktopWindowTest : public ::testing::Test {
protected:
    DesktopWindowTest() {
        std::string error;
        system = DesktopSystem::Create(error);
        if (!system) throw std::runtime_error(error);
        platform::WindowHandlers handlers;
        handlers.input = [this] { ++inputRuns; };
        handlers.keyDown = [this](int32_t vk) { keyDowns.push_back(vk); };
        handlers.keyDownKeys = {{0xC8, 38}, {0xD0, 40}};  // the arrows, as the game asks for them
        handlers.close = [this] { ++closes; };
        system->MainWindow().SetHandlers(std::move(handlers));
        system->MainWindow().Show();
        system->MainWindow().DoEvents();  // whatever showing the window queued
        inputRuns = 0;
    }

    void Key(SDL_Scancode scancode, bool down, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = scancode;
        event.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&event);
    }
    void Button(uint8_t button, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        SDL_PushEvent(&event);
    }
    void Move(int x, int y) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = x;
        event.motion.yrel = y;
        SDL_PushEvent(&event);
    }
    void Wheel(int notches) {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = notches;
        SDL_PushEvent(&event);
    }
    std::vector<MouseEntry> Entries(platform::MouseDevice& mouse) {
        std::array<MouseEntry, platform::kMouseBufferSize> entries;
        int count = mouse.GetDeviceData(entries);
        return {entries.begin(), entries.begin() + count};
    }
    std::vector<int> KeysDown(platform::KeyboardDevice& keyboard) {
        std::array<uint8_t, 256> state;
        keyboard.GetDeviceStateKeyboard(state);
        std::vector<int> down;
        for (int code = 0; code < 256; ++code)
            if (state[code] != 0) down.push_back(code);
        return down;
    }

    ScopedEnv video{"SDL_VIDEODRIVER", "offscreen"};
    ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
    std::unique_ptr<DesktopSystem> system;
    int inputRuns = 0;
    int closes = 0;
    std::vector<int32_t> keyDowns;
};

TEST_F(DesktopWindowTest, MouseReportsMotionWheelAndButtonsAsBufferedEntries) {
    auto mouse = system->CreateMouse();
    Move(5, -3);
    Move(0, 7);
    Wheel(1);
    Wheel(-2);
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_LEFT, false);
    Button(SDL_BUTTON_RIGHT, true);
    Button(SDL_BUTTON_MIDDLE, true);
    system->MainWindow().DoEvents();
    EXPECT_EQ(inputRuns, 1) << "one run serves every change pending";
    EXPECT_THAT(Entries(*mouse), ElementsAre(Entry(0, 5), Entry(4, -3), Entry(4, 7), Entry(8, 120), Entry(8, -240),
                                             Entry(12, 0x80), Entry(12, 0), Entry(13, 0x80), Entry(14, 0x80)));
    EXPECT_THAT(Entries(*mouse), IsEmpty());
}

TEST_F(DesktopWindowTest, AFullMouseBufferLosesTheNewestEntries) {
    auto mouse = system->CreateMouse();
    for (int i = 1; i <= 60; ++i) Move(i, 0);
    system->MainWindow().DoEvents();
    std::vector<MouseEntry> entries = Entries(*mouse);
    ASSERT_EQ(entries.size(), 50u);
    EXPECT_THAT(entries.front(), Entry(0, 1));
    EXPECT_THAT(entries.back(), Entry(0, 50));
    Move(99, 0);
    system->MainWindow().DoEvents();
    EXPECT_THAT(Entries(*mouse), ElementsAre(Entry(0, 99)));
}

TEST_F(DesktopWindowTest, TheMouseIsSilentUntilItsDeviceExists) {
    Move(5, 5);
    Button(SDL_BUTTON_LEFT, true);
    system->MainWindow().DoEvents();
    EXPECT_EQ(inputRuns, 0);
    auto mouse = system->CreateMouse();
    EXPECT_THAT(Entries(*mouse), IsEmpty());
}

TEST_F(DesktopWindowTest, KeysAreReportedByDirectInputCode) {
    const std::pair<SDL_Scancode, int> keys[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_TAB, 0x0F},    {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_HOME, 0xC7},   {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},  {SDL_SCANCODE_KP_5, 0x4C},
    };
    auto keyboard = system->CreateKeyboard();
    for (const auto& [scancode, code] : keys) {
        SCOPED_TRACE(SDL_GetScancodeName(scancode));
        Key(scancode, true);
        system->MainWindow().DoEvents();
        EXPECT_THAT(KeysDown(*keyboard), ElementsAre(code));
        Key(scancode, false);
        system->MainWindow().DoEvents();
        EXPECT_THAT(KeysDown(*keyboard), IsEmpty());
    }
    EXPECT_EQ(inputRuns, 2 * static_cast<int>(std::size(keys)));
}

TEST_F(DesktopWindowTest, HeldArrowsRepeatKeyDownsWithoutSignallingInput) {
    auto keyboard = system->CreateKeyboard();
    Key(SDL_SCANCODE_UP, true);
    system->MainWindow().DoEvents();
    EXPECT_EQ(inputRuns, 1);
    Key(SDL_SCANCODE_UP, true, true);
    Key(SDL_SCANCODE_UP, true, true);
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, true, true);
    system->MainWindow().DoEvents();
    EXPECT_EQ(inputRuns, 2) << "only A's first key-down is a change";
    Key(SDL_SCANCODE_DOWN, true, true);
    system->MainWindow().DoEvents();
    EXPECT_EQ(inputRuns, 2);
    EXPECT_THAT(keyDowns, ElementsAre(38, 38, 38, 40));
    EXPECT_THAT(KeysDown(*keyboard), ElementsAre(0x1E, 0xC8));
}

TEST_F(DesktopWindowTest, ClosingTheWindowAsksOnce) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    system->MainWindow().DoEvents();
    system->MainWindow().DoEvents();
    EXPECT_EQ(closes, 1);
    SDL_PushEvent(&quit);  // Ctrl+C in the terminal, say
    system->MainWindow().DoEvents();
    EXPECT_EQ(closes, 2);
}

// SDL's disk driver writes what the audio callback rendered to a file, in real time.
TEST(DesktopSystem, SoundsPlayOutThroughTheAudioDevice) {
    TempDir dir;
    WriteWav(dir / "tone.wav", WavFormat{}, Sine(441, 22050, 1.0));
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv audio("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str());
    {
        std::string error;
        auto system = DesktopSystem::Create(error);
        ASSERT_TRUE(system) << error;
        EXPECT_EQ(system->AudioDriver(), "disk");
        auto sound = system->DirectSoundCreate()->CreateSoundBufferFromFile(dir / "tone.wav");
        sound->Play(0);
        system->Delay(0.3);
    }
    std::ifstream in(dir / "out.raw", std::ios::binary);
    Stereo out;
    float sample;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample))) out.frames.push_back(sample);
    EXPECT_GT(out.size(), 48000u / 10);
    EXPECT_NEAR(out.Peak(), 0.5, 0.01);  // the tone at full level, pan 0
}

// SDL reports the output device removed (headphones pulled, the sound server gone): the mix goes
// on in real time while the driver refuses to open again, and plays through it once it opens. The
// disk driver stands in for the lost one: it refuses while its file cannot be written.
TEST(DesktopSystem, ARemovedOutputPlaysOnSilentlyAndReturnsOnItsDriver) {
    TempDir dir;
    WriteWav(dir / "tone.wav", WavFormat{}, Sine(441, 22050, 0.2));
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    ScopedEnv audio("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", (dir / "first.raw").c_str());
    std::string error;
    auto system = DesktopSystem::Create(error);
    ASSERT_TRUE(system) << error;
    const platform::desktop::AudioOutput& output = system->Audio();
    platform::Window& window = system->MainWindow();
    auto tone = system->DirectSoundCreate()->CreateSoundBufferFromFile(dir / "tone.wav");
    auto pumpFor = [&](double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            window.DoEvents();
            system->Delay(0.005);
        }
    };

    {
        ScopedEnv unwritable("SDL_DISKAUDIOFILE", (dir / "no-such-folder/out.raw").c_str());
        SDL_Event removed{};
        removed.type = SDL_AUDIODEVICEREMOVED;
        removed.adevice.which = output.Device();
        SDL_PushEvent(&removed);
        window.DoEvents();
        EXPECT_TRUE(output.Lost());
        EXPECT_EQ(system->AudioDriver(), "dummy");
        // Time goes on for the game's sounds: a 0.2 s one-shot ends in about 0.2 s.
        tone->Play(0);
        pumpFor(0.1);
        EXPECT_EQ(tone->GetStatus(), 1);
        pumpFor(0.3);
        EXPECT_EQ(tone->GetStatus(), 0);
        EXPECT_TRUE(output.Lost());
        EXPECT_EQ(output.Reopens(), 0);
    }
    ScopedEnv writable("SDL_DISKAUDIOFILE", (dir / "second.raw").c_str());
    pumpFor(1.5 * platform::desktop::AudioOutput::kRetryMs / 1000.0);
    EXPECT_FALSE(output.Lost());
    EXPECT_EQ(output.Reopens(), 1);
    EXPECT_EQ(system->AudioDriver(), "disk");
    tone->SetCurrentPosition(0);
    tone->Play(0);
    pumpFor(0.3);
    system.reset();
    std::ifstream in(dir / "second.raw", std::ios::binary);
    Stereo out;
    float sample;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof(sample))) out.frames.push_back(sample);
    EXPECT_NEAR(out.Peak(), 0.5, 0.01);  // the tone, through the reopened output
}

// With nothing playing for a while the output rests (its device closed, no audio thread); any
// start of a sound, a buffer's or the voice's, opens it again before the start returns, and the mix
// keeps its time from there. A sound playing at the lowest volume still counts as playing. The disk
// driver, a capture of the session, never rests.
TEST(DesktopSystem, TheOutputRestsWhileNothingPlaysAndWakesForTheNextSound) {
    TempDir dir;
    WriteWav(dir / "tone.wav", WavFormat{}, Sine(441, 22050, 0.2));
    ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    std::optional<ScopedEnv> audio(std::in_place, "SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", (dir / "out.raw").c_str());
    std::string error;
    {
        auto capture = DesktopSystem::Create(error);
        ASSERT_TRUE(capture) << error;
        capture->Audio().RestAfter(100);
        for (int i = 0; i < 50; ++i) {
            capture->MainWindow().DoEvents();
            capture->Delay(0.01);
        }
        EXPECT_EQ(capture->Audio().Rests(), 0);
    }
    audio.emplace("SDL_AUDIODRIVER", "dummy");
    auto system = DesktopSystem::Create(error);
    ASSERT_TRUE(system) << error;
    platform::desktop::AudioOutput& output = system->Audio();
    output.RestAfter(300);
    platform::Window& window = system->MainWindow();
    auto sounds = system->DirectSoundCreate();
    auto tone = sounds->CreateSoundBufferFromFile(dir / "tone.wav");
    auto faint = sounds->CreateSoundBufferFromFile(dir / "tone.wav");
    auto pumpFor = [&](double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            window.DoEvents();
            system->Delay(0.005);
        }
    };

    faint->SetVolume(-10000);
    faint->Play(1);
    pumpFor(0.7);
    EXPECT_FALSE(output.Resting());
    faint->Stop();
    pumpFor(0.7);
    EXPECT_TRUE(output.Resting());
    EXPECT_EQ(output.Device(), 0u);
    EXPECT_EQ(output.Rests(), 1);

    auto voice = system->CreateVoice();
    voice->Speak("one", 0);  // returns once spoken: the voice's thread woke the output
    EXPECT_FALSE(output.Resting());
    pumpFor(0.7);
    EXPECT_EQ(output.Rests(), 2);

    tone->Play(0);
    EXPECT_FALSE(output.Resting());
    EXPECT_NE(output.Device(), 0u);
    pumpFor(0.35);
    EXPECT_EQ(tone->GetStatus(), 0);  // a 0.2 s sound ended in its time
    EXPECT_EQ(output.Rests(), 2);
}

// A real X server (the test runner starts one under Xvfb) driven by xdotool, as a player's hands
// would: relative mouse motion, a click, a held arrow.
TEST(DesktopSystemOnX, RealMouseAndKeysReachTheGame) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server";
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    ScopedEnv video("SDL_VIDEODRIVER", "x11");
    ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    std::string error;
    auto system = DesktopSystem::Create(error);
    ASSERT_TRUE(system) << error;
    auto mouse = system->CreateMouse();
    auto keyboard = system->CreateKeyboard();
    int x = 0, y = 0;
    std::vector<int32_t> leftButton, keyDowns;
    bool upHeld = false;
    platform::WindowHandlers handlers;
    handlers.input = [&] {
        std::array<MouseEntry, platform::kMouseBufferSize> entries;
        int count = mouse->GetDeviceData(entries);
        for (int i = 0; i < count; ++i) {
            if (entries[i].offset == 0) x += entries[i].data;
            if (entries[i].offset == 4) y += entries[i].data;
            if (entries[i].offset == 12) leftButton.push_back(entries[i].data);
        }
        std::array<uint8_t, 256> keys;
        keyboard->GetDeviceStateKeyboard(keys);
        upHeld = keys[0xC8] != 0;
    };
    handlers.keyDown = [&](int32_t vk) { keyDowns.push_back(vk); };
    handlers.keyDownKeys = {{0xC8, 38}, {0xD0, 40}};
    platform::Window& window = system->MainWindow();
    window.SetHandlers(std::move(handlers));
    window.SetCaption("desktop test");
    window.Show();
    auto pumpUntil = [&window](auto done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!done() && std::chrono::steady_clock::now() < deadline) window.WaitForEvents();
        return done();
    };
    ASSERT_TRUE(pumpUntil([] { return SDL_GetRelativeMouseMode() == SDL_TRUE; })) << "the window never had focus";

    ASSERT_EQ(std::system("xdotool mousemove_relative -- 10 -5 && xdotool click 1"), 0);
    EXPECT_TRUE(pumpUntil([&] { return leftButton.size() == 2; }));
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, -5);
    EXPECT_THAT(leftButton, ElementsAre(0x80, 0));

    ASSERT_EQ(std::system("xdotool keydown Up"), 0);
    EXPECT_TRUE(pumpUntil([&] { return upHeld; }));
    ASSERT_EQ(std::system("xdotool keyup Up"), 0);
    EXPECT_TRUE(pumpUntil([&] { return !upHeld; }));
    EXPECT_THAT(keyDowns, ElementsAre(38));
}

// Asked for X with none there, or left to SDL's choice, which falls back to a windowless driver.
TEST(DesktopSystem, NoDisplayIsOneLineAndNoSystem) {
    for (const char* driver : {"x11", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(driver ? driver : "SDL's choice");
        ScopedEnv video("SDL_VIDEODRIVER", driver);
        ScopedEnv display("DISPLAY", nullptr);
        ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        std::string error;
        EXPECT_EQ(DesktopSystem::Create(error), nullptr);
        EXPECT_THAT(error, ::testing::StartsWith("no display"));
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
