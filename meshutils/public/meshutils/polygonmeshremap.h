// Subdivision snapshot of an edit record: the patches of faces captured just before their loops change,
// kept in fixed-size block pools until the record's close remaps them onto the edited faces.
#pragma once

#include <meshutils/polygonmeshstreams.h>
#include <plinth0/utlvector.h>

class CUtlMemoryPoolBase;

class CPolygonMeshSubdivisionRemappingData
{
public:
	// Block pools: five for Vec3D blocks, then five for each value width of one to four 32-bit components;
	// every group holds levels 1 to 5.
	static constexpr int POOL_COUNT = 25;

	CPolygonMeshSubdivisionRemappingData();
	~CPolygonMeshSubdivisionRemappingData();
	CPolygonMeshSubdivisionRemappingData(const CPolygonMeshSubdivisionRemappingData&) = delete;
	CPolygonMeshSubdivisionRemappingData& operator=(const CPolygonMeshSubdivisionRemappingData&) = delete;

	// Pool of a group (0 Vec3D, 1..4 components) and level (1..5).
	CUtlMemoryPoolBase& GetPool(int nGroup, int nLevel);
	// The subdivision streams the snapshot follows.
	void SetStreams(const PolygonMeshStreamTable_t& subdivisionTable);
	const PolygonMeshStreamTable_t& GetStreams() const { return m_Streams; }

private:
	CUtlMemoryPoolBase* m_pPools = nullptr;
	PolygonMeshStreamTable_t m_Streams;
};
