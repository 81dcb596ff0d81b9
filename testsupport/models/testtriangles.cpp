/*
 * Helpers that give a test mesh triangle data, and a scoped mesh system to create models in.
 * Adding triangle data also adds a matching draw call and widens the mesh bounds, so the three
 * stay in step. The scoped object swaps its own mesh system in for the global one and puts the
 * previous one back when it ends.
 */
#include <modeltestsupport/testtriangles.h>

#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/renderservices.h>

#include <modeltestsupport/testmodels.h>

#include <algorithm>
#include <cfloat>

namespace modeltest
{
MeshTriangleVertex_t MakeTestVertex(const Vector& position, std::initializer_list<TestInfluence_t> influences,
	const Vector& normal, const Vector2D& texCoord)
{
	MeshTriangleVertex_t vertex;
	vertex.m_vPosition = position;
	vertex.m_vNormal = normal;
	vertex.m_vTexCoord = texCoord;
	int slot = 0;
	for (const TestInfluence_t& influence : influences)
	{
		// A vertex has eight influence slots; further influences are dropped and the weights are
		// not rescaled.
		if (slot == 8)
			break;
		vertex.m_nBoneIndices[slot] = influence.m_nBone;
		vertex.m_flBoneWeights[slot] = influence.m_flWeight;
		++slot;
	}
	return vertex;
}

const CMeshTriangleData& AddTestTriangleData(CRenderMesh& mesh, const std::vector<MeshTriangleVertex_t>& vertices,
	const std::vector<int32>& indices, ResourceHandle_t material, const std::vector<int32>& weldMap,
	int32 weldedCount)
{
	CUtlVector<MeshTriangleVertex_t> vertexList;
	vertexList.AddMultipleToTail(int(vertices.size()), vertices.data());
	CUtlVector<int32> indexList, weldList;
	indexList.AddMultipleToTail(int(indices.size()), indices.data());
	weldList.AddMultipleToTail(int(weldMap.size()), weldMap.data());
	auto* storage = new CMeshTriangleDataStorage;
	storage->Set(vertexList, indexList, weldList, weldedCount, material);
	// The draw call the record stands for, bounded by its vertices; the mesh's bounds grow to hold them.
	Vector mins(FLT_MAX, FLT_MAX, FLT_MAX), maxs(-FLT_MAX, -FLT_MAX, -FLT_MAX);
	for (const MeshTriangleVertex_t& vertex : vertices)
	{
		for (int axis = 0; axis < 3; ++axis)
		{
			mins[axis] = std::min(mins[axis], vertex.m_vPosition[axis]);
			maxs[axis] = std::max(maxs[axis], vertex.m_vPosition[axis]);
		}
	}
	// Without this an empty list would leave an inverted box, with mins at FLT_MAX and maxs at
	// -FLT_MAX.
	if (vertices.empty())
		mins = maxs = Vector(0.0f, 0.0f, 0.0f);
	AddTestDrawCall(mesh, int32(vertices.size()), material, mins, maxs);
	// Read before the record is appended below. The first record replaces whatever bounds the mesh
	// had, and later ones only widen them.
	const bool first = mesh.m_TriangleData.IsEmpty();
	for (int axis = 0; axis < 3; ++axis)
	{
		mesh.m_vMins[axis] = first ? mins[axis] : std::min(mesh.m_vMins[axis], mins[axis]);
		mesh.m_vMaxs[axis] = first ? maxs[axis] : std::max(mesh.m_vMaxs[axis], maxs[axis]);
	}
	mesh.m_TriangleData.AddToTail(storage);
	// The reference points into the storage just added to the mesh, so it must not be used after
	// that storage is freed.
	return storage->GetRecord();
}

// The previous system is fetched before the body replaces it. Nested scopes must end in reverse
// order for the right one to return.
CScopedToolMeshSystem::CScopedToolMeshSystem() : m_pPrevious(GetMeshSystem())
{
	SetMeshSystem(&m_MeshSystem);
}

CScopedToolMeshSystem::~CScopedToolMeshSystem()
{
	SetMeshSystem(m_pPrevious);
}

ResourceHandle_t CScopedToolMeshSystem::CreateModel(const char* name, CModelBuilder& record)
{
	// The skeleton is finalized before the mesh system receives the builder, so bones have to be
	// added before this call.
	record.FinalizeSkeleton();
	return m_MeshSystem.CreateModel(nullptr, name, 1, record);
}
} // namespace modeltest
