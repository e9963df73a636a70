/*
 * Builds repeatable test memory, with its expected records alongside, by computing each record
 * from its index alone.
 */
#include "tests/support/road_fixture.h"

namespace testsupport {

namespace {

constexpr std::uint8_t kCode = 0x10;
constexpr int kBlockBytes = 512;
constexpr int kBlocks = 3;

// Layout 103 (pad and well 0) for every third record, layout 104 under two pads otherwise.
GenRecord RecordAt(int i) {
    // Record 3 keeps the default layout, pad and well; record 4 gets layout 104 with pad 3 and
    // well 1.
    GenRecord r;
    r.code = kCode;
    if (i % 3 != 0) {
        r.layout = GenLayout::L104;
        r.pad = i % 2 == 0 ? 3 : 7;
        r.well = 1 + i % 4;
    }
    r.date = {1 + (i / 24) % 28, 5, 2013, i % 24, i % 60, 0};
    r.data = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7)};
    return r;
}

} // namespace

RoadMemory MakeRoadMemory() {
    RoadMemory memory;
    MemoryImage image(0);
    // The size is tested before each append, so filling stops once the image exceeds 2 x 512 + 100
    // = 1124 bytes, inside the third block.
    for (int i = 0; image.End() - image.Base() <= (kBlocks - 1) * kBlockBytes + 100; ++i) {
        memory.records.push_back(RecordAt(i));
        image.AppendRecord(memory.records.back());
    }
    GenHeader header;
    header.dev = kRoadBlockDev;
    header.log = kRoadStation;
    memory.blocks = image.Blocks(header);
    return memory;
}

std::string_view RoadDescription() {
    return R"([1]
tip=3
kod=$10
name=Запись параметров
[10]
tip=1
name=Параметр
[100]
tip=4
name=Параметры
0=1
1=10
2=10
)";
}

} // namespace testsupport
