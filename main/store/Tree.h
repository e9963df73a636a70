#pragma once
// The station tree as data: pads, their wells and, under each well, the station blocks that
// have records for it. Built from the database without any window; the main window shows it.
#include "main/store/O_dm.h"
#include "platform/datetime.h"
#include "platform/sqlfilter.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace info {

// Levels of MyKey.
inline constexpr int kLevelBlock = 1;
inline constexpr int kLevelWell = 2;
inline constexpr int kLevelPad = 3;

// The record of a pad, well or block node.
struct MyKey {
    platform::sql::Filter filter; // pad: empty; well: Id_skv; block: Id_skv and Id_blok
    int id = 0;                   // Id_kust, Id_skv or Id_blok
    double dt1 = 0;               // kept as zero, never read
    double dt2 = 0;
    int level = 0;
};

struct TreeNode {
    std::string text;
    std::optional<MyKey> key; // none for the "Нет информации" node
    std::vector<TreeNode> children;
};

struct StationTree {
    std::vector<TreeNode> pads; // in pad-number order
    // What stopped the reading; the pads hold the nodes read before it.
    std::exception_ptr error;
};

// Reads the whole tree. Errors are not thrown but handed back with what was read so far.
StationTree ReadStationTree(TDM& dm);

// The root shown when the database holds no pad.
TreeNode NoInformationNode();
// The root shown instead when the database is not open, saying why as far as `why` (the error
// that kept it closed, null when unknown) tells: busy, damaged or not open.
TreeNode NoDatabaseNode(const std::exception_ptr& why);

// Node texts.
std::string PadText(const KustRow& pad);
std::string WellText(const SkvagRow& well);
// "%-30s: %-30s" of device and period; a block without a dblok row is "? Блок не найден".
std::string BlockText(const std::optional<BlokRow>& block,
                      const std::optional<BlockPeriod>& period);
std::string DeviceText(const BlokRow& block);
std::string PeriodText(const std::optional<BlockPeriod>& period);
// Low 8 bits of PO: quotient by 100, a point, the remainder as two upper-case hex digits.
std::string VersionText(int PO);
// Left-justifies to at least `width` characters (not bytes); longer texts stay whole.
std::string PadRight(std::string_view utf8, std::size_t width);

// The filter handed to the per-well window for a block node: its rows of the well without the
// rows of unrecognised bytes (type 255).
platform::sql::Filter BlockRecordsFilter(const MyKey& blockKey);

} // namespace info
