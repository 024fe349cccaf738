#include "platform/Wav.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "platform/Platform.h"

namespace platform {
namespace {

constexpr size_t kMaxFileBytes = 256u << 20;    // a larger "sound" is not one we can hold
constexpr size_t kMaxFrames = size_t{1} << 26;  // decoded: 256 MB of mono floats, 25 min at 44.1 kHz
constexpr size_t kReadSamples = 8192;           // samples (frames x channels) decoded per read

[[noreturn]] void Fail(const std::string& why) { throw PlatformError("unreadable WAV: " + why); }

// Out-of-range floats are clipped and NaN plays as silence, so a mix-down never sees inf or NaN.
float Clip(double v) { return v >= -1.0 && v <= 1.0 ? static_cast<float>(v) : (v > 1.0 ? 1.0f : (v < -1.0 ? -1.0f : 0.0f)); }

// A file held in memory, read by libsndfile through its virtual I/O; never written.
struct MemoryFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t pos = 0;

    static sf_count_t Length(void* self) { return static_cast<MemoryFile*>(self)->size; }
    static sf_count_t Tell(void* self) { return static_cast<MemoryFile*>(self)->pos; }
    // As on a file: a position past the end may be set, and reading there gets nothing.
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        auto* f = static_cast<MemoryFile*>(self);
        sf_count_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? f->pos : f->size);
        if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
        f->pos = base + offset;
        return f->pos;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* self) {
        auto* f = static_cast<MemoryFile*>(self);
        sf_count_t n = count <= 0 || f->pos >= f->size ? 0 : std::min(count, f->size - f->pos);
        if (n > 0) std::memcpy(out, f->data + f->pos, static_cast<size_t>(n));
        f->pos += n;
        return n;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
};

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// The RIFF family of WAV headers (little-endian, big-endian, 64-bit sizes). Other containers
// libsndfile could open (AIFF, FLAC, Ogg...) are not read: players are asked for WAV files.
bool LooksLikeWav(const uint8_t* data, size_t size) {
    if (size < 12 || std::memcmp(data + 8, "WAVE", 4) != 0) return false;
    return std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "RIFX", 4) == 0 || std::memcmp(data, "RF64", 4) == 0;
}

}  // namespace

Pcm DecodeWav(const uint8_t* data, size_t size) {
    if (!LooksLikeWav(data, size)) Fail("not a RIFF WAVE file");
    MemoryFile file{data, static_cast<sf_count_t>(size)};
    SF_VIRTUAL_IO io{&MemoryFile::Length, &MemoryFile::Seek, &MemoryFile::Read, &MemoryFile::Write, &MemoryFile::Tell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> sf;
    {
        // A failed open leaves its reason in libsndfile's globals: one open at a time keeps two
        // threads' failures apart.
        static std::mutex openMutex;
        std::lock_guard<std::mutex> lock(openMutex);
        sf.reset(sf_open_virtual(&io, SFM_READ, &info, &file));
        if (!sf) Fail(sf_strerror(nullptr));
    }
    int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX && type != SF_FORMAT_RF64) Fail("not a WAV file");
    if (info.channels < 1) Fail("bad channel count");
    if (info.samplerate < 100 || info.samplerate > 768000) Fail("bad sample rate");

    // Decoded in slices until the decoder stops: the header's frame count is not trusted for
    // allocation, as a truncated file plays what is there.
    Pcm pcm;
    pcm.sampleRate = info.samplerate;
    const size_t channels = static_cast<size_t>(info.channels);
    const size_t sliceFrames = std::max<size_t>(1, kReadSamples / channels);
    std::vector<double> slice(sliceFrames * channels);
    if (info.frames > 0) pcm.samples.reserve(static_cast<size_t>(std::min<sf_count_t>(info.frames, file.size)));
    const double scale = 1.0 / static_cast<double>(channels);
    for (;;) {
        sf_count_t got = sf_readf_double(sf.get(), slice.data(), static_cast<sf_count_t>(sliceFrames));
        if (got <= 0) break;
        if (pcm.samples.size() + static_cast<size_t>(got) > kMaxFrames) Fail("too long");
        for (sf_count_t i = 0; i < got; ++i) {
            const double* frame = &slice[static_cast<size_t>(i) * channels];
            double sum = 0;
            for (size_t c = 0; c < channels; ++c) sum += Clip(frame[c]);
            pcm.samples.push_back(Clip(sum * scale));
        }
    }
    if (pcm.samples.empty()) Fail("no samples");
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
