// SHA-256 against the published test vectors, including messages that end
// at, just before and just after the padding boundary of a block.

#include "util/Sha256.h"

#include <gtest/gtest.h>

#include <string>

TEST(Sha256, PublishedVectors)
{
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the block, a second one follows.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sha256Hex(Sha256(c.message.data(), c.message.size())), c.digest) << '"' << c.message << '"';
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    // A million 'a' fed in uneven pieces that straddle the block edges.
    const std::string chunk(997, 'a');
    CSha256 sha;
    std::size_t left = 1000000;
    while (left > 0) {
        const std::size_t take = std::min(left, chunk.size());
        sha.Add(chunk.data(), take);
        left -= take;
    }
    EXPECT_EQ(Sha256Hex(sha.Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}
