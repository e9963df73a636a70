/*
 * Writes and reads the rows of the work tables data and Par. A field's position in kWorkFields
 * ties the parts together: it gives the column name, the insert parameter and the member of
 * WorkRow. Reads turn the requested fields into a list of positions, build the SELECT from that
 * list, and decode each result row with the same list, so the two cannot drift apart. Fixed
 * statements are cached and held through a Lease, while those whose text depends on a filter are
 * prepared for each call.
 */
#include "main/store/O_dm.h"

#include "main/store/DmStatement.h"
#include "platform/codec.h"

namespace info {

using dm::asInt;
using dm::Lease;
using platform::sql::Filter;
using platform::sql::Statement;

namespace {

// An absent value is bound as NULL rather than skipped, so the row does not depend on what a
// reused statement held before.
void bindOpt(Statement& st, int index, const std::optional<std::int64_t>& value) {
    if (value)
        st.bind(index, *value);
    else
        st.bind(index, nullptr);
}

// Empty text is stored as NULL, the same equivalence WorkRow::At keeps when it hands out a text
// field.
void bindTextOrNull(Statement& st, int index, std::string_view text) {
    if (text.empty())
        st.bind(index, nullptr);
    else
        st.bind(index, text);
}

std::string_view workTableName(WorkTable table) {
    return table == WorkTable::Data ? "data" : "Par";
}

// The positions a read selects, in column order: Id_data and DT, then the fields asked for.
std::vector<int> readPositions(WorkFieldSet fields) {
    // Id_data and DT are selected even when not asked for, because the reads sort by them and a
    // UNION ALL can only be sorted by columns of its result. Asking for field 4 alone gives 0, 1,
    // 4.
    std::vector<int> positions{0, 1};
    if (fields.empty()) {
        for (int i = 2; i < static_cast<int>(kWorkFields.size()); ++i)
            positions.push_back(i);
        return positions;
    }
    // Positions 0 and 1 are already in the list; the range test also drops the -1 that WorkField
    // returns for an unknown name.
    for (const int f : fields)
        if (f > 1 && f < static_cast<int>(kWorkFields.size()))
            positions.push_back(f);
    return positions;
}

std::string workColumnList(const std::vector<int>& positions) {
    std::string out;
    for (const int f : positions)
        out += (out.empty() ? "" : ", ") +
               platform::sql::quoteIdentifier(kWorkFields[static_cast<std::size_t>(f)]);
    return out;
}

std::string workColumnList() {
    return workColumnList(readPositions({}));
}

std::string workInsertSql(WorkTable table) {
    std::string sql = "INSERT INTO " + platform::sql::quoteIdentifier(workTableName(table)) + " (";
    std::string values;
    // Starting at 1 leaves Id_data for the database to assign, and makes parameter i stand for
    // kWorkFields[i]: Name, position 3, is parameter 3. AddWork binds by these numbers.
    for (size_t i = 1; i < kWorkFields.size(); ++i) {
        sql += (i > 1 ? ", " : "") + platform::sql::quoteIdentifier(kWorkFields[i]);
        values += i > 1 ? ", ?" : "?";
    }
    return sql + ") VALUES (" + values + ")";
}

std::int64_t keyDate(const Statement& q, int column) {
    const auto dt = q.getDateTime(column);
    return dt ? dt->msecs() : WorkKey::kNoDT;
}

// Column is the place in the result, position the place in kWorkFields. With positions 0, 1, 4 the
// text in column 2 goes to Par, not to Id.
void readWorkField(const Statement& q, int column, int position, WorkRow& r) {
    switch (position) {
    case 0:
        r.Id_data = asInt(q.getInt(column));
        break;
    case 1:
        r.DT = q.getDateTime(column);
        break;
    case 2:
        r.Id = q.getOptInt(column);
        break;
    case 3:
        r.Name = q.getText(column);
        break;
    case 4:
        r.Par = q.getText(column);
        break;
    case 5:
        r.Regim = q.getText(column);
        break;
    default:
        r.NumAt(position) = q.getOptInt(column);
    }
}

// Needs a statement that selects the full workColumnList(), where column and position are the same
// number.
WorkRow readWork(const Statement& q) {
    WorkRow r;
    for (int i = 0; i < static_cast<int>(kWorkFields.size()); ++i)
        readWorkField(q, i, i, r);
    return r;
}

// A field the read does not select stays empty in the row.
void forEachWorkRow(Statement& q, const std::vector<int>& positions,
                    const std::function<void(const WorkRow&)>& row) {
    // Each step starts with a new row, so nothing carries over from the row before. The callback's
    // reference is valid only during the call.
    while (q.step()) {
        WorkRow r;
        for (std::size_t c = 0; c < positions.size(); ++c)
            readWorkField(q, static_cast<int>(c), positions[c], r);
        row(r);
    }
}

} // namespace

int WorkField(std::string_view name) {
    for (size_t i = 0; i < kWorkFields.size(); ++i)
        if (platform::equalsNoCase(kWorkFields[i], name))
            return static_cast<int>(i);
    return -1;
}

platform::sql::Value WorkRow::At(int position) const {
    auto text = [](const std::string& s) -> platform::sql::Value {
        if (s.empty())
            return std::monostate{};
        return s;
    };
    switch (position) {
    case 0:
        return std::int64_t{Id_data};
    case 1:
        return DT ? platform::sql::Value(*DT) : std::monostate{};
    case 2:
        return Id ? platform::sql::Value(*Id) : std::monostate{};
    case 3:
        return text(Name);
    case 4:
        return text(Par);
    case 5:
        return text(Regim);
    default:
        break;
    }
    // Checked before NumAt, so a position outside kWorkFields yields an empty value instead of
    // reaching it.
    if (position < 0 || position >= static_cast<int>(kWorkFields.size()))
        return std::monostate{};
    const auto& v = NumAt(position);
    return v ? platform::sql::Value(*v) : std::monostate{};
}

// ---- work tables

void TDM::ClearWork(WorkTable table) {
    Db().exec("DELETE FROM " + platform::sql::quoteIdentifier(workTableName(table)));
}

int TDM::AddWork(WorkTable table, const WorkRow& row) {
    static const std::string kInsertData = workInsertSql(WorkTable::Data);
    static const std::string kInsertPar = workInsertSql(WorkTable::Par);
    Lease q(Cached(table == WorkTable::Data ? kInsertData : kInsertPar));
    q->bind(1, row.DT);
    bindOpt(*q, 2, row.Id);
    bindTextOrNull(*q, 3, row.Name);
    bindTextOrNull(*q, 4, row.Par);
    bindTextOrNull(*q, 5, row.Regim);
    for (int i = kFirstNumField; i < static_cast<int>(kWorkFields.size()); ++i)
        bindOpt(*q, i, row.NumAt(i));
    q->run();
    // Read directly after the insert, since another insert on this connection would replace the
    // id.
    return asInt(Db().lastInsertId());
}

void TDM::ForEachWork(WorkTable table, const Filter& filter,
                      const std::function<void(const WorkRow&)>& row, WorkFieldSet fields) {
    const std::vector<int> positions = readPositions(fields);
    auto q = Db().prepare("SELECT " + workColumnList(positions) + " FROM " +
                          platform::sql::quoteIdentifier(workTableName(table)) + " WHERE " +
                          filter.sql() + " ORDER BY DT, Id_data");
    filter.bind(q);
    forEachWorkRow(q, positions, row);
}

// UNION ALL: two rows that happen to agree in every field are still two rows. The source
// column puts the events before the parameter rows of the same moment.
void TDM::ForEachFullProtocol(const Filter& dataFilter, const Filter& parFilter,
                              const std::function<void(const WorkRow&)>& row, WorkFieldSet fields) {
    const std::vector<int> positions = readPositions(fields);
    const std::string columns = workColumnList(positions);
    // The src column comes last, so the positions still match the columns before it;
    // forEachWorkRow never reads it.
    auto q = Db().prepare("SELECT " + columns + ", 0 AS src FROM data WHERE " + dataFilter.sql() +
                          " UNION ALL SELECT " + columns + ", 1 FROM Par WHERE " + parFilter.sql() +
                          " ORDER BY DT, src, Id_data");
    // The inner call runs first and binds the data filter's parameters, which stand first in the
    // SQL; its result tells the Par filter where to go on.
    parFilter.bind(q, dataFilter.bind(q));
    forEachWorkRow(q, positions, row);
}

void TDM::ForEachWorkKey(WorkTable table, const Filter& filter,
                         const std::function<void(const WorkKey&)>& key) {
    auto q = Db().prepare("SELECT Id_data, DT FROM " +
                          platform::sql::quoteIdentifier(workTableName(table)) + " WHERE " +
                          filter.sql() + " ORDER BY DT, Id_data");
    filter.bind(q);
    while (q.step())
        key(WorkKey{table, asInt(q.getInt(0)), keyDate(q, 1)});
}

void TDM::ForEachFullProtocolKey(const Filter& dataFilter, const Filter& parFilter,
                                 const std::function<void(const WorkKey&)>& key) {
    // Sorted like ForEachFullProtocol, so the same filters give keys in the order of the rows.
    // Here src is read back, because Id_data alone does not say which table a row is in.
    auto q = Db().prepare("SELECT Id_data, DT, 0 AS src FROM data WHERE " + dataFilter.sql() +
                          " UNION ALL SELECT Id_data, DT, 1 FROM Par WHERE " + parFilter.sql() +
                          " ORDER BY DT, src, Id_data");
    parFilter.bind(q, dataFilter.bind(q));
    while (q.step())
        key(WorkKey{q.getInt(2) == 0 ? WorkTable::Data : WorkTable::Par, asInt(q.getInt(0)),
                    keyDate(q, 1)});
}

std::optional<WorkRow> TDM::Work(WorkTable table, int Id_data) {
    static const std::string kData = "SELECT " + workColumnList() + " FROM data WHERE Id_data = ?";
    static const std::string kPar = "SELECT " + workColumnList() + " FROM Par WHERE Id_data = ?";
    Lease q(Cached(table == WorkTable::Data ? kData : kPar));
    q->bind(1, Id_data);
    if (!q->step())
        return std::nullopt;
    // The row is built before the Lease resets the statement, so its columns are still readable.
    return readWork(*q);
}

} // namespace info
