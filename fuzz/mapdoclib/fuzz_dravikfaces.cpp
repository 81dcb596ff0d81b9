// Faces of arbitrary float corners (0 to 300; NaN, infinities, repeats and collinear runs) made in an editor mesh with
// CreateFace, with and without texture coordinates, then the triangulation test, the bad-face clean-up, the texture
// axis fit and the first texture parameters: no crash or hang, a face is made exactly when it triangulates, a refused
// face leaves nothing behind and the mesh stays consistent. The faces that stay may then be subdivided (their patch
// texture coordinates and the repair of their displacement) and the loops through all edges are found, each loop
// edge listed once.
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/matrix3x4.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace
{
struct Reader
{
	const uint8_t* p;
	size_t n;
	template <class T> T Take()
	{
		T v{};
		const size_t k = n < sizeof(T) ? n : sizeof(T);
		std::memcpy(&v, p, k);
		p += k;
		n -= k;
		return v;
	}
};

void Check(bool ok)
{
	if (!ok)
		std::abort();
}

Vector TakePoint(Reader& r, const Vector& previous)
{
	switch (r.Take<uint8_t>() % 4)
	{
	case 0: // small integers: duplicates and degenerate runs
		return Vector(float(r.Take<int8_t>() % 4), float(r.Take<int8_t>() % 4), float(r.Take<int8_t>() % 2));
	case 1: // the previous point again
		return previous;
	case 2: // collinear with the previous point
		return previous + Vector(float(r.Take<uint8_t>() % 3), 0, 0);
	default: // raw floats bring NaN and infinities
		return Vector(r.Take<float>(), r.Take<float>(), r.Take<float>());
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Reader r{data, size};
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	mesh.DisableRayTraceData();
	mesh.EnsureStandardStreams();
	const uint8_t options = r.Take<uint8_t>();
	if (options & 1)
		mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD1);

	// Up to three faces, one after the other, so later faces meet a mesh that already holds some.
	Vector previous(0, 0, 0);
	for (int nFace = 0; nFace < 3 && r.n > 0; ++nFace)
	{
		const int count = int(r.Take<uint16_t>() % 301);
		std::vector<Vector> points(static_cast<size_t>(count));
		std::vector<Vector2D> texcoords(static_cast<size_t>(count));
		for (int i = 0; i < count; ++i)
		{
			points[size_t(i)] = previous = TakePoint(r, previous);
			texcoords[size_t(i)] = Vector2D(r.Take<float>(), r.Take<float>());
		}
		const bool bTexcoords = (options >> (1 + nFace)) & 1;
		const int nVertices = mesh.GetVertexCount();
		const int nFaces = mesh.GetFaceCount();
		const FaceHandle_t hFace =
		    CreateFace(mesh, count ? points.data() : nullptr, bTexcoords ? texcoords.data() : nullptr, count);
		if (mesh.m_Topology.IsFaceHandleValid(hFace))
		{
			Check(CanTriangulateFace(mesh, hFace));
			Check(mesh.GetFaceCount() == nFaces + 1 && mesh.GetVertexCount() == nVertices + count);
			Check(mesh.GetFaceVertexCount(hFace) == count);
		}
		else
		{
			Check(mesh.GetFaceCount() == nFaces && mesh.GetVertexCount() == nVertices);
		}
	}

	PolygonMeshHandleList_t faces;
	mesh.m_Topology.GetAllFaces(faces);
	for (const FaceHandle_t& hFace : faces)
		Check(mesh.m_Topology.IsFaceValid(hFace));

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	if (options & 16)
		mesh.FitTextureAxesToTexcoords(faces.Base(), faces.Count(), identity);
	else
		mesh.ComputeFaceTextureParameters(faces, 3, identity, identity, options % 3, 15);
	if (options & 32)
		mesh.MergeAllVerticesWithinDistance(0.001f);
	RemoveBadFaces(mesh);
	mesh.m_Topology.GetAllFaces(faces);
	for (const FaceHandle_t& hFace : faces)
		Check(CanTriangulateFace(mesh, hFace));

	const int nLevel = (options >> 6) % 3;
	for (int f = 0; nLevel > 0 && f < faces.Count(); ++f)
		mesh.SetFaceSubdivisionLevel(faces[f], nLevel);
	PolygonMeshHandleList_t edges, loops;
	for (EdgeHandle_t h = mesh.GetNextEdge(HalfEdgeHandle_t{}); h.HasIndex(); h = mesh.GetNextEdge(h))
		edges.AddToTail(h);
	mesh.FindEdgeLoops(edges, loops);
	std::set<uint32_t> listed;
	for (const EdgeHandle_t& hEdge : loops)
		Check(listed.insert(hEdge.m_nHandle).second);
	return 0;
}
