/*
 * Supplies a station description and records encoded to match it, and packs such records into
 * files. The record builders lay out data bytes in the slot order of the description's buffer
 * sections, so a change to one needs the same change in the other. WellRecords mixes these records
 * into a timed series, and WriteWellFiles turns a series into numbered memory images. The diagram
 * variants reuse the same text and series, and differ only in the code and buffer section of the
 * fault record.
 */
#include "tests/support/well_station.h"

#include <memory>

namespace testsupport {

// In the buffer sections [300] to [303], slot 0 names the section holding the record code and the
// later slots list the parameters in byte order. Parameters with buf=2 are written as two bytes.
// Slot 15 of [300] refers to section 164, which has buf=0 and gets no bytes in ParamRecord.
std::string WellDescription() {
    return R"(; Station description for the per-well window
[1]
tip=1
name=Частота вращения двигателя
short=Nвд
ed=об/мин
buf=2
max=3500
[2]
tip=1
name=Напряжение сети AB
short=Uab
ed=В
buf=2
max=500
[3]
tip=1
name=Напряжение сети BC
short=Ubc
ed=В
buf=2
max=500
[4]
tip=1
name=Напряжение сети CA
short=Uca
ed=В
buf=2
max=500
[5]
tip=1
name=Напряжение двигателя UV
short=Uuv
ed=В
buf=2
max=1000
[6]
tip=1
name=Напряжение двигателя VW
short=Uvw
ed=В
buf=2
max=1000
[7]
tip=1
name=Напряжение двигателя WU
short=Uwu
ed=В
buf=2
max=1000
[8]
tip=1
name=Ток приведённый
short=Iпр
ed=А
buf=0
max=1000
[9]
tip=1
name=Ток фазы A
short=Ia
ed=А
max=250
[10]
tip=1
name=Ток фазы B
short=Ib
ed=А
max=250
[11]
tip=1
name=Ток фазы C
short=Ic
ed=А
max=250
[12]
tip=1
name=Температура радиатора 1
short=Т1
ed=°С
obr=10
min=-40
max=120
[13]
tip=1
name=Температура радиатора 2
short=Т2
ed=°С
obr=10
min=-40
max=120
[14]
tip=0
name=Режим работы
short=Реж
obr=19
[15]
tip=1
name=Сопротивление изоляции
short=Rиз
ed=кОм
buf=2
max=9999
[16]
tip=1
name=Температура двигателя ТМС
short=Tвд
[17]
tip=1
name=Давление на приёме насоса
short=Pнас
[18]
tip=1
name=Температура окружающей среды
short=toc
[19]
tip=1
name=Температура двигателя
short=tвд
[20]
tip=1
name=Вибрация X
short=Gx
[21]
tip=1
name=Вибрация Y
short=Gy
[22]
tip=1
name=Давление окружающей среды
short=Poc
[23]
tip=1
name=Давление масла
short=Рвд
[50]
tip=3
kod=$10
obr=1
name=Запись параметров
short=Параметры
[51]
tip=3
kod=$11
obr=4
name=Пуск станции
short=Пуск
[52]
tip=3
kod=$12
obr=42
name=Аварийный останов
short=Авария
[53]
tip=3
kod=$13
obr=1
name=Запись параметров (кратко)
short=Кратко
[60]
tip=0
name=Слово неисправностей
short=СН
gr=6
[61]
tip=2
bos=60
bit=0
msg=1
gr=6
name=Перегрузка
short=П
[164]
tip=5
name=Ток двигателя
short=Iвд
ed=А
buf=0
obr=3
max=1000
0=8
1=9
2=10
3=11
4=5
[300]
tip=4
name=Параметры станции
short=Параметры
0=50
1=1
2=2
3=3
4=4
5=5
6=6
7=7
8=9
9=10
10=11
11=12
12=13
13=14
14=15
15=164
16=16
17=17
18=18
19=19
20=20
21=21
22=22
23=23
[301]
tip=4
name=Пуск станции
short=Пуск
0=51
1=14
[302]
tip=4
name=Аварийный останов
short=Авария
0=52
1=60
2=9
[303]
tip=4
name=Параметры кратко
short=Кратко
0=53
1=1
2=2
)";
}

namespace {

// High byte first: 500 becomes 0x01 0xF4.
void PutWord(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Keeps the low eight bits, so a negative temperature goes out in two's complement: -5 becomes
// 0xFB.
void PutByte(std::vector<std::uint8_t>& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v));
}

GenRecord Record(std::uint8_t code, const GenDate& date, std::vector<std::uint8_t> data) {
    GenRecord r;
    r.code = code;
    r.layout = GenLayout::L104;
    r.pad = 12;
    r.well = 3;
    r.date = date;
    r.data = std::move(data);
    return r;
}

} // namespace

// Writes 30 data bytes: seven words, three currents, two temperatures, the mode, the insulation
// word and eight telemetry bytes.
GenRecord ParamRecord(const GenDate& date, const ParamValues& v) {
    std::vector<std::uint8_t> d;
    PutWord(d, v.n);
    for (int x : v.mains)
        PutWord(d, x);
    for (int x : v.motor)
        PutWord(d, x);
    for (int x : v.current)
        PutByte(d, x);
    PutByte(d, v.t1);
    PutByte(d, v.t2);
    PutByte(d, v.mode);
    PutWord(d, v.riz);
    for (int x : v.tms)
        PutByte(d, x);
    return Record(well::kParamKod, date, std::move(d));
}

GenRecord ShortParamRecord(const GenDate& date, int n, int uab) {
    std::vector<std::uint8_t> d;
    PutWord(d, n);
    PutWord(d, uab);
    return Record(well::kShortKod, date, std::move(d));
}

GenRecord StartRecord(const GenDate& date, int mode) {
    return Record(well::kStartKod, date, {static_cast<std::uint8_t>(mode)});
}

// The fault bits fill slot 1 of [302]; the fixed 30 fills slot 2, the phase A current.
GenRecord FaultRecord(const GenDate& date, std::uint8_t faultBits) {
    return Record(well::kFaultKod, date, {faultBits, 30});
}

// Milliseconds are dropped, as the result counts whole seconds.
GenDate ToGenDate(const platform::DateTime& t) {
    return {t.day, t.month, t.year, t.hour, t.minute, t.second};
}

std::vector<GenRecord> WellRecords(int count, const platform::DateTime& start, int stepSeconds,
                                   int pad, int well) {
    std::vector<GenRecord> out;
    out.reserve(static_cast<std::size_t>(count));
    const std::int64_t t0 = start.msecs();
    for (int i = 0; i < count; ++i) {
        // Widening i first keeps the product out of int range trouble: 30000 steps of 100 seconds
        // are 3,000,000,000 ms, more than a 32-bit int holds.
        const GenDate date =
            ToGenDate(platform::DateTime::fromMsecs(t0 + std::int64_t{i} * stepSeconds * 1000));
        GenRecord r;
        if (i % 10 == 5) {
            r = StartRecord(date, i % 7);
        } else if (i % 10 == 9) {
            // i is odd here (9, 19, 29), so bit 0, the overload message of section 61, is set in
            // each of these records.
            r = FaultRecord(date, static_cast<std::uint8_t>(i % 2));
        } else {
            ParamValues v;
            const int wave = i % 120; // a slow saw so the charts show movement
            // wave runs from 0 to 119, so n stays between 2800 and 3157, below the described max
            // of 3500.
            v.n = 2800 + wave * 3;
            v.mains = {370 + wave % 20, 375 + wave % 15, 380 + wave % 10};
            v.motor = {700 + wave, 705 + wave, 710 + wave};
            v.current = {20 + wave % 12, 21 + wave % 11, 22 + wave % 10};
            v.t1 = 35 + wave % 20;
            v.t2 = 38 + wave % 17;
            v.mode = i % 7;
            v.riz = 400 + wave;
            // The largest value is 20 + 70 + 24 = 114, which fits the single byte it is written
            // to.
            for (int k = 0; k < 8; ++k)
                v.tms[static_cast<std::size_t>(k)] = 20 + k * 10 + wave % 25;
            r = ParamRecord(date, v);
        }
        // Replaces the pad 12 and well 3 that Record fills in.
        r.pad = pad;
        r.well = well;
        out.push_back(std::move(r));
    }
    return out;
}

std::string DiagramDescription() {
    std::string description = WellDescription();
    // The new code has to equal kDiagramFaultKod. If either text is no longer found, replace
    // throws std::out_of_range rather than leaving the description unchanged.
    description.replace(description.find("kod=$12"), 7, "kod=$0B");
    description.replace(description.find("[302]"), 5, "[311]");
    return description;
}

std::vector<GenRecord> DiagramRecords(int count, const platform::DateTime& start, int stepSeconds,
                                      int pad, int well) {
    std::vector<GenRecord> records = WellRecords(count, start, stepSeconds, pad, well);
    // The data bytes can stay as they are, because [311] keeps the slots of [302].
    for (GenRecord& r : records)
        if (r.code == well::kFaultKod)
            r.code = kDiagramFaultKod;
    return records;
}

void WriteWellFiles(const std::filesystem::path& folder, const std::vector<GenRecord>& records) {
    constexpr int kBase = 0x0400;
    constexpr int kLimit = 0xFF00; // room for page bytes under the 16-bit header addresses
    GenHeader header;
    header.dev = 0x36;
    header.log = 1;
    header.po = 205;
    int file = 0;
    auto image = std::make_unique<MemoryImage>(kBase);
    // Writes the current image under the next file number and starts an empty one at the same base
    // address.
    auto flush = [&] {
        WriteBlocks(folder / ("Par_1." + std::to_string(file++)), image->Blocks(header));
        image = std::make_unique<MemoryImage>(kBase);
    };
    for (const GenRecord& r : records) {
        // The size is checked before appending, so a record that would pass the limit opens the
        // next file instead of being split between two.
        if (image->End() + static_cast<int>(EncodeRecord(r).size()) + 2 > kLimit)
            flush();
        image->AppendRecord(r);
    }
    // Writes the last, partly filled image. With no records at all, file is still 0 and Par_1.0 is
    // written from an empty image.
    if (image->End() > kBase || file == 0)
        flush();
}

} // namespace testsupport
