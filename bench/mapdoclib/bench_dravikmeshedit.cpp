// One edit notification of the editor mesh over a generated 100,000-face mesh (a rolling grid of textured quads):
// every face marked as moved, the edit's close recomputing the corner normals, and a listener standing in for the
// mesh node that recomputes the tangents and fits the texture axes of the changed faces. Beside it, in the same
// run, the floor: the same polygons cut by TriangulatePolygon alone plus a plain per-corner normal sum.
#include <benchmark/benchmark.h>

#include <mapdoclib/meshes/dravikmeshchangelistener.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/geometryqueries.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/triangulatepolygon.h>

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

	GeneratedMesh_t()
	{
		m_Mesh.SetLoadMaterials(false);
		m_Mesh.DisableRayTraceData();
		m_Mesh.EnsureStandardStreams();
		m_Mesh.FindOrAddMaterial("materials/dev/floor.zmat");
		const int nGrid = (kColumns + 1) * (kRows + 1);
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

// Floor: the polygons cut one by one by TriangulatePolygon, and each face normal summed into its corners.
void BM_TriangulatePolygonFloor(benchmark::State& state)
{
	const GeneratedMesh_t& generated = Mesh();
	std::vector<int32> indices(16);
	std::vector<Vector> cornerNormals(size_t(generated.m_Mesh.GetVertexCount()));
	for (auto _ : state)
	{
		int total = 0;
		size_t corner = 0;
		for (const std::vector<Vector>& polygon : generated.m_Polygons)
		{
			Vector normal;
			float plane;
			PolygonNormalAndArea(polygon.data(), int(polygon.size()), normal, plane);
			total +=
			    TriangulatePolygon(polygon.data(), int(polygon.size()), normal, indices.data(), int(indices.size()));
			for (size_t c = 0; c < polygon.size(); ++c)
				cornerNormals[(corner + c) % cornerNormals.size()] += normal;
			corner += polygon.size();
		}
		benchmark::DoNotOptimize(total);
		benchmark::DoNotOptimize(cornerNormals.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(generated.m_Polygons.size()));
}
} // namespace

BENCHMARK(BM_TriangulatePolygonFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditNotification)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditParts)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
