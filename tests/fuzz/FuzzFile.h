// A scratch file for fuzz targets whose reader opens files by name: each input is written to
// "in.<ext>" in a private working folder, which is removed when the run ends.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzFile {
public:
    explicit FuzzFile(const char* extension) : path_(std::string("in.") + extension) {
        // A memory file system where there is one: writing a file per input to disk is slow.
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/zv-fuzz.XXXXXX";
            if (mkdtemp(pattern.data()) != nullptr && chdir(pattern.c_str()) == 0) {
                folder_ = pattern;
                return;
            }
        }
    }
    ~FuzzFile() {
        std::remove(path_.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
    }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // Replaces the file's contents with the input; false when the file cannot be written.
    bool Write(const uint8_t* data, size_t size) const {
        FILE* file = std::fopen(path_.c_str(), "wb");
        if (file == nullptr) return false;
        bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
        return std::fclose(file) == 0 && ok;
    }
    const std::string& Path() const { return path_; }

private:
    std::string folder_;
    std::string path_;
};
