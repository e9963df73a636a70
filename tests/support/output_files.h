#pragma once
// What the programs wrote, read back for checks: the lines of a CSV export, the pages of a
// printed PDF file (through poppler's pdfinfo and pdftotext).
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// What a command line prints on its standard output.
std::string CommandOutput(const std::string& command);

// The lines of a CSV file (Windows-1251, CR LF) as UTF-8.
std::vector<std::string> CsvLines(const std::filesystem::path& file);
// The values of a CSV line, each of which ends in ";" (no quoted values).
std::vector<std::string> CsvValues(const std::string& line);

// The page count pdfinfo reads; -1 when it reads none.
int PdfPages(const std::filesystem::path& pdf);
// The text of one page with every run of blanks made one (pdftotext keeps no exact spacing).
std::string PdfPageText(const std::filesystem::path& pdf, int page);

} // namespace testsupport
