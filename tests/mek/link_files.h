#pragma once
// Temporary folders and whole-file reads and writes for the tests of Mek and the reader.
#include "tests/db/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

namespace linktest {

// A unique folder for one test, with the named subfolders, removed at the end.
struct TempDir {
    explicit TempDir(std::initializer_list<const char*> subfolders = {}) {
        for (const char* sub : subfolders)
            std::filesystem::create_directory(path / sub);
    }

    dbtest::TempDir dir;
    std::filesystem::path path = dir.path();
};

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

} // namespace linktest
