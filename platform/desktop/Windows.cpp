#ifdef _WIN32
#include "platform/desktop/Windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/Platform.h"

namespace platform::desktop::windows {

std::string ExecutableDirectory() {
    // MAX_PATH is not a limit any more; grow until the whole name fits.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) throw PlatformError("cannot find the program's own directory");
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? "." : path.substr(0, separator);
}

namespace {

bool HasStandardError() {
    HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

std::wstring Wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

ErrorsToMessageBox::ErrorsToMessageBox() {
    if (HasStandardError()) return;
    char folder[MAX_PATH + 1];
    char file[MAX_PATH + 1];
    if (GetTempPathA(sizeof(folder), folder) == 0 || GetTempFileNameA(folder, "kz", 0, file) == 0) return;
    // The C runtime's file descriptor 2 is pointed at the file. Its stderr stream was given no
    // descriptor at start (-2), and the runtime reopens no such stream: it is given 2 here.
    int fd = _open(file, _O_WRONLY | _O_TRUNC | _O_TEXT);
    if (fd < 0 || _dup2(fd, 2) != 0) {
        if (fd >= 0) _close(fd);
        DeleteFileA(file);
        return;
    }
    _close(fd);
    if (_fileno(stderr) != 2) stderr->_file = 2;
    path_ = file;
}

ErrorsToMessageBox::~ErrorsToMessageBox() {
    if (path_.empty()) return;
    std::fflush(stderr);
    _close(2);  // the file cannot be deleted while it is open
    std::string text;
    {
        std::ifstream in(path_, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    DeleteFileA(path_.c_str());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!text.empty()) MessageBoxW(nullptr, Wide(text).c_str(), L"Krushing Zeru", MB_OK | MB_ICONERROR);
}

}  // namespace platform::desktop::windows
#endif
