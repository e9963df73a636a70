/*
 * Reads the station tree from the data module and makes the texts of its nodes. ReadStationTree
 * goes from pads to wells to blocks, adding each pad and well before reading what lies under it.
 * The id in a node's key leads to the next level, and the key's filter selects the records of a
 * well or block. A failed read ends the walk, but the nodes added so far are returned with the
 * error.
 */
#include "main/store/Tree.h"

#include "link/StationFile.h"
#include "main/store/StartFailure.h"
#include "platform/sqlite.h"

#include <cstdio>

namespace info {

namespace {

MyKey padKey(const KustRow& pad) {
    return {{}, pad.Id_kust, 0, 0, kLevelPad};
}

MyKey wellKey(const SkvagRow& well) {
    platform::sql::Filter f;
    f.eq("Id_skv", std::int64_t{well.Id_skv});
    return {f, well.Id_skv, 0, 0, kLevelWell};
}

// `id` holds the block alone, so the well is known only from the filter; without Id_skv the filter
// would not confine the block's rows to this well.
MyKey blockKey(int idSkv, int idBlok) {
    platform::sql::Filter f;
    f.eq("Id_skv", std::int64_t{idSkv}).eq("Id_blok", std::int64_t{idBlok});
    return {f, idBlok, 0, 0, kLevelBlock};
}

TreeNode blockNode(TDM& dm, const SkvagRow& well, int idBlok) {
    const std::optional<BlockPeriod> period = dm.Period(idBlok, well.Id_skv);
    return {BlockText(dm.Blok(idBlok), period), blockKey(well.Id_skv, idBlok), {}};
}

// Appends the wells of one pad; nodes stay in place when a read fails part way.
void readWells(TDM& dm, TreeNode& padNode) {
    for (const SkvagRow& well : dm.Wells(padNode.key->id)) {
        // The well enters the tree before its blocks are read, so a failure among them keeps it.
        // The reference stays valid because nothing is added to padNode.children until the inner
        // loop ends.
        TreeNode& wellNode =
            padNode.children.emplace_back(TreeNode{WellText(well), wellKey(well), {}});
        for (int idBlok : dm.BlocksOfWell(well.Id_skv))
            wellNode.children.push_back(blockNode(dm, well, idBlok));
    }
}

// Number 0 marks a reserve: "A" with 5 gives "A 5", with 0 the prefix and then "A 0".
std::string numbered(std::string_view reservePrefix, const std::string& name, int number) {
    std::string text = name + " " + std::to_string(number);
    return number == 0 ? std::string(reservePrefix) + text : text;
}

} // namespace

StationTree ReadStationTree(TDM& dm) {
    StationTree tree;
    try {
        for (const KustRow& pad : dm.Pads()) {
            tree.pads.push_back({PadText(pad), padKey(pad), {}});
            readWells(dm, tree.pads.back());
        }
    } catch (...) {
        tree.error = std::current_exception();
    }
    return tree;
}

TreeNode NoInformationNode() {
    return {"Нет информации", std::nullopt, {}};
}

TreeNode NoDatabaseNode(const std::exception_ptr& why) {
    using platform::sql::Failure;
    // Stays as the answer for a null `why` and for errors that are neither busy nor damage.
    const char* text = "База данных не открыта";
    try {
        if (why)
            std::rethrow_exception(why);
    } catch (const platform::sql::Error& e) {
        if (e.failure() == Failure::Busy)
            text = "База данных занята другой программой";
        else if (IsDatabaseDamage(e))
            text = "База данных повреждена";
    } catch (...) {
    }
    return {text, std::nullopt, {}};
}

std::string PadText(const KustRow& pad) {
    return numbered("Резерв. ", pad.Name, pad.N_kust);
}

std::string WellText(const SkvagRow& well) {
    return numbered("Резерв.  ", well.Name, well.N_skv);
}

// The remainder is printed in hex, not decimal: 123 gives 1 and 23, which is 0x17, so "1.17". The
// mask limits the result to "2.37" (255) and turns a negative PO into 0..255 before the division.
std::string VersionText(int PO) {
    const unsigned v = static_cast<unsigned>(PO) & 0xFFu;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%02X", v / 100, v % 100);
    return buf;
}

// A device with neither address still shows its number and version after "? Блок не найден";
// BlockText uses these words alone when there is no row.
std::string DeviceText(const BlokRow& block) {
    const char* kind = block.Dev == stationlink::kControllerAddress  ? "КСУ"
                       : block.Dev == stationlink::kConverterAddress ? "ПЧ"
                                                                     : "? Блок не найден";
    return std::string(kind) + " №" + std::to_string(block.Log) + " версия " +
           VersionText(block.PO);
}

// No period gives an empty text; a period lacking one end keeps both words and leaves that date
// blank.
std::string PeriodText(const std::optional<BlockPeriod>& period) {
    if (!period)
        return {};
    auto text = [](const std::optional<platform::DateTime>& t) {
        return t ? platform::dateTimeToStr(*t) : std::string();
    };
    return " от " + text(period->First) + " по " + text(period->Last);
}

std::string BlockText(const std::optional<BlokRow>& block,
                      const std::optional<BlockPeriod>& period) {
    const std::string device = block ? DeviceText(*block) : "? Блок не найден";
    // Padding lines up the colons: "КСУ №12 версия 1.17" has 19 characters and gets 11 spaces. A
    // longer device text pushes its colon right.
    return PadRight(device, 30) + ": " + PadRight(PeriodText(period), 30);
}

std::string PadRight(std::string_view utf8, std::size_t width) {
    std::size_t chars = 0;
    // Counts the bytes that start a UTF-8 character, skipping continuation bytes (10xxxxxx): "ПЧ"
    // is four bytes but two characters, so width 5 adds three spaces.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++chars;
    std::string text(utf8);
    // The test also guards the unsigned subtraction, which would wrap for a longer text.
    if (chars < width)
        text.append(width - chars, ' ');
    return text;
}

platform::sql::Filter BlockRecordsFilter(const MyKey& blockKey) {
    // Works on a copy, so the node's own key keeps selecting all rows of the block.
    platform::sql::Filter f = blockKey.filter;
    f.ne("Id_buf", std::int64_t{255});
    return f;
}

} // namespace info
