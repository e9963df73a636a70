/*
 * Checks how TCfg turns a program folder and its description into parameters, buffers and working
 * folders. Most tests build a temporary ProgramFolder, adjust its files or folders, and only then
 * construct TCfg, because the constructor does the reading and the folder making that they check.
 * The parameters land in Params and the buffers in Bufs; links and members are plain pointers,
 * which the helpers below turn into section numbers for comparison. Later tests decode hex records
 * through a buffer and read the values back by parameter number, then try missing folders, an
 * absent description and random input.
 */
#include "main/store/O_cfg.h"
#include "platform/codec.h"
#include "tests/main/store/par_pool.h"
#include "tests/support/desc_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace fs = std::filesystem;
using namespace info;
using namespace testsupport;

namespace {

std::vector<int> Numbers(const TCfg& cfg) {
    std::vector<int> n;
    for (const auto& p : cfg.Params)
        n.push_back(p->number);
    return n;
}

// An empty slot becomes -1 instead of being dropped, so a comparison also checks the position of
// each entry.
std::vector<int> Numbers(const std::vector<TPar*>& members) {
    std::vector<int> n;
    for (const TPar* p : members)
        n.push_back(p ? p->number : -1);
    return n;
}

std::vector<int> Numbers(const std::array<TPar*, 8>& links) {
    return Numbers(std::vector<TPar*>(links.begin(), links.end()));
}

// A miss is reported without stopping the test, but FindPar then leaves the index at
// Params.size(), so at() throws instead of returning a wrong parameter.
const TPar& Par(const TCfg& cfg, int number) {
    unsigned i = 0;
    EXPECT_TRUE(cfg.FindPar(number, i)) << number;
    return *cfg.Params.at(i);
}

// A missing buffer ends the test with an exception, since there is no object to return a reference
// to.
const TBufPar& Buf(const TCfg& cfg, int number) {
    for (const auto& b : cfg.Bufs)
        if (b->number == number)
            return *b;
    throw std::runtime_error("no buffer " + std::to_string(number));
}

} // namespace

TEST(Cfg, ReadsTheStandardDescription) {
    ProgramFolder folder;
    TCfg cfg(folder.programPath().string());
    ASSERT_TRUE(cfg.DataExists);
    EXPECT_EQ(Numbers(cfg), (std::vector<int>{1,  2,  3,  4,  10, 11, 12, 13, 14, 15, 16,
                                              17, 18, 19, 20, 30, 31, 32, 33, 34, 150}));
    // Kinds by "tip", record codes in decimal, "$" and "0x" forms.
    EXPECT_NE(dynamic_cast<const TCalcPar*>(&Par(cfg, desc::kMeanCurrent)), nullptr);
    EXPECT_NE(dynamic_cast<const TBitPar*>(&Par(cfg, desc::kFirstBit)), nullptr);
    // typeid compares the exact dynamic type, so a class derived from TPar would fail here, while
    // a dynamic_cast would accept it.
    EXPECT_EQ(typeid(Par(cfg, desc::kFaultWord)), typeid(TPar));
    // The cast to a reference throws if the section was read as another kind, so these lines check
    // the kind along with the code.
    EXPECT_EQ(dynamic_cast<const TEvPar&>(Par(cfg, 1)).kod, desc::kParamKod);
    EXPECT_EQ(dynamic_cast<const TEvPar&>(Par(cfg, 3)).kod, desc::kFaultKod);
    EXPECT_EQ(dynamic_cast<const TEvPar&>(Par(cfg, 4)).kod, desc::kCmdKod);
    const auto& temp = dynamic_cast<const TAnPar&>(Par(cfg, desc::kTemperature));
    EXPECT_EQ(temp.min, -40);
    EXPECT_EQ(temp.max, 150);
    EXPECT_EQ(temp.ed, "°С");
    EXPECT_EQ(temp.obr, 10);
    EXPECT_EQ(temp.gr, 9);

    // Defaults: "short" empty, "frm" and "name" "Нет описания", "buf" 1.
    const TPar& late = Par(cfg, desc::kLateParam);
    EXPECT_EQ(late.short_, "");
    EXPECT_EQ(late.frm, "Нет описания");
    EXPECT_EQ(late.buf, 1);
    EXPECT_EQ(Par(cfg, 2).frm, "Нет описания");

    // Section "user": a non-zero value hides, no key shows.
    EXPECT_FALSE(Par(cfg, desc::kTemperature).userVisible);
    EXPECT_FALSE(Par(cfg, desc::kHiddenBit).userVisible);
    EXPECT_TRUE(Par(cfg, desc::kVoltage).userVisible);

    // Sources of the computed parameter and the bits of the status word.
    EXPECT_EQ(Numbers(Par(cfg, desc::kMeanCurrent).links),
              (std::vector<int>{19, 11, 12, 13, 10, -1, -1, -1}));
    // The index in links is the bit number: parameters 30 to 33 hold bits 0 to 3, bits 4 to 6 have
    // no description, and 34 holds bit 7.
    EXPECT_EQ(Numbers(Par(cfg, desc::kFaultWord).links),
              (std::vector<int>{30, 31, 32, 33, -1, -1, -1, 34}));
    // For a bit, GetNum gives the number of the word it belongs to, the reverse of the links
    // above.
    EXPECT_EQ(Par(cfg, desc::kFirstBit).GetNum(), desc::kFaultWord);
}

TEST(Cfg, BuffersMembersSizesAndAppearance) {
    ProgramFolder folder;
    TCfg cfg(folder.programPath().string());
    std::vector<int> bufs;
    for (const auto& b : cfg.Bufs)
        bufs.push_back(b->number);
    // 151 names no described section: it takes no part in recognition.
    EXPECT_EQ(bufs, (std::vector<int>{100, 101, 102, 103}));

    const TBufPar& params = Buf(cfg, desc::kParamBuf);
    EXPECT_EQ(params.name, "Параметры станции");
    EXPECT_EQ(params.size, 19);
    EXPECT_EQ(params.size103, 18);
    EXPECT_EQ(params.Ftag, ibPar);
    EXPECT_EQ(params.color, (TRgb{0, 0, 0}));

    const TBufPar& cmd = Buf(cfg, desc::kCmdBuf);
    EXPECT_EQ(Numbers(cmd.members), (std::vector<int>{4, 17})); // 150 is read after 103
    EXPECT_EQ(cmd.size, 9);
    EXPECT_EQ(cmd.size103, 9);
    EXPECT_EQ(cmd.short_, "Нет описания");
    EXPECT_EQ(cmd.state, 1);
    EXPECT_EQ(cmd.Ftag, 0x09);

    const TBufPar& fault = Buf(cfg, desc::kFaultBuf);
    EXPECT_EQ(fault.state, 4);
    EXPECT_EQ(fault.Ftag, 0x1D);
    EXPECT_EQ(fault.color, (TRgb{204, 0, 0}));
    EXPECT_EQ(Buf(cfg, desc::kStartBuf).color, (TRgb{0, 153, 0}));
}

TEST(Cfg, MemberOrderSizesAndForwardReferences) {
    ProgramFolder folder(R"(
[5]
tip=1
buf=2
[6]
tip=1
buf=2
[11]
tip=3
kod=1
[12]
tip=4
size103=2
0=11
1=5
2=6
3=20
[13]
tip=4
0=11
2=5
4=6
size103=4
[20]
tip=0
)");
    TCfg cfg(folder.programPath().string());
    ASSERT_EQ(cfg.Bufs.size(), 2u);
    // Key 3 names section 20, which stands later in the text, so it adds neither a member nor
    // bytes to the size.
    EXPECT_EQ(Numbers(cfg.Bufs[0]->members), (std::vector<int>{11, 5, 6}));
    // The size is the sum of the members' "buf" plus 7: 1 (the default for 11) + 2 + 2 + 7 = 12.
    EXPECT_EQ(cfg.Bufs[0]->size, 12);
    // With size103=2 the keys 0 and 1 count, members 11 and 5: 1 + 2 + 7 = 10.
    EXPECT_EQ(cfg.Bufs[0]->size103, 10);
    EXPECT_EQ(cfg.Bufs[0]->name, "Нет описания");
    // Keys 0 and 2 lie below size103 4, key 4 does not: size103 counts members 11 and 5.
    EXPECT_EQ(cfg.Bufs[1]->size, 12);
    // The limit applies to the key and not to the place in the list: members 11 and 5 give 1 + 2 +
    // 7 = 10, though "size103" is written after the member keys.
    EXPECT_EQ(cfg.Bufs[1]->size103, 10);
}

TEST(Cfg, OddSectionsAreHandledSoundly) {
    ProgramFolder folder(R"(
[1]
tip=0
[2]
tip=2
bos=1
bit=3
short=A
[3]
tip=2
bos=1
bit=3
short=B
[4]
tip=2
bos=1
bit=8
[5]
tip=2
bos=1
bit=-1
[6]
tip=7
[7]
tip=257
status=$1FF
max=0x10
[8]
tip=2
bos=99
[9]
tip=5
obr=3
0=1
1=1
2=1
3=1
4=42
[10]
Tip = 1
MAX = 5
[user]
1=0
2=0x1
)");
    TCfg cfg(folder.programPath().string());
    EXPECT_EQ(Numbers(cfg), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10})); // tip 7 skipped
    const TPar& word = Par(cfg, 1);
    EXPECT_EQ(word.links[3]->number, 3); // the later of two bits wins the slot
    // Bit 2 lost its slot to bit 3 but still names its word, so GetNum alone does not prove that
    // the word links back.
    EXPECT_EQ(Par(cfg, 2).GetNum(), 1);
    // Bits outside 0..7 and bits of an absent word stay unlinked.
    EXPECT_EQ(Par(cfg, 4).GetNum(), -1);
    EXPECT_EQ(Par(cfg, 5).GetNum(), -1);
    EXPECT_EQ(Par(cfg, 8).GetNum(), -1);
    for (int k : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_EQ(word.links[k], nullptr) << k;
    // Only the low byte of "tip" and "status" counts.
    const auto& an = dynamic_cast<const TAnPar&>(Par(cfg, 7));
    // 257 is 0x101, whose low byte 1 makes the section an analog parameter; the cast above depends
    // on that too.
    EXPECT_EQ(an.tip, 1);
    EXPECT_EQ(an.status, 0xFF);
    EXPECT_EQ(an.max, 16);
    // Section 10 writes "Tip = 1" and "MAX = 5": keys match without regard to case, and spaces
    // around "=" are ignored.
    EXPECT_EQ(dynamic_cast<const TAnPar&>(Par(cfg, 10)).max, 5);
    // A source naming a later section stays empty.
    EXPECT_EQ(Par(cfg, 9).links[4], nullptr);
    EXPECT_TRUE(Par(cfg, 1).userVisible);
    EXPECT_FALSE(Par(cfg, 2).userVisible);
}

TEST(Cfg, LookupsAndDecodingWithTheStandardDescription) {
    ProgramFolder folder;
    TCfg cfg(folder.programPath().string());
    int index = -1, offset = -1;
    EXPECT_TRUE(cfg.FindBuf(desc::kFaultKod, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(cfg.FindBuf(0x55, index));
    // A miss still writes the index, setting it to the number of buffers, so a caller must test
    // the result before using it.
    EXPECT_EQ(index, 4);

    EXPECT_TRUE(cfg.FindParInBuf(desc::kParamKod, desc::kInsulation, index, offset));
    // The index is a place among the members and the offset a place in bytes; they drift apart
    // once a member takes more than one byte.
    EXPECT_EQ(index, 6);
    EXPECT_EQ(offset, 7);
    EXPECT_FALSE(cfg.FindParInBuf(desc::kParamKod, 999, index, offset));
    // An unknown parameter in a known buffer runs both outputs to the end: 11 members and 12
    // bytes, which with 7 more make the buffer's size of 19.
    EXPECT_EQ(index, 11);
    EXPECT_EQ(offset, 12);
    // An unknown record code, unlike an unknown parameter, leaves both outputs as they were; -5 is
    // a value no search would produce.
    index = offset = -5;
    EXPECT_FALSE(cfg.FindParInBuf(0x55, desc::kVoltage, index, offset));
    EXPECT_EQ(index, -5);
    EXPECT_EQ(offset, -5);

    unsigned pos = 0;
    EXPECT_TRUE(cfg.FindPar(desc::kFirstBit, pos));
    // The position counts entries of Params and is not the section number: fifteen parameters come
    // before number 30.
    EXPECT_EQ(pos, 15u);
    EXPECT_FALSE(cfg.FindPar(999, pos));
    EXPECT_EQ(pos, cfg.Params.size());
    // 10000 is the value returned for a number with no parameter, so callers get no other sign of
    // the miss.
    EXPECT_EQ(cfg.ParValue(999), 10000.0L);
    EXPECT_EQ(cfg.ParText(999), "");

    // This must stop the test on failure, because after a miss the index would point one past the
    // end of Bufs.
    ASSERT_TRUE(cfg.FindBuf(desc::kParamKod, index));
    TBufPar& params = *cfg.Bufs[index];
    params.DecodeBuf("4C017C6464646401F48509017E");
    EXPECT_EQ(cfg.ParValue(desc::kVoltage), 380.0L);
    EXPECT_EQ(cfg.ParValue(desc::kCurrentA), 111.0L);
    EXPECT_EQ(cfg.ParValue(desc::kLoad), 73.0L);
    EXPECT_EQ(cfg.ParValue(desc::kInsulation), 407.0L);
    EXPECT_EQ(cfg.ParValue(desc::kTemperature), -5.0L);
    EXPECT_EQ(cfg.ParText(desc::kControlMode), "Автомат");
    EXPECT_EQ(cfg.ParValue(desc::kMeanCurrent), 111.0L);
    EXPECT_EQ(cfg.ParValue(desc::kReducedCurrent), 111.0L);
    EXPECT_EQ(params.BufText(), "E01П  E04Rиз");
    EXPECT_EQ(params.state, 2);

    // One byte differs from the record above, 09 becoming 89, which adds its top bit. The text for
    // it appears at level 0 and not at level 1.
    params.DecodeBuf("4C017C6464646401F48589017E");
    {
        desc_test::LevelGuard user(1);
        EXPECT_EQ(params.BufText(), "E01П  E04Rиз");
    }
    // The inner block has ended the first guard by now. The record is not decoded again, so
    // BufText must apply the level at the time of the call.
    desc_test::LevelGuard developer(0);
    EXPECT_EQ(params.BufText(), "E01П  E04Rиз  E12Пг");

    cfg.Params[0]->counter = 5; // the record code of buffer 100
    cfg.ResetBufs();
    EXPECT_EQ(Par(cfg, 1).counter, 0);
}

TEST(Cfg, FoldersAreMadeBesideTheProgramAndOnTheDrive) {
    ProgramFolder folder;
    fs::create_directory(folder.driveDir() / "MailMEK");
    TCfg cfg((folder.dir() / "INFO.exe").string()); // the description is still info.cfg
    EXPECT_EQ(cfg.ExeDir, folder.dir().string() + "/");
    EXPECT_EQ(cfg.InDir, (folder.driveDir() / "MailMEK").string());
    EXPECT_EQ(cfg.DataDir, (folder.dir() / "Data").string());
    for (const std::string& dir : {cfg.InDir, cfg.ArcinDir, cfg.OutDir, cfg.TmpDir, cfg.ArcdataDir})
        EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(cfg.ArcinDir, (folder.dir() / "Arcin").string());
    EXPECT_EQ(cfg.ArcdataDir, (folder.dir() / "Arcdata").string());
    EXPECT_EQ(cfg.OutDir, (folder.dir() / "Out").string());
    EXPECT_EQ(cfg.TmpDir, (folder.dir() / "Tmp").string());
    // This holds only on a file system that tells case apart; elsewhere the existing "MailMEK"
    // would answer to this name too.
    EXPECT_FALSE(fs::exists(folder.driveDir() / "Mailmek"));
    EXPECT_FALSE(cfg.Params.empty());
}

TEST(Cfg, ExistingFoldersAreFoundWithoutCase) {
    // With false the fixture makes no Data folder, so the "DATA" created next is the one TCfg has
    // to find.
    ProgramFolder folder(standardDescription(), false);
    fs::create_directory(folder.dir() / "DATA");
    fs::create_directory(folder.dir() / "arcin");
    fs::rename(folder.dir() / "info.cfg", folder.dir() / "INFO.CFG");
    TCfg cfg(folder.programPath().string());
    EXPECT_TRUE(cfg.DataExists);
    EXPECT_EQ(cfg.DataDir, (folder.dir() / "DATA").string());
    EXPECT_EQ(cfg.ArcinDir, (folder.dir() / "arcin").string());
    EXPECT_FALSE(fs::exists(folder.dir() / "Arcin"));
    EXPECT_FALSE(cfg.Bufs.empty());
}

TEST(Cfg, MissingDataFolderCreatesAndReadsNothing) {
    ProgramFolder folder(standardDescription(), false);
    TCfg cfg(folder.programPath().string());
    // The description file is in place here; the missing Data folder alone keeps it from being
    // read.
    EXPECT_FALSE(cfg.DataExists);
    EXPECT_TRUE(cfg.Params.empty());
    EXPECT_TRUE(cfg.Bufs.empty());
    EXPECT_EQ(cfg.ParValue(desc::kVoltage), 10000.0L);
    int index = -1;
    EXPECT_FALSE(cfg.FindBuf(desc::kParamKod, index));
    for (const char* name : {"Arcin", "Arcdata", "Out", "Tmp", "Data"})
        EXPECT_FALSE(fs::exists(folder.dir() / name)) << name;
    EXPECT_FALSE(fs::exists(folder.driveDir() / "Mailmek"));
}

// A folder that cannot be made keeps its own path: never the program folder.
TEST(Cfg, FolderThatCannotBeMadeKeepsItsPath) {
    ProgramFolder folder;
    // Without the drive folder, "Mailmek" has no parent to be created in.
    fs::remove(folder.driveDir());
    // A plain file takes the name, so no folder "Out" can be made. The temporary stream closes at
    // the end of this statement, before TCfg looks.
    std::ofstream(folder.dir() / "Out").put('x');
    TCfg cfg(folder.programPath().string());
    EXPECT_EQ(cfg.InDir, (folder.driveDir() / "Mailmek").string());
    EXPECT_EQ(cfg.OutDir, (folder.dir() / "Out").string());
    EXPECT_FALSE(fs::exists(cfg.InDir));
    // One folder that fails must not stop the others from being made.
    EXPECT_TRUE(fs::is_directory(cfg.TmpDir));
    EXPECT_TRUE(fs::is_directory(cfg.ArcdataDir));
}

TEST(Cfg, MissingOrEmptyDescriptionGivesEmptyLists) {
    ProgramFolder folder("");
    TCfg empty(folder.programPath().string());
    EXPECT_TRUE(empty.DataExists);
    EXPECT_TRUE(empty.Params.empty());
    fs::remove(folder.dir() / "info.cfg");
    TCfg missing(folder.programPath().string());
    EXPECT_TRUE(missing.Params.empty());
    EXPECT_TRUE(missing.Bufs.empty());
    EXPECT_TRUE(fs::is_directory(missing.TmpDir));
}

// Garbage in the description or in stored records must never crash the reader or decoder.
TEST(Cfg, GarbageDescriptionsAndRecordsAreSurvived) {
    ProgramFolder folder;
    // The fixed seed repeats the same input on every run, so a failure can be reproduced; adding
    // or reordering draws changes all the input after them.
    std::mt19937 random(7);
    auto pick = [&](std::string_view chars) { return chars[random() % chars.size()]; };
    std::size_t buffers = 0;
    for (int round = 0; round < 40; ++round) {
        std::string text;
        // Starting with 0 keeps the list non-empty for the modulo below. Picking earlier numbers
        // matters because references to later sections stay unlinked and would exercise little.
        std::vector<int> earlier{0};
        for (int section = 0; section < 700; section += 1 + random() % 20) {
            text += "[" + std::to_string(section) + "]\ntip=" + std::to_string(random() % 7) + "\n";
            const char* keys[] = {"buf", "bit", "bos", "obr", "0", "1", "2", "3", "4", "size103"};
            for (int line = random() % 8; line > 0; --line) {
                text += std::string(keys[random() % std::size(keys)]) + "=";
                // About a third of the lines get no number; the rest get 0 to 4 or an earlier
                // section, and up to two stray characters may follow.
                if (random() % 3)
                    text += std::to_string(random() % 2 ? random() % 5
                                                        : earlier[random() % earlier.size()]);
                for (int c = random() % 3; c > 0; --c)
                    text += pick("0123456789$x-+ =[]\x01\xff");
                text += "\n";
            }
            earlier.push_back(section);
        }
        // The text holds raw bytes such as 0xFF, so it is taken as cp1251 and converted before
        // being handed to the fixture.
        folder.setDescription(platform::cp1251ToUtf8(text));
        TCfg cfg(folder.programPath().string());
        for (auto& b : cfg.Bufs)
            for (int r = 0; r < 5; ++r) {
                std::string hex;
                // Lengths run from 0 to 39 digits, so empty records, odd digit counts and records
                // shorter than the buffer all occur.
                for (int c = random() % 40; c > 0; --c)
                    hex += pick("0123456789ABCDEF");
                b->DecodeBuf(hex);
                bool found = false;
                // The results are dropped on purpose: the check is that these calls return at all.
                b->BufText();
                b->ProtText(found);
                b->CountBuf();
            }
        cfg.ResetBufs();
        buffers += cfg.Bufs.size();
    }
    EXPECT_GT(buffers, 40u); // the garbage did reach the decoder
}
