/*
 * Loads a well's stored records: each is matched to a buffer of the description by its code,
 * decoded, shown to the observers and, for parameter records, written as a row of the Par work
 * table. LoadWell runs LoadRecords and then opens the protocols on the result.
 * ForEachDecodedRecord holds the shared read-and-decode loop. The buffers belong to the
 * description and are reused from record to record, so a record's values must be taken before the
 * next one is decoded. ReadParColumns later turns the table into columns for charts.
 */
#include "main/views/WellLoad.h"

#include "main/store/O_buf.h"
#include "main/store/O_cfg.h"
#include "main/views/Protocols.h"
#include "main/views/WellSession.h"
#include "platform/codec.h"

#include <cmath>
#include <limits>

namespace info {

namespace {

using platform::DateTime;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The record code: the first two characters read as a hexadecimal number; -1 when they are not.
int RecordCode(std::string_view text) {
    if (text.size() < 2)
        return -1;
    const int hi = HexDigit(text[0]);
    const int lo = HexDigit(text[1]);
    // "1A" gives 1 * 16 + 10 = 26.
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2, unlike RoundHalfEven. The value must fit
// the 64-bit result.
std::int64_t Truncated(long double v) {
    return static_cast<std::int64_t>(v); // toward zero
}

// PO of each station block, read once per load.
class BlockVersions {
public:
    explicit BlockVersions(TDM& dm) : dm_(dm) {}
    std::optional<int> PO(int idBlok) {
        auto it = known_.find(idBlok);
        if (it == known_.end()) {
            const auto row = dm_.Blok(idBlok);
            // A block that is not found is remembered as nullopt too, so it is looked up only
            // once.
            it = known_.emplace(idBlok, row ? std::optional<int>(row->PO) : std::nullopt).first;
        }
        return it->second;
    }

private:
    TDM& dm_;
    std::map<int, std::optional<int>> known_;
};

// 25569 days make 2,209,161,600,000 ms; the LL suffix keeps the product out of 32-bit arithmetic.
constexpr std::int64_t kUnixEpochMsecs = 25569LL * 86'400'000; // 1970-01-01 as a day serial

// Null buffer when the text does not start with two hexadecimal digits or no buffer has that code.
RecordBuffer FindRecordBuffer(TCfg& cfg, std::string_view stored) {
    RecordBuffer r;
    // Trimmed before the code is read, so that leading blanks do not hide the two digits.
    r.text = platform::trim(stored);
    const int kod = RecordCode(r.text);
    int index = 0;
    if (kod < 0 || !cfg.FindBuf(kod, index))
        return r;
    r.kod = kod;
    // A borrowed pointer: cfg.Bufs keeps ownership, so it holds only as long as that buffer does.
    r.buf = cfg.Bufs[static_cast<std::size_t>(index)].get();
    return r;
}

// DecodeBuf of the record's text; false, and nothing of it taken, when a pair is not hexadecimal.
bool DecodeRecord(const RecordBuffer& record) {
    // The record must have a buffer. Only DecodeError means "skip this record"; other exceptions
    // pass through to the caller.
    try {
        record.buf->DecodeBuf(record.text);
        return true;
    } catch (const DecodeError&) {
        return false;
    }
}

} // namespace

std::int64_t RoundHalfEven(double v) {
    const double low = std::floor(v);
    const double diff = v - low;
    double r = low;
    // Exact halves go to the even neighbour: 2.5 stays at 2, while 3.5 becomes 4. For -2.5 low is
    // -3 and fmod gives -1, hence the test against zero rather than one, and the result is -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(low, 2.0) != 0.0))
        r = low + 1;
    return static_cast<std::int64_t>(r);
}

ParRowBuilder::ParRowBuilder(const TCfg& cfg, const std::array<int, kChannelCount>& channelPar)
    : cfg_(cfg) {
    // Parameters are looked up once here; Build reads their current values for each record, so it
    // must run after the record is decoded.
    for (int m = 0; m < kChannelCount; ++m)
        channel_[m] = ChannelParam(&cfg, channelPar[m]);
    for (std::size_t i = 0; i < kParValueColumns.size(); ++i)
        values_[i] = ChannelParam(&cfg, kParValueColumns[i].param);
    regim_ = ChannelParam(&cfg, kRegimParam);
}

const std::array<bool, kChannelCount>& ParRowBuilder::Carried(int kod) {
    // Whether a buffer carries a channel depends on its code alone, so the answer is worked out
    // once per code. FindParInBuf also fills index and offset, which are not needed here.
    auto it = carried_.find(kod);
    if (it == carried_.end()) {
        std::array<bool, kChannelCount> carried{};
        for (int m = 0; m < kChannelCount; ++m) {
            int index = 0, offset = 0;
            carried[m] =
                channel_[m] && cfg_.FindParInBuf(kod, channel_[m]->GetNum(), index, offset);
        }
        it = carried_.emplace(kod, carried).first;
    }
    return it->second;
}

WorkRow ParRowBuilder::Build(const EdRow& rec, const TBufPar& buf, int kod, std::string parText,
                             std::optional<int> po) {
    WorkRow row;
    row.DT = rec.DT;
    row.Id = rec.Id_buf;
    row.Name = buf.name;
    row.Par = std::move(parText);
    row.Regim = regim_ ? ValueText(*regim_) : std::string();
    const auto& carried = Carried(kod);
    for (int m = 0; m < kChannelCount; ++m) {
        // A channel absent from this buffer leaves its fields empty, instead of repeating a value
        // left by an earlier record. It also covers channels without a parameter, so the
        // dereference below needs no check.
        if (!carried[m])
            continue;
        const TPar& p = *channel_[m];
        const auto* calc = dynamic_cast<const TCalcPar*>(&p);
        // Only channel 1, when it is a calculated parameter, takes the rounded calcValue; the
        // others store the integer value.
        row.NumAt(kChannels[m].parField) =
            m == 1 && calc ? RoundHalfEven(calc->calcValue) : std::int64_t{p.value};
        if (kChannels[m].colourField >= 0)
            row.NumAt(kChannels[m].colourField) = m == 0 ? tcolor::clBlack : kChannels[m].colour;
    }
    // Unlike the channels, these columns are filled in every row, whichever buffer the record
    // belongs to.
    for (std::size_t i = 0; i < kParValueColumns.size(); ++i)
        row.NumAt(kParValueColumns[i].field) = Truncated(ParValue(values_[i]));
    if (po)
        row.NumAt(kParTagField) = *po;
    return row;
}

std::int64_t
ForEachDecodedRecord(TDM& dm, TCfg& cfg, const platform::sql::Filter& filter,
                     const std::function<void(const EdRow&, const RecordBuffer&)>& decoded,
                     const std::function<bool(const TBufPar&)>& passOver) {
    std::int64_t read = 0;
    dm.ForEachEd(filter, [&](const EdRow& rec) {
        // Counted before the checks, so the returned total includes the records that are skipped.
        ++read;
        const RecordBuffer record = FindRecordBuffer(cfg, rec.Buf);
        // passOver is asked before decoding, so a passed-over record leaves its buffer's values
        // untouched. An empty passOver skips nothing.
        if (!record.buf || (passOver && passOver(*record.buf)) || !DecodeRecord(record))
            return;
        decoded(rec, record);
    });
    return read;
}

LoadSummary LoadRecords(TDM& dm, TCfg& cfg, const TWellSession& session, LoadProgress& progress,
                        std::span<LoadObserver* const> observers) {
    const PeriodBound bound = session.Bound();
    platform::sql::Filter filter = session.RecordFilter;
    filter.all(bound.Filter("DT"));

    LoadSummary summary;
    // Clearing the table and adding the new rows share one transaction, committed after the last
    // record.
    platform::sql::Transaction tx(dm.Db());
    dm.ClearWork(WorkTable::Par);
    // Must come before the loop, which decodes into these same buffers and counts in them.
    cfg.ResetBufs();
    for (LoadObserver* o : observers)
        o->LoadBegin(bound);
    summary.records = dm.CountEd(filter);
    progress.LoadStarted(summary.records);

    ParRowBuilder builder(cfg, session.ChannelPar);
    BlockVersions versions(dm);
    ForEachDecodedRecord(dm, cfg, filter, [&](const EdRow& rec, const RecordBuffer& record) {
        TBufPar& buf = *record.buf;
        const int kod = record.kod;
        // The text is built and the buffer counted before the observers run, so they see its state
        // and colour after BufText.
        std::string parText = buf.BufText();
        buf.CountBuf();
        ++summary.decoded;
        // A record without a time reaches the observers with a default DateTime, while its work
        // row keeps the empty DT.
        const LoadedRecord loaded{rec, buf, kod, rec.DT.value_or(DateTime{})};
        for (LoadObserver* o : observers)
            o->LoadRecord(loaded);
        if (buf.Ftag & (ibPar | ibParPch)) {
            dm.AddWork(WorkTable::Par,
                       builder.Build(rec, buf, kod, std::move(parText), versions.PO(rec.Id_blok)));
            ++summary.parRows;
        }
        progress.RecordDone();
    });
    progress.Preparing();
    tx.commit();
    // Observers are closed only after the commit, when the work rows are already in place.
    for (LoadObserver* o : observers)
        o->LoadEnd();
    return summary;
}

LoadSummary LoadWell(TDM& dm, TCfg& cfg, TWellSession& session, WellProtocols& protocols,
                     LoadProgress& progress, std::span<LoadObserver* const> observers) {
    // Comes first because the protocols are opened on the rows this load has just committed.
    const LoadSummary summary = LoadRecords(dm, cfg, session, progress, observers);
    protocols.OpenPar(dm);
    protocols.BtData(dm, cfg, session, true);
    protocols.FilterEvents(dm, GetFiltr(session));
    return summary;
}

double ChartKey(const DateTime& t) {
    // Seconds since 1970 with milliseconds as the fraction: midnight of 1970-01-02 gives 86400.0,
    // and earlier times are negative.
    return static_cast<double>(t.msecs() - kUnixEpochMsecs) / 1000.0;
}

DateTime ChartKeyTime(double key) {
    // Rounding to the nearest millisecond, rather than truncating, absorbs the small binary error
    // of the fraction, so a key from ChartKey returns to its own time.
    return DateTime::fromMsecs(std::llround(key * 1000.0) + kUnixEpochMsecs);
}

ParColumns ReadParColumns(TDM& dm, std::span<const int> fields) {
    ParColumns out;
    out.value.resize(fields.size());
    constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
    dm.ForEachWork(WorkTable::Par, {}, [&](const WorkRow& row) {
        // A missing time or value becomes NaN instead of being left out, so key, id and each value
        // column stay equally long and one index means the same row in all of them.
        out.key.push_back(row.DT ? ChartKey(*row.DT) : kGap);
        out.id.push_back(row.Id_data);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto& v = row.NumAt(fields[i]);
            out.value[i].push_back(v ? static_cast<double>(*v) : kGap);
        }
    });
    return out;
}

} // namespace info
