// One edit notification of the editor mesh over a generated 100,000-face mesh (a rolling grid of textured quads):
// every face marked as moved, the edit's close recomputing the corner normals, and a listener standing in for the
// mesh node that recomputes the tangents and fits the texture axes of the changed faces. Beside it, in the same
// run, the floor doing the same work with plain arrays: the same polygons cut by TriangulatePolygon, face normals
// summed into their vertices and normalised per corner, texture tangents summed and made orthogonal per corner, and
// each face's texture axes, shifts and scales solved from its corners.
// Then three growth checks at several sizes: the corner tangents of one face of many corners, faces made one at a
// time over new vertices, and the normals or tangents round one face of a large mesh.
#include <benchmark/benchmark.h>

#include <mapdoclib/meshes/dravikmeshchangelistener.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/triangulatepolygon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kColumns = 400;
constexpr int kRows = 250; // 100,000 quads

// What the mesh node does when an edit of its mesh finished: tangents and texture axes of the changed faces.
class CNodeStandIn final : public IDravikMeshChangeListener
{
public:
	explicit CNodeStandIn(CDravikPolyMesh& mesh) : m_Mesh(mesh) { SetIdentityMatrix3x4(m_Transform); }
	void OnMeshEditStarted(CPolygonMeshEditRecord&) override {}
	void OnMeshChanged(CPolygonMeshEditRecord& record) override
	{
		record.GetChangedFaces(m_Faces);
		m_Mesh.ComputeTangentsForFaces(m_Faces.Base(), m_Faces.Count());
		m_Mesh.FitTextureAxesToTexcoords(m_Faces.Base(), m_Faces.Count(), m_Transform);
	}
	void OnMeshMaterialsChanged() override {}

private:
	CDravikPolyMesh& m_Mesh;
	matrix3x4_t m_Transform;
	CUtlVector<FaceHandle_t> m_Faces;
};

struct GeneratedMesh_t
{
	CDravikPolyMesh m_Mesh;
	std::vector<std::vector<Vector>> m_Polygons; // the same faces as plain point loops
	std::vector<std::vector<int>> m_PolygonVertices; // each loop's grid vertex numbers
	int m_nGridVertices = 0;

	GeneratedMesh_t()
	{
		m_Mesh.SetLoadMaterials(false);
		m_Mesh.DisableRayTraceData();
		m_Mesh.EnsureStandardStreams();
		m_Mesh.FindOrAddMaterial("materials/dev/floor.zmat");
		const int nGrid = (kColumns + 1) * (kRows + 1);
		m_nGridVertices = nGrid;
		std::vector<VertexHandle_t> vertices(static_cast<size_t>(nGrid));
		m_Mesh.AddVertices(nGrid, vertices.data());
		Vector* pPositions = m_Mesh.m_VertexData.GetStreamValues<Vector>(
		    m_Mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		for (int y = 0; y <= kRows; ++y)
		{
			for (int x = 0; x <= kColumns; ++x)
			{
				const float px = float(x) * 32.0f, py = float(y) * 32.0f;
				pPositions[m_Mesh.GetVertexDataIndex(vertices[size_t(y * (kColumns + 1) + x)])] =
				    Vector(px, py, 8.0f * std::sin(px * 0.01f) * std::cos(py * 0.013f));
			}
		}
		// One edit for the whole build, so building notifies once.
		{
			CPolygonMeshScopedEdit build(&m_Mesh, "Build");
			m_Polygons.reserve(size_t(kColumns) * kRows);
			for (int y = 0; y < kRows; ++y)
			{
				for (int x = 0; x < kColumns; ++x)
				{
					const int v0 = y * (kColumns + 1) + x;
					const VertexHandle_t loop[4] = {vertices[size_t(v0)], vertices[size_t(v0 + 1)],
					                                vertices[size_t(v0 + kColumns + 2)],
					                                vertices[size_t(v0 + kColumns + 1)]};
					FaceHandle_t hFace;
					if (!m_Mesh.AddFace(loop, 4, &hFace, nullptr))
						continue;
					std::vector<Vector> points;
					for (const VertexHandle_t& v : loop)
						points.push_back(pPositions[m_Mesh.GetVertexDataIndex(v)]);
					m_Polygons.push_back(std::move(points));
					m_PolygonVertices.push_back({v0, v0 + 1, v0 + kColumns + 2, v0 + kColumns + 1});
				}
			}
		}
		// World-aligned texture coordinates on every corner, 1 / 128 per unit.
		const PolygonMeshStreamId_t texcoordId =
		    m_Mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
		Vector2D* pTexcoords = m_Mesh.m_FaceVertexData.GetStreamValues<Vector2D>(texcoordId);
		pPositions = m_Mesh.m_VertexData.GetStreamValues<Vector>(
		    m_Mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		for (int i = 0; i < m_Mesh.m_FaceVertexData.GetElementCount(); ++i)
		{
			const HalfEdgeHandle_t hCorner = m_Mesh.m_FaceVertexData.m_Owners[i];
			const Vector& p = pPositions[m_Mesh.GetVertexDataIndex(m_Mesh.GetHalfEdgeVertex(hCorner))];
			pTexcoords[i] = Vector2D(p.x / 128.0f, -p.y / 128.0f);
		}
	}
};

GeneratedMesh_t& Mesh()
{
	static const std::unique_ptr<GeneratedMesh_t> s_pMesh = std::make_unique<GeneratedMesh_t>();
	return *s_pMesh;
}

void BM_EditNotification(benchmark::State& state)
{
	GeneratedMesh_t& generated = Mesh();
	CDravikPolyMesh& mesh = generated.m_Mesh;
	CNodeStandIn node(mesh);
	mesh.SetChangeListener(&node);
	for (auto _ : state)
	{
		CPolygonMeshScopedEdit edit(&mesh, "MoveVertices");
		mesh.MarkAllFacesChanged(4);
	}
	mesh.SetChangeListener(nullptr);
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh.GetFaceCount()));
	state.counters["faces"] = double(mesh.GetFaceCount());
}

// The three parts of the notification alone, over every face.
void BM_EditParts(benchmark::State& state)
{
	GeneratedMesh_t& generated = Mesh();
	CDravikPolyMesh& mesh = generated.m_Mesh;
	CUtlVector<FaceHandle_t> faces;
	for (FaceHandle_t h = mesh.GetTopology().GetFirstFace(); h.HasIndex(); h = mesh.GetTopology().GetNextFace(h))
		faces.AddToTail(h);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (auto _ : state)
	{
		switch (state.range(0))
		{
		case 0:
			mesh.ComputeNormalsForFaces(faces.Base(), faces.Count());
			break;
		case 1:
			mesh.ComputeTangentsForFaces(faces.Base(), faces.Count());
			break;
		default:
			mesh.FitTextureAxesToTexcoords(faces.Base(), faces.Count(), identity);
			break;
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces.Count()));
}

// The texture coordinate the generated mesh gives a point.
Vector2D FloorTexcoord(const Vector& p)
{
	return Vector2D(p.x / 128.0f, -p.y / 128.0f);
}

// Floor: per face a normal and TriangulatePolygon; face normals and texture tangents summed into their vertices, then
// per corner a unit normal and a unit tangent made orthogonal to it with its handedness; per face the texture axes
// solved from the corners (the axis whose dot product with a corner gives its coordinate), with shift and scale.
void BM_TriangulatePolygonFloor(benchmark::State& state)
{
	const GeneratedMesh_t& generated = Mesh();
	const size_t nFaces = generated.m_Polygons.size();
	const size_t nVertices = size_t(generated.m_nGridVertices);
	std::vector<int32> indices(16);
	std::vector<Vector> vertexNormals(nVertices), vertexTangents(nVertices), vertexBitangents(nVertices);
	std::vector<Vector> faceNormals(nFaces);
	std::vector<Vector> cornerNormals;
	std::vector<Vector4D> cornerTangents;
	std::vector<Vector4D> axesU(nFaces), axesV(nFaces);
	std::vector<Vector2D> scales(nFaces);
	size_t nCorners = 0;
	for (const std::vector<Vector>& polygon : generated.m_Polygons)
		nCorners += polygon.size();
	cornerNormals.resize(nCorners);
	cornerTangents.resize(nCorners);
	for (auto _ : state)
	{
		int total = 0;
		std::fill(vertexNormals.begin(), vertexNormals.end(), Vector(0, 0, 0));
		std::fill(vertexTangents.begin(), vertexTangents.end(), Vector(0, 0, 0));
		std::fill(vertexBitangents.begin(), vertexBitangents.end(), Vector(0, 0, 0));
		for (size_t f = 0; f < nFaces; ++f)
		{
			const std::vector<Vector>& polygon = generated.m_Polygons[f];
			const std::vector<int>& loop = generated.m_PolygonVertices[f];
			Vector normal;
			float plane;
			PolygonNormalAndArea(polygon.data(), int(polygon.size()), normal, plane);
			faceNormals[f] = normal;
			total +=
			    TriangulatePolygon(polygon.data(), int(polygon.size()), normal, indices.data(), int(indices.size()));
			// The texture derivatives of the face's first corner triangle.
			const Vector e1 = polygon[1] - polygon[0], e2 = polygon[2] - polygon[0];
			const Vector2D t0 = FloorTexcoord(polygon[0]);
			const Vector2D d1 = FloorTexcoord(polygon[1]) - t0, d2 = FloorTexcoord(polygon[2]) - t0;
			const float det = d1.x * d2.y - d2.x * d1.y;
			const float inv = det != 0.0f ? 1.0f / det : 0.0f;
			const Vector tangent = (e1 * d2.y - e2 * d1.y) * inv;
			const Vector bitangent = (e2 * d1.x - e1 * d2.x) * inv;
			for (int v : loop)
			{
				vertexNormals[size_t(v)] += normal;
				vertexTangents[size_t(v)] += tangent;
				vertexBitangents[size_t(v)] += bitangent;
			}
			// The axes a and b with a . (p - p0) = u - u0 over the two edges and a . n = 0, likewise for v.
			const Vector c1 = CrossProduct(e2, normal), c2 = CrossProduct(normal, e1);
			const float volume = DotProduct(CrossProduct(e1, e2), normal);
			const float invVolume = volume != 0.0f ? 1.0f / volume : 0.0f;
			const Vector u = (c1 * d1.x + c2 * d2.x) * invVolume;
			const Vector w = (c1 * d1.y + c2 * d2.y) * invVolume;
			const float lu = u.Length(), lv = w.Length();
			const float su = lu > 0.0f ? 1.0f / lu : 0.0f, sv = lv > 0.0f ? 1.0f / lv : 0.0f;
			axesU[f] = Vector4D(u.x * su, u.y * su, u.z * su, t0.x - DotProduct(u, polygon[0]));
			axesV[f] = Vector4D(w.x * sv, w.y * sv, w.z * sv, t0.y - DotProduct(w, polygon[0]));
			scales[f] = Vector2D(su, sv);
		}
		size_t corner = 0;
		for (size_t f = 0; f < nFaces; ++f)
		{
			for (int v : generated.m_PolygonVertices[f])
			{
				Vector n = vertexNormals[size_t(v)];
				NormalizeVectorInPlace(n);
				Vector t = vertexTangents[size_t(v)] - n * DotProduct(n, vertexTangents[size_t(v)]);
				NormalizeVectorInPlace(t);
				const float handedness =
				    DotProduct(CrossProduct(n, t), vertexBitangents[size_t(v)]) < 0.0f ? -1.0f : 1.0f;
				cornerNormals[corner] = n;
				cornerTangents[corner] = Vector4D(t.x, t.y, t.z, handedness);
				++corner;
			}
		}
		benchmark::DoNotOptimize(total);
		benchmark::DoNotOptimize(cornerNormals.data());
		benchmark::DoNotOptimize(cornerTangents.data());
		benchmark::DoNotOptimize(axesU.data());
		benchmark::DoNotOptimize(axesV.data());
		benchmark::DoNotOptimize(scales.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nFaces));
}

// One face of n corners round a circle (as a generated cylinder's cap): its corner tangents after an edit of the face
// and over the whole mesh, at several corner counts, so that the cost per corner shows whether it grows with n.
void BM_ManyCornerFaceTangents(benchmark::State& state)
{
	const int n = int(state.range(0));
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	mesh.DisableRayTraceData();
	mesh.EnsureStandardStreams();
	FaceHandle_t hFace;
	{
		CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
		std::vector<VertexHandle_t> vertices(static_cast<size_t>(n));
		mesh.AddVertices(n, vertices.data());
		Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(
		    mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		for (int i = 0; i < n; ++i)
		{
			const float a = 6.2831853f * float(i) / float(n);
			pPositions[mesh.GetVertexDataIndex(vertices[size_t(i)])] = Vector(256.0f * std::cos(a), 256.0f * std::sin(a), 0.0f);
		}
		mesh.AddFace(vertices.data(), n, &hFace, nullptr);
		Vector2D* pTexcoords = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(
		    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD));
		for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		{
			const HalfEdgeHandle_t hCorner = mesh.m_FaceVertexData.m_Owners[i];
			const Vector p = pPositions[mesh.GetVertexDataIndex(mesh.GetHalfEdgeVertex(hCorner))];
			pTexcoords[i] = FloorTexcoord(p);
		}
	}
	mesh.ComputeAllNormals();
	for (auto _ : state)
	{
		if (state.range(1) == 0)
			mesh.ComputeTangentsForFaces(&hFace, 1);
		else
			mesh.ComputeAllTangents();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
	state.counters["corners"] = double(n);
}

// Faces made one at a time, each over new vertices, inside one edit (as generated solids and overlays are built),
// at several face counts: the cost per face shows whether adding a face copies what the mesh already holds.
void BM_CreateFacesOneByOne(benchmark::State& state)
{
	const int nFaces = int(state.range(0));
	for (auto _ : state)
	{
		CDravikPolyMesh mesh;
		mesh.SetLoadMaterials(false);
		mesh.DisableRayTraceData();
		mesh.EnsureStandardStreams();
		CPolygonMeshScopedEdit edit(&mesh, "CreateFaces", false, false);
		for (int i = 0; i < nFaces; ++i)
		{
			const float x = float(i % 256) * 2.0f, y = float(i / 256) * 2.0f;
			const Vector corners[4] = {Vector(x, y, 0.0f), Vector(x + 1.0f, y, 0.0f), Vector(x + 1.0f, y + 1.0f, 0.0f),
			                           Vector(x, y + 1.0f, 0.0f)};
			benchmark::DoNotOptimize(CreateFace(mesh, corners, nullptr, 4));
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nFaces));
	state.counters["faces"] = double(nFaces);
}

// The corner normals (pass 0) or tangents (pass 1) round one quad of a flat textured grid of 4,096 to 65,536 quads,
// as the close of an edit of one face makes them: the time per call stays flat when the passes cost what they meet
// and not what the mesh holds.
void BM_OneFaceOfALargeMesh(benchmark::State& state)
{
	const int nSide = int(state.range(0));
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	mesh.DisableRayTraceData();
	mesh.EnsureStandardStreams();
	std::vector<FaceHandle_t> faces;
	{
		CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
		const int nGrid = nSide + 1;
		std::vector<VertexHandle_t> vertices(size_t(nGrid) * size_t(nGrid));
		mesh.AddVertices(int(vertices.size()), vertices.data());
		Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(
		    mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		for (int y = 0; y < nGrid; ++y)
		{
			for (int x = 0; x < nGrid; ++x)
				pPositions[mesh.GetVertexDataIndex(vertices[size_t(y * nGrid + x)])] = Vector(float(x), float(y), 0.0f);
		}
		for (int y = 0; y < nSide; ++y)
		{
			for (int x = 0; x < nSide; ++x)
			{
				const size_t a = size_t(y * nGrid + x);
				const VertexHandle_t quad[4] = {vertices[a], vertices[a + 1], vertices[a + size_t(nGrid) + 1],
				                                vertices[a + size_t(nGrid)]};
				FaceHandle_t hFace;
				mesh.AddFace(quad, 4, &hFace, nullptr);
				faces.push_back(hFace);
			}
		}
		Vector2D* pTexcoords = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(
		    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD));
		for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		{
			const HalfEdgeHandle_t hCorner = mesh.m_FaceVertexData.m_Owners[i];
			pTexcoords[i] = FloorTexcoord(pPositions[mesh.GetVertexDataIndex(mesh.GetHalfEdgeVertex(hCorner))]);
		}
	}
	mesh.ComputeAllNormals();
	const FaceHandle_t hFace = faces[faces.size() / 2 + size_t(nSide / 2)];
	for (auto _ : state)
	{
		if (state.range(1) == 0)
			mesh.ComputeNormalsForFaces(&hFace, 1);
		else
			mesh.ComputeTangentsForFaces(&hFace, 1);
	}
	state.counters["faces"] = double(faces.size());
}
} // namespace

BENCHMARK(BM_TriangulatePolygonFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditNotification)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyCornerFaceTangents)
    ->ArgsProduct({{1024, 4096, 16384}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateFacesOneByOne)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneFaceOfALargeMesh)->ArgsProduct({{64, 128, 256}, {0, 1}})->Unit(benchmark::kMicrosecond);
