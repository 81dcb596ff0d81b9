#include <modeltestsupport/testtriangles.h>

#include <toolrenderutils/modellib/modelbuilder.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/renderservices.h>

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
	mesh.m_TriangleData.AddToTail(storage);
	return storage->GetRecord();
}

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
	record.FinalizeSkeleton();
	return m_MeshSystem.CreateModel(nullptr, name, 1, record);
}
} // namespace modeltest
