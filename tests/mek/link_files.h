#pragma once
// Temporary folders and whole-file reads and writes for the tests of Mek and the reader.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace linktest {

// A unique folder for one test, with the named subfolders, removed at the end.
class TempDir {
public:
    explicit TempDir(std::initializer_list<const char*> subfolders = {}) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "link-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            throw std::runtime_error("mkdtemp");
        path = tmpl;
        for (const char* sub : subfolders)
            std::filesystem::create_directory(path / sub);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;
};

inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

} // namespace linktest
