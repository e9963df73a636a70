// Stations' lives as daily downloads bring them: two stations with a controller and a converter
// each, their rings at the same addresses, several laps of the ring; every download starts where
// the last ended (at the oldest block when the ring lapped since), the station writes while it
// is read, one download is copied under another name, one is lost. Rings of more than 64 KB are
// read whole each day. The downloads are imported in shuffled orders, a few files a run: every
// record that the imported downloads hold intact is stored exactly once, under its own device,
// pad and well, and nothing else is stored.
#include "main/store/O_cfg.h"
#include "main/store/O_dm.h"
#include "tests/support/desc_fixture.h"
#include "tests/support/import_run.h"
#include "tests/support/ring_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// The controller's codes 0x10 and 0x11, the converter's 0x50.
std::string Description() {
    return ControllerAndConverterDescription();
}

struct Download {
    std::string name;
    std::vector<const RingSnapshot*> snapshots;
};

// How long a life is and how big its rings.
struct Ring {
    int blocks;
    int days;
    int perDay; // records of each device a day, and as many more at most
};

// Days of two stations, each day's download of a station in one file (the converter's blocks
// after the controller's, or the two interleaved), now and then in two. Now and then the
// station writes a few records between two blocks of a download.
struct Life {
    Life(std::uint32_t seed, const Ring& ring)
        : station(seed,
                  {DeviceHeader(0x36, 7), DeviceHeader(0x4D, 7), DeviceHeader(0x36, 8),
                   DeviceHeader(0x4D, 8)},
                  0xF800, ring.blocks, 1356998400 /* 2013-01-01 */) {
        std::mt19937& random = station.Random();
        const auto between = [&] {
            if (random() % 4 == 0)
                station.Write(1 + static_cast<int>(random() % 3));
        };
        for (int day = 0; day < ring.days; ++day) {
            station.Live(ring.perDay + static_cast<int>(random() % ring.perDay));
            for (int s = 0; s < 2; ++s) {
                const auto& controller = Keep(station.Memories()[2 * s].Download(2 * s, between));
                const auto& converter =
                    Keep(station.Memories()[2 * s + 1].Download(2 * s + 1, between));
                std::vector<const RingSnapshot*> blocks;
                const bool interleave = random() % 2 == 0;
                for (std::size_t i = 0; i < std::max(controller.size(), converter.size()); ++i) {
                    if (i < controller.size())
                        blocks.push_back(&controller[i]);
                    if (interleave && i < converter.size())
                        blocks.push_back(&converter[i]);
                }
                if (!interleave) {
                    for (const RingSnapshot& b : converter)
                        blocks.push_back(&b);
                }
                const std::string name = "Par_" + std::to_string(7 + s) + "." + std::to_string(day);
                if (blocks.size() > 2 && random() % 4 == 0) {
                    const auto half = blocks.begin() + static_cast<long>(blocks.size() / 2);
                    downloads.push_back({name + "a", {blocks.begin(), half}});
                    downloads.push_back({name + "b", {half, blocks.end()}});
                } else {
                    downloads.push_back({name, blocks});
                }
            }
        }
        lost = random() % downloads.size();
        copied = (lost + 1 + random() % (downloads.size() - 1)) % downloads.size();
    }

    const std::vector<RingSnapshot>& Keep(std::vector<RingSnapshot> s) {
        return kept.emplace_back(std::move(s));
    }

    std::vector<std::string> Held() const {
        std::vector<const RingSnapshot*> imported;
        for (std::size_t i = 0; i < downloads.size(); ++i) {
            if (i != lost)
                imported.insert(imported.end(), downloads[i].snapshots.begin(),
                                downloads[i].snapshots.end());
        }
        return station.Held(imported);
    }

    static void Write(const fs::path& path, const Download& d) {
        std::vector<GenBlock> blocks;
        for (const RingSnapshot* s : d.snapshots)
            blocks.push_back(s->block);
        WriteBlocks(path, blocks);
    }

    RingStation station;
    std::deque<std::vector<RingSnapshot>> kept;
    std::vector<Download> downloads;
    std::size_t lost = 0;
    std::size_t copied = 0;
};

// With `msec`, the time stamps' milliseconds follow the rows.
std::vector<std::string> Stored(info::TDM& dm, bool msec = false) {
    return Texts(dm.Db(),
                 "SELECT b.Dev || '|' || b.Log || '|' || k.N_kust || '|' || s.N_skv || '|' || "
                 "substr(e.DT, 1, 19) || '|' || e.AdrPzu || '|' || e.Buf || " +
                     std::string(msec ? "'|' || substr(e.DT, 21)" : "''") +
                     " FROM ed_blok e "
                     "JOIN dblok b ON b.Id_blok = e.Id_blok JOIN dskvag s ON s.Id_skv = e.Id_skv "
                     "JOIN dkust k ON k.Id_kust = s.Id_kust WHERE e.Id_buf <> 255");
}

// The rows of `want` that `got` lacks, and those it holds more often than `want`, a few of each.
std::string Difference(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    std::map<std::string, std::pair<int, int>> count; // held, stored
    for (const std::string& row : want)
        ++count[row].first;
    for (const std::string& row : got)
        ++count[row].second;
    std::string missing, extra;
    int nMissing = 0, nExtra = 0;
    for (const auto& [row, n] : count) {
        if (n.second < n.first && nMissing++ < 5)
            missing += "\n  " + row;
        if (n.second > n.first && nExtra++ < 5)
            extra += "\n  " + row + " stored " + std::to_string(n.second) + " times";
    }
    if (nMissing == 0 && nExtra == 0)
        return {};
    return std::to_string(nMissing) + " of " + std::to_string(want.size()) + " missing:" + missing +
           "\n" + std::to_string(nExtra) + " stored but not held, or twice:" + extra;
}

} // namespace

// The milliseconds of the converter's records are the same in every order.
TEST(RingImport, EveryRecordTheDownloadsHoldIsStoredOnceInAnyOrder) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
        // Twelve days of rings of six blocks; three days of rings of 136 blocks (68 KB, the
        // 16-bit addresses twice over for a few blocks), each lapped every day.
        const Life life(seed, seed <= 8 ? Ring{6, 12, 70} : Ring{136, 3, 4000});
        const std::vector<std::string> held = life.Held();
        std::vector<std::string> firstOrder;
        for (int order = 0; order < 4; ++order) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", order " << order);
            std::vector<std::size_t> files;
            for (std::size_t i = 0; i < life.downloads.size(); ++i) {
                if (i != life.lost)
                    files.push_back(i);
            }
            files.push_back(life.copied); // a second time, under another name
            std::mt19937 random(seed * 100 + static_cast<unsigned>(order));
            if (order > 0)
                std::shuffle(files.begin(), files.end(), random);

            ProgramFolder folder{Description()};
            InfoDatabase db{folder.programPath()};
            const fs::path in = db.cfg.InDir;
            for (std::size_t next = 0; next < files.size();) {
                const std::size_t run =
                    std::min<std::size_t>(1 + random() % 6, files.size() - next);
                for (std::size_t k = 0; k < run; ++k, ++next) {
                    // Named so that a run reads its files in the shuffled order.
                    const Download& d = life.downloads[files[next]];
                    char prefix[8];
                    std::snprintf(prefix, sizeof prefix, "%03zu_", next);
                    Life::Write(in / (prefix + d.name), d);
                }
                ImportFolder(db.dm, db.cfg);
                EXPECT_TRUE(FileNames(in).empty());
            }
            const std::string difference = Difference(held, Stored(db.dm));
            EXPECT_TRUE(difference.empty()) << difference;
            std::vector<std::string> stamped = Stored(db.dm, true);
            std::sort(stamped.begin(), stamped.end());
            if (order == 0)
                firstOrder = std::move(stamped);
            else
                EXPECT_EQ(Difference(firstOrder, stamped), "");
        }
    }
}
