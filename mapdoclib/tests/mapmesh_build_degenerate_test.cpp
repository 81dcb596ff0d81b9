// Brushes with degenerate sides taken through the converter's calls (build, bad-face clean-up, pivot, conversion for
// the map builder): no side may bring the build down, and what is left is a mesh of faces that triangulate. Meshes
// with faces of no area give the builder, geometry queries and bounds only finite values.
#include "dravikpolymeshtestsupport.h"
#include "meshes/mapmesh_gather.h"
#include "maptestfixture.h"

#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/meshes/mapmeshbase.h>

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmxfileio.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace DegenerateBrushTest
{
// The texture coordinate is taken from the corner as it is passed in: (32, 32, 0) gets (0.25,
// 0.25). A case that overwrites m_vPosition afterwards therefore keeps the finite coordinate of
// the old corner.
TexturePlanePolygon_t Side(const std::vector<Vector>& corners, const char* pszMaterial)
{
	TexturePlanePolygon_t polygon;
	polygon.m_Material = pszMaterial;
	for (const Vector& p : corners)
	{
		TexturePlaneVertex_t& v = polygon.m_Vertices[polygon.m_Vertices.AddToTail()];
		v.m_vPosition = p;
		v.m_vTexcoord = Vector2D(p.x / 128.0f, p.y / 128.0f);
	}
	return polygon;
}

CUtlVector<TexturePlanePolygon_t> Box(const Vector& o, float s)
{
	// Bit 0 of the index picks the far x, bit 1 the far y and bit 2 the far z, so P(5) is (o.x +
	// s, o.y, o.z + s).
	auto P = [&](int i) { return Vector(o.x + (i & 1 ? s : 0), o.y + (i & 2 ? s : 0), o.z + (i & 4 ? s : 0)); };
	// The cases pick sides by their place in this table: 0 is the bottom, 1 the top, 2 and 3 the
	// low and high y, 4 and 5 the low and high x. The loops are wound so that the sides face
	// outwards; a new order would change what the cases damage.
	const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	CUtlVector<TexturePlanePolygon_t> sides;
	for (int f = 0; f < 6; ++f)
		sides.AddToTail(Side({P(loops[f][0]), P(loops[f][1]), P(loops[f][2]), P(loops[f][3])}, "materials/a.zmat"));
	return sides;
}

// Power-p displacement grid with every sample at one point (or the given positions), for a polygon of n corners.
void Displace(TexturePlanePolygon_t& polygon, int nPower, int nCorners, const Vector& sample)
{
	// The power must be at least 1, as it is used less one as a shift. The corner count comes from
	// the caller and is not checked against the polygon's vertices.
	polygon.m_nDisplacementPower = nPower;
	polygon.m_vDisplacementStart = polygon.m_Vertices.Count() ? polygon.m_Vertices[0].m_vPosition : Vector();
	// Samples along one edge of a corner's grid: power 2 gives 3, so 9 samples a corner, and power
	// 3 gives 5, so 25.
	const int nSide = (1 << (nPower - 1)) + 1;
	for (int c = 0; c < nCorners; ++c)
	{
		DisplacementCorner_t& corner = polygon.m_DisplacementCorners[polygon.m_DisplacementCorners.AddToTail()];
		for (int s = 0; s < nSide * nSide; ++s)
		{
			TexturePlaneVertex_t& v = corner[corner.AddToTail()];
			v.m_vPosition = sample;
		}
	}
}

struct Case_t
{
	const char* m_pszName;
	CUtlVector<TexturePlanePolygon_t> m_Sides;
};

// Each case starts from sides of its own, so no damage carries over to the next. Where a box is
// the base, the sound sides around the damaged one should still build; the other cases stand on
// the damaged side alone.
std::vector<Case_t> Cases()
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	std::vector<Case_t> cases;
	auto add = [&](const char* name, CUtlVector<TexturePlanePolygon_t> sides) {
		cases.push_back({name, {}});
		cases.back().m_Sides = sides;
	};
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 32);
		s.AddToTail(Side({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "materials/a.zmat"));
		add("side shrunk to a point", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 32);
		// The bottom runs through corners 0, 2, 3, 1, so its second corner moves from (0, 32, 0)
		// to (0, 0, 0). The quad becomes a triangle, while the neighbouring sides still use the
		// old corner.
		s[0].m_Vertices[1].m_vPosition = s[0].m_Vertices[0].m_vPosition;
		add("box side with two coincident corners", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s;
		// The outline goes out to (32, 0, 0) and back, then out to (0, 32, 0) and back, so it
		// encloses nothing although three of its corners differ.
		s.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {0, 0, 0}, {0, 32, 0}}, "materials/a.zmat"));
		add("side that returns to its first corner", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s;
		// The edges from (32, 0, 0) to (0, 32, 0) and from (32, 32, 0) to (0, 0, 0) cross at (16,
		// 16, 0). The two halves wind opposite ways and their signed areas cancel to zero.
		s.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {0, 32, 0}, {32, 32, 0}}, "materials/a.zmat"));
		add("bow tie", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 32);
		// Only the position is replaced, after Side has made the texture coordinates. The one NaN
		// component is enough for SidesAreFinite to turn the case away.
		s[2].m_Vertices[2].m_vPosition = Vector(nan, 0, 0);
		add("corner not a number", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 32);
		s[3].m_Vertices[0].m_vPosition = Vector(inf, -inf, 0);
		s[3].m_Vertices[1].m_vTexcoord = Vector2D(nan, inf);
		add("infinite corner and texture coordinate", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 0.0005f);
		add("box smaller than the weld distance", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s;
		s.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {32, 32, 0}, {0, 32, 0}}, "materials/a.zmat"));
		// The quad itself is sound; its four grids of 9 samples, 36 in all, lie at one point.
		Displace(s[0], 2, 4, Vector(0, 0, 0));
		add("displacement collapsed to a point", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s;
		s.AddToTail(Side({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, "materials/a.zmat"));
		Displace(s[0], 3, 4, Vector(1, 2, 3));
		add("displaced side shrunk to a point", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s;
		s.AddToTail(Side({{0, 0, 0}, {32, 0, 0}, {32, 32, 0}}, "materials/a.zmat"));
		Displace(s[0], 2, 3, Vector(nan, nan, nan));
		// Displace sets the start from the first vertex, so the NaN start has to be written after
		// that call or it would be overwritten.
		s[0].m_vDisplacementStart = Vector(nan, nan, nan);
		add("displaced triangle of samples not a number", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 32);
		// The second and third corners of the top are now both (32, 0, 32). All its samples lie at
		// (5, 5, 40), 8 units above the plane of the top.
		s[1].m_Vertices[2].m_vPosition = s[1].m_Vertices[1].m_vPosition;
		Displace(s[1], 2, 4, Vector(5, 5, 40));
		add("displaced box top with two coincident corners", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s;
		std::vector<Vector> ring;
		// 200 steps of 0.0314159 radians make one full turn, so the ring closes without its first
		// corner being given twice.
		for (int i = 0; i < 200; ++i)
			ring.push_back(Vector(64.0f * std::cos(i * 0.0314159f), 64.0f * std::sin(i * 0.0314159f), 0.0f));
		s.AddToTail(Side(ring, "materials/a.zmat"));
		ring.clear();
		// Seventy corners on the x axis: a long outline that has no area anywhere.
		for (int i = 0; i < 70; ++i)
			ring.push_back(Vector(float(i), 0.0f, 0.0f));
		s.AddToTail(Side(ring, "materials/a.zmat"));
		add("long ring and a long line", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 32);
		s.AddToTail(s[2]);
		add("side given twice", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 32);
		// The reversed loop is written to a copy and read from s[4], since reversing in place from
		// the same array would read corners already overwritten.
		TexturePlanePolygon_t back = s[4];
		for (int i = 0; i < back.m_Vertices.Count(); ++i)
			back.m_Vertices[i] = s[4].m_Vertices[back.m_Vertices.Count() - 1 - i];
		s.AddToTail(back);
		add("side given again facing the other way", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s = Box(Vector(0, 0, 0), 32);
		s.AddToTail(s[0]);
		s.AddToTail(s[0]);
		add("side given three times", s);
	}
	{
		CUtlVector<TexturePlanePolygon_t> s;
		std::vector<Vector> ring;
		for (int i = 0; i < 5000; ++i)
			ring.push_back(Vector(4096.0f * std::cos(i * 0.00125664f), 4096.0f * std::sin(i * 0.00125664f), 0.0f));
		s.AddToTail(Side(ring, "materials/a.zmat"));
		// Reversing the ring gives the upper disc the opposite winding to the lower one, which
		// runs anticlockwise seen from above.
		std::reverse(ring.begin(), ring.end());
		for (Vector& p : ring)
			p.z = 64.0f;
		s.AddToTail(Side(ring, "materials/a.zmat"));
		add("disc of five thousand corners", s);
	}
	return cases;
}
} // namespace DegenerateBrushTest

namespace
{
using namespace DegenerateBrushTest;
using namespace DravikMeshTest;

// Looks at positions and texture coordinates of the sides and of their displacement samples, not
// at m_vDisplacementStart. The one case with a NaN start has NaN samples too, so it is still told
// apart.
bool SidesAreFinite(const CUtlVector<TexturePlanePolygon_t>& sides)
{
	auto finite = [](const TexturePlaneVertex_t& v) {
		return std::isfinite(v.m_vPosition.x) && std::isfinite(v.m_vPosition.y) && std::isfinite(v.m_vPosition.z) &&
			std::isfinite(v.m_vTexcoord.x) && std::isfinite(v.m_vTexcoord.y);
	};
	for (const TexturePlanePolygon_t& side : sides)
	{
		for (const TexturePlaneVertex_t& v : side.m_Vertices)
		{
			if (!finite(v))
				return false;
		}
		for (const DisplacementCorner_t& corner : side.m_DisplacementCorners)
		{
			for (const TexturePlaneVertex_t& v : corner)
			{
				if (!finite(v))
					return false;
			}
		}
	}
	return true;
}

// Names of the attributes below root (its element tree walked) that hold a value which is not finite.
void CollectNonFiniteAttributes(const CDmElement* element, std::vector<const CDmElement*>& visited,
	std::vector<std::string>& out)
{
	// An element can be reached by more than one attribute, or refer back to one above it. The
	// visited list keeps it from being reported twice and ends the walk on a cycle; a null element
	// ends it as well.
	if (!element || std::find(visited.begin(), visited.end(), element) != visited.end())
		return;
	visited.push_back(element);
	auto finite = [](const float* values, int n) {
		for (int i = 0; i < n; ++i)
		{
			if (!std::isfinite(values[i]))
				return false;
		}
		return true;
	};
	for (const CDmAttribute* a = element->FirstAttribute(); a; a = a->NextAttribute())
	{
		bool bFinite = true;
		switch (a->GetType())
		{
		case AT_ELEMENT: CollectNonFiniteAttributes(a->GetValueElement(), visited, out); break;
		case AT_ELEMENT_ARRAY:
		{
			const CUtlVector<DmElementHandle_t>& handles = CDmArrayRef<DmElementHandle_t>(const_cast<CDmAttribute*>(a)).Get();
			for (const DmElementHandle_t& h : handles)
				CollectNonFiniteAttributes(g_pDataModel->GetElement(h), visited, out);
			break;
		}
		case AT_FLOAT: bFinite = std::isfinite(a->GetValue<float>()); break;
		case AT_FLOAT_ARRAY:
		{
			const CUtlVector<float>& v = CDmArrayRef<float>(const_cast<CDmAttribute*>(a)).Get();
			bFinite = finite(v.Base(), v.Count());
			break;
		}
		case AT_VECTOR2_ARRAY:
		{
			const CUtlVector<Vector2D>& v = CDmArrayRef<Vector2D>(const_cast<CDmAttribute*>(a)).Get();
			// The array is read as one run of floats, which relies on the vectors being packed: 3
			// entries are 6 values here. The cases below do the same with 3 and 4 floats an entry.
			bFinite = finite(&v.Base()->x, 2 * v.Count());
			break;
		}
		case AT_VECTOR3_ARRAY:
		{
			const CUtlVector<Vector>& v = CDmArrayRef<Vector>(const_cast<CDmAttribute*>(a)).Get();
			bFinite = finite(&v.Base()->x, 3 * v.Count());
			break;
		}
		case AT_VECTOR4_ARRAY:
		{
			const CUtlVector<Vector4D>& v = CDmArrayRef<Vector4D>(const_cast<CDmAttribute*>(a)).Get();
			bFinite = finite(&v.Base()->x, 4 * v.Count());
			break;
		}
		// Attributes of any other type, single vectors among them, are passed over and never
		// reported.
		default: break;
		}
		// One entry per attribute however many of its values are bad, named by element type and
		// attribute so that a failure tells where to look.
		if (!bFinite)
			out.push_back(std::string(element->GetTypeString()) + "." + a->GetName());
	}
}

// Nodes are listed in m_Nodes as soon as they are made, so TearDown destroys them even when a
// failed assertion ends a test early.
class MapMeshDegenerateBrushTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		// The tests read the builder's records back through g_pDmxFileIO, which needs the
		// encodings registered first.
		InstallDmxEncodings();
	}

	void TearDown() override
	{
		// The nodes go before the base class takes down the world they were made in.
		for (CMapMesh* node : m_Nodes)
			g_pDataModel->DestroyElement(node->GetHandle());
		MapWorldTest::TearDown();
	}

	// The converter's calls for one brush.
	CMapMesh* Convert(const CUtlVector<TexturePlanePolygon_t>& sides, int nFlags)
	{
		CMapMesh* node = CreateMapMesh(DMFILEID_INVALID, "brush", __FILE__, __LINE__);
		// ASSERT_NE returns without a value and so cannot be used in a function that returns a
		// pointer. The failure is recorded here and the null passed on for the caller to assert.
		EXPECT_NE(node, nullptr);
		if (!node)
			return nullptr;
		m_Nodes.push_back(node);
		node->GetMesh().SetLoadMaterials(false);
		// The clean-up comes before the pivot move, so the pivot is centred on the mesh without
		// the faces that were removed.
		node->ConstructFromTexturePlanePolygons(sides, nFlags);
		node->RemoveBadFaces();
		node->CenterPivotOnMesh();
		return node;
	}

	// Plain pointers that TearDown resolves to handles: a test must not destroy a listed node
	// itself.
	std::vector<CMapMesh*> m_Nodes;
};

TEST_F(MapMeshDegenerateBrushTest, DegenerateSidesLeaveOnlyFacesThatTriangulate)
{
	for (const Case_t& c : Cases())
	{
		SCOPED_TRACE(c.m_pszName);
		// Every case is built twice, the second time with the tint and second blend flags added,
		// so the damaged sides also pass through the code for those.
		for (int nFlags : {MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD,
				 MAPMESH_CONSTRUCT_TINT | MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_BLEND1 | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD})
		{
			CMapMesh* node = Convert(c.m_Sides, nFlags);
			ASSERT_NE(node, nullptr);
			const CDravikPolyMesh& mesh = node->GetMesh();
			// A mesh left with no faces passes, as the loop then has nothing to check; a case may
			// lose all its sides.
			for (FaceHandle_t h = mesh.GetFirstFace(); mesh.m_Topology.IsFaceHandleValid(h); h = mesh.GetNextFace(h))
				EXPECT_TRUE(CanTriangulateFace(mesh, h));
			CUtlVector<BuilderMeshRecord_t> records;
			EXPECT_TRUE(node->ConvertMeshForBuilder(0, 0, &records));
			// One record is expected even if no face is left. This is an assertion because
			// records[0] is read next.
			ASSERT_EQ(records.Count(), 1);
			// From finite sides the builder reads no value that is not a number or infinite (sides that carry such
			// values are only required not to bring the build down).
			CUtlBuffer buffer;
			buffer.CopyBuffer(records[0].m_MeshData);
			DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
			ASSERT_TRUE(g_pDmxFileIO->Unserialize(buffer, nullptr, nullptr, nullptr, nullptr, CR_FORCE_COPY, &hRoot));
			CDmElement* root = g_pDataModel->GetElement(hRoot);
			ASSERT_NE(root, nullptr);
			std::vector<const CDmElement*> visited;
			std::vector<std::string> nonFinite;
			CollectNonFiniteAttributes(root, visited, nonFinite);
			// Bad values are collected for every case but count as failures only for finite input.
			// For "corner not a number" the list is dropped.
			if (SidesAreFinite(c.m_Sides))
			{
				for (const std::string& name : nonFinite)
					ADD_FAILURE() << name;
			}
			// The tree read back belongs to this round and is destroyed after the walk, since
			// visited holds plain pointers into it.
			root->DestroyElementTree();
		}
	}
}

// Meshes made face by face (not through the brush build) with faces of no area: the builder's copy, a geometry
// query, the render batches and the bounds all take them without a value that is not a number or infinite.
TEST_F(MapMeshDegenerateBrushTest, FacesOfNoAreaGiveOnlyFiniteValues)
{
	// m_Faces holds one list of corners per face, as indices into m_Positions.
	struct AreaCase_t
	{
		const char* m_pszName;
		std::vector<Vector> m_Positions;
		std::vector<std::vector<int>> m_Faces;
	};
	const std::vector<Vector> quad = {{0, 0, 0}, {32, 0, 0}, {32, 32, 0}, {0, 32, 0}};
	// The quad takes indices 0 to 3, so the extra positions start at 4, which the face lists below
	// count on.
	auto with = [&quad](std::vector<Vector> extra) {
		std::vector<Vector> all = quad;
		all.insert(all.end(), extra.begin(), extra.end());
		return all;
	};
	// The thin triangle is 32 long and 1e-7 high, an area of about 1.6e-6: tiny but not exactly
	// zero, unlike the triangle on a line.
	const AreaCase_t cases[] = {
		{"no faces", {}, {}},
		{"triangle on a line beside a quad", with({{0, 0, 8}, {16, 0, 8}, {32, 0, 8}}), {{0, 1, 2, 3}, {4, 5, 6}}},
		{"quad shrunk to a point beside a quad", with({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}),
			{{0, 1, 2, 3}, {4, 5, 6, 7}}},
		{"triangle thinner than rounding beside a quad", with({{0, 0, 8}, {32, 0, 8}, {16, 1e-7f, 8}}),
			{{0, 1, 2, 3}, {4, 5, 6}}},
		{"only faces of no area", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}},
			{{0, 1, 2}, {3, 4, 5}}},
	};
	auto finite = [](const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
	for (const AreaCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CMapMesh* node = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
		ASSERT_NE(node, nullptr);
		m_Nodes.push_back(node);
		CDravikPolyMesh& mesh = node->GetMesh();
		mesh.SetLoadMaterials(false);
		Built_t built = Build(mesh, c.m_Positions, c.m_Faces);
		mesh.AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), "materials/a.zmat");
		// A face of no area has no direction of its own, so scaling its normal to unit length is
		// where a NaN could enter the data checked below.
		mesh.ComputeAllNormals();
		// Counted before the conversion, to show afterwards that the conversion took no face from
		// the node's mesh.
		const int nFaces = mesh.GetFaceCount();

		CUtlVector<BuilderMeshRecord_t> records;
		EXPECT_TRUE(node->ConvertMeshForBuilder(0, 0, &records));
		ASSERT_EQ(records.Count(), 1);
		CUtlBuffer buffer;
		buffer.CopyBuffer(records[0].m_MeshData);
		DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
		ASSERT_TRUE(g_pDmxFileIO->Unserialize(buffer, nullptr, nullptr, nullptr, nullptr, CR_FORCE_COPY, &hRoot));
		CDmElement* root = g_pDataModel->GetElement(hRoot);
		ASSERT_NE(root, nullptr);
		std::vector<const CDmElement*> visited;
		std::vector<std::string> nonFinite;
		CollectNonFiniteAttributes(root, visited, nonFinite);
		for (const std::string& name : nonFinite)
			ADD_FAILURE() << name;
		root->DestroyElementTree();
		// The builder's copy is cleaned; the node's own mesh keeps every face.
		EXPECT_EQ(mesh.GetFaceCount(), nFaces);

		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		CUtlVector<Vector> positions, normals;
		CUtlVector<GatheredCornerData_t> corners;
		// The query box reaches 100 units each way and no corner lies beyond 32, so no face is
		// left out for its place.
		node->GatherMeshGeometry(Vector(-100, -100, -100), Vector(100, 100, 100), MAPMESH_GATHER_CONTRIBUTES, identity,
			nullptr, &positions, &normals, &corners, nullptr);
		EXPECT_EQ(normals.Count(), positions.Count());
		for (int i = 0; i < positions.Count(); ++i)
		{
			EXPECT_TRUE(finite(positions[i])) << i;
			EXPECT_TRUE(finite(normals[i])) << i;
		}

		node->UpdateRenderData();
		// The bounds must be finite for the mesh without faces too, so a box left at infinite
		// start values would fail here.
		BoundingBox_t parentBox, meshBox;
		node->ComputeOwnBounds(parentBox, meshBox);
		EXPECT_TRUE(finite(parentBox.m_vMinBounds) && finite(parentBox.m_vMaxBounds));
		EXPECT_TRUE(finite(meshBox.m_vMinBounds) && finite(meshBox.m_vMaxBounds));
		// The converter centres every brush's pivot.
		node->CenterPivotOnMesh();
		EXPECT_TRUE(finite(node->GetOrigin()));
		// Without vertices this loop does not run, and the finite origin is all that is asked of
		// the pivot move.
		for (VertexHandle_t h = mesh.m_Topology.GetFirstVertex(); mesh.m_Topology.IsVertexValid(h);
			 h = mesh.m_Topology.GetNextVertex(h))
		{
			EXPECT_TRUE(finite(Position(mesh, h)));
		}
	}
}
} // namespace

namespace DegenerateBrushFarOutTest
{
using DravikMeshTest::Build;
using DravikMeshTest::Position;

// Keeps no list of nodes, so the test destroys each node itself.
class MapMeshFarOutPivotTest : public MapWorldTest
{
};

// A mesh far out along an axis (finite corners near the end of a float's range, as extreme displacement distances
// of a damaged old map give) has its pivot centred on a middle that is a number, and its corners stay where they were.
TEST_F(MapMeshFarOutPivotTest, AMeshNearTheEndOfTheFloatRangeTakesAPivotThatIsANumber)
{
	// A float ends near 3.4e38. Adding two corners, 3.0e38 + 3.2e38, already overflows to
	// infinity, so a middle found by summing first and dividing afterwards would not be a number
	// that can be used.
	const Vector corners[] = {{3.0e38f, 0, 0}, {0, -3.2e38f, 0}, {0, 0, 3.0e38f}};
	for (const Vector& corner : corners)
	{
		SCOPED_TRACE(testing::Message() << corner.x << " " << corner.y << " " << corner.z);
		CMapMesh* node = CreateMapMesh(DMFILEID_INVALID, "far", __FILE__, __LINE__);
		ASSERT_NE(node, nullptr);
		CDravikPolyMesh& mesh = node->GetMesh();
		mesh.SetLoadMaterials(false);
		// The size keeps every corner in range: 3.0e38 becomes 3.2e38 and -3.2e38 becomes -3.0e38.
		const Vector size(2.0e37f, 2.0e37f, 2.0e37f);
		const std::vector<Vector> positions = {corner, corner + Vector(size.x, 0, 0), corner + size,
			corner + Vector(0, size.y, size.z)};
		Build(mesh, positions, {{0, 1, 2, 3}});
		node->CenterPivotOnMesh();
		const Vector origin = node->GetOrigin();
		EXPECT_TRUE(std::isfinite(origin.x) && std::isfinite(origin.y) && std::isfinite(origin.z));
		// The corners, moved back by the new pivot, are where they were built (to a float step at that size).
		int i = 0;
		// The index i pairs each vertex with the position it was built from, which relies on the
		// topology walking the vertices in the order Build was given them.
		for (VertexHandle_t h = mesh.m_Topology.GetFirstVertex(); mesh.m_Topology.IsVertexValid(h);
			 h = mesh.m_Topology.GetNextVertex(h), ++i)
		{
			const Vector p = Position(mesh, h) + origin;
			// Both sides are divided by 1e37 so that the tolerance is readable: 3.2e38 is compared
			// as 32, and 1e-3 stands for 1e34, some hundreds of float steps at that size.
			for (int a = 0; a < 3; ++a)
				EXPECT_NEAR(p[a] / 1e37f, positions[size_t(i)][a] / 1e37f, 1e-3f) << i << " " << a;
		}
		// Without this count a mesh that had lost vertices would pass, as the loop checks only
		// those it finds.
		EXPECT_EQ(i, 4);
		g_pDataModel->DestroyElement(node->GetHandle());
	}
}
} // namespace DegenerateBrushFarOutTest
