/*
 * Copies work rows into a compact snapshot and reads single fields back from it. The constructor
 * settles which numeric fields get a column, and with that the row width; Add then appends the
 * fixed fields to one array and the numbers to another, which Num and Text read. Row indexes are
 * not checked, so r must stay below Size().
 */
#include "main/views/ReportRows.h"

namespace info {

ReportRows::ReportRows(std::span<const int> numericFields)
    : column_(kWorkFields.size() - kFirstNumField, -1) {
    // Columns are numbered in order of first appearance; repeated fields and ones outside the
    // numeric range take none.
    for (int f : numericFields)
        if (f >= kFirstNumField && f < static_cast<int>(kWorkFields.size()) &&
            column_[static_cast<std::size_t>(f - kFirstNumField)] < 0)
            column_[static_cast<std::size_t>(f - kFirstNumField)] = static_cast<int>(columns_++);
}

std::uint32_t ReportRows::intern(const std::string& s) {
    if (const auto it = index_.find(s); it != index_.end())
        return it->second;
    const auto i = static_cast<std::uint32_t>(strings_.size());
    strings_.push_back(s);
    // The key is a view of the stored string, not of s, which may die first. A deque keeps its
    // elements in place on push_back, so earlier keys stay valid.
    index_.emplace(strings_.back(), i);
    return i;
}

void ReportRows::Add(const WorkRow& row) {
    Row r;
    if (row.DT)
        r.dt = row.DT->msecs();
    if (row.Id)
        r.id = *row.Id;
    r.name = intern(row.Name);
    r.par = intern(row.Par);
    r.regim = intern(row.Regim);
    rows_.push_back(r);
    values_.resize(values_.size() + columns_, kNull);
    // Taken after the resize, which may move the array. With 3 columns the third row starts at 2 *
    // 3 = 6.
    std::int64_t* out = values_.data() + (rows_.size() - 1) * columns_;
    for (std::size_t p = 0; p < column_.size(); ++p)
        if (column_[p] >= 0 && row.Num[p])
            out[column_[p]] = *row.Num[p];
}

std::optional<platform::DateTime> ReportRows::DT(std::size_t r) const {
    if (rows_[r].dt == kNull)
        return std::nullopt;
    return platform::DateTime::fromMsecs(rows_[r].dt);
}

std::optional<std::int64_t> ReportRows::Id(std::size_t r) const {
    if (rows_[r].id == kNull)
        return std::nullopt;
    return rows_[r].id;
}

std::optional<std::int64_t> ReportRows::Num(std::size_t r, int field) const {
    if (field < kFirstNumField || field >= static_cast<int>(kWorkFields.size()))
        return std::nullopt;
    const int c = column_[static_cast<std::size_t>(field - kFirstNumField)];
    if (c < 0)
        return std::nullopt;
    const std::int64_t v = values_[r * columns_ + static_cast<std::size_t>(c)];
    // kNull fills the cells Add left unset.
    if (v == kNull)
        return std::nullopt;
    return v;
}

std::string ReportRows::Text(std::size_t r, int field) const {
    switch (field) {
    case 1:
        if (const auto t = DT(r))
            return platform::dateTimeToStr(*t);
        return {};
    case 2:
        return rows_[r].id == kNull ? std::string() : std::to_string(rows_[r].id);
    case 3:
        return std::string(Name(r));
    case 4:
        return std::string(Par(r));
    case 5:
        return std::string(Regim(r));
    default:
        if (const auto v = Num(r, field))
            return std::to_string(*v);
        return {};
    }
}

} // namespace info
