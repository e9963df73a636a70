#pragma once
// CSV files of the per-well window's tables, for a spreadsheet. Line 1 is the window's caption;
// line 2 the column titles, each followed by ";"; then an empty line; then every row on a line
// of its own, each value followed by ";", the last row without a line break after it. The text
// is Windows-1251 with CR LF line ends.
#include "main/views/Columns.h"
#include "main/views/Protocols.h"
#include "platform/file.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace info {

inline constexpr std::string_view kCsvNotOpened = "Не могу открыть csv-файл для экспорта данных";
inline constexpr std::string_view kCsvNotSaved = "Ошибка! Файл не сохранен.";
inline constexpr std::string_view kCsvColumnMapError = "Не удалось сохранить данные в файл";
inline constexpr std::string_view kCsvProgressText = "Экспортирование таблицы в CSV (Excell)";

// One of the three exports: the prefix of its suggested file name and what it says when the
// dialog is cancelled (empty: nothing) and when the file cannot be opened.
struct CsvExportKind {
    std::string_view prefix;
    std::string_view cancelled;
    std::string_view notOpened;
};
inline constexpr CsvExportKind kCsvParam{"Параметры__", "", kCsvNotOpened};
inline constexpr CsvExportKind kCsvFullProtocol{"Полный__", "", kCsvNotOpened};
inline constexpr CsvExportKind kCsvEvents{"События__", kCsvNotSaved, kCsvNotSaved};

// The suggested file name (no folder) made from the window's caption: "Резерв" removed, blanks
// as "_" up to the first run of three, "." and ":" left out, no "/", "\" or control character
// (each becomes "_"), doubled "_" halved once, the extension (".csv") appended without the "_"
// before it.
std::string SuggestedFileName(std::string_view caption, std::string_view prefix,
                              std::string_view extension);
std::string CsvFileName(std::string_view caption, std::string_view prefix);

// The full protocol's columns: the query's fields, in query order, that the map shows.
std::vector<ProtocolColumn> FullProtocolCsvColumns(const ColumnMap& map,
                                                   std::span<const std::string_view> queryFields);

// What one export writes: its columns and its rows in order (rows: the count, for the progress).
struct CsvTable {
    using RowFn = std::function<void(const WorkRow&)>;
    std::vector<ProtocolColumn> columns;
    std::size_t rows = 0;
    // Gives each row with at least the given fields read.
    std::function<void(const RowFn&, WorkFieldSet)> forEach;
};

// The work fields a file of these columns shows: what its rows need to be read with.
std::vector<int> CsvFields(const std::vector<ProtocolColumn>& columns);

// Where the bytes of a CSV file go.
class CsvSink {
public:
    virtual ~CsvSink() = default;
    // False when the bytes could not be written whole.
    virtual bool Write(std::string_view bytes) = 0;
};

// Lays a table out as the file holds it and hands the bytes to the sink in large pieces. A cell
// is its field's text with the first "=" made a blank; a value (cell or title) holding ";", a
// double quote, CR or LF is put in double quotes with its quotes doubled; characters that
// Windows-1251 lacks become "?". After a failed write nothing more is written.
class CsvWriter {
public:
    CsvWriter(CsvSink& sink, std::vector<ProtocolColumn> columns);
    // The caption line and the title line, then the empty line.
    void Head(std::string_view caption);
    void Row(const WorkRow& row);
    // Hands over what is left; false when any write failed.
    bool Finish();
    bool Failed() const { return failed_; }

private:
    void Value(std::string_view text, bool cell);
    void Flush();

    CsvSink& sink_;
    std::vector<ProtocolColumn> columns_;
    std::string buffer_; // Windows-1251 bytes not yet handed over
    std::string cell_, scratch_;
    bool failed_ = false;
};

// Why a chosen file cannot be written as a CSV file (a save dialog asks again then).
enum class SaveTarget { Ok, NoFolder, NotAFile, ReadOnly };
SaveTarget CheckSaveTarget(const std::filesystem::path& file);

// What an export says when the chosen file cannot be opened: the export's own words, then the
// file and why, from the system's error number `error` (as CsvFile::Error gives it).
std::string CsvOpenFailure(const CsvExportKind& kind, const std::filesystem::path& file, int error);

// The file of one export, written whole or not at all: the bytes go to a new file beside it,
// which takes its place when closed. Destroyed unclosed, it leaves no file behind.
class CsvFile : public CsvSink {
public:
    // False when the file cannot be written (see CheckSaveTarget) or nothing can be created
    // beside it.
    bool Open(const std::filesystem::path& file);
    // The system's error number of the last Open that failed.
    int Error() const { return error_; }
    bool Write(std::string_view bytes) override;
    // Puts the file in place; false when that failed (nothing of it is left then).
    bool Close();
    // Drops what was written; an existing file stays as it was.
    void Discard() { file_.discard(); }

private:
    platform::ReplacingFile file_;
    int error_ = 0;
};

// One export into an opened file: the caption line, the titles and every row of the table
// (read with the fields its columns show), then the file put in place. False when a byte could
// not be written; nothing of the new file is left then. `rowDone` hears of each row before it
// is written.
bool WriteCsvTable(CsvFile& file, std::string_view caption, const CsvTable& table,
                   const std::function<void()>& rowDone = {});

} // namespace info
