// The per-well window's CSV writer over odd texts and values, and the file name made from the
// window's caption. Input: caption, columns, rows (texts of any bytes, extreme numbers and
// dates), how often the rows repeat and at which write the sink fails. The bytes written are
// read back as a spreadsheet reads them: every cell must come back as its field's text.
#include "main/views/CsvExport.h"
#include "platform/codec.h"
#include "tests/fuzz/work_row_input.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

using namespace info;

namespace {

constexpr std::uint8_t kSeparator = 0xFF;

std::string Text(fuzz::Reader& r) {
    return std::string(fuzz::text(r.until(kSeparator)));
}

std::int64_t Number(fuzz::Reader& r) {
    switch (r.u8() % 5) {
    case 0:
        return std::numeric_limits<std::int64_t>::min();
    case 1:
        return std::numeric_limits<std::int64_t>::max();
    case 2:
        return static_cast<std::int16_t>(r.u16());
    default:
        return static_cast<std::int64_t>(static_cast<std::int32_t>(r.u16() << 16 | r.u16()));
    }
}

WorkRow Row(fuzz::Reader& r) {
    WorkRow row;
    row.Id_data = static_cast<std::int16_t>(r.u16());
    const std::uint8_t present = r.u8();
    if (present & 1) {
        // Seconds around 2000-01-01, up to 68 years either way.
        const auto seconds = static_cast<std::int32_t>(r.u16() << 16 | r.u16());
        row.DT = platform::DateTime::fromMsecs(platform::DateTime{2000, 1, 1, 0, 0, 0, 0}.msecs() +
                                               std::int64_t{seconds} * 1000 + r.u8());
    }
    if (present & 2)
        row.Id = Number(r);
    fuzz::FillWorkRow(r, row, Text, Number);
    return row;
}

// Fails from its n-th write on (never when n is 0) and notes writes after a failure.
class Sink : public CsvSink {
public:
    explicit Sink(int failAt) : failAt_(failAt) {}
    bool Write(std::string_view bytes) override {
        fuzz::expect(!failed_, "nothing written after a failed write");
        if (++writes_ == failAt_) {
            failed_ = true;
            return false;
        }
        bytes_.append(bytes);
        return true;
    }
    bool Failed() const { return failed_; }
    const std::string& Bytes() const { return bytes_; }

private:
    int failAt_, writes_ = 0;
    bool failed_ = false;
    std::string bytes_;
};

// Reads the file back: one cell, a ";" after it.
class CsvReader {
public:
    explicit CsvReader(std::string_view bytes) : s_(bytes) {}

    std::string Cell() {
        std::string cell;
        if (Peek() == '"') {
            ++at_;
            for (;;) {
                fuzz::expect(at_ < s_.size(), "a quoted value is closed");
                const char c = s_[at_++];
                if (c != '"') {
                    cell += c;
                    continue;
                }
                if (Peek() != '"')
                    break;
                cell += '"';
                ++at_;
            }
        } else {
            const std::string_view plain = s_.substr(at_, s_.find(';', at_) - at_);
            fuzz::expect(plain.find_first_of("\"\r\n") == std::string_view::npos,
                         "a plain value is plain");
            cell = plain;
            at_ += plain.size();
        }
        Expect(";");
        return cell;
    }
    std::string_view Line() {
        const std::size_t end = s_.find("\r\n", at_);
        fuzz::expect(end != std::string_view::npos, "a line end");
        const std::string_view line = s_.substr(at_, end - at_);
        at_ = end + 2;
        return line;
    }
    void Expect(std::string_view what) {
        fuzz::expect(s_.substr(at_, what.size()) == what, "the file's layout");
        at_ += what.size();
    }
    bool AtEnd() const { return at_ == s_.size(); }

private:
    char Peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
    std::string_view s_;
    std::size_t at_ = 0;
};

// A cell as the writer promises it: the field's text with its first "=" made a blank.
std::string Expected(const WorkRow& row, int field) {
    std::string text = WorkFieldText(row, field);
    if (const std::size_t eq = text.find('='); eq != std::string::npos)
        text[eq] = ' ';
    return platform::utf8ToCp1251(text);
}

void CheckRead(std::string_view bytes, std::string_view caption,
               const std::vector<ProtocolColumn>& columns, const std::vector<WorkRow>& rows,
               int repeat) {
    CsvReader in(bytes);
    fuzz::expect(in.Line() == platform::utf8ToCp1251(caption), "the caption line");
    for (const ProtocolColumn& c : columns)
        fuzz::expect(in.Cell() == platform::utf8ToCp1251(c.title), "a title reads back");
    in.Expect("\r\n\r\n");
    // Each row's cells once: the repeated rows must read back the same.
    std::vector<std::string> cells;
    for (const WorkRow& row : rows)
        for (const ProtocolColumn& c : columns)
            cells.push_back(Expected(row, c.field));
    for (int k = 0; k < repeat; ++k)
        for (std::size_t r = 0; r < rows.size(); ++r) {
            in.Expect("\r\n");
            for (std::size_t c = 0; c < columns.size(); ++c)
                fuzz::expect(in.Cell() == cells[r * columns.size() + c], "a cell reads back");
        }
    fuzz::expect(in.AtEnd(), "nothing after the last row");
}

void CheckFileName(std::string_view caption) {
    const std::string name = CsvFileName(caption, kCsvEvents.prefix);
    fuzz::expect(name.starts_with(kCsvEvents.prefix) && name.ends_with(".csv"), "name frame");
    const std::string_view stem = std::string_view(name).substr(
        kCsvEvents.prefix.size(), name.size() - kCsvEvents.prefix.size() - 4);
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const auto c = static_cast<unsigned char>(stem[i]);
        fuzz::expect(c >= 0x20 && c != 0x7F && c != '/' && c != '\\' && c != '.' && c != ':',
                     "a file name's characters");
        fuzz::expect(!(c == 0xC2 && i + 1 < stem.size() &&
                       static_cast<unsigned char>(stem[i + 1]) >= 0x80 &&
                       static_cast<unsigned char>(stem[i + 1]) <= 0x9F),
                     "no C1 control in a file name");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader r({data, size});
    const std::string caption = Text(r);
    CheckFileName(caption);
    std::vector<ProtocolColumn> columns(r.u8() % 12);
    for (ProtocolColumn& c : columns) {
        c.field = static_cast<int>(r.u8() % (kWorkFields.size() + 1)) - 1;
        c.title = Text(r);
    }
    // Now and then the rows many times over, past the writer's buffer.
    const std::uint8_t many = r.u8();
    const int repeat = many < 0xF0 ? 1 : 1 + (many & 0x0F) * 16;
    const int failAt = r.u8() % 4;
    std::vector<WorkRow> rows(r.u8() % 32);
    for (WorkRow& row : rows)
        row = Row(r);

    Sink sink(failAt);
    CsvWriter writer(sink, columns);
    // The caption is one line: the window's caption has no line breaks.
    std::string line = caption;
    std::erase_if(line, [](char c) { return c == '\r' || c == '\n'; });
    writer.Head(line);
    for (int k = 0; k < repeat; ++k)
        for (const WorkRow& row : rows)
            writer.Row(row);
    const bool ok = writer.Finish();
    fuzz::expect(ok == !sink.Failed() && ok == !writer.Failed(), "a failed write is reported");
    if (ok)
        CheckRead(sink.Bytes(), line, columns, rows, repeat);
    return 0;
}
