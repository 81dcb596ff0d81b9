// Brush meshes whose build leaves its normals, tangents and ray-trace data for later: built the converter's way they
// end exactly as when every step's refresh is made at once (forced by handing the mesh out after each step), and a
// read or a write between the steps sees or keeps the data the build's refresh would have made.
#include "maptestfixture.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polymeshraytracedata.h>
#include <raytrace/raytrace.h>

#include <cstring>
#include <string>
#include <vector>

namespace DeferredRefreshTest
{
TexturePlanePolygon_t Side(const std::vector<Vector>& corners, const char* pszMaterial)
{
	TexturePlanePolygon_t polygon;
	polygon.m_Material = pszMaterial;
	for (const Vector& p : corners)
	{
		TexturePlaneVertex_t& v = polygon.m_Vertices[polygon.m_Vertices.AddToTail()];
		v.m_vPosition = p;
		v.m_vTexcoord = Vector2D(p.x / 128.0f + p.z / 256.0f, p.y / 128.0f - p.z / 64.0f);
	}
	return polygon;
}

// A box brush from o with the given extents, sides wound outwards, the top in its own material.
CUtlVector<TexturePlanePolygon_t> Box(const Vector& o, const Vector& size)
{
	auto P = [&](int i) {
		return Vector(o.x + (i & 1 ? size.x : 0), o.y + (i & 2 ? size.y : 0), o.z + (i & 4 ? size.z : 0));
	};
	const int loops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	CUtlVector<TexturePlanePolygon_t> sides;
	for (int f = 0; f < 6; ++f)
	{
		const char* pszMaterial = f == 1 ? "materials/ground/grass.zmat" : "materials/brick/wall.zmat";
		sides.AddToTail(Side({P(loops[f][0]), P(loops[f][1]), P(loops[f][2]), P(loops[f][3])}, pszMaterial));
	}
	return sides;
}

// A wedge: two triangles and three quads.
CUtlVector<TexturePlanePolygon_t> Wedge(const Vector& o)
{
	const Vector a = o, b = o + Vector(96, 0, 0), c = o + Vector(0, 48, 0);
	const Vector d = a + Vector(0, 0, 40), e = b + Vector(0, 0, 40), f = c + Vector(0, 0, 40);
	CUtlVector<TexturePlanePolygon_t> sides;
	sides.AddToTail(Side({a, c, b}, "materials/brick/wall.zmat"));
	sides.AddToTail(Side({d, e, f}, "materials/ground/grass.zmat"));
	sides.AddToTail(Side({a, b, e, d}, "materials/brick/wall.zmat"));
	sides.AddToTail(Side({b, c, f, e}, "materials/brick/wall.zmat"));
	sides.AddToTail(Side({c, a, d, f}, "materials/brick/wall.zmat"));
	return sides;
}

// A box with a seventh side that cannot be triangulated (its corners on one line): the bad-face clean-up removes it.
CUtlVector<TexturePlanePolygon_t> BoxWithBadSide(const Vector& o)
{
	CUtlVector<TexturePlanePolygon_t> sides = Box(o, Vector(64, 64, 64));
	sides.AddToTail(Side({o + Vector(200, 0, 0), o + Vector(210, 0, 0), o + Vector(220, 0, 0)}, "materials/brick/wall.zmat"));
	return sides;
}

struct Shape_t
{
	const char* m_pszName;
	CUtlVector<TexturePlanePolygon_t> m_Sides;
	bool m_bBadSide = false;
};

std::vector<Shape_t> Shapes()
{
	std::vector<Shape_t> shapes;
	shapes.push_back({"box off the origin", Box(Vector(80, 160, 0), Vector(64, 64, 64))});
	// Already centred: the pivot move does not move a vertex.
	shapes.push_back({"box centred on the origin", Box(Vector(-32, -16, -8), Vector(64, 32, 16))});
	shapes.push_back({"flat slab far out", Box(Vector(14080.5f, -9216.25f, 512), Vector(256, 8, 1))});
	shapes.push_back({"wedge", Wedge(Vector(-300, 40, 12))});
	shapes.push_back({"box with a side that goes", BoxWithBadSide(Vector(8, 8, 8)), true});
	return shapes;
}

void Append(std::string& out, const void* p, size_t n)
{
	out.append(static_cast<const char*>(p), n);
}

template <class T>
void AppendStreams(std::string& out, const PolygonMeshTypedStreams_t<T>& block)
{
	for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
	{
		if (block.m_bUsed[s])
			Append(out, block.m_Values[s].Base(), sizeof(T) * size_t(block.m_Values[s].Count()));
	}
}

void AppendData(std::string& out, const CPolygonMeshComponentData& data)
{
	AppendStreams(out, data.m_Floats);
	AppendStreams(out, data.m_Vec2);
	AppendStreams(out, data.m_Vec3);
	AppendStreams(out, data.m_Vec4);
	AppendStreams(out, data.m_Ints);
}

// Every stream value of the node's mesh, its origin and the triangles of its ray-trace environment, as bytes.
std::string State(CMapMesh* node)
{
	std::string out;
	const Vector origin = node->GetOrigin();
	Append(out, &origin, sizeof(origin));
	const CDravikPolyMesh& mesh = node->GetMesh();
	AppendData(out, mesh.GetVertexData());
	AppendData(out, mesh.GetFaceVertexData());
	AppendData(out, mesh.GetEdgeData());
	AppendData(out, mesh.GetFaceData());
	out += "|rt|";
	if (RayTracingEnvironment* env = node->GetRaytraceGeometry())
	{
		const int n = env->GetTriangleCount();
		Append(out, &n, sizeof(n));
		Append(out, env->m_TriangleCorners.Base(), sizeof(env->m_TriangleCorners[0]) * size_t(env->m_TriangleCorners.Count()));
	}
	return out;
}

const Vector* CornerValues(const CDravikPolyMesh& mesh, PolygonMeshStandardAttribute_t attribute)
{
	const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	return corners.GetStreamValues<Vector>(corners.GetStreamTable().GetStandardStream(attribute));
}

} // namespace DeferredRefreshTest

namespace
{
using namespace DeferredRefreshTest;

class MapMeshDeferredRefreshTest : public MapWorldTest
{
protected:
	void TearDown() override
	{
		for (CMapMesh* node : m_Nodes)
			g_pDataModel->DestroyElement(node->GetHandle());
		MapWorldTest::TearDown();
	}

	CMapMesh* Construct(const CUtlVector<TexturePlanePolygon_t>& sides)
	{
		CMapMesh* node = CreateMapMesh(DMFILEID_INVALID, "brush", __FILE__, __LINE__);
		EXPECT_NE(node, nullptr);
		if (!node)
			return nullptr;
		m_Nodes.push_back(node);
		node->GetMesh().SetLoadMaterials(false);
		node->ConstructFromTexturePlanePolygons(sides, MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
		return node;
	}

	std::vector<CMapMesh*> m_Nodes;
};

TEST_F(MapMeshDeferredRefreshTest, ConverterStepsEndAsWithEveryRefreshMadeAtOnce)
{
	for (const Shape_t& shape : Shapes())
	{
		SCOPED_TRACE(shape.m_pszName);
		// The converter's calls, the mesh handed out only at the end.
		CMapMesh* deferred = Construct(shape.m_Sides);
		ASSERT_NE(deferred, nullptr);
		deferred->RemoveBadFaces();
		deferred->CenterPivotOnMesh();
		// The same calls, the mesh handed out after each: every refresh is made when its step ends.
		CMapMesh* prompt = Construct(shape.m_Sides);
		ASSERT_NE(prompt, nullptr);
		prompt->GetMesh();
		prompt->RemoveBadFaces();
		prompt->GetMesh();
		prompt->CenterPivotOnMesh();

		const std::string expected = State(prompt);
		EXPECT_TRUE(State(deferred) == expected);
		EXPECT_GT(deferred->GetMesh().GetFaceCount(), 0);
		EXPECT_GT(deferred->GetRaytraceGeometry()->GetTriangleCount(), 0);
	}
}

TEST_F(MapMeshDeferredRefreshTest, TheBuildAndThePivotMoveTraceTheMeshOnce)
{
	// Built the converter's way, the brush's ray-trace data is made by the pivot move alone; handed out after the
	// build, it is made there too.
	const CUtlVector<TexturePlanePolygon_t> sides = Box(Vector(80, 160, 0), Vector(64, 64, 64));
	CMapMesh* deferred = Construct(sides);
	ASSERT_NE(deferred, nullptr);
	deferred->RemoveBadFaces();
	deferred->CenterPivotOnMesh();
	CMapMesh* prompt = Construct(sides);
	ASSERT_NE(prompt, nullptr);
	prompt->GetMesh();
	prompt->RemoveBadFaces();
	prompt->CenterPivotOnMesh();
	for (CMapMesh* node : {deferred, prompt})
		ASSERT_NE(node->GetMesh().m_pRayTraceData, nullptr);
	EXPECT_EQ(deferred->GetMesh().m_pRayTraceData->GetBuildCount(), 1);
	EXPECT_EQ(prompt->GetMesh().m_pRayTraceData->GetBuildCount(), 2);
}

TEST_F(MapMeshDeferredRefreshTest, ConverterOrderWithThePivotFirstEndsTheSame)
{
	// The solid conversion centres the pivot before the clean-up, an attribute set in between.
	for (const Shape_t& shape : Shapes())
	{
		SCOPED_TRACE(shape.m_pszName);
		CMapMesh* deferred = Construct(shape.m_Sides);
		ASSERT_NE(deferred, nullptr);
		deferred->SetAttributeValueFromString("visexclude", "1");
		deferred->CenterPivotOnMesh();
		deferred->RemoveBadFaces();
		CMapMesh* prompt = Construct(shape.m_Sides);
		ASSERT_NE(prompt, nullptr);
		prompt->GetMesh();
		prompt->SetAttributeValueFromString("visexclude", "1");
		prompt->CenterPivotOnMesh();
		prompt->GetMesh();
		prompt->RemoveBadFaces();
		EXPECT_TRUE(State(deferred) == State(prompt));
	}
}

TEST_F(MapMeshDeferredRefreshTest, ReadsAfterTheBuildSeeItsRefresh)
{
	for (const Shape_t& shape : Shapes())
	{
		SCOPED_TRACE(shape.m_pszName);
		CMapMesh* node = Construct(shape.m_Sides);
		ASSERT_NE(node, nullptr);
		// The corners as handed out, read before anything else could make them.
		const CDravikPolyMesh& mesh = node->GetMesh();
		const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
		const int nCorners = corners.GetElementCount();
		const Vector* pNormals = CornerValues(mesh, PMSA_NORMAL);
		const Vector4D* pTangents =
			corners.GetStreamValues<Vector4D>(corners.GetStreamTable().GetStandardStream(PMSA_TANGENT));
		ASSERT_NE(pNormals, nullptr);
		ASSERT_NE(pTangents, nullptr);
		const std::vector<Vector> stored(pNormals, pNormals + nCorners);
		const std::vector<Vector4D> storedTangents(pTangents, pTangents + nCorners);
		// What a refresh of every corner makes of the positions as they stand.
		CUtlVector<Vector> normals;
		CUtlVector<Vector4D> tangents;
		const CPolygonMeshComponentData& vertices = mesh.GetVertexData();
		const Vector* pPositions = vertices.GetStreamValues<Vector>(vertices.GetStreamTable().GetStandardStream(PMSA_POSITION));
		ASSERT_TRUE(mesh.ComputeNormalsAndTangentsForPositions(pPositions, vertices.GetElementCount(), normals, tangents));
		ASSERT_EQ(normals.Count(), nCorners);
		EXPECT_EQ(std::memcmp(stored.data(), normals.Base(), sizeof(Vector) * size_t(nCorners)), 0);
		EXPECT_EQ(std::memcmp(storedTangents.data(), tangents.Base(), sizeof(Vector4D) * size_t(nCorners)), 0);
		if (shape.m_bBadSide)
			continue;
		for (int i = 0; i < nCorners; ++i)
			EXPECT_NEAR(stored[size_t(i)].Length(), 1.0f, 1e-4f) << i;

		// The trace sees the built triangles, two per quad and one per triangle.
		int nExpected = 0;
		for (FaceHandle_t hFace = mesh.GetFirstFace(); mesh.m_Topology.IsFaceHandleValid(hFace); hFace = mesh.GetNextFace(hFace))
			nExpected += mesh.GetFaceVertexCount(hFace) - 2;
		RayTracingEnvironment* env = node->GetRaytraceGeometry();
		ASSERT_NE(env, nullptr);
		EXPECT_EQ(env->GetTriangleCount(), nExpected);
	}
}

TEST_F(MapMeshDeferredRefreshTest, AWriteAfterTheBuildKeepsTheNormalsOfTheBuild)
{
	// A write outside any edit refreshes nothing: the normals stay those of the build, also for a mesh whose
	// reference was taken before the build.
	const CUtlVector<TexturePlanePolygon_t> sides = Box(Vector(0, 0, 0), Vector(64, 64, 64));
	auto moveFirstVertex = [](CDravikPolyMesh& mesh) {
		const PolygonMeshStreamId_t id = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
		void* pValues = nullptr;
		ASSERT_TRUE(mesh.BeginStreamWrite(mesh.m_VertexData, id, &pValues));
		static_cast<Vector*>(pValues)[0] += Vector(5, -7, 11);
		mesh.EndStreamWrite(mesh.m_VertexData, id);
	};

	CMapMesh* prompt = Construct(sides);
	ASSERT_NE(prompt, nullptr);
	moveFirstVertex(prompt->GetMesh());

	CMapMesh* held = CreateMapMesh(DMFILEID_INVALID, "brush", __FILE__, __LINE__);
	ASSERT_NE(held, nullptr);
	m_Nodes.push_back(held);
	CDravikPolyMesh& mesh = held->GetMesh();
	mesh.SetLoadMaterials(false);
	held->ConstructFromTexturePlanePolygons(sides, MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
	moveFirstVertex(mesh);

	EXPECT_TRUE(State(held) == State(prompt));
}

TEST_F(MapMeshDeferredRefreshTest, AnEditAfterTheBuildStartsFromItsRefresh)
{
	// An edit of one vertex refreshes the faces around it only: the other faces keep the build's data. The vertex is
	// found through a reference taken before the build, so nothing but the edit hands the mesh out.
	const CUtlVector<TexturePlanePolygon_t> sides = Wedge(Vector(10, 20, 30));
	auto moveOneVertex = [](CMapMesh* node, const CDravikPolyMesh& mesh) {
		PolygonMeshHandleList_t vertices;
		mesh.GetTopology().GetAllVertices(vertices);
		vertices.SetCount(1);
		matrix3x4_t shift;
		SetIdentityMatrix3x4(shift);
		shift[2][3] = 9.0f;
		node->TransformVertices(vertices, shift, nullptr);
	};
	CMapMesh* prompt = Construct(sides);
	ASSERT_NE(prompt, nullptr);
	moveOneVertex(prompt, prompt->GetMesh());
	prompt->CenterPivotOnMesh();

	CMapMesh* held = CreateMapMesh(DMFILEID_INVALID, "brush", __FILE__, __LINE__);
	ASSERT_NE(held, nullptr);
	m_Nodes.push_back(held);
	const CDravikPolyMesh& mesh = held->GetMesh();
	held->GetMesh().SetLoadMaterials(false);
	held->ConstructFromTexturePlanePolygons(sides, MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
	moveOneVertex(held, mesh);
	held->CenterPivotOnMesh();

	EXPECT_TRUE(State(held) == State(prompt));
}

// The face data's change counters, which the ray-trace stamp and the edit records read.
std::vector<uint64> FaceCounters(CMapMesh* node)
{
	const CPolygonMeshComponentData& faces = node->GetMesh().GetFaceData();
	return {faces.GetChangeCounter(0), faces.GetChangeCounter(1), faces.GetChangeCounter(2), faces.GetChangeCounter(3)};
}

TEST_F(MapMeshDeferredRefreshTest, TheTextureAxisFitOfTheBuildEndsAsWhenMadeAtOnce)
{
	// The build's fit of every face's texture axes waits for the pivot move. A move that locks the textures refits
	// them; one that does not (an override edit without the component lock) projects the texture coordinates from
	// them, so the build's axes must be the ones it reads. Each way the mesh and its counters end as when the fit is
	// made at the build's close (forced by handing the mesh out).
	for (const int nOverride : {0, 2})
	{
		for (const Shape_t& shape : Shapes())
		{
			SCOPED_TRACE(std::string(shape.m_pszName) + (nOverride ? ", textures not locked" : ", textures locked"));
			CMapMesh* deferred = Construct(shape.m_Sides);
			ASSERT_NE(deferred, nullptr);
			deferred->SetEditOverrideFlag(nOverride);
			deferred->RemoveBadFaces();
			deferred->CenterPivotOnMesh();
			CMapMesh* prompt = Construct(shape.m_Sides);
			ASSERT_NE(prompt, nullptr);
			prompt->GetMesh();
			prompt->SetEditOverrideFlag(nOverride);
			prompt->RemoveBadFaces();
			prompt->CenterPivotOnMesh();
			EXPECT_TRUE(State(deferred) == State(prompt));
			EXPECT_EQ(FaceCounters(deferred), FaceCounters(prompt));
		}
	}
}

TEST_F(MapMeshDeferredRefreshTest, AReadOfTheAxesAfterTheBuildSeesTheBuildsFit)
{
	// Read through the mesh's own query right after the build, by a reference taken before it (so nothing else hands
	// the mesh out), the axes are those a fit of every face makes of the build's positions and texture coordinates.
	for (const Shape_t& shape : Shapes())
	{
		SCOPED_TRACE(shape.m_pszName);
		CMapMesh* node = CreateMapMesh(DMFILEID_INVALID, "brush", __FILE__, __LINE__);
		ASSERT_NE(node, nullptr);
		m_Nodes.push_back(node);
		CDravikPolyMesh& mesh = node->GetMesh();
		mesh.SetLoadMaterials(false);
		node->ConstructFromTexturePlanePolygons(shape.m_Sides, MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
		PolygonMeshHandleList_t faces;
		mesh.m_Topology.GetAllFaces(faces);
		ASSERT_GT(faces.Count(), 0);
		// Each face's u axis, v axis and scale, in face order.
		const auto faceParameters = [&]() {
			std::vector<Vector4D> out;
			for (const FaceHandle_t& hFace : faces)
			{
				Vector4D u(0, 0, 0, 0), v(0, 0, 0, 0);
				Vector2D scale(0, 0);
				mesh.GetFaceTextureParameters(hFace, 0, &u, &v, &scale);
				out.insert(out.end(), {u, v, Vector4D(scale.x, scale.y, 0, 0)});
			}
			return out;
		};
		const std::vector<Vector4D> read = faceParameters();
		matrix3x4_t local;
		node->GetLocalMatrix(local);
		mesh.FitTextureAxesToTexcoords(faces.Base(), faces.Count(), local);
		const std::vector<Vector4D> refit = faceParameters();
		for (size_t i = 0; i < refit.size(); i += 3)
			EXPECT_GT(Vector(refit[i].x, refit[i].y, refit[i].z).Length(), 0.0f);
		ASSERT_EQ(read.size(), refit.size());
		EXPECT_EQ(std::memcmp(read.data(), refit.data(), sizeof(Vector4D) * read.size()), 0);
	}
}
} // namespace
