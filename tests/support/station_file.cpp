/*
 * Builds a station description and pseudo-random blocks of records that fit it. StationFile runs
 * one Filler per device; each appends records, and stray bytes if asked, to a MemoryImage and cuts
 * it into the wanted number of blocks. The order of random draws decides the bytes. The data sizes
 * in the Kind tables have to agree with the sections in StationDescription.
 */
#include "tests/support/station_file.h"

#include "tests/support/aifile_gen.h"

#include <algorithm>
#include <random>

using namespace testsupport;

namespace testsupport {

namespace {

struct Kind {
    std::uint8_t code;
    int data103;
    int data104;
};

constexpr Kind kControllerKinds[] = {{0x10, 4, 4}, {0x11, 13, 13}, {0x20, 80, 80}};
constexpr Kind kConverterKinds[] = {{0x50, 1, 2}, {0x51, 1, 1}};

class Filler {
public:
    // The factor keeps seed and salt apart: seed 1 with salt 2 gives 7921 and seed 2 with salt 1
    // gives 15839, where a plain sum would give 3 for both.
    Filler(const StationFileShape& shape, std::uint32_t salt)
        : rng_(shape.seed * 7919u + salt), shape_(shape) {}

    std::vector<GenBlock> Blocks(std::span<const Kind> kinds, int base, int blocks,
                                 const GenHeader& header) {
        MemoryImage image(base);
        // For two blocks, filling stops once 984 of the 1024 bytes are laid; the last record may
        // run past the end.
        const int end = base + blocks * 512 - 40;
        while (image.End() < end) {
            if (shape_.strays && Below(8) == 0) {
                std::vector<std::uint8_t> stray(1 + Below(30));
                for (auto& b : stray)
                    b = static_cast<std::uint8_t>(Below(256));
                image.Append(stray);
            }
            image.AppendRecord(Record(kinds[Below(kinds.size())]));
        }
        std::vector<GenBlock> out = image.Blocks(header);
        // Drops what an overrunning last record added, or repeats the last block if there are too
        // few.
        out.resize(static_cast<std::size_t>(blocks), out.back());
        return out;
    }

private:
    std::size_t Below(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
    }

    GenRecord Record(const Kind& kind) {
        GenRecord r;
        r.code = kind.code;
        r.layout = Below(2) ? GenLayout::L104 : GenLayout::L103;
        r.pad = 1 + static_cast<int>(Below(3));
        r.well = static_cast<int>(Below(5));
        // Every record a second later than the one before it.
        const int t = tick_++;
        // For example, t = 90061 gives firstDay + 1 at 01:01:01.
        r.date = GenDate{shape_.firstDay + t / 86400 % 28,
                         1 + t / (86400 * 28) % 12,
                         2012,
                         t / 3600 % 24,
                         t / 60 % 60,
                         t % 60};
        r.data.resize(
            static_cast<std::size_t>(r.layout == GenLayout::L104 ? kind.data104 : kind.data103));
        for (auto& b : r.data)
            b = static_cast<std::uint8_t>(Below(256));
        return r;
    }

    std::mt19937 rng_;
    const StationFileShape& shape_;
    int tick_ = 0;
};

} // namespace

std::string StationDescription() {
    std::string text = "[1]\ntip=3\nkod=$10\n[2]\ntip=3\nkod=$11\n[3]\ntip=3\nkod=$50\n"
                       "[4]\ntip=3\nkod=$20\n[5]\ntip=3\nkod=$51\nobr=25\n"
                       "[10]\ntip=1\n[11]\ntip=1\nbuf=2\n"
                       "[100]\ntip=4\n0=1\n1=10\n2=10\n3=11\n"
                       "[101]\ntip=4\n0=2\n1=11\n2=11\n3=11\n4=11\n5=11\n6=11\n7=10\n"
                       "[102]\ntip=4\nsize103=2\n0=3\n1=10\n2=10\n"
                       "[103]\ntip=4\n0=4\n";
    // Forty two-byte entries of section 11 make the 80 data bytes of code 0x20.
    for (int i = 1; i <= 40; ++i)
        text += std::to_string(i) + "=11\n";
    text += "[104]\ntip=4\n0=5\n1=10\n";
    return text;
}

std::vector<std::uint8_t> StationFile(const StationFileShape& shape) {
    GenHeader controller;
    controller.log = 7;
    controller.pzu = 3;
    GenHeader converter;
    converter.layoutB = true;
    converter.type = 2;
    converter.po = 202;
    converter.dev = 0x4D;
    converter.log = 12;
    std::vector<GenBlock> blocks =
        Filler(shape, 1).Blocks(kControllerKinds, 0x1010, shape.controllerBlocks, controller);
    const std::vector<GenBlock> more =
        Filler(shape, 2).Blocks(kConverterKinds, 0x4000, shape.converterBlocks, converter);
    blocks.insert(blocks.end(), more.begin(), more.end());
    // The shuffle has its own generator, so it changes the order of the blocks but not their
    // bytes.
    if (shape.shuffled)
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(shape.seed));
    return JoinBlocks(blocks);
}

} // namespace testsupport
