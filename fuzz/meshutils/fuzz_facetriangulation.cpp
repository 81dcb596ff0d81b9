// Faces of arbitrary float corners (0 to 300; NaN, infinities, repeats and collinear runs) through the polygon
// triangulation, the face triangulations and the poly-mesh ray-trace data: no crash or hang, every index inside its
// polygon, every output sized to the triangles made.
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshtriangulate.h>
#include <meshutils/polymeshraytracedata.h>
#include <meshutils/triangulatedpolygon.h>
#include <meshutils/triangulatepolygon.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
struct Reader
{
	const uint8_t* p;
	size_t n;
	template <class T>
	T Take()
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
	const int count = int(r.Take<uint16_t>() % 301);
	const uint8_t options = r.Take<uint8_t>();
	std::vector<Vector> points(static_cast<size_t>(count));
	Vector previous(0, 0, 0);
	for (Vector& p : points)
		p = previous = TakePoint(r, previous);

	// The bare polygon.
	std::vector<int32_t> indices(size_t(count > 2 ? 3 * (count - 2) : 3));
	const Vector normal(r.Take<float>(), r.Take<float>(), r.Take<float>());
	const int written = TriangulatePolygon(points.data(), count, normal, indices.data(), int(indices.size()));
	Check(written >= 0 && written % 3 == 0);
	for (int i = 0; i < written; ++i)
		Check(indices[size_t(i)] >= 0 && indices[size_t(i)] < count);

	// The same corners as a mesh face, with a triangle glued to its first edge that may be subdivided.
	CPolygonMesh mesh;
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	std::vector<VertexHandle_t> vertices(size_t(count) + 1);
	if (!mesh.AddVertices(count + 1, vertices.data()))
		return 0;
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	for (int i = 0; i < count; ++i)
		pPositions[mesh.GetVertexDataIndex(vertices[size_t(i)])] = points[size_t(i)];
	pPositions[mesh.GetVertexDataIndex(vertices[size_t(count)])] = TakePoint(r, previous);
	FaceHandle_t faces[2];
	int nFaces = 0;
	if (count >= 3 && mesh.AddFace(vertices.data(), count, &faces[nFaces], nullptr))
		++nFaces;
	if (count >= 2)
	{
		const VertexHandle_t glued[3] = {vertices[1], vertices[0], vertices[size_t(count)]};
		if (mesh.AddFace(glued, 3, &faces[nFaces], nullptr))
		{
			if (options & 1)
				mesh.SetFaceSubdivisionLevel(faces[nFaces], 1 + (options >> 1) % 3);
			++nFaces;
		}
	}
	if (options & 8)
	{
		mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
		mesh.FindOrAddMaterial("m");
	}

	for (int32_t mode : {TRIANGULATE_HONOUR_SUBDIVISION, TRIANGULATE_PLAIN_POLYGONS})
	{
		CUtlVector<Vector> positions;
		CUtlVector<int32> triangleIndices;
		CUtlVector<FaceHandle_t> triangleFaces;
		CUtlVector<HalfEdgeHandle_t> corners;
		CUtlVector<PatchTriangleVertex_t> samples;
		CUtlVector<int32> materials;
		const int n = TriangulateFaces(mesh, mode, faces, nFaces, &positions, &triangleIndices, &triangleFaces, &corners, &samples, &materials);
		if (n == 0)
			continue;
		Check(triangleIndices.Count() == 3 * n && triangleFaces.Count() == n && corners.Count() == 3 * n && samples.Count() == 3 * n);
		Check(materials.Count() == 0 || materials.Count() == n);
		for (int32 index : triangleIndices)
			Check(index >= 0 && index < positions.Count());
		for (int c = 0; c < corners.Count(); ++c)
			Check(mesh.GetHalfEdgeFace(corners[c]) == triangleFaces[c / 3]);
	}

	CUtlVector<Vector> cornerPositions, normals;
	CUtlVector<int32> materials;
	CUtlVector<PolyMeshStreamRequest_t> requests;
	requests.SetCount(1);
	requests[0].m_nStreamId = mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	const int nCorners = TriangulateFacesWithAttributes(mesh, faces, nFaces, &cornerPositions, &normals, &materials, &requests);
	Check(cornerPositions.Count() == 3 * nCorners || nCorners == 0);
	Check(requests[0].m_Values.Count() == 3 * nCorners || nCorners == 0);

	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CUtlVector<CTriangulatedPolygon> polygons;
	BuildTriangulatedPolygons(mesh, (options & 16) != 0, identity, -1, 0xFFFF, 0xFFFF, polygons);
	for (const CTriangulatedPolygon& polygon : polygons)
	{
		for (int32 index : polygon.m_TriangleIndices)
			Check(index >= 0 && index < polygon.m_Points.Count());
	}

	CPolyMeshRayTraceData traceData;
	const CUtlVector<uint64> values;
	const CUtlVector<uint16> flags;
	traceData.Update(&mesh, nullptr, identity, values, flags, false);
	TraceRay_t rays[5];
	for (TraceRay_t& ray : rays)
	{
		const Vector start = TakePoint(r, previous), delta = TakePoint(r, previous);
		ray.m_vStart = Vector4D(start.x, start.y, start.z, 0);
		ray.m_vDelta = Vector4D(delta.x, delta.y, delta.z, 0);
		ray.m_vStartOffset = Vector4D(0, 0, 0, 0);
	}
	CUtlVector<PolyMeshTraceHit_t> hits[5];
	traceData.TraceRays(rays, 5, options % 3, (options >> 2) & 15, hits);
	for (const CUtlVector<PolyMeshTraceHit_t>& list : hits)
	{
		for (const PolyMeshTraceHit_t& hit : list)
			Check(hit.m_nFace == int32(faces[0].m_nHandle) || (nFaces > 1 && hit.m_nFace == int32(faces[1].m_nHandle)));
	}
	return 0;
}
