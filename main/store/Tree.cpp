#include "main/store/Tree.h"

#include <algorithm>
#include <cstdio>

namespace info {

namespace {

constexpr int kDevKsu = 54;
constexpr int kDevPch = 77;

MyKey padKey(const KustRow& pad) {
    return {{}, pad.Id_kust, 0, 0, kLevelPad};
}

MyKey wellKey(const SkvagRow& well) {
    platform::sql::Filter f;
    f.eq("Id_skv", std::int64_t{well.Id_skv});
    return {f, well.Id_skv, 0, 0, kLevelWell};
}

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
        TreeNode& wellNode =
            padNode.children.emplace_back(TreeNode{WellText(well), wellKey(well), {}});
        for (int idBlok : dm.BlocksOfWell(well.Id_skv))
            wellNode.children.push_back(blockNode(dm, well, idBlok));
    }
}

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

std::string PadText(const KustRow& pad) {
    return numbered("Резерв. ", pad.Name, pad.N_kust);
}

std::string WellText(const SkvagRow& well) {
    return numbered("Резерв.  ", well.Name, well.N_skv);
}

std::string VersionText(int PO) {
    const unsigned v = static_cast<unsigned>(PO) & 0xFFu;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%02X", v / 100, v % 100);
    return buf;
}

std::string DeviceText(const BlokRow& block) {
    const char* kind = block.Dev == kDevKsu   ? "КСУ"
                       : block.Dev == kDevPch ? "ПЧ"
                                              : "? Блок не найден";
    return std::string(kind) + " №" + std::to_string(block.Log) + " версия " +
           VersionText(block.PO);
}

std::string DateTimeToStr(const platform::DateTime& t) {
    std::string text;
    AppendDateTimeText(text, t);
    return text;
}

void AppendDateTimeText(std::string& out, const platform::DateTime& t) {
    const auto within = [](int v, int last) { return v >= 0 && v <= last; };
    const bool time = t.hour != 0 || t.minute != 0 || t.second != 0 || t.msec != 0;
    if (!(within(t.day, 99) && within(t.month, 99) && within(t.year, 9999) && within(t.hour, 99) &&
          within(t.minute, 99) && within(t.second, 99))) {
        char buf[80];
        const int n =
            time ? std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %d:%02d:%02d", t.day, t.month,
                                 t.year, t.hour, t.minute, t.second)
                 : std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", t.day, t.month, t.year);
        out.append(buf, static_cast<std::size_t>(std::max(n, 0)));
        return;
    }
    // Digit by digit: grids and exports format every row's date.
    char buf[20];
    char* p = buf;
    const auto digits = [&p](int v, int width) {
        for (int w = width - 1; w >= 0; --w, v /= 10)
            p[w] = static_cast<char>('0' + v % 10);
        p += width;
    };
    digits(t.day, 2);
    *p++ = '.';
    digits(t.month, 2);
    *p++ = '.';
    digits(t.year, 4);
    if (time) {
        *p++ = ' ';
        digits(t.hour, t.hour < 10 ? 1 : 2);
        *p++ = ':';
        digits(t.minute, 2);
        *p++ = ':';
        digits(t.second, 2);
    }
    out.append(buf, p);
}

std::string PeriodText(const std::optional<BlockPeriod>& period) {
    if (!period)
        return {};
    auto text = [](const std::optional<platform::DateTime>& t) {
        return t ? DateTimeToStr(*t) : std::string();
    };
    return " от " + text(period->First) + " по " + text(period->Last);
}

std::string BlockText(const std::optional<BlokRow>& block,
                      const std::optional<BlockPeriod>& period) {
    const std::string device = block ? DeviceText(*block) : "? Блок не найден";
    return PadRight(device, 30) + ": " + PadRight(PeriodText(period), 30);
}

std::string PadRight(std::string_view utf8, std::size_t width) {
    std::size_t chars = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++chars;
    std::string text(utf8);
    if (chars < width)
        text.append(width - chars, ' ');
    return text;
}

platform::sql::Filter BlockRecordsFilter(const MyKey& blockKey) {
    platform::sql::Filter f = blockKey.filter;
    f.ne("Id_buf", std::int64_t{255});
    return f;
}

} // namespace info
