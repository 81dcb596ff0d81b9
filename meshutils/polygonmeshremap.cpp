// Construction of the subdivision snapshot's block pools.
#include <meshutils/polygonmeshremap.h>

#include <plinth0/utlmemorypool.h>

#include <new>

namespace
{
constexpr int s_BlocksPerChunk[POLYGONMESH_SUBDIVISION_LEVELS] = {2048, 1024, 512, 256, 128};
const char* const s_PoolNames[POLYGONMESH_SUBDIVISION_LEVELS] = {
	"Polygon Mesh Data Pool - level 1",
	"Polygon Mesh Data Pool - level 2",
	"Polygon Mesh Data Pool - level 3",
	"Polygon Mesh Data Pool - level 4",
	"Polygon Mesh Data Pool - level 5",
};
// Value width in bytes of each group of five pools: Vec3D, then one to four 32-bit components.
constexpr int s_GroupValueBytes[5] = {12, 4, 8, 12, 16};
} // namespace

CPolygonMeshSubdivisionRemappingData::CPolygonMeshSubdivisionRemappingData()
{
	m_pPools = static_cast<CUtlMemoryPoolBase*>(::operator new(sizeof(CUtlMemoryPoolBase) * POOL_COUNT));
	for (int nGroup = 0; nGroup < 5; ++nGroup)
	{
		for (int nLevel = 1; nLevel <= POLYGONMESH_SUBDIVISION_LEVELS; ++nLevel)
		{
			const int nBlockSize = 4 + s_GroupValueBytes[nGroup] * GetSubdivisionBlockValueCount(nLevel);
			::new (&m_pPools[nGroup * 5 + nLevel - 1]) CUtlMemoryPoolBase(nBlockSize, s_BlocksPerChunk[nLevel - 1],
				CUtlMemoryPoolBase::GROW_SLOW, 4, s_PoolNames[nLevel - 1]);
		}
	}
}

CPolygonMeshSubdivisionRemappingData::~CPolygonMeshSubdivisionRemappingData()
{
	// Released in reverse order of creation.
	for (int i = POOL_COUNT - 1; i >= 0; --i)
		m_pPools[i].~CUtlMemoryPoolBase();
	::operator delete(m_pPools);
}

CUtlMemoryPoolBase& CPolygonMeshSubdivisionRemappingData::GetPool(int nGroup, int nLevel)
{
	return m_pPools[nGroup * 5 + nLevel - 1];
}

void CPolygonMeshSubdivisionRemappingData::SetStreams(const PolygonMeshStreamTable_t& subdivisionTable)
{
	m_Streams.CopyFrom(subdivisionTable);
}
