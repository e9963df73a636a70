#pragma once
// Loading a block's records for a period: every stored record of the period is decoded with the
// station description, handed to the attached observers (timeline and diagrams, ...) and, when
// it is a parameter record, written as one row of the work table Par; then the window's
// protocols are opened on what the load left (LoadWell).
#include "main/store/O_dm.h"
#include "main/views/Channels.h"
#include "main/views/Periods.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace info {

class TBufPar;
class TCfg;
class TPar;
class TWellSession;

class WellProtocols;

// To the nearest whole number, halves to the even neighbour: 12.5 -> 12, 13.5 -> 14.
std::int64_t RoundHalfEven(double v);

// A stored record: its text without the surrounding blanks and the buffer of its code.
struct RecordBuffer {
    std::string_view text;
    int kod = -1;
    TBufPar* buf = nullptr;
};

// Reads the records that `filter` selects, in the order of idxDTblok, and decodes each into the
// buffer of its code; `decoded` takes each decoded one. A record is passed over when its text
// does not start with two hexadecimal digits, when no buffer has its code, when `passOver`
// refuses its buffer (asked before decoding, so that the buffer keeps its values) and when a
// pair of its text is not hexadecimal. Returns the number of records read.
std::int64_t
ForEachDecodedRecord(TDM& dm, TCfg& cfg, const platform::sql::Filter& filter,
                     const std::function<void(const EdRow&, const RecordBuffer&)>& decoded,
                     const std::function<bool(const TBufPar&)>& passOver = {});

// Par columns that take the description's current value of a parameter, truncated.
struct ParValueColumn {
    int field;
    int param;
};
inline constexpr std::array<ParValueColumn, 20> kParValueColumns = {{
    {19, 15},  {20, 161}, {21, 162}, {22, 163}, {23, 160}, {24, 111}, {25, 112},
    {26, 113}, {27, 122}, {28, 123}, {29, 121}, {30, 16},  {31, 17},  {32, 18},
    {33, 19},  {34, 20},  {35, 21},  {36, 22},  {37, 23},  {38, 24},
}};
inline constexpr int kRegimParam = 14;
inline constexpr int kParTagField = 47;

// One record as the load hands it on: decoded into its buffer, BufText and CountBuf done.
struct LoadedRecord {
    const EdRow& row;
    TBufPar& buf;
    int kod;
    platform::DateTime dt;
};

// Something that follows a load record by record. Attached for one load; the description it
// sees is the one the load decodes with.
class LoadObserver {
public:
    virtual ~LoadObserver() = default;
    virtual void LoadBegin(const PeriodBound&) {}
    virtual void LoadRecord(const LoadedRecord&) {}
    // After the last record, once Par holds every row.
    virtual void LoadEnd() {}
};

// What the window shows of a running load.
class LoadProgress {
public:
    virtual ~LoadProgress() = default;
    virtual void LoadStarted(std::int64_t records) = 0; // "Загрузка данных", the maximum
    virtual void RecordDone() = 0; // one step: may let the window repaint and take input
    virtual void Preparing() = 0; // "Подготовка данных к выводу на экран"
};

class NullLoadProgress : public LoadProgress {
public:
    void LoadStarted(std::int64_t) override {}
    void RecordDone() override {}
    void Preparing() override {}
};

// Makes the Par rows of one load. The parameters of the columns are looked up once, in the
// description the load decodes with, which must outlive the builder.
class ParRowBuilder {
public:
    ParRowBuilder(const TCfg& cfg, const std::array<int, kChannelCount>& channelPar);
    // parText: BufText of the decoded record; po: PO of its station block, if found.
    WorkRow Build(const EdRow& rec, const TBufPar& buf, int kod, std::string parText,
                  std::optional<int> po);

private:
    const std::array<bool, kChannelCount>& Carried(int kod);

    const TCfg& cfg_;
    std::array<const TPar*, kChannelCount> channel_{};
    std::array<const TPar*, kParValueColumns.size()> values_{};
    const TPar* regim_ = nullptr;
    std::map<int, std::array<bool, kChannelCount>> carried_; // by record code
};

struct LoadSummary {
    std::int64_t records = 0; // selected by the filter and the period
    std::int64_t decoded = 0; // handed to the observers
    std::int64_t parRows = 0; // written to Par
};

// Empties Par and loads into it the session's block records of its accepted period, in the
// order of idxDTblok, all in one transaction (a failure leaves Par as it was). The counters of
// the description are reset first. A record whose Buf is empty, does not start with two
// hexadecimal digits, has no described buffer or does not decode is skipped.
LoadSummary LoadRecords(TDM& dm, TCfg& cfg, const TWellSession& session, LoadProgress& progress,
                        std::span<LoadObserver* const> observers = {});

// The per-well window's load once its period is accepted: LoadRecords, then the parameter
// table's rows, the event table (rebuilt when the session marks it stale) with the full
// protocol, and the event table filtered to the period.
LoadSummary LoadWell(TDM& dm, TCfg& cfg, TWellSession& session, WellProtocols& protocols,
                     LoadProgress& progress, std::span<LoadObserver* const> observers = {});

// Chart keys: seconds since 1970-01-01 of a naive date-time read as UTC.
double ChartKey(const platform::DateTime& t);
// The date-time of a chart key, to the nearest millisecond.
platform::DateTime ChartKeyTime(double key);

// Columns of Par for the charts, rows in DT order; NaN where a value is empty.
struct ParColumns {
    std::vector<double> key;
    std::vector<int> id;                    // Id_data of each row
    std::vector<std::vector<double>> value; // one per requested field
};
ParColumns ReadParColumns(TDM& dm, std::span<const int> fields);

} // namespace info
