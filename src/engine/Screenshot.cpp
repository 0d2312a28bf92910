#include "engine/Screenshot.h"

#include <vector>

#include "core/Log.h"
#include "core/Stream.h"
#include "platform/os/Files.h"
#include "render/Video.h"

SharedName ScreenshotName(int n) {
    const char* zeros = n < 10 ? "000" : n < 100 ? "00" : n < 1000 ? "0" : "";
    return SharedName::Format("Shot%s%d.TGA", zeros, n);
}

SharedName NextScreenshotName() {
    for (int n = 1;; ++n) {
        SharedName name = ScreenshotName(n);
        const plat::PathKind kind = plat::GetPathKind(name.CStr());
        if (kind == plat::PathKind::kMissing) return name;
        // A write through a link that leads nowhere would make the file it names.
        if (const char* fault = plat::NameFault(kind)) {
            ConsoleHub::Warning(EngineLog(), "Screenshot: %s %s; it is skipped", name.CStr(), fault);
        }
    }
}

bool WriteScreenshotTga(OutputStream& out, const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    uint8_t header[kTgaHeaderSize] = {};
    header[2] = 2;  // uncompressed true colour
    header[12] = static_cast<uint8_t>(width & 0xFF);
    header[13] = static_cast<uint8_t>(width >> 8);
    header[14] = static_cast<uint8_t>(height & 0xFF);
    header[15] = static_cast<uint8_t>(height >> 8);
    header[16] = 32;
    header[17] = 0;  // origin at the bottom left: the rows are written from the bottom
    out.WriteBytes(header, kTgaHeaderSize);

    // Each u32 as its little-endian bytes: blue, green, red, alpha.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
    for (int y = height - 1; y >= 0; --y) {
        const uint32_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) {
            uint32_t p = source[x];
            row[static_cast<size_t>(x) * 4 + 0] = static_cast<uint8_t>(p);
            row[static_cast<size_t>(x) * 4 + 1] = static_cast<uint8_t>(p >> 8);
            row[static_cast<size_t>(x) * 4 + 2] = static_cast<uint8_t>(p >> 16);
            row[static_cast<size_t>(x) * 4 + 3] = static_cast<uint8_t>(p >> 24);
        }
        out.WriteBytes(row.data(), static_cast<int>(row.size()));
    }
    return true;
}

namespace {

enum class ShotFile { kWritten, kTaken, kFailed };

// Makes the shot's file new under its name (never through a link nor over anything: a name taken
// since it was found free is kTaken) and writes the picture into it. A file that cannot be written
// whole is removed, but only while the name still holds the file made here: whatever another
// program has put in its place since is its own.
ShotFile WriteShotFile(const SharedName& fileName, const uint32_t* pixels, int width, int height) {
    const plat::FilePath path = plat::FilePath::FromGame(fileName.CStr());
    FILE* file = nullptr;
    switch (plat::CreateNewFile(path, &file)) {
        case plat::CreateResult::kCreated:
            break;
        case plat::CreateResult::kTaken:
            return ShotFile::kTaken;
        case plat::CreateResult::kFailed:
            return ShotFile::kFailed;
    }
    plat::FileIdentity made;
    const bool known = plat::GetFileIdentity(file, &made);
    FileOutputStream out(file);
    // The bits of any new file, set before it holds anything.
    const bool ready = plat::SetPermissions(file, plat::NewFilePermissions());
    const bool written = ready && WriteScreenshotTga(out, pixels, width, height);
    if (out.Close() && written) return ShotFile::kWritten;
    plat::FileIdentity there;
    if (known && plat::GetNameIdentity(path, &there) == plat::PathKind::kFile &&
        there.device == made.device && there.inode == made.inode) {
        plat::RemoveFile(path);
    }
    return ShotFile::kFailed;
}

}  // namespace

bool SaveScreenshot(Video* video) {
    if (video == nullptr) return false;
    std::vector<uint32_t> pixels;
    if (!video->CaptureScreen(pixels)) return false;

    int width = video->BackBufferWidth();
    int height = video->BackBufferHeight();
    // The capture holds the viewport's pixels; when the viewport is smaller than the back buffer
    // the picture takes the viewport's size, so the loop never reads past the capture.
    if (static_cast<int64_t>(width) * height != static_cast<int64_t>(pixels.size())) {
        width = video->ViewportWidth();
        height = video->ViewportHeight();
    }
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height != static_cast<int64_t>(pixels.size())) {
        ConsoleHub::Error(EngineLog(), "Screenshot: the captured picture does not match the screen's size");
        return false;
    }
    for (;;) {
        const SharedName fileName = NextScreenshotName();
        switch (WriteShotFile(fileName, pixels.data(), width, height)) {
            case ShotFile::kWritten:
                return true;
            case ShotFile::kTaken:
                break;  // something took the name after it was found free: the next one is looked for
            case ShotFile::kFailed:
                ConsoleHub::Error(EngineLog(), "Screenshot: %s could not be written", fileName.CStr());
                return false;
        }
    }
}
