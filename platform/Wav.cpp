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

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void StoreLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// What libsndfile is given of a file: a RIFF header of our making around the file's own format
// chunk, then the file's sample bytes, read in place. Every other chunk (LIST, bext, cue, smpl...)
// is left out: the decoder never parses metadata, where its header parsers are weakest (a malformed
// LIST chunk can make it loop for ever), and what it would find there is nothing we play.
class WaveStream {
public:
    // Throws PlatformError when the chunks do not hold a format followed by samples.
    WaveStream(const uint8_t* data, size_t size) {
        if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
            Fail("not a RIFF WAVE file");
        const uint8_t* fmt = nullptr;
        uint32_t fmtBytes = 0;
        // Every length is checked against what is left; a data chunk whose declared size runs past
        // the end of the file (a truncated file) plays what is there.
        size_t pos = 12;
        while (samples_ == nullptr && size - pos >= 8) {
            const uint8_t* chunk = data + pos;
            uint32_t chunkBytes = Le32(chunk + 4);
            size_t available = size - pos - 8;
            if (std::memcmp(chunk, "fmt ", 4) == 0) {
                if (chunkBytes > available) Fail("truncated fmt chunk");
                fmt = chunk + 8;
                fmtBytes = chunkBytes;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (fmt == nullptr) Fail("no fmt chunk before the data");
                samples_ = chunk + 8;
                sampleBytes_ = std::min<size_t>(chunkBytes, available);
            }
            if (chunkBytes > available) break;
            pos += 8 + static_cast<size_t>(chunkBytes) + (chunkBytes & 1);
            if (pos > size) break;
        }
        if (fmt == nullptr) Fail("no fmt chunk");
        if (samples_ == nullptr) Fail("no data chunk");
        // RIFF size WAVE, fmt size <format> [pad byte], data size: the samples follow.
        const size_t dataAt = 20 + fmtBytes + (fmtBytes & 1);
        header_.assign(dataAt + 8, 0);
        uint8_t* h = header_.data();
        std::memcpy(h, "RIFF", 4);
        StoreLe32(h + 4, static_cast<uint32_t>(header_.size() - 8 + sampleBytes_));
        std::memcpy(h + 8, "WAVEfmt ", 8);
        StoreLe32(h + 16, fmtBytes);
        std::memcpy(h + 20, fmt, fmtBytes);
        std::memcpy(h + dataAt, "data", 4);
        StoreLe32(h + dataAt + 4, static_cast<uint32_t>(sampleBytes_));
    }

    sf_count_t Size() const { return static_cast<sf_count_t>(header_.size() + sampleBytes_); }

    static sf_count_t Length(void* self) { return static_cast<WaveStream*>(self)->Size(); }
    static sf_count_t Tell(void* self) { return static_cast<WaveStream*>(self)->pos_; }
    // As on a file: a position past the end may be set, and reading there gets nothing.
    static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
        auto* s = static_cast<WaveStream*>(self);
        sf_count_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? s->pos_ : s->Size());
        if (offset < -base || offset > std::numeric_limits<sf_count_t>::max() - base) return -1;
        s->pos_ = base + offset;
        return s->pos_;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* self) {
        auto* s = static_cast<WaveStream*>(self);
        auto* to = static_cast<uint8_t*>(out);
        sf_count_t done = 0;
        const sf_count_t headerBytes = static_cast<sf_count_t>(s->header_.size());
        while (done < count && s->pos_ < s->Size()) {
            bool inHeader = s->pos_ < headerBytes;
            const uint8_t* from = inHeader ? s->header_.data() + s->pos_ : s->samples_ + (s->pos_ - headerBytes);
            sf_count_t n = std::min(count - done, (inHeader ? headerBytes : s->Size()) - s->pos_);
            std::memcpy(to + done, from, static_cast<size_t>(n));
            done += n;
            s->pos_ += n;
        }
        return done;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

private:
    std::vector<uint8_t> header_;
    const uint8_t* samples_ = nullptr;
    size_t sampleBytes_ = 0;
    sf_count_t pos_ = 0;
};

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

}  // namespace

Pcm DecodeWav(const uint8_t* data, size_t size) {
    WaveStream stream(data, size);
    SF_VIRTUAL_IO io{&WaveStream::Length, &WaveStream::Seek, &WaveStream::Read, &WaveStream::Write, &WaveStream::Tell};
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> sf;
    {
        // A failed open leaves its reason in libsndfile's globals: one open at a time keeps two
        // threads' failures apart.
        static std::mutex openMutex;
        std::lock_guard<std::mutex> lock(openMutex);
        sf.reset(sf_open_virtual(&io, SFM_READ, &info, &stream));
        if (!sf) Fail(sf_strerror(nullptr));
    }
    int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX) Fail("not a WAV file");
    if (info.channels < 1) Fail("bad channel count");
    if (info.samplerate < 100 || info.samplerate > 768000) Fail("bad sample rate");

    // Decoded in slices until the decoder stops: the header's frame count is not trusted for
    // allocation.
    Pcm pcm;
    pcm.sampleRate = info.samplerate;
    const size_t channels = static_cast<size_t>(info.channels);
    const size_t sliceFrames = std::max<size_t>(1, kReadSamples / channels);
    std::vector<double> slice(sliceFrames * channels);
    if (info.frames > 0) pcm.samples.reserve(static_cast<size_t>(std::min<sf_count_t>(info.frames, stream.Size())));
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
