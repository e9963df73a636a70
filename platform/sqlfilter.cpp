/*
 * Renders a list of field comparisons as SQL text and binds their values in a second pass. Both
 * passes walk the conditions in the same order and ask testsNull which of them have no
 * placeholder; if they disagreed, values would land on the wrong marks.
 */
#include "platform/sqlfilter.h"

#include <array>

namespace platform::sql {
namespace {

bool isNull(const Value& value) {
    return std::holds_alternative<std::monostate>(value);
}

// Null tests need no placeholder.
bool testsNull(const Filter::Condition& c) {
    return isNull(c.value) && (c.op == Filter::Op::Eq || c.op == Filter::Op::Ne);
}

std::string render(const Filter::Condition& c) {
    // Indexed by the numeric value of Op, so the order must match the enumerators: Ge is 5 and
    // picks " >= ?".
    static constexpr std::array<std::string_view, 6> kOps = {" = ?",  " <> ?", " < ?",
                                                             " <= ?", " > ?",  " >= ?"};
    std::string out = quoteIdentifier(c.field);
    if (testsNull(c))
        out += c.op == Filter::Op::Eq ? " IS NULL" : " IS NOT NULL";
    else
        out += kOps[static_cast<size_t>(c.op)];
    return out;
}

} // namespace

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

Filter& Filter::where(std::string field, Op op, Value value) {
    conditions_.push_back({std::move(field), op, std::move(value)});
    return *this;
}

Filter& Filter::between(const std::string& field, Value from, Value to) {
    where(field, Op::Ge, std::move(from));
    return where(field, Op::Le, std::move(to));
}

Filter& Filter::all(const Filter& other) {
    conditions_.insert(conditions_.end(), other.conditions_.begin(), other.conditions_.end());
    return *this;
}

std::string Filter::sql() const {
    // As a condition, 1 holds for every row, so an empty filter still gives a valid expression.
    if (conditions_.empty())
        return "1";
    std::string out;
    for (const auto& c : conditions_) {
        if (!out.empty())
            out += " AND ";
        out += render(c);
    }
    return out;
}

std::string Filter::whereClause() const {
    return empty() ? std::string() : " WHERE " + sql();
}

// With first = 1 and the conditions a = 5, b IS NULL, c < 9, the values take 1 and 2 and the
// result is 3.
int Filter::bind(Statement& statement, int first) const {
    for (const auto& c : conditions_)
        if (!testsNull(c))
            statement.bind(first++, c.value);
    return first;
}

} // namespace platform::sql
