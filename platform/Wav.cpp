#include "platform/Wav.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/Platform.h"

namespace platform {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kMaxFileBytes = 256u << 20;  // a larger "sound" is not one we can hold

[[noreturn]] void Fail(const char* why) { throw PlatformError(std::string("unreadable WAV: ") + why); }

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Out-of-range floats are clipped and NaN plays as silence, so a mix-down never sees inf or NaN.
float Clip(double v) { return v >= -1.0 && v <= 1.0 ? static_cast<float>(v) : (v > 1.0 ? 1.0f : (v < -1.0 ? -1.0f : 0.0f)); }

float SampleAt(const uint8_t* p, uint16_t format, uint16_t bits) {
    if (format == kFormatFloat) {
        if (bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            return Clip(f);
        }
        double d;
        std::memcpy(&d, p, 8);
        return Clip(d);
    }
    switch (bits) {
        case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16: return static_cast<int16_t>(Le16(p)) / 32768.0f;
        case 24: {
            int32_t v = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                             (static_cast<uint32_t>(p[1]) << 16) |
                                             (static_cast<uint32_t>(p[2]) << 24));
            return static_cast<float>(v / 2147483648.0);
        }
        default: return static_cast<float>(static_cast<int32_t>(Le32(p)) / 2147483648.0);
    }
}

struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

Format ReadFormat(const uint8_t* p, uint32_t size) {
    if (size < 16) Fail("short fmt chunk");
    Format f{Le16(p), Le16(p + 2), Le32(p + 4), Le16(p + 12), Le16(p + 14)};
    if (f.tag == kFormatExtensible) {
        if (size < 40) Fail("short extensible fmt chunk");
        f.tag = Le16(p + 24);  // the sub-format GUID starts with the plain format tag
    }
    if (f.tag != kFormatPcm && f.tag != kFormatFloat) Fail("compressed formats are not supported");
    bool bitsOk = f.tag == kFormatFloat ? (f.bits == 32 || f.bits == 64)
                                        : (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    if (!bitsOk) Fail("unsupported sample size");
    if (f.channels == 0 || f.channels > 16) Fail("bad channel count");
    if (f.rate < 100 || f.rate > 768000) Fail("bad sample rate");
    if (f.blockAlign != f.channels * (f.bits / 8)) Fail("bad block alignment");
    return f;
}

}  // namespace

Pcm DecodeWav(const uint8_t* data, size_t size) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        Fail("not a RIFF WAVE file");
    Format fmt;
    bool haveFmt = false;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    // Walk the chunks with every length checked against what is left; a data chunk whose declared
    // size runs past the end of the file (a truncated file) plays what is there.
    size_t pos = 12;
    while (size - pos >= 8) {
        const uint8_t* chunk = data + pos;
        uint32_t chunkSize = Le32(chunk + 4);
        size_t available = size - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize > available) Fail("truncated fmt chunk");
            fmt = ReadFormat(chunk + 8, chunkSize);
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            samples = chunk + 8;
            sampleBytes = chunkSize < available ? chunkSize : available;
            break;
        }
        if (chunkSize > available) break;
        pos += 8 + static_cast<size_t>(chunkSize) + (chunkSize & 1);
        if (pos > size) break;
    }
    if (!haveFmt) Fail("no fmt chunk before the data");
    if (samples == nullptr) Fail("no data chunk");
    size_t frames = sampleBytes / fmt.blockAlign;
    if (frames == 0) Fail("no samples");

    Pcm pcm;
    pcm.sampleRate = static_cast<int32_t>(fmt.rate);
    pcm.samples.resize(frames);
    const size_t bytesPerSample = fmt.bits / 8;
    const float scale = 1.0f / fmt.channels;
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* frame = samples + i * fmt.blockAlign;
        float sum = 0;
        for (uint16_t c = 0; c < fmt.channels; ++c) sum += SampleAt(frame + c * bytesPerSample, fmt.tag, fmt.bits);
        pcm.samples[i] = Clip(sum * scale);
    }
    return pcm;
}

std::string ResolvePathNoCase(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (::stat(dir.c_str(), &st) != 0) {
        if (slash == std::string::npos || slash == 0) return path;
        dir = ResolvePathNoCase(dir);  // the folder itself may differ in case ("Sounds")
    }
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return path;
    std::string found = path;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = (dir == "/" ? "" : dir) + "/" + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

PcmPtr PcmCache::Load(const std::string& path) {
    std::string resolved = ResolvePathNoCase(path);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = byPath_.find(resolved);
        if (it != byPath_.end()) return it->second;
    }
    struct stat st;
    if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw PlatformError("no sound file " + path);
    std::ifstream in(resolved, std::ios::binary);
    if (!in) throw PlatformError("cannot open sound file " + path);
    in.seekg(0, std::ios::end);
    std::streamoff length = in.tellg();
    if (length < 0) throw PlatformError("cannot read sound file " + path);
    if (static_cast<size_t>(length) > kMaxFileBytes) throw PlatformError("sound file too large: " + path);
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (length > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), length))
        throw PlatformError("cannot read sound file " + path);
    auto pcm = std::make_shared<const Pcm>(DecodeWav(bytes.data(), bytes.size()));
    std::lock_guard<std::mutex> lock(mutex_);
    return byPath_.emplace(resolved, pcm).first->second;
}

}  // namespace platform
