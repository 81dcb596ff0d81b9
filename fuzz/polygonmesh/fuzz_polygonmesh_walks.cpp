// Fuzzes the walks and edits that editing tools run on a repaired loaded mesh: loops and rings list only live
// edges, groups and conversions each listed component once, triangulation makes no more triangles than it
// counted, and collapsing, mirroring and flipping leave a consistent mesh.
#include "storedmeshinput.h"

#include <mathlib/vmatrix.h>
#include <meshutils/polygonmeshtriangulate.h>

#include <unordered_set>

namespace
{
// Every handle of the list resolves in its table.
template <class Table>
void RequireLive(const Table& table, const PolygonMeshHandleList_t& list)
{
	for (const ComponentHandleWithListPointer_t& h : list)
	{
		if (!table.IsValid(h))
			abort();
	}
}

// Every handle of the list resolves in its table, and none comes twice.
template <class Table>
void RequireDistinctLive(const Table& table, const PolygonMeshHandleList_t& list)
{
	RequireLive(table, list);
	std::unordered_set<uint32> seen;
	for (const ComponentHandleWithListPointer_t& h : list)
	{
		if (!seen.insert(h.m_nHandle).second)
			abort();
	}
}

// Each group member is one of the inputs, and no member joins two groups.
void RequireGroupsOfInputs(const CUtlVector<PolygonMeshHandleList_t>& groups, const PolygonMeshHandleList_t& inputs)
{
	std::unordered_set<uint32> listed, grouped;
	for (const ComponentHandleWithListPointer_t& h : inputs)
		listed.insert(h.m_nHandle);
	for (const PolygonMeshHandleList_t& group : groups)
	{
		for (const ComponentHandleWithListPointer_t& h : group)
		{
			if (!listed.count(h.m_nHandle) || !grouped.insert(h.m_nHandle).second)
				abort();
		}
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
	StoredMeshFuzz::CReader in(pData, nSize);
	const StoredMeshFuzz::Arrays_t arrays = StoredMeshFuzz::Decode(in);
	CPolygonMesh mesh;
	StoredMeshFuzz::Load(mesh, arrays);
	StoredMeshFuzz::LoadData(in, mesh);
	mesh.RemoveInvalidComponents();
	mesh.RemoveIsolatedVertices();
	StoredMeshFuzz::RequireConsistent(mesh);

	const CHalfEdgeMesh& topology = mesh.m_Topology;
	PolygonMeshHandleList_t edges, faces, vertices, out;
	mesh.GetAllEdges(edges);
	topology.GetAllFaces(faces);
	topology.GetAllVertices(vertices);
	for (const EdgeHandle_t& hEdge : edges)
	{
		// A walk may pass an edge in both directions, so only liveness is required of it.
		mesh.GetEdgeLoop(hEdge, in.Byte() % 8, out);
		RequireLive(topology.m_HalfEdges, out);
		mesh.GetEdgeRing(hEdge, out);
		RequireLive(topology.m_HalfEdges, out);
	}

	CUtlVector<PolygonMeshHandleList_t> groups;
	mesh.GroupOpenEdgesIntoChains(edges.Base(), edges.Count(), groups);
	RequireGroupsOfInputs(groups, edges);
	groups.RemoveAll();
	mesh.GroupConnectedEdges(edges.Base(), edges.Count(), groups);
	RequireGroupsOfInputs(groups, edges);
	groups.RemoveAll();
	mesh.GroupConnectedFaces(faces.Base(), faces.Count(), groups);
	RequireGroupsOfInputs(groups, faces);
	groups.RemoveAll();
	mesh.GroupConnectedVertices(vertices.Base(), vertices.Count(), groups);
	RequireGroupsOfInputs(groups, vertices);

	mesh.ConvertFacesToEdges(faces.Base(), faces.Count(), out);
	RequireDistinctLive(topology.m_HalfEdges, out);
	mesh.ConvertEdgesToVertices(edges.Base(), edges.Count(), out);
	RequireDistinctLive(topology.m_Vertices, out);
	mesh.ConvertVerticesToFaces(vertices.Base(), vertices.Count(), out);
	RequireDistinctLive(topology.m_Faces, out);
	mesh.ConvertFacesToAdjacentFaces(faces.Base(), faces.Count(), (in.Byte() & 1) != 0, out);
	RequireDistinctLive(topology.m_Faces, out);

	// Some faces subdivided, so that triangulation and mirroring meet corner patches too.
	for (const FaceHandle_t& hFace : faces)
	{
		const uint8_t nLevel = in.Byte();
		if (nLevel < 6)
			mesh.SetFaceSubdivisionLevel(hFace, nLevel);
	}
	int nEstimate = 0, nLargest = 0;
	mesh.CountFaceTriangles(false, faces.Base(), faces.Count(), &nEstimate, &nLargest);
	CUtlVector<Vector> positions, normals;
	CUtlVector<int32> materials;
	CUtlVector<PolyMeshStreamRequest_t> requests;
	requests.AddToTail();
	requests[0].m_nStreamId = mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	const int nTriangles = TriangulateFacesWithAttributes(mesh, faces.Base(), faces.Count(), &positions, &normals, &materials, &requests);
	if (nTriangles < 0 || nTriangles > nEstimate || positions.Count() != 3 * nTriangles || requests[0].m_Values.Count() != 3 * nTriangles)
		abort();

	// Edits, each of which must leave the mesh whole.
	if (edges.Count() > 0)
	{
		const EdgeHandle_t hEdge = edges[in.Byte() % edges.Count()];
		mesh.CollapseEdge(hEdge, float(in.Byte()) / 255.0f, nullptr, nullptr);
		StoredMeshFuzz::RequireConsistent(mesh);
	}
	topology.GetAllFaces(faces);
	if (faces.Count() > 0)
	{
		mesh.CollapseFace(faces[in.Byte() % faces.Count()], nullptr);
		StoredMeshFuzz::RequireConsistent(mesh);
	}
	mesh.MirrorAcrossPlane(VPlane{Vector(1, 0, 0), float(in.Byte())});
	StoredMeshFuzz::RequireConsistent(mesh);
	return 0;
}
