// The digest that identifies imported files, against the published test vectors, fed whole and
// in pieces of every awkward size.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The span only borrows the string's storage, so the string must outlive it. The case texts do:
// they stay in the array until the loop ends.
std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

TEST(Sha256, PublishedVectorsWholeAndInPieces) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::sha256Hex(Bytes(c.text)), c.digest) << c.text.size();
        // SHA-256 works in 64-byte blocks: 63 and 65 drift across the block edge, 64 meets it
        // exactly, and 528 is eight blocks and 16 bytes over.
        for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u, 528u}) {
            platform::Sha256 h;
            // The last piece is cut to what is left: 1000000 bytes in pieces of 528 end with one
            // of 496.
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                h.add(Bytes(c.text).subspan(at, std::min(piece, c.text.size() - at)));
            EXPECT_EQ(h.hex(), c.digest) << c.text.size() << " in pieces of " << piece;
        }
    }
}
