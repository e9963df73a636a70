// Writes the generated seed corpus of every fuzz target into <folder>/<target>/, from the same
// generators the tests use. Usage: fuzz_seeds <folder>
#include "link/DeviceWindow.h"
#include "link/Frame.h"
#include "panel/PanelState.h"
#include "platform/codec.h"
#include "portlib/device_table.h"
#include "portlib/parcel.h"
#include "tests/fuzz/panel_input.h"
#include "tests/support/aifile_gen.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/download_fixture.h"
#include "tests/support/sim_controller.h"
#include "tests/support/station_file.h"
#include "tests/support/well_station.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Builds the starting inputs of the fuzz targets and writes each as one file in a folder named
// after its target. One function per target prepares the bytes, partly with the test generators
// and partly by hand, and passes them to a shared writer that holds nothing but the root folder.
// The hand-made layouts depend on how the target reads its input, so a change in that reading has
// to be matched here. Errors are thrown and not caught, so a failure ends the run and leaves the
// seeds written before it.
class Corpus {
public:
    explicit Corpus(fs::path root) : root_(std::move(root)) {}

    // A seed of the same name is replaced, but files left from earlier runs under other names stay
    // in the folder.
    void Add(const std::string& target, const std::string& name, const Bytes& bytes) {
        const fs::path dir = root_ / target;
        fs::create_directories(dir);
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        // Also covers a file that could not be opened, because writing to an unopened stream puts
        // it in the failed state.
        if (!out)
            throw std::runtime_error("cannot write seed " + (dir / name).string());
    }
    void Add(const std::string& target, const std::string& name, std::string_view text) {
        Add(target, name, Bytes(text.begin(), text.end()));
    }

private:
    fs::path root_;
};

// In a call, {0} stands for a run of one zero byte, not for an empty run; the callers use it for
// separators and for single fields.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives one byte per character, the form in which the description and column files are fed to the
// targets.
Bytes Cp1251(std::string_view utf8) {
    const std::string bytes = platform::utf8ToCp1251(utf8);
    return Bytes(bytes.begin(), bytes.end());
}

void ImportSeeds(Corpus& c) {
    using testsupport::StationFile;
    c.Add("import", "two_devices", StationFile({}));
    c.Add("import", "shuffled", StationFile({.seed = 2, .controllerBlocks = 3, .shuffled = true}));
    c.Add("import", "clean", StationFile({.seed = 3, .strays = false}));
    c.Add("import", "converter_only", StationFile({.seed = 4, .controllerBlocks = 0}));
    // Taking 100 bytes off the end leaves the last block incomplete while all blocks before it
    // stay whole.
    Bytes partial = StationFile({.seed = 5, .converterBlocks = 0});
    partial.resize(partial.size() - 100);
    c.Add("import", "partial_block", partial);

    // Wrap flag: bytes after `start` lie at the bottom of memory.
    testsupport::MemoryImage image(0x0FC0);
    // Twelve records one day and one second apart, so no two have the same date.
    for (int i = 0; i < 12; ++i) {
        testsupport::GenRecord r;
        r.code = 0x10;
        r.date = {1 + i, 2, 2011, 10, 20, i};
        r.data = {1, 2, 3, 4};
        image.AppendRecord(r);
    }
    std::vector<testsupport::GenBlock> blocks = image.Blocks(testsupport::GenHeader{});
    // The header is changed only after the blocks have been made, so the generator lays the data
    // out as usual and only the header claims a wrap.
    blocks[0].header.wrap = 1;
    blocks[0].header.start = 100;
    c.Add("import", "wrapped", testsupport::JoinBlocks(blocks));

    // Records cut by every block end: the target imports the first half of the blocks, then the
    // second, so cut records wait between the two. In address order, and two stations at the
    // same addresses interleaved in reverse order.
    std::time_t clock = 1325376000;
    const int cuts[] = {5, 13, 1};
    // Makes one station's chain of blocks. The log number is what sets two stations apart, since
    // the start address and the cuts are the same for each chain; a different padding also varies
    // the records that get cut.
    auto chain = [&](int log, int pad) {
        testsupport::GenHeader header;
        header.log = log;
        testsupport::GenRecord cut{.code = 0x11,
                                   .layout = testsupport::GenLayout::L104,
                                   .pad = pad,
                                   .well = 3,
                                   .date = {},
                                   .data = Bytes(13, 0x21)};
        testsupport::GenRecord filler{.code = 0x10,
                                      .layout = testsupport::GenLayout::L103,
                                      .pad = 0,
                                      .well = 0,
                                      .date = {},
                                      .data = Bytes(4, 0x22)};
        return testsupport::CutChain(header, 0x1010, cuts, cut, filler, clock).blocks;
    };
    c.Add("import", "split_download", testsupport::JoinBlocks(chain(7, 1)));
    const auto first = chain(7, 1), second = chain(8, 2);
    std::vector<testsupport::GenBlock> interleaved;
    // Testing before decrementing lets the unsigned index reach 0 without wrapping. With three
    // blocks the order is first[2], second[2], first[1], second[1], first[0], second[0]. Both
    // chains are indexed by the size of the first, so they must have equally many blocks.
    for (std::size_t i = first.size(); i-- > 0;) {
        interleaved.push_back(first[i]);
        interleaved.push_back(second[i]);
    }
    c.Add("import", "two_stations", testsupport::JoinBlocks(interleaved));
}

// Each seed is a description text, a zero byte that ends it, and then the data to be read by that
// description.
void DescSeeds(Corpus& c) {
    const Bytes records{0x0A, 0x0B, 0x01, 0xF4, 0x85, 0x00, 0x7E, 0xFF, 0x08, 0x07, 0x33, 0x64};
    c.Add("desc", "standard", Cat({Cp1251(testsupport::standardDescription()), {0}, records}));
    c.Add("desc", "station", Cat({Cp1251(testsupport::StationDescription()), {0}, records}));
    const Bytes file =
        testsupport::StationFile({.seed = 6, .controllerBlocks = 1, .converterBlocks = 1});
    // The same station file goes with both descriptions, so the second seed pairs the data with
    // another description.
    c.Add("desc", "station_file", Cat({Cp1251(testsupport::StationDescription()), {0}, file}));
    c.Add("desc", "standard_file", Cat({Cp1251(testsupport::standardDescription()), {0}, file}));
    // What the reader is not promised: unknown kinds, bits out of a word, missing owners,
    // members described later, a computed value without sources or with a zero divisor.
    c.Add("desc", "odd",
          Cat({Cp1251("[1]\ntip=3\nkod=$10\nobr=42\n[2]\ntip=7\n[3]\ntip=2\n"
                      "bit=9\nbos=4\n[4]\ntip=0\nbuf=0\n[5]\ntip=5\nobr=3\n"
                      "0=4\n4=4\n[6]\ntip=2\nbos=99\nbit=-1\n[7]\ntip=1\n"
                      "buf=70000\nobr=10\n[20]\ntip=4\n0=1\n1=4\n2=5\n3=7\n"
                      "4=30\n[21]\ntip=4\n0=5\n1=1\n[30]\ntip=1\n[user]\n3=1\n"),
               {0},
               records}));
}

// The same texts as for the description target, but without the zero byte and the data.
void IniSeeds(Corpus& c) {
    c.Add("ini", "standard", Cp1251(testsupport::standardDescription()));
    c.Add("ini", "station", Cp1251(testsupport::StationDescription()));
}

// Set-up byte of the link target, then a frame.
void LinkSeeds(Corpus& c) {
    using stationlink::BuildFrame;
    // `data` is a number of payload bytes, not their content: each frame is filled with 0x11, so
    // only address, code and length differ between the answers.
    struct Answer {
        const char* name;
        std::uint8_t address, code;
        std::size_t data;
    };
    const Answer answers[] = {
        {"ack", 54, 0x0B, 1},         {"ack77", 154, 0x77, 1},     {"params", 54, 0x64, 99},
        {"params_pch", 77, 0x73, 23}, {"setpoints", 54, 0x6C, 45}, {"block", 154, 0x68, 530},
        {"passwords", 54, 0x70, 4},   {"request", 54, 0x88, 0},
    };
    // Unlinked; linked with the panel open; linked with the download window, Plimo's rules.
    // Set-up, retries, state, window, queue length, then kind, parameter, answer and value
    // (two bytes) of each queued command.
    const Bytes setups[] = {{0x00, 3, 0, 0, 1, 0, 0, 11, 0, 0},
                            {0x06, 3, 0, 0x31, 2, 2, 0, 13, 0, 0, 0, 0, 11, 0, 0},
                            {0x27, 1, 0, 0x02, 1, 3, 1, 7, 0, 0}};
    // The answers take the three set-ups in turn: "ack" the first, "ack77" the second, "params"
    // the third, "params_pch" the first again. Inserting an answer in the middle changes the
    // set-up of all that follow. A set-up's queue length must match its commands of five bytes
    // each: the second has length 2, then 2, 0, 13, 0, 0 and 0, 0, 11, 0, 0.
    int n = 0;
    for (const Answer& a : answers) {
        const Bytes frame = BuildFrame(a.address, a.code, Bytes(a.data, 0x11));
        const Bytes& setup = setups[n++ % 3];
        c.Add("link", a.name, Cat({setup, frame}));
    }
    Bytes bad = BuildFrame(54, 0x0B, Bytes{0});
    // Flipping a single bit of the last byte keeps the frame's length and start as they were, so
    // the frame is refused for its end alone.
    bad.back() ^= 1;
    c.Add("link", "bad_crc", Cat({setups[1], bad}));
}

// Connect events: 0 + count << 2 received bytes, 1 idle, 2 timer tick, 3 line error.
Bytes Receive(const Bytes& bytes) {
    Bytes out;
    // The count shares its byte with the two-bit event kind, which leaves six bits, so 63 is the
    // most one event can carry; 64 << 2 would be cut to 0. For 100 bytes this gives 252 and 63
    // bytes, then 148 and the other 37. An empty input gives no event.
    for (std::size_t at = 0; at < bytes.size(); at += 63) {
        const std::size_t n = std::min<std::size_t>(63, bytes.size() - at);
        out.push_back(static_cast<std::uint8_t>(n << 2));
        out.insert(out.end(), bytes.begin() + static_cast<long>(at),
                   bytes.begin() + static_cast<long>(at + n));
    }
    return out;
}

void ConnectSeeds(Corpus& c) {
    using stationlink::BuildFrame;
    // The line hands back what was sent, so the request is replayed in front of the answer and
    // must be padded like the one it echoes.
    const Bytes request = BuildFrame(54, 0x88, {}, 1); // the first device request, padded
    const Bytes ack = BuildFrame(54, 0x0B, Bytes{0});
    // Set-up 0x04: Mek, one padding byte. Tick (search), idle (request), echo and answer.
    c.Add("connect", "link_up",
          Cat({{0x04, 2, 1}, Receive(Cat({request, ack})), {1, 2, 1}, Receive(ack), {1, 2, 2}}));
    // The answer arrives in three reads without an idle event between them; the idle comes only
    // after the last piece.
    c.Add("connect", "split_answer",
          Cat({{0x00, 2, 1}, Receive({54, 0}), Receive({2, 0x0B}), Receive({0}), {1}}));
    c.Add("connect", "noise", Cat({{0x08, 2, 1}, Receive({0xAA, 0x55, 54, 0xFF, 0xFF}), {2, 3}}));
    // After the set-up byte come six pairs of timer tick and idle with nothing received, so the
    // search runs without an answer.
    c.Add("connect", "unanswered", Bytes{0x00, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1});
    // Built for address 154 and without padding, unlike the request above.
    const Bytes plimoRequest = BuildFrame(154, 0x88, {});
    c.Add("connect", "plimo",
          Cat({{0x01, 2, 1},
               Receive(Cat({plimoRequest, BuildFrame(154, 0x0B, Bytes{0})})),
               {1, 2, 1},
               Receive(BuildFrame(154, 0x68, Bytes(530, 0x22))),
               {1}}));
}

// Answer bytes, search text, replacement, type pick, command, request data.
void KvintSeeds(Corpus& c) {
    // The checksum is computed over the body and appended as text, then a carriage return ends the
    // parcel. A body changed after this step would no longer match.
    auto parcel = [](std::string_view body) {
        std::string crc;
        kvint::ASCIICRCWord(body, crc);
        return std::string(body) + crc + "\r";
    };
    // The three texts end with a zero byte each, so none of them may contain one. The type pick is
    // always 1 here; command and data vary, and the data runs to the end of the input.
    auto seed = [&](std::string_view answer, std::string_view search, std::string_view repl,
                    std::uint8_t command, std::string_view data) {
        Bytes out(answer.begin(), answer.end());
        out.push_back(0);
        out.insert(out.end(), search.begin(), search.end());
        out.push_back(0);
        out.insert(out.end(), repl.begin(), repl.end());
        out.push_back(0);
        out.push_back(1);
        out.push_back(command);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    };
    c.Add("kvint", "value", seed(parcel("!5;12.5;"), ";", "\n", 1, "3"));
    c.Add("kvint", "status", seed(parcel("!7;$3;"), "ab", "b", 0, ""));
    c.Add("kvint", "fields", seed(parcel("!5;a;b;"), "$", "", 2, "12.5"));
    // The whole parcel comes last, behind stray bytes and behind the same body without its
    // checksum, so it is found only by getting past both.
    c.Add("kvint", "noise",
          seed("xx\xFF:5;1;3;27082\r!9;$0;" + parcel("!9;$0;"), ")(", "\r", 0, "$FF"));
    // This seed and the next use the two ends of the signed 32-bit range, 0x7FFFFFFF and
    // -2147483648, as request data.
    c.Add("kvint", "devices", seed("(5,12.5)(7,3.1)(9,$2)", "aab", "ab", 5, "0x7FFFFFFF"));
    c.Add("kvint", "ports", seed("COM1;COM2;COM17;", "COM", "", 1, "-2147483648"));
}

// Mek's shipped description with the controller's answers to it, in every page and mode.
void PanelSeeds(Corpus& c) {
    // The loader returns either the tables or an error text; the text becomes an exception,
    // because no panel seed can be made without the description.
    auto loaded = panel::LoadMekTables(SL_MEKDB);
    if (std::holds_alternative<std::string>(loaded))
        throw std::runtime_error(std::get<std::string>(loaded));
    const panel::MekTables tables = std::get<panel::MekTables>(loaded);
    // Only the flags, numbers and record counts are kept, not the names; DecodeTables puts fixed
    // names in their place. Each count is a single byte, so a list must have fewer than 256
    // records.
    const Bytes description = fuzz::EncodeTables(tables);
    const auto seed = [&](const std::string& name, std::uint8_t answer, std::uint8_t page,
                          std::uint8_t mode, std::uint16_t version, const Bytes& frame) {
        // The version takes two bytes, high byte first: 105 is written as 0, 105. The last byte
        // holds the flags, here 1 only.
        const Bytes state{answer,
                          page,
                          mode,
                          static_cast<std::uint8_t>(version >> 8),
                          static_cast<std::uint8_t>(version),
                          1};
        c.Add("panel", name, Cat({description, state, frame}));
    };
    for (std::uint8_t mode : {0, 1, 2, 3, 4, 5, 6}) {
        // Each mode gets a new simulator, so nothing set for one mode carries over into the next
        // frame.
        testsupport::SimController sim(tables, {.displayMode = mode});
        sim.SetState(0x07);
        sim.SetFault(56);
        // Modes 0 to 6 give pages 0, 1, 3, 4, 5, 6 and 6: page 2 is left out, and the last two
        // modes share a page.
        const std::uint8_t page = mode == 0 ? 0 : mode == 1 ? 1 : mode < 5 ? mode + 1 : 6;
        seed("mode" + std::to_string(mode), 2, page, mode, mode == 6 ? 0 : 105,
             sim.ParameterFrame());
    }
    testsupport::SimController sim(tables);
    sim.SetSetpoint(45, 3);
    sim.SetSetpoint(62, 1);
    // Both set point seeds carry the same frame contents; only page, mode and version differ, so
    // they show what these three change.
    seed("setpoints", 1, 0, 0, 105, sim.SetpointFrame());
    seed("setpoints_old", 1, 4, 3, 103, sim.SetpointFrame());
    seed("passwords", 8, 0, 0, 0, sim.PasswordsFrame());
    // The status is the frame's whole payload, so each of these seeds differs from the next in the
    // acknowledged status alone.
    for (std::uint8_t status : {0, 2, 21, 99, 128}) {
        const std::uint8_t data[] = {status};
        seed("ack" + std::to_string(status), 4, 0, 0, 105, stationlink::BuildFrame(54, 0x0B, data));
    }
    // The download page started (flag 8) and the controller's blocks: whole, short, a wrapped
    // count of blocks still to come.
    const std::vector<testsupport::GenBlock> blocks = testsupport::Blocks(2);
    // Kept apart from `seed` because that one always writes 1 as flags. Here they are 9, which is
    // the download flag 8 together with the usual 1.
    const auto block = [&](const std::string& name, const Bytes& frame) {
        c.Add("panel", name,
              Cat({description,
                   {stationlink::kAnswerBlock, panel::kTabSheetSave, 0, 0, 105, 9},
                   frame}));
    };
    // The last argument is the count of blocks still to come: 1 for a block in the middle, 0 for
    // the final one, and the largest 16-bit value for a count that has gone below zero.
    block("block", testsupport::BlockFrame(54, blocks[0], 1));
    block("block_last", testsupport::BlockFrame(54, blocks[1], 0));
    block("block_wrapped", testsupport::BlockFrame(54, blocks[0], 0xFFFF));
    Bytes shortBlock = testsupport::BlockFrame(54, blocks[0], 3);
    // Cuts the tail of the frame off, so the block ends in the middle and its checksum is missing.
    shortBlock.resize(200);
    block("block_cut", shortBlock);
    Bytes cut = sim.ParameterFrame();
    cut.resize(30);
    seed("cut", 2, 0, 0, 105, cut);
}

// Column files as the operator keeps them, then a zero byte and the saved grid: the parameter
// table's widths (a count, two bytes each) or the full protocol's field bits and widths.
void ColumnSeeds(Corpus& c) {
    // Holds three widths of two bytes each: 80, 120 and, as an extreme, 0xFFFF. The byte after the
    // leading zero is 0 here and 1 in the full protocol's grid.
    const Bytes grid{0, 0, 3, 0, 80, 0, 120, 0xFF, 0xFF};
    const Bytes fullGrid{0, 1, 0x03, 0x7F, 0x00, 0x01, 0x00, 0x40, 30, 40, 50, 60, 70, 80};
    const std::string param =
        "[Field_1]\r\nfield_name=DT\r\ndesc=Дата, время\r\nshow=1\r\nwidth=120\r\n"
        "[Field_2]\r\nfield_name=N\r\ndesc=N, об/мин\r\nshow=1\r\nwidth=60\r\n"
        "[Field_3]\r\nfield_name=Riz\r\ndesc=Rиз\r\nshow=0\r\nwidth=50\r\n";
    c.Add("columns", "param", Cat({Cp1251(param), grid}));
    c.Add("columns", "full", Cat({Cp1251(param), fullGrid}));
    // Breaks the habits of the normal file one by one: other letter case in sections and keys, a
    // key given twice, a section opened again later, a negative width, one too large for 32 bits,
    // and a key without a value.
    const std::string odd = "; comment\n[field_2]\nFIELD_NAME = i%\nshow=2\nwidth=-5\n"
                            "[Field_1]\nfield_name=dt\nfield_name=N\ndesc=a;b=\"c\"\n"
                            "width=99999999999\n[Field_1]\nshow=0\n[Field_3]\nwidth\n";
    c.Add("columns", "odd", Cat({Cp1251(odd), grid}));
    c.Add("columns", "odd_full", Cat({Cp1251(odd), fullGrid}));
    // The leading zero ends the column text at once, so the grid is read against an empty column
    // file.
    c.Add("columns", "missing", Bytes{0, 0, 1, 0, 7});
}

// Caption, columns (field and title), repeat, failing write, rows (id, presence, date, Id,
// Name, Par, Regim, numbers); texts end at 0xFF.
void CsvSeeds(Corpus& c) {
    const auto text = [](std::string_view utf8) { return Cat({Cp1251(utf8), {0xFF}}); };
    // The first byte is the number of columns and has to follow the list. The titles include a
    // semicolon, double quotes and an empty text, where quoting in a CSV file matters.
    const Bytes columns = Cat({{6},
                               {2},
                               text("Дата, время"),
                               {4},
                               text("Событие;"),
                               {5},
                               text("Параметры \"все\""),
                               {7},
                               text("N"),
                               {24},
                               text("I%"),
                               {0},
                               text("")});
    // The texts hold semicolons, quotes and a line break inside a field, each of which would split
    // the row if written without quoting.
    const Bytes row = Cat({{0, 1, 3},
                           {0x12, 0x34, 0x56, 0x78, 7},
                           {2, 0x01, 0x2C},
                           text("Пуск"),
                           text("U=380; I=25"),
                           text("Ручной\r\n\"авто\""),
                           {2, 1, 2, 0x05, 0xDC, 17, 0}});
    c.Add("csv", "protocol",
          Cat({text("Куст 12 Скважина 3   КСУ №1: события"), columns, {0, 0, 2}, row, row}));
    // The caption contains a slash, a backslash and a colon, which Windows does not allow in a
    // file name.
    c.Add("csv", "failing",
          Cat({text("Резерв. Куст 0/1\\2:3"), columns, {40, 2, 3}, row, row, row}));
}

// Records of one block: kind (buffer id pick, stored as hex), minute, length, bytes.
void LoadSeeds(Corpus& c) {
    const platform::DateTime start{2011, 2, 1, 10, 0, 0, 0};
    const std::vector<testsupport::GenRecord> records =
        testsupport::WellRecords(24, start, 60, 12, 3);
    Bytes all;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // The stored bytes: code, data bytes and checksum (the date fields left out).
        const std::string hex = testsupport::StoredHex(records[i]);
        // Turns the hex text back into bytes, two digits at a time: "1F" becomes 31. The loop
        // condition drops a single digit left at the end.
        Bytes stored;
        for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
            stored.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
        all.push_back(0);
        all.push_back(static_cast<std::uint8_t>(i));
        // The length has one byte, so a stored record must not be longer than 255 bytes.
        all.push_back(static_cast<std::uint8_t>(stored.size()));
        all.insert(all.end(), stored.begin(), stored.end());
    }
    c.Add("load", "block", all);
    // Texts that are not clean hex pairs: empty, with blanks around, with a wrong digit, with a
    // good start and a bad rest, and with small letters. "10" is a well-formed pair with nothing
    // after it.
    const std::string_view odd[] = {"", "  10 ", "1x", "10", "10ZZ", "1G00", "ff00"};
    Bytes texts;
    for (std::size_t i = 0; i < std::size(odd); ++i) {
        // These seeds carry the text itself, so 0x08 is set in the kind, while the records above
        // carry plain bytes under kind 0. The low two bits go through 0, 1, 2, 3 and start again,
        // which varies the buffer id pick.
        texts.push_back(0x08 | static_cast<std::uint8_t>(i % 4));
        texts.push_back(static_cast<std::uint8_t>(200 + i));
        texts.push_back(static_cast<std::uint8_t>(odd[i].size()));
        texts.insert(texts.end(), odd[i].begin(), odd[i].end());
    }
    // The regular records go first, so the odd texts meet a block that already has good data.
    c.Add("load", "odd_texts", Cat({all, texts}));
}

// The odd layout (page, header, footer, bands, heights, rows), a row count, rows (id pick,
// minutes, Name, Par, Regim with a pick each, numbers), then the protocols' choices.
void ReportSeeds(Corpus& c) {
    // A pick of 0x80 leaves the text as given, since the target inserts a fault name only for
    // picks below 32. As 0xFF ends the text, the Cyrillic letter with that code in cp1251 cannot
    // be used inside it.
    const auto text = [](std::uint8_t pick, std::string_view utf8) {
        return Cat({{pick}, Cp1251(utf8), {0xFF}});
    };
    // The first byte chooses the page orientation. After the header and footer comes 2, which
    // means 1 + 2 = 3 bands, and of their enabling bytes 0xFF, 0xFF and 0x10 the last is below 32,
    // so the third band is off.
    const Bytes layout{1,    0x01, 0x60, 1,    0x00, 0xA0, 2,    0xFF, 0xFF, 0x10, 4,    0x80, 0x00,
                       0x80, 0x80, 0x01, 0x00, 0x05, 0x80, 0x00, 0x00, 0x80, 0x10, 0x00, 20};
    // The id byte is an index into the target's id table, not an id. In the closing numbers, kinds
    // 3 and 4 are followed by two value bytes and kind 1 by none, because the target supplies that
    // extreme itself.
    const auto row = [&](std::uint8_t id, std::string_view name, std::string_view par) {
        return Cat({{id, 0, 10},
                    text(0x80, name),
                    text(0x80, par),
                    text(0x80, "Ручной"),
                    {3, 28, 3, 0x01, 0x70, 29, 4, 0xFF, 0xF6, 26, 1}});
    };
    c.Add("report", "protocols",
          Cat({layout,
               {5},
               row(1, "Пуск", "U=380"),
               row(4, "Стоп", ""),
               row(5, "Стоп: неисправность", ""),
               row(3, "Пуск с ТМС", "Ax=5"),
               row(0, "", ""),
               {1, 1, 0, 0x40}}));
    c.Add("report", "fault_names",
          Cat({layout,
               {2},
               {4, 0, 1},
               text(0, " "),
               text(1, ""),
               text(0x80, ""),
               {0},
               {6, 0, 2},
               text(0x80, "x"),
               text(0x80, "  "),
               text(0x80, ""),
               {0},
               {0, 1, 1, 0}}));
}

} // namespace

int main(int argc, char** argv) {
    // A wrong number of arguments ends the run with code 2 before any folder is made.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // The calls share only the root folder and each writes to its own target folders, so their
    // order does not matter.
    Corpus corpus(argv[1]);
    ImportSeeds(corpus);
    DescSeeds(corpus);
    IniSeeds(corpus);
    LinkSeeds(corpus);
    ConnectSeeds(corpus);
    KvintSeeds(corpus);
    PanelSeeds(corpus);
    ColumnSeeds(corpus);
    CsvSeeds(corpus);
    LoadSeeds(corpus);
    ReportSeeds(corpus);
    return 0;
}
