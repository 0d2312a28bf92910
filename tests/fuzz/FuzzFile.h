// A scratch file for fuzz targets whose reader opens files by name: each input is written to
// "in.<ext>" in a private folder, which is removed when the run ends. The working folder stays as
// it is, so libFuzzer's relative corpus and artifact paths keep working.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzFile {
public:
    explicit FuzzFile(const char* extension) {
        // A memory file system where there is one: writing a file per input to disk is slow.
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/zv-fuzz.XXXXXX";
            if (mkdtemp(pattern.data()) != nullptr) {
                folder_ = pattern;
                break;
            }
        }
        path_ = (folder_.empty() ? std::string(".") : folder_) + "/in." + extension;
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
