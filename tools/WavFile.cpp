/*
 * Turns a Sound into the bytes of a canonical WAV file, then writes them to disk only when they
 * differ from what the file already holds. EncodeWav sizes the whole buffer up front, and LeWriter
 * then fills it front to back, so fields must be written in header order and their total must
 * match that size. WriteIfChanged first reads and compares the existing file, then writes a ".tmp"
 * sibling and renames it over the target.
 */
#include "tools/WavFile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace soundgen {
namespace {

// Little-endian fields written in place into a buffer sized up front.
class LeWriter {
public:
    explicit LeWriter(std::vector<uint8_t>& out) : out_(out) {}
    void U16(uint32_t v) {
        out_[at_++] = static_cast<uint8_t>(v & 0xFF);
        out_[at_++] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void Tag(const char (&tag)[5]) {
        for (int i = 0; i < 4; ++i) out_[at_++] = static_cast<uint8_t>(tag[i]);
    }

private:
    std::vector<uint8_t>& out_;
    size_t at_ = 0;
};

// Full scale maps to ±32767, so 1.0 gives 32767; 1.5 rounds to 49151 and clamps to 32767.
int16_t ToPcm16(float x) {
    double scaled = std::round(static_cast<double>(x) * 32767.0);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

}  // namespace

std::vector<uint8_t> EncodeWav(const Sound& sound) {
    constexpr uint32_t kHeaderBytes = 44;
    constexpr uint32_t kBytesPerFrame = 2;  // 16-bit mono
    const uint32_t dataBytes = static_cast<uint32_t>(sound.samples.size() * kBytesPerFrame);
    std::vector<uint8_t> out(kHeaderBytes + dataBytes);
    LeWriter w(out);
    w.Tag("RIFF");
    // The RIFF size counts everything after its first 8 bytes: 48000 samples give 96000 data
    // bytes, so 36 + 96000 = 96036.
    w.U32(kHeaderBytes - 8 + dataBytes);
    w.Tag("WAVE");
    w.Tag("fmt ");
    w.U32(16);
    w.U16(1);  // PCM
    w.U16(1);  // channels
    w.U32(static_cast<uint32_t>(sound.rate));
    w.U32(static_cast<uint32_t>(sound.rate) * kBytesPerFrame);
    w.U16(kBytesPerFrame);
    w.U16(16);
    w.Tag("data");
    w.U32(dataBytes);
    // The unsigned cast keeps the two's-complement bits, so -1 is written as FF FF.
    for (float x : sound.samples) w.U16(static_cast<uint16_t>(ToPcm16(x)));
    return out;
}

bool WriteIfChanged(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Identical bytes return before anything is opened for writing, so the file and its
            // modification time stay as they were.
            if (old == bytes) return false;
        }
    }
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing first flushes the buffer, so a failed flush also shows in the stream state
        // checked next.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) throw std::runtime_error("cannot replace " + path.string() + ": " + ec.message());
    return true;
}

}  // namespace soundgen
