// Writes the seed compiled maps of the geometry-pass fuzzer into the folder given: faces that merge, faces in brush
// entities, water and displacement faces, triangle lists and blended displacements.
#include <bsptestsupport/compiledmapwriter.h>

#include <string>

// Three maps are built one after another, each in its own writer, and saved as world.bsp,
// entities.bsp and displacements.bsp in the folder given. One lambda makes every face, so the maps
// differ in materials, brush lists, entity text and displacement records. A failed write does not
// stop the later ones but turns the exit code to 1.
int main(int argc, char** argv)
{
	if (argc < 2)
		return 1;
	const std::string folder = argv[1];
	using bsptest::FaceDesc_t;
	// The square lies flat at height z with y from 0 to 64, so squares at x 0 and x 64 share an
	// edge.
	auto square = [](float x, float z, const char* material, std::vector<int> brushes) {
		FaceDesc_t face;
		face.m_Points = {{x, 0, z}, {x + 64, 0, z}, {x + 64, 64, z}, {x, 64, z}};
		face.m_pMaterial = material;
		face.m_Brushes = std::move(brushes);
		return face;
	};

	bsptest::CCompiledMapWriter world;
	world.AddFace(square(0, 0, "brick/wall", {0}));
	world.AddFace(square(64, 0, "maps/town_x/brick/wall_1_2_3", {0}));
	FaceDesc_t triangles = square(0, 64, "concrete/floor", {0, 1});
	triangles.m_PrimitiveIndices = {0, 1, 2, 0, 2, 3};
	world.AddFace(triangles);
	// The func_detail owns brush 1, which only the triangulated face lists, beside brush 0.
	world.SetEntityText("{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_detail\"\n\"firstbrush\" \"1\"\n"
	                    "\"numbrushes\" \"1\"\n}\n");
	bool ok = world.WriteFile(folder + "/world.bsp");

	bsptest::CCompiledMapWriter entities;
	entities.AddFace(square(0, 0, "nature/water_canal", {0}));
	entities.AddFace(square(0, 32, "tools/toolsnodraw", {1}));
	entities.AddFace(square(128, 0, "metal/door", {2}));
	entities.SetReversedEdges(true);
	entities.SetEntityText("{\n\"classname\" \"worldspawn\"\n}\n{\n\"classname\" \"func_door\"\n\"firstbrush\" \"2\"\n"
	                       "\"numbrushes\" \"1\"\n}\n");
	ok &= entities.WriteFile(folder + "/entities.bsp");

	bsptest::CCompiledMapWriter displacements;
	const int disp = displacements.AddDisplacement(2, 0x40000000);
	displacements.AddDisplacement(3);
	FaceDesc_t dispFace = square(0, 0, "nature/blendgrass", {0});
	// Only the first displacement record gets a face; the second stays without one.
	dispFace.m_nDispInfo = disp;
	displacements.AddFace(dispFace);
	displacements.AddFace(square(64, 0, "brick/wall", {0}));
	displacements.AddGameLump(0x64707270, 4, std::string(92, '\x01'));
	ok &= displacements.WriteFile(folder + "/displacements.bsp");
	return ok ? 0 : 1;
}
