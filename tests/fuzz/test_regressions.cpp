// Faults the fuzz targets found, kept as plain tests: the normal build has no sanitizer to see
// them the way the fuzzing build does.
#include "main/store/O_cfg.h"
#include "portlib/kv_text.h"
#include "portlib/kvint.h"
#include "tests/support/desc_fixture.h"

#include <gtest/gtest.h>

using namespace info;

// Member sizes whose sum leaves the int range: the sum used to wrap around, so a buffer could
// come out with a small positive size and be taken for a short record type.
TEST(DescriptionRegression, MemberSizesBeyondTheIntRangeDoNotWrap) {
    struct Case {
        const char* buf;
        bool positive;
    };
    for (const Case c : {Case{"2147483647", true}, Case{"-2147483648", false}}) {
        const std::string text = std::string("[1]\ntip=3\nkod=$10\n[2]\ntip=1\nbuf=") + c.buf +
                                 "\n[3]\ntip=4\nsize103=2\n0=1\n1=2\n2=2\n";
        const testsupport::ProgramFolder folder(text);
        const TCfg cfg(folder.programPath().string());
        ASSERT_EQ(cfg.Bufs.size(), 1u) << c.buf;
        const TBufPar& buf = *cfg.Bufs[0];
        // The offset of a parameter the buffer lacks is the sum of all member sizes.
        int index = 0, offset = 0;
        EXPECT_FALSE(cfg.FindParInBuf(0x10, 99, index, offset)) << c.buf;
        if (c.positive) {
            EXPECT_GT(buf.size, 1 << 29) << c.buf;
            EXPECT_GT(buf.size103, 1 << 29) << c.buf;
            EXPECT_GT(offset, 1 << 29) << c.buf;
        } else {
            EXPECT_LT(buf.size, -(1 << 29)) << c.buf;
            EXPECT_LT(buf.size103, -(1 << 29)) << c.buf;
            EXPECT_LT(offset, -(1 << 29)) << c.buf;
        }
    }
}

// A replacement that keeps making new matches ("aab", "ab" -> "bbaa...") must stop before the
// text passes the growth limit: callers size their buffer by the limit the header names.
TEST(KvintRegression, SplitStopsAtTheDocumentedGrowthLimit) {
    for (const std::string replacement : {"bbaa", "bbbbbbbbbbbbaaaaaaaaa"}) {
        EXPECT_LE(kvint::Split("aab", "ab", replacement).size(), std::size_t{KV_SPLIT_GROWTH_LIMIT})
            << replacement;
    }
}
