#pragma once
// The rows of a report, taken once when it is launched: the preview, the page count, the text
// file and the print all show this snapshot, whatever the window reloads meanwhile. Only the
// fields a report prints are kept, and repeated texts once.
#include "main/store/O_dm.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace info {

class ReportRows {
public:
    // numericFields: the work-field positions (from kFirstNumField on) the report prints.
    explicit ReportRows(std::span<const int> numericFields);

    void Add(const WorkRow& row);
    std::size_t Size() const { return rows_.size(); }
    bool Empty() const { return rows_.empty(); }

    std::optional<platform::DateTime> DT(std::size_t r) const;
    std::optional<std::int64_t> Id(std::size_t r) const;
    std::string_view Name(std::size_t r) const { return text(rows_[r].name); }
    std::string_view Par(std::size_t r) const { return text(rows_[r].par); }
    std::string_view Regim(std::size_t r) const { return text(rows_[r].regim); }
    // A numeric field; nullopt when empty or not kept.
    std::optional<std::int64_t> Num(std::size_t r, int field) const;
    // A field's text as the grids show it (WorkFieldText).
    std::string Text(std::size_t r, int field) const;

private:
    static constexpr std::int64_t kNull = INT64_MIN;
    struct Row {
        std::int64_t dt = kNull; // DateTime::msecs
        std::int64_t id = kNull;
        std::uint32_t name = 0, par = 0, regim = 0;
    };
    std::uint32_t intern(const std::string& s);
    std::string_view text(std::uint32_t i) const { return strings_[i]; }

    std::vector<int> column_; // by field position - kFirstNumField: column in values_, or -1
    std::size_t columns_ = 0;
    std::vector<Row> rows_;
    std::vector<std::int64_t> values_; // rows x columns
    std::deque<std::string> strings_{std::string()};
    std::unordered_map<std::string_view, std::uint32_t> index_{{std::string_view(), 0}};
};

} // namespace info
