// Writing the sample blocks of one subdivision stream of a face-vertex array: the stream is open while the object
// lives (another writer finds it taken and skips), and its closing raises the change counters its descriptor names.
#pragma once

#include <meshutils/polygonmeshstreams.h>

class CDravikSubdivisionStreamWrite
{
public:
	CDravikSubdivisionStreamWrite(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id);
	~CDravikSubdivisionStreamWrite();
	CDravikSubdivisionStreamWrite(const CDravikSubdivisionStreamWrite&) = delete;
	CDravikSubdivisionStreamWrite& operator=(const CDravikSubdivisionStreamWrite&) = delete;

	// False when the stream is missing, its samples are off or another writer holds it.
	bool IsOpen() const { return m_pPools != nullptr; }
	// The record's block with its sample count; null (count 0) without one.
	template <class T>
	T* GetBlock(int nRecord, int* pSampleCount = nullptr) const
	{
		return static_cast<T*>(GetRawBlock(nRecord, pSampleCount));
	}

private:
	void* GetRawBlock(int nRecord, int* pSampleCount) const;

	CPolygonMeshComponentData& m_Data;
	PolygonMeshStreamId_t m_Id;
	CPolygonMeshDataPoolSet* m_pPools = nullptr;
};
