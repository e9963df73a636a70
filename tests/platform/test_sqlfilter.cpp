/*
 * Builds filters by chaining conditions and checks both halves of the result: the SQL text, which
 * holds placeholders in place of values, and the values bound to a prepared statement afterwards.
 * The first tests look at the text alone; the rest run filters on a small SQLite table and compare
 * the ids of the rows found. Text and binding must agree on the number and order of placeholders,
 * and null is the case that uses none.
 */
#include "platform/sqlfilter.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using platform::DateTime;
using namespace platform::sql;

TEST(QuoteIdentifier, QuotesAndDoublesEmbeddedQuotes) {
    EXPECT_EQ(quoteIdentifier("I%"), "\"I%\"");
    EXPECT_EQ(quoteIdentifier("Id_skv"), "\"Id_skv\"");
    EXPECT_EQ(quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

TEST(Filter, RendersPlaceholdersOnly) {
    Filter f;
    EXPECT_EQ(f.sql(), "1");
    EXPECT_EQ(f.whereClause(), "");
    f.eq("Id_skv", 5).ne("Id_buf", 255).between("DT", DateTime{2020, 1, 1}, DateTime{2020, 2, 1});
    // In SQL a comparison with NULL by = or <> is never true, so null turns into IS NULL or IS NOT
    // NULL and takes no placeholder. The whole filter thus has four, two of them from between().
    f.eq("Name", nullptr).ne("Par", Value{});
    EXPECT_EQ(f.sql(), "\"Id_skv\" = ? AND \"Id_buf\" <> ? AND \"DT\" >= ? AND \"DT\" <= ? AND "
                       "\"Name\" IS NULL AND \"Par\" IS NOT NULL");
    EXPECT_EQ(f.whereClause(), " WHERE " + f.sql());
}

// Rows: id, Id_skv, Id_blok, DT, "I%", name.
class FilterOnTable : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    Database db{dir / "f.db"};

    void SetUp() override {
        db.exec("CREATE TABLE t (id INTEGER, Id_skv INTEGER, Id_blok INTEGER, DT TEXT, "
                "\"I%\" INTEGER, name TEXT)");
        db.exec("INSERT INTO t VALUES "
                "(1, 5, 3, '2020-01-01 00:00:00.000', 10, 'a'),"
                "(2, 5, 4, '2020-01-15 12:00:00.000', 20, NULL),"
                "(3, 6, 3, '2020-02-01 00:00:00.000', 30, 'c'),"
                "(4, 5, 3, NULL, NULL, 'x'' OR ''1''=''1')");
    }

    // Rows come back as one string such as "1,4". With no row group_concat gives NULL, which is
    // read here as an empty text.
    std::string ids(const Filter& f) {
        auto q = db.prepare("SELECT group_concat(id) FROM (SELECT id FROM t" + f.whereClause() +
                            " ORDER BY id)");
        f.bind(q);
        q.step();
        return q.getText(0);
    }
};

TEST_F(FilterOnTable, SelectsWhatItsConditionsSay) {
    using Op = Filter::Op;
    // The upper bound is inclusive, so it is the last millisecond of January; row 3, at midnight
    // on 1 February, stays out.
    const DateTime jan1{2020, 1, 1}, jan31{2020, 1, 31, 23, 59, 59, 999};
    struct Case {
        Filter filter;
        std::string expected;
    };
    const Case cases[] = {
        {Filter(), "1,2,3,4"},
        {Filter().eq("Id_skv", 5).eq("Id_blok", 3), "1,4"},
        {Filter().ne("Id_blok", 3), "2"},
        {Filter().between("DT", jan1, jan31), "1,2"},
        {Filter().where("DT", Op::Gt, jan1), "2,3"},
        {Filter().where("I%", Op::Lt, 30).where("I%", Op::Ge, 20), "2"},
        {Filter().eq("DT", nullptr), "4"},
        {Filter().ne("name", nullptr), "1,3,4"},
        {Filter().where("I%", Op::Le, nullptr), ""}, // an order with null holds for no row
        {Filter().eq("name", "x' OR '1'='1"), "4"},  // values never become SQL
        {Filter().eq("name", "' OR 1=1 --"), ""},
        {Filter().eq("Id_skv", 5).all(Filter().eq("Id_blok", 4)), "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(c.filter), c.expected) << c.filter.sql();
}

TEST_F(FilterOnTable, BindsAfterOtherParameters) {
    const Filter f = Filter().eq("Id_skv", 5).eq("name", nullptr);
    // Id_blok holds parameter 1, so the filter binds from 2. Only Id_skv uses a number, the null
    // name none, and bind() returns the next free one, 3.
    auto q = db.prepare("SELECT count(*) FROM t WHERE Id_blok = ? AND " + f.sql());
    q.bind(1, 4);
    EXPECT_EQ(f.bind(q, 2), 3);
    q.step();
    EXPECT_EQ(q.getInt(0), 1);
}

TEST_F(FilterOnTable, AnUnknownFieldIsAnError) {
    // The embedded quote is doubled, so the whole text stays one column name. SQLite can take an
    // unknown quoted name for a string literal, which would hide a misspelt field; an error at
    // prepare is demanded instead.
    const Filter f = Filter().eq("nope\" OR 1=1 --", 1);
    EXPECT_THROW(db.prepare("SELECT id FROM t" + f.whereClause()), Error);
}

} // namespace
