// Editor meshes from brush polygons: faces per side, the weld, shared material names, the vertex-paint streams, and
// displaced sides as subdivided faces carrying their grids (including grids that do not fit their polygon).
#include "dravikpolymeshtestsupport.h"
#include "meshes/mapmesh_brushes.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <meshtestsupport/polygonmeshstate.h>
#include <meshutils/polygonmeshedit.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace DravikMeshTest;

// Construction flags as the map conversion passes them.
constexpr int FLAG_TINT = 1, FLAG_BLEND = 2, FLAG_BLEND1 = 4, FLAG_NO_LOAD = 8;

TexturePlanePolygon_t Side(const std::vector<Vector>& corners, const char* pszMaterial)
{
	TexturePlanePolygon_t polygon;
	for (const Vector& p : corners)
	{
		TexturePlaneVertex_t& v = polygon.m_Vertices[polygon.m_Vertices.AddToTail()];
		v.m_vPosition = p;
		v.m_vTexcoord = Vector2D(p.x / 64.0f, p.y / 64.0f);
	}
	polygon.m_Material = pszMaterial;
	return polygon;
}

// The unit-ish box brush: six sides of a 16-unit cube, wound outwards.
CUtlVector<TexturePlanePolygon_t> BoxSides(const Vector& o, const char* pszTop, const char* pszOther)
{
	const float s = 16.0f;
	auto P = [&](int i) { return Vector(o.x + (i & 1 ? s : 0), o.y + (i & 2 ? s : 0), o.z + (i & 4 ? s : 0)); };
	const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	CUtlVector<TexturePlanePolygon_t> sides;
	for (int f = 0; f < 6; ++f)
	{
		sides.AddToTail(Side({P(loops[f][0]), P(loops[f][1]), P(loops[f][2]), P(loops[f][3])}, f == 1 ? pszTop : pszOther));
	}
	return sides;
}

float Height(const Vector& p)
{
	return 0.5f + 0.25f * std::sin(p.x * 0.3f) + 0.125f * std::cos(p.y * 0.2f);
}

// A displacement grid for a quad at the given power: the patches of the quad's corners as the mesh itself lays
// them out, raised along +Z by Height, the corners listed from the vertex at nStartVertex on.
void Displace(TexturePlanePolygon_t& polygon, int nPower, int nStartVertex, CUtlVector<CUtlVector<Vector>>* pExpected)
{
	CDravikPolyMesh reference;
	std::vector<Vector> positions;
	for (const TexturePlaneVertex_t& v : polygon.m_Vertices)
		positions.push_back(v.m_vPosition);
	std::vector<int> loop;
	for (int i = 0; i < int(positions.size()); ++i)
		loop.push_back(i);
	Built_t built = Build(reference, positions, {loop});
	reference.SetFaceSubdivisionLevel(built.m_Faces[0], nPower);
	PolygonMeshHandleList_t corners;
	reference.GetFaceHalfEdges(built.m_Faces[0], corners);

	polygon.m_nDisplacementPower = nPower;
	polygon.m_vDisplacementStart = positions[size_t(nStartVertex)];
	const int n = corners.Count();
	for (int c = 0; c < n; ++c)
	{
		// Half-edge i of the face arrives at vertex i.
		const HalfEdgeHandle_t hCorner = corners[(nStartVertex + c) % n];
		Vector grid[289];
		const int nSamples = reference.GetPatchBaseGrid(hCorner, nullptr, grid, nullptr, 289);
		DisplacementCorner_t& corner = polygon.m_DisplacementCorners[polygon.m_DisplacementCorners.AddToTail()];
		CUtlVector<Vector>& expected = (*pExpected)[pExpected->AddToTail()];
		for (int s = 0; s < nSamples; ++s)
		{
			TexturePlaneVertex_t& sample = corner[corner.AddToTail()];
			sample.m_vPosition = grid[s] + Vector(0.0f, 0.0f, Height(grid[s]));
			sample.m_vTexcoord = Vector2D(float(s), float(c));
			sample.m_flTint[0] = 0.25f;
			sample.m_flTint[1] = 0.5f;
			sample.m_flTint[2] = 0.75f;
			sample.m_flTint[3] = 1.0f;
			sample.m_vBlendParams = Vector4D(float(c), float(s), 0.0f, 1.0f);
			expected.AddToTail(sample.m_vPosition);
		}
	}
}

// The displaced positions of a corner's patch.
CUtlVector<Vector> PatchPositions(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& hCorner)
{
	Vector positions[289];
	const int n = mesh.GetPatchPositions(hCorner, nullptr, positions, 289);
	CUtlVector<Vector> out;
	for (int i = 0; i < n; ++i)
		out.AddToTail(positions[i]);
	return out;
}

bool SamePositions(const CUtlVector<Vector>& a, const CUtlVector<Vector>& b, float flTolerance)
{
	if (a.Count() != b.Count())
		return false;
	for (int i = 0; i < a.Count(); ++i)
	{
		if ((a[i] - b[i]).Length() > flTolerance)
			return false;
	}
	return true;
}

// The corner of the face whose vertex lies above or below the position (displacement moves vertices along Z).
HalfEdgeHandle_t CornerAt(const CDravikPolyMesh& mesh, const FaceHandle_t& hFace, const Vector& position)
{
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(hFace, corners);
	for (const HalfEdgeHandle_t& h : corners)
	{
		Vector p;
		mesh.GetHalfEdgeVertexPosition(h, Identity(), p);
		if (std::fabs(p.x - position.x) < 1e-4f && std::fabs(p.y - position.y) < 1e-4f)
			return h;
	}
	return HalfEdgeHandle_t{};
}

TEST(MapMeshBrushes, EmptyPolygonListStillSetsTheSmoothingAngleInOneEdit)
{
	CDravikPolyMesh mesh;
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	ConstructMeshFromTexturePlanePolygons(mesh, CUtlVector<TexturePlanePolygon_t>(), FLAG_NO_LOAD, 40.0f);
	EXPECT_EQ(mesh.GetFaceCount(), 0);
	EXPECT_NEAR(mesh.GetSmoothingAngleCosine(), std::cos(40.0f * 3.14159265f / 180.0f), 1e-5f);
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "ConstructFromTexturePlanePolygons");
}

TEST(MapMeshBrushes, BoxSidesAreWeldedAndShareMaterialsByName)
{
	CDravikPolyMesh mesh;
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	CUtlVector<FaceHandle_t> results;
	ConstructMeshFromTexturePlanePolygons(mesh, BoxSides(Vector(0, 0, 0), "brick/top", "brick/wall"), FLAG_NO_LOAD, 40.0f,
		&results);
	EXPECT_EQ(mesh.GetFaceCount(), 6);
	EXPECT_EQ(mesh.GetVertexCount(), 8);
	EXPECT_EQ(mesh.GetEdgeCount(), 12);
	// The first side names "brick/wall", the second "brick/top": names in order of first use, each once.
	ASSERT_EQ(mesh.GetMaterialCount(), 2);
	EXPECT_STREQ(mesh.GetMaterialName(0), "brick/wall");
	EXPECT_STREQ(mesh.GetMaterialName(1), "brick/top");
	ASSERT_EQ(results.Count(), 6);
	for (int i = 0; i < 6; ++i)
	{
		EXPECT_EQ(mesh.GetFaceMaterialIndex(results[i]), i == 1 ? 1 : 0) << i;
	}
	// Every face is reported with positions changed and its texture coordinates kept.
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	ASSERT_EQ(listener.m_Finished[0].m_Faces.size(), 6u);
	for (uint32 mask : listener.m_Finished[0].m_Masks)
	{
		EXPECT_EQ(mask & 0x14u, 0x14u);
	}
}

TEST(MapMeshBrushes, PaintStreamsFollowTheFlags)
{
	struct Case_t
	{
		int m_nFlags;
		bool m_bTint, m_bBlend, m_bBlend1;
	};
	const Case_t cases[] = {
		{FLAG_NO_LOAD, false, false, false},
		{FLAG_NO_LOAD | FLAG_BLEND, false, true, false},
		{FLAG_NO_LOAD | FLAG_TINT | FLAG_BLEND | FLAG_BLEND1, true, true, true},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		ConstructMeshFromTexturePlanePolygons(mesh, BoxSides(Vector(0, 0, 0), "a", "a"), c.m_nFlags, 40.0f);
		const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
		EXPECT_EQ(corners.FindStream("VertexPaintTintColor", 0) != POLYGONMESH_INVALID_STREAM, c.m_bTint) << c.m_nFlags;
		EXPECT_EQ(corners.FindStream("VertexPaintBlendParams", 0) != POLYGONMESH_INVALID_STREAM, c.m_bBlend) << c.m_nFlags;
		EXPECT_EQ(corners.FindStream("VertexPaintBlendParams1", 0) != POLYGONMESH_INVALID_STREAM, c.m_bBlend1) << c.m_nFlags;
	}
}

TEST(MapMeshBrushes, DisplacedSideCarriesItsGridFromTheStartCorner)
{
	// A flat 32-unit floor quad, displaced at power 3, its grid starting at the third vertex.
	CUtlVector<TexturePlanePolygon_t> sides;
	sides.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {32, 32, 0}, {0, 32, 0}}, "ground"));
	CUtlVector<CUtlVector<Vector>> expected;
	Displace(sides[0], 3, 2, &expected);

	CDravikPolyMesh mesh;
	CUtlVector<FaceHandle_t> results;
	ConstructMeshFromTexturePlanePolygons(mesh, sides, FLAG_NO_LOAD | FLAG_BLEND, 40.0f, &results);
	ASSERT_EQ(results.Count(), 1);
	const FaceHandle_t hFace = results[0];
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 3);
	for (int c = 0; c < 4; ++c)
	{
		const Vector vertex = sides[0].m_Vertices[(2 + c) % 4].m_vPosition;
		const HalfEdgeHandle_t hCorner = CornerAt(mesh, hFace, vertex);
		ASSERT_TRUE(mesh.m_Topology.IsHalfEdgeValid(hCorner)) << c;
		EXPECT_EQ(mesh.GetSubdivisionSampleCount(hCorner), 25);
		EXPECT_TRUE(SamePositions(PatchPositions(mesh, hCorner), expected[c], 1e-3f)) << "corner " << c;
	}

	// The blend parameters went into the subdivision stream bound to the blend stream: sample s of displacement
	// corner 1 holds (1, s, 0, 1).
	const PolygonMeshStreamId_t blend = mesh.GetFaceVertexData().FindStream("VertexPaintBlendParams", 0);
	const PolygonMeshStreamId_t bound = mesh.GetFaceVertexData().GetBoundSubdivisionStream(blend);
	ASSERT_NE(bound, POLYGONMESH_INVALID_STREAM);
	const HalfEdgeHandle_t hCorner1 = CornerAt(mesh, hFace, sides[0].m_Vertices[3].m_vPosition);
	void* pBlock = nullptr;
	const CPolygonMeshDataPoolSet* pPools = mesh.GetFaceVertexData().GetPoolSet(POLYGONMESH_DATA_VEC4);
	ASSERT_NE(pPools, nullptr);
	pBlock = pPools->m_Blocks[GetStreamSlot(bound)][mesh.GetFaceVertexDataIndex(hCorner1)];
	ASSERT_NE(pBlock, nullptr);
	const Vector4D* pSamples = static_cast<const Vector4D*>(pBlock);
	EXPECT_EQ(pSamples[7].x, 1.0f);
	EXPECT_EQ(pSamples[7].y, 7.0f);
	// The texture coordinates went into the texture-coordinate subdivision stream: sample s of displacement corner c
	// holds (s, c).
	const PolygonMeshStreamId_t texcoordSubdivision =
		mesh.GetFaceVertexData().m_SubdivisionTable.FindStream("texcoord", 0);
	ASSERT_NE(texcoordSubdivision, POLYGONMESH_INVALID_STREAM);
	const CPolygonMeshDataPoolSet* pVec2Pools = mesh.GetFaceVertexData().GetPoolSet(POLYGONMESH_DATA_VEC2);
	ASSERT_NE(pVec2Pools, nullptr);
	for (int c = 0; c < 4; ++c)
	{
		const HalfEdgeHandle_t hCorner = CornerAt(mesh, hFace, sides[0].m_Vertices[(2 + c) % 4].m_vPosition);
		const auto* pUVs = static_cast<const Vector2D*>(
			pVec2Pools->m_Blocks[GetStreamSlot(texcoordSubdivision)][mesh.GetFaceVertexDataIndex(hCorner)]);
		ASSERT_NE(pUVs, nullptr);
		EXPECT_EQ(pUVs[12].x, 12.0f) << c;
		EXPECT_EQ(pUVs[12].y, float(c)) << c;
	}
	// No tint stream was asked for, so none exists to take the tint samples.
	EXPECT_EQ(mesh.GetFaceVertexData().FindStream("VertexPaintTintColor", 0), POLYGONMESH_INVALID_STREAM);
}

TEST(MapMeshBrushes, DisplacedSideKeepsItsOwnBorderVertices)
{
	// Two quads sharing the edge x = 32: the left one plain, the right one displaced.
	CUtlVector<TexturePlanePolygon_t> sides;
	sides.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {32, 32, 0}, {0, 32, 0}}, "a"));
	sides.AddToTail(Side({{32, 0, 0}, {64, 0, 0}, {64, 32, 0}, {32, 32, 0}}, "a"));
	CUtlVector<CUtlVector<Vector>> expected;
	Displace(sides[1], 2, 0, &expected);
	CDravikPolyMesh mesh;
	ConstructMeshFromTexturePlanePolygons(mesh, sides, FLAG_NO_LOAD, 40.0f);
	EXPECT_EQ(mesh.GetVertexCount(), 8);
	EXPECT_EQ(mesh.GetEdgeCount(), 8);

	// Without the displacement the shared edge is welded.
	sides[1].m_nDisplacementPower = 0;
	CDravikPolyMesh plain;
	ConstructMeshFromTexturePlanePolygons(plain, sides, FLAG_NO_LOAD, 40.0f);
	EXPECT_EQ(plain.GetVertexCount(), 6);
	EXPECT_EQ(plain.GetEdgeCount(), 7);
}

TEST(MapMeshBrushes, GridCornersThatDoNotFitTheirPolygonKeepTheDefaultPatch)
{
	// Power 3 wants 25 samples per corner. Corner 1 brings 9 (a power-2 corner) and corner 3 is missing: both keep
	// the flat patch the subdivision gave them; corners 0 and 2 take their grids.
	CUtlVector<TexturePlanePolygon_t> sides;
	sides.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {32, 32, 0}, {0, 32, 0}}, "ground"));
	CUtlVector<CUtlVector<Vector>> expected;
	Displace(sides[0], 3, 0, &expected);
	sides[0].m_DisplacementCorners[1].SetCount(9);
	sides[0].m_DisplacementCorners.SetCount(3);

	CDravikPolyMesh mesh;
	CUtlVector<FaceHandle_t> results;
	ConstructMeshFromTexturePlanePolygons(mesh, sides, FLAG_NO_LOAD | FLAG_TINT | FLAG_BLEND | FLAG_BLEND1, 40.0f,
		&results);
	const FaceHandle_t hFace = results[0];
	ASSERT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 3);
	for (int c = 0; c < 4; ++c)
	{
		const HalfEdgeHandle_t hCorner = CornerAt(mesh, hFace, sides[0].m_Vertices[c].m_vPosition);
		const CUtlVector<Vector> patch = PatchPositions(mesh, hCorner);
		ASSERT_EQ(patch.Count(), 25) << c;
		// Samples off the patch's borders with its sibling patches (row and column 4) belong to it alone.
		for (int i = 0; i < 4; ++i)
		{
			for (int j = 0; j < 4; ++j)
			{
				const int s = i * 5 + j;
				if (c == 0 || c == 2)
				{
					EXPECT_NEAR((patch[s] - expected[c][s]).Length(), 0.0f, 1e-3f) << "corner " << c << " sample " << s;
				}
				else
				{
					EXPECT_NEAR(patch[s].z, 0.0f, 1e-4f) << "corner " << c << " sample " << s;
				}
			}
		}
	}
}

TEST(MapMeshBrushes, GridCornersWithMoreSamplesThanThePatchGiveTheirFirstSamples)
{
	// Power 2 wants 9 samples per corner; corner 1 brings 9 more after its own, far off the patch. Its patch takes
	// the first 9 like every other corner's.
	CUtlVector<TexturePlanePolygon_t> sides;
	sides.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {32, 32, 0}, {0, 32, 0}}, "ground"));
	CUtlVector<CUtlVector<Vector>> expected;
	Displace(sides[0], 2, 0, &expected);
	DisplacementCorner_t& corner1 = sides[0].m_DisplacementCorners[1];
	for (int s = 0; s < 9; ++s)
	{
		TexturePlaneVertex_t extra = corner1[s];
		extra.m_vPosition.z += 100.0f;
		corner1.AddToTail(extra);
	}

	CDravikPolyMesh mesh;
	CUtlVector<FaceHandle_t> results;
	ConstructMeshFromTexturePlanePolygons(mesh, sides, FLAG_NO_LOAD | FLAG_BLEND, 40.0f, &results);
	ASSERT_EQ(results.Count(), 1);
	const FaceHandle_t hFace = results[0];
	ASSERT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 2);
	for (int c = 0; c < 4; ++c)
	{
		const HalfEdgeHandle_t hCorner = CornerAt(mesh, hFace, sides[0].m_Vertices[c].m_vPosition);
		ASSERT_TRUE(mesh.m_Topology.IsHalfEdgeValid(hCorner)) << c;
		EXPECT_TRUE(SamePositions(PatchPositions(mesh, hCorner), expected[c], 1e-3f)) << "corner " << c;
	}
}

TEST(MapMeshBrushes, DisplacementPowersOutsideTheGridSizesAreIgnored)
{
	CUtlVector<TexturePlanePolygon_t> sides;
	sides.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {32, 32, 0}, {0, 32, 0}}, "ground"));
	CUtlVector<CUtlVector<Vector>> expected;
	Displace(sides[0], 3, 0, &expected);
	for (int nPower : {6, -1})
	{
		sides[0].m_nDisplacementPower = nPower;
		CDravikPolyMesh mesh;
		CUtlVector<FaceHandle_t> results;
		ConstructMeshFromTexturePlanePolygons(mesh, sides, FLAG_NO_LOAD, 40.0f, &results);
		EXPECT_EQ(mesh.GetFaceSubdivisionLevel(results[0]), 0) << nPower;
		EXPECT_FALSE(mesh.HasSubdivisionData());
	}
}

TEST(MapMeshBrushes, PolygonsTheMeshRefusesYieldNoFace)
{
	CUtlVector<TexturePlanePolygon_t> sides;
	sides.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {32, 32, 0}}, "a"));
	sides.AddToTail(Side({}, "b"));
	sides.AddToTail(Side({{0, 0, 0}, {32, 0, 0}}, "c"));
	CDravikPolyMesh mesh;
	CUtlVector<FaceHandle_t> results;
	ConstructMeshFromTexturePlanePolygons(mesh, sides, FLAG_NO_LOAD, 40.0f, &results);
	ASSERT_EQ(results.Count(), 3);
	EXPECT_TRUE(mesh.m_Topology.IsFaceHandleValid(results[0]));
	EXPECT_FALSE(mesh.m_Topology.IsFaceHandleValid(results[1]));
	EXPECT_FALSE(mesh.m_Topology.IsFaceHandleValid(results[2]));
	EXPECT_EQ(mesh.GetFaceCount(), 1);
}

TEST(MapMeshBrushes, PolygonGroupGetsOneMaterialAndWeldedCorners)
{
	const Vector box[6][4] = {
		{{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
		{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
		{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
		{{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},
		{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
		{{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},
	};
	CUtlVector<PolygonGroupPolygon_t> polygons;
	for (const auto& side : box)
	{
		PolygonGroupPolygon_t& polygon = polygons[polygons.AddToTail()];
		polygon.m_nVertexCount = 4;
		polygon.m_pPositions = side;
	}
	CDravikPolyMesh mesh;
	CUtlVector<FaceHandle_t> faces;
	InitializeMeshFromPolygonGroup(mesh, polygons, "materials/tools_postprocess_volume.zmat", 1, 40.0f, Identity(), &faces);
	EXPECT_EQ(faces.Count(), 6);
	EXPECT_EQ(mesh.GetVertexCount(), 8);
	for (const FaceHandle_t& hFace : faces)
	{
		EXPECT_STREQ(mesh.GetFaceMaterialName(hFace), "materials/tools_postprocess_volume.zmat");
	}
}
} // namespace

// ---- The weld made before the streams are added against the weld made after them ----------------------------------

namespace
{
// A prism over an n-gon of radius r (n = 3 a wedge, large n a cylinder), sides wound outwards.
CUtlVector<TexturePlanePolygon_t> PrismSides(int n, float r, float h, const Vector& o)
{
	std::vector<Vector> bottom, top;
	for (int i = 0; i < n; ++i)
	{
		const float a = 6.2831853f * float(i) / float(n);
		bottom.push_back(o + Vector(r * std::cos(a), r * std::sin(a), 0.0f));
		top.push_back(o + Vector(r * std::cos(a), r * std::sin(a), h));
	}
	CUtlVector<TexturePlanePolygon_t> sides;
	sides.AddToTail(Side(std::vector<Vector>(bottom.rbegin(), bottom.rend()), "prism/cap"));
	sides.AddToTail(Side(top, "prism/cap"));
	for (int i = 0; i < n; ++i)
	{
		const int j = (i + 1) % n;
		sides.AddToTail(Side({bottom[size_t(i)], bottom[size_t(j)], top[size_t(j)], top[size_t(i)]}, "prism/side"));
	}
	return sides;
}

// Moves the corners at one position of every side by an offset: a weld tolerance of 0.001 joins them back when
// the offset is within it, and leaves them apart just outside it.
void NudgeCorners(CUtlVector<TexturePlanePolygon_t>& sides, const Vector& at, const Vector& offset, int nEvery)
{
	int nSeen = 0;
	for (TexturePlanePolygon_t& side : sides)
	{
		for (TexturePlaneVertex_t& v : side.m_Vertices)
		{
			if ((v.m_vPosition - at).Length() < 1e-4f && nSeen++ % nEvery == 0)
				v.m_vPosition += offset;
		}
	}
}

struct BrushCase_t
{
	const char* m_pszName;
	CUtlVector<TexturePlanePolygon_t> m_Sides;
	int m_nFlags;
};

std::vector<BrushCase_t> BrushCases()
{
	std::vector<BrushCase_t> cases;
	const auto add = [&](const char* pszName, const CUtlVector<TexturePlanePolygon_t>& sides, int nFlags)
	{
		BrushCase_t& c = cases.emplace_back();
		c.m_pszName = pszName;
		c.m_Sides = sides;
		c.m_nFlags = nFlags;
	};
	add("box", BoxSides(Vector(0, 0, 0), "brick/top", "brick/wall"), FLAG_NO_LOAD);
	add("box, paint", BoxSides(Vector(3, -2, 1), "brick/top", "brick/wall"), FLAG_TINT | FLAG_BLEND | FLAG_BLEND1 | FLAG_NO_LOAD);
	add("box, blend", BoxSides(Vector(-40, 8, 0), "a", "a"), FLAG_BLEND | FLAG_NO_LOAD);
	add("box, materials loaded", BoxSides(Vector(0, 0, 0), "brick/top", "brick/wall"), FLAG_BLEND);
	add("wedge", PrismSides(3, 24.0f, 8.0f, Vector(1, 2, 3)), FLAG_BLEND | FLAG_NO_LOAD);
	add("pentagonal prism", PrismSides(5, 10.0f, 30.0f, Vector(0, 0, 0)), FLAG_NO_LOAD);
	add("cylinder of 16", PrismSides(16, 32.0f, 64.0f, Vector(-8, 0, 0)), FLAG_TINT | FLAG_NO_LOAD);
	add("cylinder of 40", PrismSides(40, 100.0f, 12.0f, Vector(0, 50, 0)), FLAG_BLEND | FLAG_NO_LOAD);
	CUtlVector<TexturePlanePolygon_t> near = BoxSides(Vector(0, 0, 0), "t", "w");
	NudgeCorners(near, Vector(16, 16, 16), Vector(0.0004f, -0.0003f, 0.0002f), 2);
	NudgeCorners(near, Vector(0, 0, 0), Vector(0.0f, 0.0009f, 0.0f), 3);
	add("corners within the tolerance", near, FLAG_BLEND | FLAG_NO_LOAD);
	CUtlVector<TexturePlanePolygon_t> apart = BoxSides(Vector(0, 0, 0), "t", "w");
	NudgeCorners(apart, Vector(16, 0, 16), Vector(0.0015f, 0.0f, 0.0f), 2);
	NudgeCorners(apart, Vector(0, 16, 0), Vector(0.0f, 0.0f, -0.0012f), 3);
	add("corners just outside the tolerance", apart, FLAG_BLEND | FLAG_NO_LOAD);
	CUtlVector<TexturePlanePolygon_t> degenerate = BoxSides(Vector(0, 0, 0), "t", "w");
	degenerate.AddToTail(Side({Vector(0, 0, 0), Vector(16, 0, 0)}, "w"));                         // two corners
	degenerate.AddToTail(Side({Vector(0, 0, 0), Vector(16, 0, 0), Vector(16, 0, 0)}, "w"));       // a repeated corner
	degenerate.AddToTail(Side({Vector(0, 0, 16), Vector(8, 0, 16), Vector(16, 0, 16)}, "sliver")); // no area
	add("degenerate sides", degenerate, FLAG_BLEND | FLAG_NO_LOAD);
	CUtlVector<TexturePlanePolygon_t> two = BoxSides(Vector(0, 0, 0), "t", "w");
	two.AddVectorToTail(BoxSides(Vector(16, 0, 0), "t", "w"));
	add("two boxes sharing a side", two, FLAG_TINT | FLAG_BLEND | FLAG_NO_LOAD);
	return cases;
}

struct BrushRun_t
{
	std::vector<unsigned char> m_Built;
	std::vector<unsigned char> m_Refreshed;
	std::vector<uint32> m_Results;
	std::vector<std::string> m_Started;
	std::vector<std::string> m_Finished;
	std::vector<uint32> m_Changed;
	int m_nMaterialChanges = 0;
};

BrushRun_t BuildBrush(const BrushCase_t& c, bool bWeldFirst, bool bTwice)
{
	SetBrushWeldBeforeStreams(bWeldFirst);
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	CUtlVector<FaceHandle_t> results;
	// A second build over the first finds the streams already there.
	for (int i = 0; i < (bTwice ? 2 : 1); ++i)
		ConstructMeshFromTexturePlanePolygons(mesh, c.m_Sides, c.m_nFlags, 35.0f, &results);
	BrushRun_t run;
	run.m_Built = MeshTestSupport::PolygonMeshStateBytes(mesh);
	for (const FaceHandle_t& h : results)
		run.m_Results.push_back(h.m_nHandle);
	run.m_Started = listener.m_Started;
	for (const CRecordingListener::Finished_t& finished : listener.m_Finished)
	{
		run.m_Finished.push_back(finished.m_Name);
		for (size_t i = 0; i < finished.m_Faces.size(); ++i)
			run.m_Changed.push_back(finished.m_Faces[i].m_nHandle), run.m_Changed.push_back(finished.m_Masks[i]);
	}
	run.m_nMaterialChanges = listener.m_nMaterialChanges;
	// What the close left for later (normals, tangents, texture axes, ray-trace data) made from either state.
	mesh.RunDeferredRefresh();
	run.m_Refreshed = MeshTestSupport::PolygonMeshStateBytes(mesh);
	mesh.SetChangeListener(nullptr);
	SetBrushWeldBeforeStreams(true);
	return run;
}
} // namespace

TEST(MapMeshBrushes, WeldBeforeTheStreamsLeavesWhatTheWeldAfterThemLeaves)
{
	for (const BrushCase_t& c : BrushCases())
	{
		for (const bool bTwice : {false, true})
		{
			SCOPED_TRACE(::testing::Message() << c.m_pszName << (bTwice ? ", built twice" : ""));
			const BrushRun_t after = BuildBrush(c, false, bTwice);
			const BrushRun_t before = BuildBrush(c, true, bTwice);
			EXPECT_TRUE(before.m_Built == after.m_Built);
			EXPECT_TRUE(before.m_Refreshed == after.m_Refreshed);
			EXPECT_EQ(before.m_Results, after.m_Results);
			EXPECT_EQ(before.m_Started, after.m_Started);
			EXPECT_EQ(before.m_Finished, after.m_Finished);
			EXPECT_EQ(before.m_Changed, after.m_Changed);
			EXPECT_EQ(before.m_nMaterialChanges, after.m_nMaterialChanges);
		}
	}
}

// The build's input arrays live on from brush to brush on a thread: brushes built in a row, of more corners and of
// fewer than the one before and of as many, leave what each leaves when it is the first build on a fresh thread.
TEST(MapMeshBrushes, BrushesBuiltInARowLeaveWhatEachLeavesOnAFreshThread)
{
	const std::vector<BrushCase_t> cases = BrushCases();
	std::vector<BrushRun_t> fresh(cases.size());
	for (size_t i = 0; i < cases.size(); ++i)
	{
		std::thread thread([&, i] { fresh[i] = BuildBrush(cases[i], true, false); });
		thread.join();
	}
	// Twice over, so every brush also follows one of another size.
	for (int nRound = 0; nRound < 2; ++nRound)
	{
		for (size_t i = 0; i < cases.size(); ++i)
		{
			SCOPED_TRACE(::testing::Message() << cases[i].m_pszName << ", round " << nRound);
			const BrushRun_t run = BuildBrush(cases[i], true, false);
			EXPECT_TRUE(run.m_Built == fresh[i].m_Built);
			EXPECT_TRUE(run.m_Refreshed == fresh[i].m_Refreshed);
			EXPECT_EQ(run.m_Results, fresh[i].m_Results);
			EXPECT_EQ(run.m_Started, fresh[i].m_Started);
			EXPECT_EQ(run.m_Finished, fresh[i].m_Finished);
			EXPECT_EQ(run.m_Changed, fresh[i].m_Changed);
			EXPECT_EQ(run.m_nMaterialChanges, fresh[i].m_nMaterialChanges);
		}
	}
}
