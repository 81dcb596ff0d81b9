#include <plinth0/compression.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<unsigned char> SampleText()
{
	std::string s;
	for (int i = 0; i < 200; ++i)
		s += "material \"models/props/crate_" + std::to_string(i % 17) + ".zmat\"\n";
	return std::vector<unsigned char>(s.begin(), s.end());
}
} // namespace

TEST(Lz4, RoundTripAtDefaultAndExplicitLevels)
{
	const std::vector<unsigned char> input = SampleText();
	const int n = static_cast<int>(input.size());
	for (int level : {0, -3, 1, 9, 12})
	{
		std::vector<unsigned char> packed(Z_LZ4_compressBound(n));
		const int packedSize = Z_LZ4_compress_HC(input.data(), packed.data(), n, int(packed.size()), level);
		ASSERT_GT(packedSize, 0) << level;
		EXPECT_LT(packedSize, n / 4) << level; // repetitive text must shrink a lot
		std::vector<unsigned char> out(n);
		EXPECT_EQ(Z_LZ4_decompress_safe(packed.data(), out.data(), packedSize, n), n) << level;
		EXPECT_EQ(out, input) << level;
	}
}

TEST(Lz4, HandMadeRawBlockDecodes)
{
	// Literals "abc", a match of 9 at offset 3, then the final literals "XYZWV"; no frame, no length prefix.
	const unsigned char block[] = {0x35, 'a', 'b', 'c', 0x03, 0x00, 0x50, 'X', 'Y', 'Z', 'W', 'V'};
	char out[32] = {};
	EXPECT_EQ(Z_LZ4_decompress_safe(block, out, int(sizeof(block)), int(sizeof(out))), 17);
	EXPECT_EQ(std::string(out, 17), "abcabcabcabcXYZWV");
}

TEST(Lz4, CorruptOrOversizedInputFailsWithoutOverrun)
{
	const std::vector<unsigned char> input = SampleText();
	const int n = static_cast<int>(input.size());
	std::vector<unsigned char> packed(Z_LZ4_compressBound(n));
	const int packedSize = Z_LZ4_compress_HC(input.data(), packed.data(), n, int(packed.size()), 0);
	ASSERT_GT(packedSize, 0);

	std::vector<unsigned char> out(n);
	EXPECT_LT(Z_LZ4_decompress_safe(packed.data(), out.data(), packedSize / 2, n), 0); // truncated
	EXPECT_LT(Z_LZ4_decompress_safe(packed.data(), out.data(), packedSize, n - 1), 0); // no room
	const unsigned char badOffset[] = {0x15, 'a', 0x40, 0x00, 0x50, 'X', 'Y', 'Z', 'W', 'V'}; // offset before start
	char small[64];
	EXPECT_LT(Z_LZ4_decompress_safe(badOffset, small, int(sizeof(badOffset)), int(sizeof(small))), 0);

	// Compression into too small a buffer reports 0, not a partial block.
	std::vector<unsigned char> tiny(8);
	EXPECT_EQ(Z_LZ4_compress_HC(input.data(), tiny.data(), n, int(tiny.size()), 0), 0);
	EXPECT_GE(Z_LZ4_compressBound(100), 100);
}

TEST(Zstd, DecodesRawAndRunLengthBlocks)
{
	// Frame: magic, single-segment header with a one-byte content size of 8, a raw block "hello", then a last
	// run-length block of three 'a'.
	const unsigned char frame[] = {0x28, 0xB5, 0x2F, 0xFD, 0x20, 0x08, 0x28, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o',
		0x1B, 0x00, 0x00, 'a'};
	char out[16] = {};
	EXPECT_EQ(Z_ZSTD_decompress(out, sizeof(out), frame, sizeof(frame)), 8);
	EXPECT_EQ(std::string(out, 8), "helloaaa");

	std::vector<unsigned char> badMagic(frame, frame + sizeof(frame));
	badMagic[0] = 0x29;
	EXPECT_LE(Z_ZSTD_decompress(out, sizeof(out), badMagic.data(), badMagic.size()), 0);
	EXPECT_LE(Z_ZSTD_decompress(out, sizeof(out), frame, sizeof(frame) - 3), 0); // truncated
	EXPECT_LE(Z_ZSTD_decompress(out, 4, frame, sizeof(frame)), 0);               // no room
	EXPECT_LE(Z_ZSTD_decompress(out, sizeof(out), frame, 0), 0);
}
