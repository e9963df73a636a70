/*
 * Builds the record description from an INI file named after the program and answers lookups in
 * it. Sections are read in ascending number: most become parameters in Params, and those of kind 4
 * become buffers in Bufs that point into Params. Buffer members and calculation sources must
 * therefore come from lower-numbered sections, while bits are tied to their owners only after
 * everything is read. Params owns the objects behind all these raw pointers, so nothing may be
 * removed from it while buffers or links are in use.
 */
#include "main/store/O_cfg.h"

#include "platform/codec.h"
#include "platform/ini.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace fs = std::filesystem;

namespace info {

std::unique_ptr<TCfg> Cfg;

namespace {

// Sections are named "0" to "699"; a higher number in the file is never read.
constexpr int kSections = 700;
constexpr int kMembers = 100;
constexpr int kSources = 8;
// Marks an absent key. It lies above the last section number, so it can't clash with a real
// parameter.
constexpr int kNone = 999;
constexpr const char* kNoDescription = "Нет описания";

// Adds a member's "buf" to a record size. Absurd values from a damaged description stop at a
// bound far beyond any record, which leaves its users room for their layout arithmetic.
int AddSize(int size, int buf) {
    // Half the int range, 1073741823. The sum is formed in long long, so it can't overflow before
    // it is clamped, and the lower bound serves negative "buf" values.
    constexpr long long kBound = std::numeric_limits<int>::max() / 2;
    return static_cast<int>(std::clamp(static_cast<long long>(size) + buf, -kBound, kBound));
}

// Kind 4 doesn't reach this switch, since ReadDescription sends it to ReadBuf. A null result makes
// ReadPar drop the section.
std::unique_ptr<TPar> MakePar(std::uint8_t tip) {
    switch (tip) {
    case 0:
        return std::make_unique<TPar>();
    case 1:
        return std::make_unique<TAnPar>();
    case 2:
        return std::make_unique<TBitPar>();
    case 3:
        return std::make_unique<TEvPar>();
    case 5:
        return std::make_unique<TCalcPar>();
    default:
        return nullptr;
    }
}

} // namespace

// The paths are filled in every case. Without the Data folder the constructor stops before
// creating folders or reading the description, so Bufs stays empty, which an import reports
// instead of running.
TCfg::TCfg(const std::string& programPath) {
    const fs::path program(programPath);
    ExeDir = platform::trim(platform::programDir(program));
    const fs::path exeDir(ExeDir);
    auto under = [&](const char* name) { return platform::resolveNoCase(exeDir, name).string(); };
    InDir = platform::resolveNoCase(platform::driveRoot(), "Mailmek").string();
    ArcinDir = under("Arcin");
    DataDir = under("Data");
    ArcdataDir = under("Arcdata");
    OutDir = under("Out");
    TmpDir = under("Tmp");

    fs::path file = program.filename();
    file.replace_extension(".cfg");
    DescriptionFile = platform::resolveNoCase(exeDir, file.string()).string();

    std::error_code ec;
    DataExists = fs::is_directory(DataDir, ec);
    if (!DataExists)
        return;
    MakeFolders();
    ReadDescription(platform::IniFile::load(DescriptionFile));
}

// A folder that cannot be created keeps its path, so its users report the failure instead of
// working in the program folder.
void TCfg::MakeFolders() {
    // DataDir is not in the list because the constructor gets here only when it exists. Only the
    // last level of a path is created.
    for (const std::string* dir : {&InDir, &ArcinDir, &OutDir, &TmpDir, &ArcdataDir}) {
        std::error_code ec;
        if (!fs::is_directory(*dir, ec))
            fs::create_directory(*dir, ec);
    }
}

void TCfg::ReadDescription(const platform::IniFile& ini) {
    for (int i = 0; i < kSections; ++i) {
        const std::string section = IntText(i);
        if (!ini.sectionExists(section))
            continue;
        // A section without "tip" is a plain parameter. Only the low byte counts, so 260 would be
        // read as 4, a buffer.
        const auto tip = static_cast<std::uint8_t>(ini.readInteger(section, "tip", 0) & 0xFF);
        if (tip == 4)
            ReadBuf(ini, section, i);
        else
            ReadPar(ini, section, tip, i);
    }
    // Waits for the last section because a bit may name an owner that is described after it.
    LinkBits();
    for (auto& b : Bufs)
        b->TakeAppearance();
}

void TCfg::ReadPar(const platform::IniFile& ini, const std::string& section, std::uint8_t tip,
                   int number) {
    std::unique_ptr<TPar> par = MakePar(tip);
    if (!par)
        return; // an unknown kind describes nothing we can decode
    par->Init(tip, number);
    // Runs before the parameter joins Params, so a calculated parameter can't find itself as a
    // source.
    ReadKindKeys(ini, section, *par);
    auto integer = [&](const char* key, int def) { return ini.readInteger(section, key, def); };
    par->short_ = ini.readString(section, "short", "");
    par->ed = ini.readString(section, "ed", "");
    par->buf = integer("buf", 1);
    par->obr = integer("obr", 0);
    par->msg = integer("msg", 0);
    par->frm = ini.readString(section, "frm", kNoDescription);
    par->status = static_cast<std::uint8_t>(integer("status", 0) & 0xFF);
    par->gr = integer("gr", 0);
    par->name = ini.readString(section, "name", kNoDescription);
    // Keyed by the parameter's number in the "user" section: a missing key or 0 keeps it visible,
    // any other number hides it.
    par->userVisible = ini.readInteger("user", IntText(number), 0) == 0;
    Params.push_back(std::move(par));
}

void TCfg::ReadKindKeys(const platform::IniFile& ini, const std::string& section, TPar& par) const {
    auto integer = [&](const char* key, int def) { return ini.readInteger(section, key, def); };
    if (auto* an = dynamic_cast<TAnPar*>(&par)) {
        an->min = integer("min", 0);
        an->max = integer("max", 0);
    }
    if (auto* bit = dynamic_cast<TBitPar*>(&par)) {
        bit->bit = integer("bit", 0);
        bit->bos = integer("bos", 0);
    }
    if (auto* ev = dynamic_cast<TEvPar*>(&par))
        ev->kod = integer("kod", 0);
    // Sources must be described in earlier sections, like buffer members.
    if (dynamic_cast<TCalcPar*>(&par))
        for (int k = 0; k < kSources; ++k)
            if (int v = integer(IntText(k).c_str(), kNone); v != kNone)
                if (unsigned idx = 0; FindPar(v, idx))
                    par.links[k] = Params[idx].get();
}

// Members must be described in earlier sections: FindPar sees only what is read so far.
void TCfg::ReadBuf(const platform::IniFile& ini, const std::string& section, int number) {
    // Absent keys and unknown parameters are passed over, so members close up: keys 0 and 2 become
    // members 0 and 1. size103 is the size reached by the keys below the "size103" value. With
    // widths 1, 2 and 4 the size grows from 7 to 8, 10 and 14; "size103" of 2 then gives 10, and
    // without that key size103 is the full 14.
    auto buf = std::make_unique<TBufPar>(number);
    buf->name = ini.readString(section, "name", kNoDescription);
    buf->short_ = ini.readString(section, "short", kNoDescription);
    const int size103Key = ini.readInteger(section, "size103", 0);
    buf->size = 7;
    for (int j = 0; j < kMembers; ++j) {
        const int v = ini.readInteger(section, IntText(j), kNone);
        if (v == kNone)
            continue;
        if (unsigned idx = 0; FindPar(v, idx)) {
            buf->members.push_back(Params[idx].get());
            buf->size = AddSize(buf->size, Params[idx]->buf);
        }
        if (j < size103Key)
            buf->size103 = buf->size;
    }
    if (size103Key == 0)
        buf->size103 = buf->size;
    // Without a record code the buffer cannot be recognised or given an appearance.
    if (!buf->members.empty())
        Bufs.push_back(std::move(buf));
}

// A bit with "bit" 3 and "bos" 120 goes into links[3] of parameter 120. If two bits claim one
// slot, the one from the later section stays there, though both keep the owner. A bit whose owner
// doesn't exist is left unlinked.
void TCfg::LinkBits() {
    for (auto& b : Params) {
        auto* bit = dynamic_cast<TBitPar*>(b.get());
        if (!bit || bit->bit < 0 || bit->bit > 7)
            continue; // a word has only bits 0..7
        for (auto& p : Params)
            if (p->number == bit->bos) {
                bit->owner = p.get();
                p->links[bit->bit] = bit;
            }
    }
}

// On a miss `index` equals Params.size() and must not be used as a subscript.
bool TCfg::FindPar(int number, unsigned& index) const {
    for (index = 0; index < Params.size(); ++index)
        if (Params[index]->number == number)
            return true;
    return false;
}

const TPar* TCfg::Par(int number) const {
    unsigned index = 0;
    return FindPar(number, index) ? Params[index].get() : nullptr;
}

// A null parameter yields 10000 rather than an error, so a caller that must tell it from a real
// 10000 has to check the pointer itself.
long double ParValue(const TPar* p) {
    if (!p)
        return 10000.0L;
    if (const auto* calc = dynamic_cast<const TCalcPar*>(p); calc && p->tip == 5)
        return calc->calcValue;
    return p->value;
}

long double TCfg::ParValue(int number) const {
    // The qualifier is needed: inside the class the plain name finds the member function, which
    // hides the free one.
    return info::ParValue(Par(number));
}

// Buffers whose member 0 is not a record-code parameter are passed over. When two buffers share a
// code, the one from the lower section wins.
bool TCfg::FindBuf(int kod, int& index) const {
    for (index = 0; index < static_cast<int>(Bufs.size()); ++index)
        if (const TEvPar* code = Bufs[index]->Code(); code && code->kod == kod)
            return true;
    return false;
}

// `offset` is the sum of the widths before the member, code included. With widths 1, 2 and 4 the
// third member gives index 2 and offset 3; a parameter that isn't there gives false with index 3
// and offset 7. When the record code itself is unknown, neither output is written.
bool TCfg::FindParInBuf(int kod, int number, int& index, int& offset) const {
    int b = 0;
    if (!FindBuf(kod, b))
        return false;
    const auto& members = Bufs[b]->members;
    int sum = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i]->number == number) {
            index = static_cast<int>(i);
            offset = sum;
            return true;
        }
        sum = AddSize(sum, members[i]->buf);
    }
    index = static_cast<int>(members.size());
    offset = sum;
    return false;
}

void TCfg::ResetBufs() {
    for (auto& b : Bufs)
        b->ResetCount();
}

// An unknown number gives an empty text, whereas ParValue answers 10000 for it.
std::string TCfg::ParText(int number) const {
    const TPar* p = Par(number);
    return p ? ValueText(*p) : std::string();
}

} // namespace info
