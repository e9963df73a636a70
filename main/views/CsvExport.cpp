/*
 * Turns a table of work rows into a Windows-1251 CSV file and suggests the file's name from a
 * window caption. WriteCsvTable drives one export into a CsvFile that is already open: the
 * writer's Head comes first, then Row for each row that the table's forEach gives, then Finish,
 * and only then does Close put the file in place. The writer gathers bytes in one buffer and hands
 * them to its sink in pieces. A failed write sets a flag that is never reset, so the outcome needs
 * testing only once, at the end.
 */
#include "main/views/CsvExport.h"

#include "platform/codec.h"
#include "platform/error_message.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace info {

namespace {

// A threshold, not a limit: Row tests it after a whole row has been added, so a piece can be
// larger.
constexpr std::size_t kFlushBytes = std::size_t{1} << 16;

// What a value's characters ask for: quotes around it, or a look for its first "=".
constexpr unsigned kQuoted = 1, kEquals = 2;
// Indexed by byte, so Value can gather the marks of a whole text in one pass. The marked
// characters are ASCII, and no byte of a multi-byte UTF-8 character equals one of them.
constexpr std::array<unsigned char, 256> kMarks = [] {
    std::array<unsigned char, 256> marks{};
    for (const char c : {';', '"', '\r', '\n'})
        marks[static_cast<unsigned char>(c)] = kQuoted;
    marks['='] = kEquals;
    return marks;
}();
constexpr std::string_view kLineEnd = "\r\n";

// Every occurrence of `from` replaced by `to` in one pass, left to right, without overlap.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0;;) {
        const std::size_t hit = text.find(from, pos);
        // Without a further hit the length is huge, and substr cuts it to the rest of the text.
        out.append(text.substr(pos, hit - pos));
        if (hit == std::string_view::npos)
            return out;
        out.append(to);
        // The search goes on behind the hit in the source, so inserted text is not searched again:
        // "____" with "__" replaced by "_" gives "__". `from` must not be empty, or pos would
        // stand still and the loop would not end.
        pos = hit + from.size();
    }
}

// Length of a C1 control character (U+0080 to U+009F) at pos in UTF-8, else 0.
std::size_t C1Control(std::string_view s, std::size_t pos) {
    // Needs pos inside the text. U+0085, for example, is the bytes C2 85 and gives 2.
    const auto lead = static_cast<unsigned char>(s[pos]);
    if (lead != 0xC2 || pos + 1 >= s.size())
        return 0;
    const auto next = static_cast<unsigned char>(s[pos + 1]);
    return next >= 0x80 && next <= 0x9F ? 2 : 0;
}

// Step 2 of the name: the caption walked up to the first run of three blanks.
std::string NameFromCaption(std::string_view t) {
    std::string result;
    int blanks = 0; // blanks in a row just before
    for (std::size_t pos = 0; pos < t.size(); ++pos) {
        const char c = t[pos];
        if (c == ' ') {
            // The third blank of a run ends the name. The two before it have already added a "_"
            // each, so "A   B" gives "A__".
            if (blanks == 2)
                break;
            ++blanks;
            // Leading blanks add nothing but are still counted, so a caption that begins with
            // three of them gives an empty name.
            if (!result.empty())
                result += '_';
            continue;
        }
        blanks = 0;
        const auto byte = static_cast<unsigned char>(c);
        if (c == '.' || c == ':')
            continue;
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            result += '_'; // a name must not reach into folders or hold control characters
        } else if (const std::size_t n = C1Control(t, pos)) {
            result += '_';
            // Only the bytes beyond the first are skipped here; the loop's own step takes that
            // one.
            pos += n - 1;
        } else if (!result.empty() && result.back() == '\xC2' && byte >= 0x80 && byte <= 0x9F) {
            result.back() = '_'; // a C1 control joined across a "." or ":" left out
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

std::string SuggestedFileName(std::string_view caption, std::string_view prefix,
                              std::string_view extension) {
    std::string name = ReplaceAll(NameFromCaption(ReplaceAll(caption, "Резерв", "")), "__", "_");
    name += extension;
    const std::string cut = "_" + std::string(extension);
    // Each pass takes one "_" from before the extension: "A__.csv" becomes "A_.csv", then "A.csv".
    for (int pass = 0; pass < 2; ++pass)
        name = ReplaceAll(name, cut, extension);
    return std::string(prefix) + name;
}

std::string CsvFileName(std::string_view caption, std::string_view prefix) {
    return SuggestedFileName(caption, prefix, ".csv");
}

std::vector<ProtocolColumn> FullProtocolCsvColumns(const ColumnMap& map,
                                                   std::span<const std::string_view> queryFields) {
    std::vector<ProtocolColumn> columns;
    for (const FieldParam_T& e : FullProtocolColumns(map, queryFields))
        columns.push_back({ColumnField(e), e.desc, e.width});
    return columns;
}

// ---- the writer

CsvWriter::CsvWriter(CsvSink& sink, std::vector<ProtocolColumn> columns)
    : sink_(sink), columns_(std::move(columns)) {
    // The extra room is for the row that carries the buffer past the threshold; a longer row makes
    // the buffer grow.
    buffer_.reserve(kFlushBytes + 4096);
}

void CsvWriter::Head(std::string_view caption) {
    platform::appendCp1251(buffer_, caption);
    buffer_ += kLineEnd;
    for (const ProtocolColumn& c : columns_) {
        // Titles keep their "="; only cells have the first one blanked.
        Value(c.title, false);
        buffer_ += ';';
    }
    buffer_ += kLineEnd;
    buffer_ += kLineEnd;
    // Sent at once, so a sink that cannot write is known before the first row is laid out.
    Flush();
}

std::vector<int> CsvFields(const std::vector<ProtocolColumn>& columns) {
    std::vector<int> fields;
    for (const ProtocolColumn& c : columns)
        if (c.field >= 0)
            fields.push_back(c.field);
    // No field at all would read every field; Id_data is read anyway.
    if (fields.empty())
        fields.push_back(0);
    return fields;
}

void CsvWriter::Row(const WorkRow& row) {
    // The row callback returns nothing and so cannot stop forEach; rows that arrive after a
    // failure are dropped here.
    if (failed_)
        return;
    buffer_ += kLineEnd;
    for (const ProtocolColumn& c : columns_) {
        Value(WorkFieldView(row, c.field, cell_), true);
        buffer_ += ';';
    }
    if (buffer_.size() >= kFlushBytes)
        Flush();
}

// Most values need neither the "=" nor quotes and go straight into the buffer.
void CsvWriter::Value(std::string_view text, bool cell) {
    unsigned marks = 0;
    for (const char c : text)
        marks |= kMarks[static_cast<unsigned char>(c)];
    const bool quoted = (marks & kQuoted) != 0;
    const std::size_t eq = cell && (marks & kEquals) ? text.find('=') : std::string_view::npos;
    if (eq == std::string_view::npos && !quoted) {
        platform::appendCp1251(buffer_, text);
        return;
    }
    scratch_.assign(text);
    // Only the first "=" goes, wherever it stands: "a=b=c" becomes "a b=c".
    if (eq != std::string_view::npos)
        scratch_[eq] = ' ';
    if (!quoted) {
        platform::appendCp1251(buffer_, scratch_);
        return;
    }
    buffer_ += '"';
    // Inner quotes are doubled before the outer ones are added around them: 5" pipe; old becomes
    // "5"" pipe; old".
    platform::appendCp1251(buffer_, ReplaceAll(scratch_, "\"", "\"\""));
    buffer_ += '"';
}

void CsvWriter::Flush() {
    if (!failed_ && !buffer_.empty() && !sink_.Write(buffer_))
        failed_ = true;
    // Cleared after a failure too: bytes the sink did not take are not offered again.
    buffer_.clear();
}

bool CsvWriter::Finish() {
    Flush();
    return !failed_;
}

// ---- the file

SaveTarget CheckSaveTarget(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A bare name has no parent path and is looked for in the current folder. A path that ends in
    // a slash has no file name and is answered with NoFolder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (file.filename().empty() || !fs::is_directory(folder, ec))
        return SaveTarget::NoFolder;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status))
        return SaveTarget::Ok;
    if (!fs::is_regular_file(status))
        return SaveTarget::NotAFile;
    // Putting a new file in an old one's place takes rights on the folder, not on the old file, so
    // write protection has to be asked about here.
    return ::access(file.c_str(), W_OK) == 0 ? SaveTarget::Ok : SaveTarget::ReadOnly;
}

std::string CsvOpenFailure(const CsvExportKind& kind, const std::filesystem::path& file,
                           int error) {
    std::string reason;
    // Open reports its own refusals with these same numbers; ENOTDIR can come from the system when
    // a part of the path is a file.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        reason = "папка не найдена";
        break;
    case EISDIR:
        reason = "это не файл";
        break;
    default:
        reason = platform::writeFailureReason(error).value_or(
            "системная ошибка (" + std::string(std::strerror(error)) + ")");
    }
    return std::string(kind.notOpened) + "\n" + file.string() + ": " + reason + ".";
}

bool CsvFile::Open(const std::filesystem::path& file) {
    switch (CheckSaveTarget(file)) {
    case SaveTarget::Ok:
        break;
    case SaveTarget::NoFolder:
        error_ = ENOENT;
        return false;
    case SaveTarget::NotAFile:
        error_ = EISDIR;
        return false;
    case SaveTarget::ReadOnly:
        error_ = EACCES;
        return false;
    }
    // What an export killed while it wrote left beside its file.
    platform::removeDeadWritersFiles(file.parent_path());
    if (file_.open(file))
        return true;
    // Read at once, because a later library call may change errno.
    error_ = errno;
    return false;
}

bool CsvFile::Write(std::string_view bytes) {
    return file_.write(bytes);
}

bool CsvFile::Close() {
    return file_.commit();
}

bool WriteCsvTable(CsvFile& file, std::string_view caption, const CsvTable& table,
                   const std::function<void()>& rowDone) {
    CsvWriter writer(file, table.columns);
    writer.Head(caption);
    table.forEach(
        [&](const WorkRow& row) {
            // Also runs for rows that come after a failed write, so a progress count still reaches
            // the end.
            if (rowDone)
                rowDone();
            writer.Row(row);
        },
        CsvFields(table.columns));
    // Finish has to come first, as it hands over the rest of the buffer. When it fails, Close is
    // not called, so an incomplete file does not replace the old one.
    if (writer.Finish() && file.Close())
        return true;
    file.Discard();
    return false;
}

} // namespace info
