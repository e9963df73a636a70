/*
 * Reads the programs' output back by two routes: CSV files are decoded and split here, while PDF
 * files go through command-line tools whose printed text is then searched or tidied.
 */
#include "tests/support/output_files.h"

#include "platform/codec.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

std::string CommandOutput(const std::string& command) {
    std::string out;
    // If the pipe can't be opened the result is empty; the command's exit status is not passed on.
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 4096> buf{};
        for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;)
            out.append(buf.data(), n);
        ::pclose(p);
    }
    return out;
}

std::vector<std::string> CsvLines(const std::filesystem::path& file) {
    const std::string text = platform::cp1251ToUtf8(ReadText(file));
    std::vector<std::string> lines;
    // A closing CR LF leaves an empty last element: "a", CR LF gives "a" and "". An empty text
    // gives one empty line.
    for (std::size_t pos = 0;;) {
        const std::size_t end = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, end - pos));
        if (end == std::string::npos)
            return lines;
        pos = end + 2;
    }
}

std::vector<std::string> CsvValues(const std::string& line) {
    std::vector<std::string> values;
    // Text after the last ";" is dropped: "1;2;" gives 1 and 2, but "1;2" gives only 1.
    for (std::size_t pos = 0, end; (end = line.find(';', pos)) != std::string::npos; pos = end + 1)
        values.push_back(line.substr(pos, end - pos));
    return values;
}

int PdfPages(const std::filesystem::path& pdf) {
    const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
    const auto at = info.find("Pages:");
    // The 6 skips "Pages:" itself, and atoi passes over the blanks before the number.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

std::string PdfPageText(const std::filesystem::path& pdf, int page) {
    const std::string n = std::to_string(page);
    std::string text =
        CommandOutput("pdftotext -layout -f " + n + " -l " + n + " '" + pdf.string() + "' -");
    // Only blanks collapse; line breaks and other repeated characters stay.
    text.erase(
        std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
        text.end());
    return text;
}

} // namespace testsupport
