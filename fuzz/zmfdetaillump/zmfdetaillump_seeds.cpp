// Writes the seeds of the detail lump fuzzer into the folder given: 24 bytes of two 2 × 2 bitmaps (type, then tint,
// RGB each), then a detail lump.
#include <bsptestsupport/detaillumpwriter.h>

#include <string>

int main(int argc, char** argv)
{
	if (argc < 2)
		return 1;
	const std::string folder = argv[1];
	const std::string bitmaps = std::string("\x10\xff\x00\x40\x80\x00\x1a\x20\x00\xff\xff\x00", 12) +
		std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x33\x66\x99", 12);
	const bsptest::DetailSpriteDesc_t second = bsptest::DetailSpriteWithTexture(0.25f, 0.5f, 0.5f, 0.75f);
	bsptest::CDetailLumpWriter lump;
	lump.AddSprite(bsptest::DetailSpriteDesc_t())
		.AddSprite(second)
		.AddObject(bsptest::DetailObjectAt(0, 0, 0, 0, 1, 1.0f))
		.AddObject(bsptest::DetailObjectAt(0, 0, 0, 0, 1, 0.8f))
		.AddObject(bsptest::DetailObjectAt(-3000, 2000, 0, 1, 1, 2.0f))
		.AddObject(bsptest::DetailObjectAt(9000, -9000, 0, 1, 1, 0.3f));
	bool ok = bsptest::WriteBytesFile(folder + "/grass.bin", bitmaps + lump.Build());
	bsptest::CDetailLumpWriter one;
	one.AddSprite(second).AddObject(bsptest::DetailObjectAt(16, 16, 0, 0, 1, 1.0f));
	ok &= bsptest::WriteBytesFile(folder + "/one.bin", bitmaps + one.Build());
	return ok ? 0 : 1;
}
