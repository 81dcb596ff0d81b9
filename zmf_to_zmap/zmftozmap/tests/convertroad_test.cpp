// The stages of one map's walk working together with a loaded compiled map (map mode 1): the compiled faces stand
// in for the old map's world solids, the faces of water brushes stay out of them, and the old map's water solid
// keeps its own mesh.
#include "compiledfacestestsupport.h"

#include <mapdoclib/document/mapdoc.h>
#include <quarn1importlib/importsettings.h>

#include <string>

namespace
{
// A box solid's text: six sides of one material, planes as the old editor writes them.
std::string ZmfRoadBox(float x0, float y0, float z0, float x1, float y1, float z1, const char* material)
{
	const float planes[6][9] = {
		{x0, y1, z1, x1, y1, z1, x1, y0, z1},
		{x0, y0, z0, x1, y0, z0, x1, y1, z0},
		{x0, y1, z1, x0, y0, z1, x0, y0, z0},
		{x1, y1, z0, x1, y0, z0, x1, y0, z1},
		{x1, y1, z1, x0, y1, z1, x0, y1, z0},
		{x1, y0, z0, x0, y0, z0, x0, y0, z1},
	};
	std::string text = "\tsolid\n\t{\n";
	char line[256];
	for (const float* p : planes)
	{
		std::snprintf(line, sizeof(line),
			"\t\tside\n\t\t{\n\t\t\t\"plane\" \"(%g %g %g) (%g %g %g) (%g %g %g)\"\n\t\t\t\"material\" \"%s\"\n"
			"\t\t\t\"uaxis\" \"[1 0 0 0] 0.25\"\n\t\t\t\"vaxis\" \"[0 -1 0 0] 0.25\"\n\t\t}\n",
			p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], material);
		text += line;
	}
	return text + "\t}\n";
}
} // namespace

TEST_F(ZmfCompiledMapTest, CompiledFacesReplaceWorldSolidsAndWaterStaysAsItsOwnSolid)
{
	InstallFixtureMod();
	SetMapMode(1);
	SetMergeInstances(false);
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(2);
	writer.AddFace(Square(0, 0, 0, "nature/rock01", {0}));
	writer.AddFace(Square(0, 200, 0, "nature/water_river", {1}));
	LoadCompiledMap(writer);

	CZMFtoZMAP converter;
	const std::string world = ZmfRoadBox(0, 0, -16, 64, 64, 0, "nature/rock01") +
		ZmfRoadBox(0, 200, -16, 64, 264, 0, "nature/water_river");
	ASSERT_TRUE(WalkMap(converter, ZmfMapText(world), false, nullptr, "town_x.zmf"));

	// The rock face of the compiled map (two triangles) and the old water solid (six sides); the old rock solid and
	// the compiled water face are left out.
	const std::vector<CMapMesh*> meshes = MeshesUnder(m_pDoc->GetWorld());
	ASSERT_EQ(meshes.size(), 2u);
	int rockFaces = 0, waterFaces = 0;
	for (CMapMesh* mesh : meshes)
	{
		CUtlVector<CUtlString> materials;
		mesh->GetMaterialNames(&materials);
		ASSERT_EQ(materials.Count(), 1);
		if (materials[0] == "materials/nature/rock01.zmat")
			rockFaces += mesh->GetMesh().GetFaceCount();
		else if (materials[0] == "materials/nature/water_river.zmat")
			waterFaces += mesh->GetMesh().GetFaceCount();
	}
	EXPECT_EQ(rockFaces, 2);
	EXPECT_EQ(waterFaces, 6);
	// The water brush list was read from the compiled map for this map.
	ASSERT_EQ(converter.m_WaterBrushes.Count(), 1);
	EXPECT_EQ(converter.m_WaterBrushes[0], 1);
	SetMergeInstances(true);
	SetMapMode(0);
}
