// The compiled map's water brushes: read from the faces whose old material is water, through single brushes and the
// face-brush list, once each, the list started afresh for every map.
#include "compiledfacestestsupport.h"

#include "../compiledgeometry.h"

#include <zmftozmap/zmftozmap.h>

#include <vector>

namespace
{
std::vector<int32> ZmfCwBrushes(const CZMFtoZMAP& converter)
{
	return std::vector<int32>(converter.m_WaterBrushes.begin(), converter.m_WaterBrushes.end());
}
} // namespace

TEST_F(ZmfCompiledMapTest, WaterBrushesComeFromFacesWithAnOldWaterMaterial)
{
	InstallFixtureMod();
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(8);
	writer.AddFace(Square(0, 0, 0, "brick/wall", {0}));
	writer.AddFace(Square(0, 0, 0, "nature/water_river", {4}));
	// Several brushes: the face-brush list names them; brush 4 again is not listed twice.
	writer.AddFace(Square(0, 0, 0, "nature/water_river", {6, 4, 2}));
	// The compiler's position suffix and per-map folder are cleaned off before the material is looked up.
	writer.AddFace(Square(0, 0, 0, "maps/town_x/NATURE/Water_River_12_-4_80", {7}));
	// A 4-way blend is not water.
	writer.AddFace(Square(0, 0, 0, "nature/blend_rock_grass", {3}));
	LoadCompiledMap(writer);

	CZMFtoZMAP converter;
	converter.m_WaterBrushes.AddToTail(99); // left from an earlier map
	CollectCompiledWaterBrushes(converter);
	EXPECT_EQ(ZmfCwBrushes(converter), (std::vector<int32>{4, 6, 2, 7}));
}

TEST_F(ZmfCompiledMapTest, NoWaterMaterialOrNoFacesLeavesTheListEmpty)
{
	CZMFtoZMAP converter;
	converter.m_WaterBrushes.AddToTail(3);
	// No compiled map loaded at all.
	CollectCompiledWaterBrushes(converter);
	EXPECT_TRUE(converter.m_WaterBrushes.IsEmpty());

	// Without the fixture mod the water material cannot be opened, so it is not water.
	bsptest::CCompiledMapWriter writer;
	writer.SetBrushCount(2);
	writer.AddFace(Square(0, 0, 0, "nature/water_river", {1}));
	LoadCompiledMap(writer);
	converter.m_WaterBrushes.AddToTail(3);
	CollectCompiledWaterBrushes(converter);
	EXPECT_TRUE(converter.m_WaterBrushes.IsEmpty());
}
