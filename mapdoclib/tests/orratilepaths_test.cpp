// Painted paths of the layered tile grid: the rasterisers, the shapes of one cell, the console-variable defaults and
// the path parameters that tile materials override.
#include "dravikpolymeshtestsupport.h"
#include "mapdoctestsupport.h"
#include "orratestsupport.h"

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/orratilepaths.h>
#include <plinth0/interface.h>
#include <testsupport/materialmod.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The 81 blend vertices of a 128-unit cell at the origin (16 units apart), ground flat.
struct OrraPathCell_t
{
	std::vector<Vector> m_Positions;
	std::vector<Vector> m_Normals;
	OrraCellPathGeometry_t m_Geometry;

	OrraPathCell_t()
	{
		for (int j = 0; j < 9; ++j)
		{
			for (int i = 0; i < 9; ++i)
			{
				m_Positions.push_back(Vector(16.0f * i, 16.0f * j, 0.0f));
				m_Normals.push_back(Vector(0, 0, 1));
			}
		}
		m_Geometry.m_vEdgeMidpoints[0] = Vector(64, 0, 0);
		m_Geometry.m_vEdgeMidpoints[1] = Vector(128, 64, 0);
		m_Geometry.m_vEdgeMidpoints[2] = Vector(64, 128, 0);
		m_Geometry.m_vEdgeMidpoints[3] = Vector(0, 64, 0);
		m_Geometry.m_vCorners[0] = Vector(0, 0, 0);
		m_Geometry.m_vCorners[1] = Vector(128, 0, 0);
		m_Geometry.m_vCorners[2] = Vector(128, 128, 0);
		m_Geometry.m_vCorners[3] = Vector(0, 128, 0);
		for (bool& used : m_Geometry.m_bCornerUsed)
			used = true;
		m_Geometry.m_flCellSizeX = 128.0f;
	}
	int Index(int i, int j) const { return i + 9 * j; }
	CUtlVector<uint8> Weights(const TilePathParameters_t& params, const bool edges[4]) const
	{
		int count = 0;
		for (int k = 0; k < 4; ++k)
			count += edges[k] ? 1 : 0;
		CUtlVector<uint8> weights;
		weights.AddToTail(77); // stale data is cleared
		ComputeCellPathWeights(m_Geometry, params, count, edges, m_Positions.data(), m_Normals.data(),
			int(m_Positions.size()), &weights);
		return weights;
	}
};

TilePathParameters_t OrraPathParams(float opacity, float falloff, float width)
{
	TilePathParameters_t p;
	p.m_flOpacity = opacity;
	p.m_flFalloff = falloff;
	p.m_flWidth = width;
	return p;
}

float OrraPathDistance(const Vector& a, const Vector& b)
{
	return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}
} // namespace

TEST(OrraTilePathRaster, ShapeBytesFollowOpacityAndFalloff)
{
	struct Case_t
	{
		float m_flOpacity, m_flFalloff, m_flX;
		uint8 m_nExpected;
	};
	// One line along Y through x = 0, radius 10; the vertex stands x units away.
	const Case_t cases[] = {
		{0.5f, 1.0f, 0.0f, 127},  // on the line
		{0.5f, 1.0f, 5.0f, 63},   // halfway to the radius
		{0.5f, 0.0f, 5.0f, 127},  // no falloff: solid inside the radius
		{0.5f, 0.0f, 10.0f, 127}, // the radius itself is inside
		{0.5f, 0.0f, 10.5f, 0},
		{2.0f, 1.0f, 0.0f, 255},  // opacity clamps to 1
		{-1.0f, 1.0f, 0.0f, 0},
		{1.0f, 0.5f, 5.0f, 191},  // 1 + (0.5 - 1) * 0.5 = 0.75
	};
	const PathShape_t line{0.0f, -100.0f, 0.0f, 100.0f, 10.0f};
	const Vector normal(0, 0, 1);
	for (const Case_t& c : cases)
	{
		const Vector p(c.m_flX, 37.0f, 900.0f); // z plays no part
		uint8 weight = 0;
		RasterizePathShapes(&line, 1, OrraPathParams(c.m_flOpacity, c.m_flFalloff, 0), 1, &p, &normal, &weight);
		EXPECT_EQ(weight, c.m_nExpected) << c.m_flOpacity << " " << c.m_flFalloff << " " << c.m_flX;
	}
}

// A material's width is outside data: a negative one gives shapes of negative radius, which cover no vertex (the
// soft term would otherwise exceed 1 and grow without bound away from the shape).
TEST(OrraTilePathRaster, AShapeOfNegativeRadiusPaintsNothing)
{
	const Vector normal(0, 0, 1);
	for (float radius : {-10.0f, -1e-30f, -150.0f})
	{
		for (float x : {0.5f, 5.0f, 50.0f, 5000.0f})
		{
			const PathShape_t line{0.0f, -100.0f, 0.0f, 100.0f, radius};
			const PathShape_t disc{0.0f, 0.0f, 0.0f, 0.0f, radius};
			const Vector p(x, 0.0f, 0.0f);
			for (const PathShape_t& shape : {line, disc})
			{
				uint8 weight = 0;
				RasterizePathShapes(&shape, 1, OrraPathParams(0.5f, 1.0f, 0), 1, &p, &normal, &weight);
				EXPECT_EQ(weight, 0) << "radius " << radius << " at " << x;
			}
		}
	}
}

TEST(OrraTilePathRaster, RasterisersKeepTheLargerByteAndSkipSteepGround)
{
	const Vector positions[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Vector normals[4] = {{0, 0, 1}, {0.714f, 0, 0.70f}, {0, 0, 0.707f}, {nan, nan, nan}};
	const TilePathParameters_t params = OrraPathParams(0.4f, 1.0f, 0.0f);
	using Raster_t = void (*)(const Vector*, const Vector*, const TilePathParameters_t&, uint8*);
	const Raster_t rasters[] = {
		[](const Vector* p, const Vector* n, const TilePathParameters_t& t, uint8* w) {
			const PathShape_t d{0, 0, 0, 0, 5.0f};
			RasterizePathShapes(&d, 1, t, 4, p, n, w);
		},
		[](const Vector* p, const Vector* n, const TilePathParameters_t& t, uint8* w) {
			RasterizePathDiamond(0, 0, 5, t, 4, p, n, w);
		},
		[](const Vector* p, const Vector* n, const TilePathParameters_t& t, uint8* w) {
			RasterizePathTriangle(Vector2D(-1, -1), Vector2D(5, -1), Vector2D(-1, 5), t, 4, p, n, w);
		},
	};
	for (int r = 0; r < 3; ++r)
	{
		uint8 weights[4] = {0, 0, 0, 0};
		rasters[r](positions, normals, params, weights);
		EXPECT_EQ(weights[0], 102) << r; // 0.4 * 255 truncated
		EXPECT_EQ(weights[1], 0) << r << ": z 0.70 is too steep";
		EXPECT_EQ(weights[2], 102) << r;
		EXPECT_EQ(weights[3], 0) << r;
		// A lower byte never replaces a higher one.
		uint8 high[4] = {200, 200, 200, 200};
		rasters[r](positions, normals, params, high);
		EXPECT_EQ(high[0], 200) << r;
	}
}

TEST(OrraTilePathRaster, DiamondAndTriangleInsideTests)
{
	const TilePathParameters_t params = OrraPathParams(1.0f, 0.0f, 0.0f);
	struct Case_t
	{
		Vector m_vPoint;
		bool m_bDiamond;
		bool m_bTriangle;
	};
	// Diamond at (10, 10) radius 4; triangle (0, 0), (8, 0), (0, 8): inside when u + v < 1.
	const Case_t cases[] = {
		{{10, 10, 0}, true, false}, {{14, 10, 0}, true, false}, {{12, 12.5f, 0}, false, false},
		{{0, 0, 0}, false, true},   {{4, 3.9f, 0}, false, true}, {{4, 4, 0}, false, false},
		{{-0.1f, 2, 0}, false, false},
	};
	const Vector up(0, 0, 1);
	for (const Case_t& c : cases)
	{
		uint8 diamond = 0, triangle = 0;
		RasterizePathDiamond(10, 10, 4, params, 1, &c.m_vPoint, &up, &diamond);
		RasterizePathTriangle(Vector2D(0, 0), Vector2D(8, 0), Vector2D(0, 8), params, 1, &c.m_vPoint, &up, &triangle);
		EXPECT_EQ(diamond, c.m_bDiamond ? 255 : 0) << c.m_vPoint.x << ", " << c.m_vPoint.y;
		EXPECT_EQ(triangle, c.m_bTriangle ? 255 : 0) << c.m_vPoint.x << ", " << c.m_vPoint.y;
	}
	// A degenerate triangle paints nothing.
	uint8 weight = 0;
	const Vector p(1, 1, 0);
	RasterizePathTriangle(Vector2D(1, 1), Vector2D(1, 1), Vector2D(1, 1), params, 1, &p, &up, &weight);
	EXPECT_EQ(weight, 0);
}

TEST(OrraTilePathCell, StraightPathPaintsTheLineAndTwoDiscs)
{
	OrraPathCell_t cell;
	const bool edges[4] = {true, false, true, false};
	// Opacity 0.6, no falloff, width 40: exactly the vertices within 20 of the line x = 64 or within 28.28 of a
	// midpoint carry 153.
	const CUtlVector<uint8> weights = cell.Weights(OrraPathParams(0.6f, 0.0f, 40.0f), edges);
	ASSERT_EQ(weights.Count(), 81);
	int painted = 0;
	for (int n = 0; n < 81; ++n)
	{
		const Vector& p = cell.m_Positions[size_t(n)];
		const bool inside = std::fabs(p.x - 64.0f) <= 20.0f ||
			OrraPathDistance(p, cell.m_Geometry.m_vEdgeMidpoints[0]) <= 20.0f * 1.4142135f ||
			OrraPathDistance(p, cell.m_Geometry.m_vEdgeMidpoints[2]) <= 20.0f * 1.4142135f;
		EXPECT_EQ(weights[n], inside ? 153 : 0) << p.x << ", " << p.y;
		painted += inside ? 1 : 0;
	}
	EXPECT_EQ(painted, 27);
}

TEST(OrraTilePathCell, FourPathsAddTheCentreDiamond)
{
	OrraPathCell_t cell;
	const bool edges[4] = {true, true, true, true};
	// A thin width: only the centre diamond (radius 63) and points right on a line are painted.
	const CUtlVector<uint8> weights = cell.Weights(OrraPathParams(1.0f, 0.0f, 0.5f), edges);
	EXPECT_EQ(weights[cell.Index(4, 4)], 255);
	EXPECT_EQ(weights[cell.Index(2, 3)], 255); // |32 - 64| + |48 - 64| = 48
	EXPECT_EQ(weights[cell.Index(1, 1)], 0);   // 96 from the centre, off every line
	EXPECT_EQ(weights[cell.Index(0, 4)], 255); // the line between the -X and +X midpoints
	EXPECT_EQ(weights[cell.Index(1, 2)], 0);   // 80 from the centre, off every line
	// Three paths: the centre triangle over the three midpoints instead.
	const bool three[4] = {true, true, false, true};
	const CUtlVector<uint8> tri = cell.Weights(OrraPathParams(1.0f, 0.0f, 0.5f), three);
	EXPECT_EQ(tri[cell.Index(4, 2)], 255); // inside (64, 0), (128, 64), (0, 64)
	EXPECT_EQ(tri[cell.Index(4, 6)], 0);
}

TEST(OrraTilePathCell, CornersWherePathsMeet)
{
	OrraPathCell_t cell;
	const bool none[4] = {false, false, false, false};
	// Corner 2 (128, 128) with four path edges: a diamond of radius 63 around it, even without a path edge in
	// this cell.
	cell.m_Geometry.m_nCornerPathEdges[2] = 4;
	CUtlVector<uint8> weights = cell.Weights(OrraPathParams(1.0f, 1.0f, 10.0f), none);
	EXPECT_EQ(weights[cell.Index(8, 8)], 255);
	EXPECT_EQ(weights[cell.Index(6, 7)], 255); // 32 + 16 from the corner
	EXPECT_EQ(weights[cell.Index(6, 6)], 0);   // 32 + 32 = 64 lies past the radius of 63
	EXPECT_EQ(weights[cell.Index(4, 4)], 0);
	// Left out when the corner has water.
	cell.m_Geometry.m_bCornerUsed[2] = false;
	weights = cell.Weights(OrraPathParams(1.0f, 1.0f, 10.0f), none);
	EXPECT_EQ(weights[cell.Index(8, 8)], 0);

	// Corner 0 with three path edges: the triangle of their midpoints and a disc of twice the half width.
	OrraPathCell_t three;
	three.m_Geometry.m_nCornerPathEdges[0] = 3;
	three.m_Geometry.m_vCornerPathMidpoints[0][0] = Vector(64, 0, 0);
	three.m_Geometry.m_vCornerPathMidpoints[0][1] = Vector(64, 64, 0);
	three.m_Geometry.m_vCornerPathMidpoints[0][2] = Vector(0, 64, 0);
	weights = three.Weights(OrraPathParams(1.0f, 0.0f, 20.0f), none);
	EXPECT_EQ(weights[three.Index(3, 3)], 255); // in the triangle
	EXPECT_EQ(weights[three.Index(0, 1)], 255); // in the disc of radius 20 around the corner
	EXPECT_EQ(weights[three.Index(2, 0)], 0);   // 32 from the corner, outside the triangle
	EXPECT_EQ(weights[three.Index(5, 5)], 0);
}

TEST(OrraTilePathCell, SteepGroundAndEmptyCells)
{
	OrraPathCell_t cell;
	for (Vector& n : cell.m_Normals)
		n = Vector(0.714f, 0.0f, 0.70f);
	const bool edges[4] = {true, true, true, true};
	const CUtlVector<uint8> steep = cell.Weights(OrraPathParams(1.0f, 0.0f, 500.0f), edges);
	ASSERT_EQ(steep.Count(), 81);
	for (uint8 w : steep)
		EXPECT_EQ(w, 0);
	// No positions at all: an empty list.
	OrraCellPathGeometry_t geometry;
	CUtlVector<uint8> none;
	none.AddToTail(1);
	ComputeCellPathWeights(geometry, OrraPathParams(1, 1, 10), 4, edges, nullptr, nullptr, 0, &none);
	EXPECT_EQ(none.Count(), 0);
}


TEST(OrraTilePathParams, DefaultsComeFromTheConsoleVariables)
{
	TilePathParameters_t p;
	GetDefaultTilePathParameters(&p);
	EXPECT_FLOAT_EQ(p.m_flFalloff, 1.0f);
	EXPECT_FLOAT_EQ(p.m_flOpacity, 0.0f);
	EXPECT_FLOAT_EQ(p.m_flWidth, 150.0f);
	for (int k = 0; k < 3; ++k)
	{
		EXPECT_FLOAT_EQ(p.m_flLayerSharpness[k], 0.5f);
		EXPECT_FLOAT_EQ(p.m_flLayerOpacity[k], 1.0f);
	}
	EXPECT_TRUE(IsTilePathFixupEnabled());
	EXPECT_TRUE(UseTilePathMaterialSettings());

	orratest::CConVarScope scope;
	ASSERT_TRUE(scope.Set("dravik_orra_path_opacity", "0.25", "0"));
	ASSERT_TRUE(scope.Set("dravik_orra_path_sharpness", "0.75", "0.5"));
	ASSERT_TRUE(scope.Set("dravik_orra_path_fixup", "0", "1"));
	GetDefaultTilePathParameters(&p);
	EXPECT_FLOAT_EQ(p.m_flOpacity, 0.25f);
	EXPECT_FLOAT_EQ(p.m_flLayerSharpness[2], 0.75f);
	EXPECT_FALSE(IsTilePathFixupEnabled());
}

namespace
{
class OrraTilePathMaterialTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		ASSERT_TRUE(m_Mod.IsReady());
		NewDocument();
	}
	std::string Material(const char* file, const char* attributes)
	{
		return m_Mod.WriteMaterial(file, std::string("Attributes\n{\n") + attributes + "\n}\n");
	}
	// One quad per material, in order.
	void Fill(CDravikPolyMesh& mesh, const std::vector<std::string>& names)
	{
		const DravikMeshTest::Built_t built = DravikMeshTest::QuadStrip(mesh, int(names.size()));
		for (size_t i = 0; i < names.size(); ++i)
			mesh.AssignMaterialToFaces(&built.m_Faces[i], 1, names[i].c_str());
		mesh.RefreshMaterials(true);
	}
	CTileSetMaterialSet* NewSet(const char* name, const std::vector<std::string>& materials)
	{
		return orratest::NewMaterialSet(m_pDoc.get(), name, materials);
	}
	testsupport::CMaterialTestMod m_Mod;
};
} // namespace

TEST_F(OrraTilePathMaterialTest, FirstMaterialWithAPathValueEndsTheSearch)
{
	const std::string sharpOnly = Material("sharp.zmat", "\"orra.tile_path.sharpness\" \"0.2\"");
	const std::string path = Material("path.zmat",
		"\"orra.tile_path.opacity\" \"0.8\"\n\"orra.tile_path.width\" \"96\"\n"
		"\"orra.tile_path.layer2_sharpness\" \"0.9\"\n\"orra.tile_path.layer3_opacity\" \"0.5\"");
	const std::string later = Material("later.zmat", "\"orra.tile_path.falloff\" \"0.1\"");
	CDravikPolyMesh mesh;
	Fill(mesh, {sharpOnly, path, later});
	ASSERT_EQ(mesh.GetMaterialCount(), 3);

	TilePathParameters_t p;
	GetDefaultTilePathParameters(&p);
	EXPECT_TRUE(ReadTilePathMaterialParameters(&mesh, nullptr, nullptr, &p));
	EXPECT_FLOAT_EQ(p.m_flOpacity, 0.8f);
	EXPECT_FLOAT_EQ(p.m_flWidth, 96.0f); // a whole number reads as a float
	EXPECT_FLOAT_EQ(p.m_flFalloff, 1.0f) << "the later material is not read";
	EXPECT_FLOAT_EQ(p.m_flLayerSharpness[0], 0.2f) << "the sharpness-only material is read on the way";
	EXPECT_FLOAT_EQ(p.m_flLayerSharpness[1], 0.9f);
	EXPECT_FLOAT_EQ(p.m_flLayerSharpness[2], 0.2f);
	EXPECT_FLOAT_EQ(p.m_flLayerOpacity[2], 0.5f);

	// Without any falloff, opacity or width the answer is false, the values read still kept.
	CDravikPolyMesh sharpMesh;
	Fill(sharpMesh, {sharpOnly});
	TilePathParameters_t q;
	EXPECT_FALSE(ReadTilePathMaterialParameters(&sharpMesh, nullptr, nullptr, &q));
	EXPECT_FLOAT_EQ(q.m_flLayerSharpness[1], 0.2f);
	EXPECT_FALSE(ReadTilePathMaterialParameters(nullptr, nullptr, nullptr, &q));
}

TEST_F(OrraTilePathMaterialTest, ValuesThatAreNoFiniteNumberReadAsAbsent)
{
	// A NaN opacity would reach the byte conversion of the rasterisers; an infinite layer opacity would wash out the
	// layers of vertices that no path touches (0 x infinity).
	const char* const texts[] = {"nan", "-nan", "inf", "-infinity", "1e999"};
	const std::string later = Material("later.zmat", "\"orra.tile_path.opacity\" \"0.4\"");
	int file = 0;
	for (const char* text : texts)
	{
		std::string attributes;
		for (const char* name : {"falloff", "opacity", "width", "sharpness", "layer1_sharpness", "layer2_opacity"})
			attributes += std::string("\"orra.tile_path.") + name + "\" \"" + text + "\"\n";
		const std::string broken = Material(("broken" + std::to_string(file++) + ".zmat").c_str(), attributes.c_str());

		CDravikPolyMesh alone;
		Fill(alone, {broken});
		TilePathParameters_t p;
		GetDefaultTilePathParameters(&p);
		EXPECT_FALSE(ReadTilePathMaterialParameters(&alone, nullptr, nullptr, &p)) << text;
		EXPECT_FLOAT_EQ(p.m_flFalloff, 1.0f) << text;
		EXPECT_FLOAT_EQ(p.m_flOpacity, 0.0f) << text;
		EXPECT_FLOAT_EQ(p.m_flWidth, 150.0f) << text;
		EXPECT_FLOAT_EQ(p.m_flLayerSharpness[0], 0.5f) << text;
		EXPECT_FLOAT_EQ(p.m_flLayerSharpness[2], 0.5f) << text;
		EXPECT_FLOAT_EQ(p.m_flLayerOpacity[1], 1.0f) << text;

		// The search goes on to a material whose values are numbers.
		CDravikPolyMesh mesh;
		Fill(mesh, {broken, later});
		TilePathParameters_t q;
		GetDefaultTilePathParameters(&q);
		EXPECT_TRUE(ReadTilePathMaterialParameters(&mesh, nullptr, nullptr, &q)) << text;
		EXPECT_FLOAT_EQ(q.m_flOpacity, 0.4f) << text;
		EXPECT_FLOAT_EQ(q.m_flWidth, 150.0f) << text;
	}
}

TEST_F(OrraTilePathMaterialTest, TheCellMaterialSetReplacesTheDefaultSetsMaterial)
{
	const std::string plain = Material("plain.zmat", "\"orra.tile_path.opacity\" \"0.1\"");
	const std::string muddy = Material("muddy.zmat", "\"orra.tile_path.opacity\" \"0.7\"");
	const std::string other = Material("other.zmat", "\"orra.tile_path.opacity\" \"0.3\"");
	CDravikPolyMesh mesh;
	Fill(mesh, {plain});
	CTileSetMaterialSet* defaults = NewSet("default", {other, plain});
	CTileSetMaterialSet* cell = NewSet("cell", {other, muddy});
	// Handles resolved before the lookup are found as well.
	for (int i = 0; i < defaults->GetMaterialCount(); ++i)
		defaults->GetMaterial(i);

	TilePathParameters_t p;
	EXPECT_TRUE(ReadTilePathMaterialParameters(&mesh, defaults, cell, &p));
	EXPECT_FLOAT_EQ(p.m_flOpacity, 0.7f);
	// Only one set given: the mesh's own material.
	TilePathParameters_t q;
	EXPECT_TRUE(ReadTilePathMaterialParameters(&mesh, defaults, nullptr, &q));
	EXPECT_FLOAT_EQ(q.m_flOpacity, 0.1f);
	// The cell set lacks index 1: the mesh's own material stays.
	CTileSetMaterialSet* shortCell = NewSet("short", {other});
	TilePathParameters_t r;
	EXPECT_TRUE(ReadTilePathMaterialParameters(&mesh, defaults, shortCell, &r));
	EXPECT_FLOAT_EQ(r.m_flOpacity, 0.1f);
}

// The cell update asks for the path parameters before anything has resolved the default set's materials (its
// material-set step resolves only the cell set's): the default set must still find the mesh's material in it.
TEST_F(OrraTilePathMaterialTest, TheCellMaterialSetReplacesAMaterialOfADefaultSetNotYetResolved)
{
	const std::string plain = Material("fresh_plain.zmat", "\"orra.tile_path.opacity\" \"0.1\"");
	const std::string muddy = Material("fresh_muddy.zmat", "\"orra.tile_path.opacity\" \"0.7\"");
	const std::string other = Material("fresh_other.zmat", "\"orra.tile_path.opacity\" \"0.3\"");
	CDravikPolyMesh mesh;
	Fill(mesh, {plain});
	CTileSetMaterialSet* defaults = NewSet("fresh_default", {other, plain});
	CTileSetMaterialSet* cell = NewSet("fresh_cell", {other, muddy});

	TilePathParameters_t p;
	EXPECT_TRUE(ReadTilePathMaterialParameters(&mesh, defaults, cell, &p));
	EXPECT_FLOAT_EQ(p.m_flOpacity, 0.7f);
}

TEST_F(OrraTilePathMaterialTest, TheSwitchesTurnPathEdgesAndMaterialValuesOff)
{
	CMapOrraTileGrid* grid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
	ASSERT_NE(grid, nullptr);
	m_pDoc->AddObject(grid, nullptr);
	grid->SetDimensions(1, 1);
	int edges[4];
	grid->GetGridData().GetCellEdges(0, edges);
	grid->GetEdges()[edges[1]] = kOrraEdgePath;

	const std::string path = Material("path.zmat", "\"orra.tile_path.opacity\" \"0.6\"");
	CMapMesh* tile = static_cast<CMapMesh*>(MakeNode("CMapMesh", "tile"));
	ASSERT_NE(tile, nullptr);
	Fill(tile->GetMesh(), {path});
	m_pDoc->AddObject(tile, nullptr);
	CUtlVector<CMapNode*> tiles;
	tiles.AddToTail(m_pDoc->GetWorld()); // not a mesh: skipped
	tiles.AddToTail(tile);

	bool pathEdges[4] = {false, false, false, false};
	EXPECT_EQ(grid->CountPathEdges(0, pathEdges), 1);
	EXPECT_TRUE(pathEdges[1]);
	TilePathParameters_t p;
	grid->GetPathParameters(tiles, nullptr, nullptr, &p);
	EXPECT_FLOAT_EQ(p.m_flOpacity, 0.6f);

	orratest::CConVarScope scope;
	ASSERT_TRUE(scope.Set("dravik_orra_path_fixup", "0", "1"));
	ASSERT_TRUE(scope.Set("dravik_orra_path_use_material_settings", "0", "1"));
	bool untouched[4] = {false, true, false, true};
	EXPECT_EQ(grid->CountPathEdges(0, untouched), 0);
	EXPECT_FALSE(untouched[0]);
	EXPECT_TRUE(untouched[1]) << "left as it was";
	grid->GetPathParameters(tiles, nullptr, nullptr, &p);
	EXPECT_FLOAT_EQ(p.m_flOpacity, 0.0f);
	EXPECT_FLOAT_EQ(p.m_flWidth, 150.0f);
}
