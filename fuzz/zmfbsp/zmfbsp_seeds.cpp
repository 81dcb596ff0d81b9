// Writes the seed compiled maps of the compiled-map fuzzer into the folder given.
#include <bsptestsupport/compiledmapwriter.h>

#include <string>

int main(int argc, char** argv)
{
	if (argc < 2)
		return 1;
	const std::string folder = argv[1];
	using bsptest::FaceDesc_t;

	bsptest::CCompiledMapWriter faces;
	FaceDesc_t square;
	square.m_Points = {{0, 0, 0}, {64, 0, 0}, {64, 64, 0}, {0, 64, 0}};
	square.m_Brushes = {0};
	faces.AddFace(square);
	// The same square with a second brush, so the map has both a one-brush and a two-brush face,
	// the two cases the fuzzer's face walk tells apart.
	square.m_Brushes = {0, 1};
	// Two triangles, 0-1-2 and 0-2-3, sharing the diagonal from point 0 to point 2.
	square.m_PrimitiveIndices = {0, 1, 2, 0, 2, 3};
	square.m_pMaterial = "maps/town/brick/wall_1_2_3";
	faces.SetReversedEdges(true);
	faces.AddFace(square);
	faces.AddDisplacement(3, 0x40000000);
	faces.SetEntityText("{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_detail\"\n\"firstbrush\" \"1\"\n"
	                    "\"numbrushes\" \"1\"\n}\n");
	faces.AddGameLump(0x64707270, 4, std::string(92, '\x01'));
	// The explicit length keeps the zero bytes; without it the string would end after its first
	// byte.
	faces.SetLump(59, std::string("\x07\x00\x00\x00", 4));
	bool ok = faces.WriteFile(folder + "/faces.bsp");

	bsptest::CCompiledMapWriter leaves;
	leaves.SetLump(10, std::string(113, '\x03'), 0);
	leaves.SetEntityText("$definevariable v 1\n{\n\"a\" $v$\n}\n");
	// The write runs whatever ok holds, so one failure does not stop later files but still makes
	// the exit code 1.
	ok &= leaves.WriteFile(folder + "/oldleaves.bsp");

	bsptest::CCompiledMapWriter samples;
	samples.SetLump(10, std::string(64, '\x01'), 1);
	samples.SetLump(56, std::string(48, '\x02'));
	samples.SetLump(52, std::string(8, '\x00'));
	ok &= samples.WriteFile(folder + "/leafsamples.bsp");
	return ok ? 0 : 1;
}
