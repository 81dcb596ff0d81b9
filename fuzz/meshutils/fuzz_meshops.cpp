// CMesh weld, degenerate removal, islands and simplification on arbitrary rows with valid indices.
#include <meshutils/mesh.h>
#include <meshutils/meshsimplify.h>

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

void CheckIndices(const CMesh& mesh)
{
	if (mesh.m_nIndexCount % 3 != 0)
		std::abort();
	for (int i = 0; i < mesh.m_nIndexCount; ++i)
	{
		if (mesh.m_pIndices[i] < 0 || mesh.m_pIndices[i] >= mesh.m_nVertexCount)
			std::abort();
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Reader r{data, size};
	const int vertexCount = 1 + r.Take<uint8_t>() % 64;
	const int triangleCount = r.Take<uint8_t>() % 96;
	const int floats = 3 + r.Take<uint8_t>() % 6;
	MeshAttribute_t attrs[2];
	attrs[0].m_AttributeName = "position";
	attrs[0].m_nComponentCount = 3;
	attrs[0].m_nDataType = 42;
	static const char* const kNames[] = {"texcoord", "tangent", "lightmap", "blendindices", "normal"};
	attrs[1].m_AttributeName = kNames[r.Take<uint8_t>() % 5];
	attrs[1].m_nOffset = 3;
	attrs[1].m_nComponentCount = floats - 3;
	attrs[1].m_nDataType = (r.Take<uint8_t>() & 1) ? 34 : 35;
	attrs[1].m_bExtraSet = r.Take<uint8_t>() & 1;

	CMesh mesh;
	mesh.AllocateMesh(vertexCount, triangleCount * 3, floats, attrs, floats > 3 ? 2 : 1);
	for (int i = 0; i < vertexCount * floats; ++i)
	{
		const uint8_t kind = r.Take<uint8_t>();
		mesh.m_pVertices[i] = (kind & 3) ? float(int(kind >> 2) % 5) * 0.5f : r.Take<float>();
	}
	for (int i = 0; i < triangleCount * 3; ++i)
		mesh.m_pIndices[i] = r.Take<uint8_t>() % vertexCount;
	const float tolerance = float(r.Take<uint8_t>()) / 64.0f;

	CUtlVector<int> islands;
	const int islandCount = FindVertexIslands(mesh.m_nVertexCount, mesh.m_nIndexCount, mesh.m_pIndices, islands);
	if (islandCount < 1 || islandCount > vertexCount || islands.Count() != vertexCount)
		std::abort();

	CMesh simplified;
	SimplifyTriangleMesh(simplified, mesh, tolerance + 0.001f);
	CheckIndices(simplified);
	if (simplified.m_nVertexCount > vertexCount)
		std::abort();

	CUtlVector<int> remap;
	for (int i = 0; i < vertexCount; ++i)
		remap.AddToTail(i);
	const int before = mesh.m_nVertexCount;
	const int removed = mesh.WeldVertices(tolerance, &remap);
	CheckIndices(mesh);
	if (removed < 0 || before - removed != mesh.m_nVertexCount)
		std::abort();
	for (int e : remap)
	{
		if (e < -1 || e >= mesh.m_nVertexCount)
			std::abort();
	}
	return 0;
}
