#pragma once
// A record filter as a value: comparisons of fields with values, all of which must hold.
// It renders SQL with ? placeholders and binds its values; no value ever becomes SQL text.
#include "platform/sqlite.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform::sql {

// The one place where identifiers become SQL: "I%" -> "\"I%\"", embedded quotes doubled.
std::string quoteIdentifier(std::string_view name);

class Filter {
public:
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
    struct Condition {
        std::string field;
        Op op;
        Value value;
        bool operator==(const Condition&) const = default;
    };

    Filter() = default;

    // A null value compares with IS NULL (Eq) or IS NOT NULL (Ne); other operators with a null
    // value match nothing, as in SQL.
    Filter& where(std::string field, Op op, Value value);
    Filter& where(std::string field, Op op, std::nullptr_t) {
        return where(std::move(field), op, Value{});
    }
    Filter& eq(std::string field, Value value) { return where(std::move(field), Op::Eq, value); }
    Filter& ne(std::string field, Value value) { return where(std::move(field), Op::Ne, value); }
    Filter& eq(std::string field, std::nullptr_t) {
        return where(std::move(field), Op::Eq, Value{});
    }
    Filter& ne(std::string field, std::nullptr_t) {
        return where(std::move(field), Op::Ne, Value{});
    }
    // from <= field <= to
    Filter& between(const std::string& field, Value from, Value to);
    // Adds every condition of the other filter.
    Filter& all(const Filter& other);

    bool empty() const { return conditions_.empty(); }
    const std::vector<Condition>& conditions() const { return conditions_; }

    // The conditions joined with AND, e.g. "\"Id_skv\" = ? AND \"DT\" >= ?"; "1" when empty.
    std::string sql() const;
    // " WHERE " + sql(), or "" when empty.
    std::string whereClause() const;
    // Binds the values in the order of the placeholders from `first`; returns the next index.
    int bind(Statement& statement, int first = 1) const;

    bool operator==(const Filter&) const = default;

private:
    std::vector<Condition> conditions_;
};

} // namespace platform::sql
