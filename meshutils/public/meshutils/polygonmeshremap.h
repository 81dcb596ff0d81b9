// Subdivision snapshot of an edit record: the base grids and sample values of subdivided faces captured just
// before their loops change, and the lookup that places new patch samples on them when the edit closes.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/utlblockvector.h>
#include <plinth0/utlvector.h>

class CUtlMemoryPoolBase;

class CPolygonMeshSubdivisionRemappingData
{
public:
	static constexpr int MAX_STREAMS = 6;
	// Block pools: five for Vec3D position blocks, then five for each value width of one to four 32-bit
	// components; every group holds levels 1 to 5.
	static constexpr int POOL_COUNT = 25;

	struct StreamEntry_t
	{
		PolygonMeshStreamId_t m_nId = POLYGONMESH_INVALID_STREAM;
		CUtlVector<float> m_Values; // compacted: (K+1)^2 samples per patch, components together
	};
	struct PatchData_t
	{
		int m_nLevel = 0;
		Vector m_vMins;
		Vector m_vMaxs;
		int m_nValueOffset = -1; // first sample in every compacted stream array
		Vector* m_pPositions = nullptr;
		void* m_pValues[MAX_STREAMS] = {};
	};

	CPolygonMeshSubdivisionRemappingData();
	~CPolygonMeshSubdivisionRemappingData();
	CPolygonMeshSubdivisionRemappingData(const CPolygonMeshSubdivisionRemappingData&) = delete;
	CPolygonMeshSubdivisionRemappingData& operator=(const CPolygonMeshSubdivisionRemappingData&) = delete;

	// Pool of a group (0 positions, 1..4 components) and level (1..5).
	CUtlMemoryPoolBase& GetPool(int nGroup, int nLevel);

	// The subdivision streams the snapshot follows; more than six leave the list empty (positions only).
	void SetStreams(const PolygonMeshStreamId_t* pIds, int nCount);
	int GetStreamCount() const { return m_nStreams; }
	PolygonMeshStreamId_t GetStreamId(int nIndex) const;
	const float* GetStreamValues(int nIndex) const;
	int GetStreamValueCount(int nIndex) const;

	// Appends a patch of the level with a copy of its (K+1)^2 base positions; returns its index.
	int AddPatch(int nLevel, const Vector* pPositions);
	// Copies (K+1)^2 samples of the stream's width into the patch; false for a bad patch, stream or level.
	bool SetPatchStreamValues(int nPatch, int nStream, const void* pValues);
	int GetPatchCount() const { return m_Patches.Count(); }
	const PatchData_t& GetPatch(int nPatch) const { return m_Patches[nPatch]; }
	// The box of the grid's four corner samples.
	static void ComputePatchBounds(int nLevel, const Vector* pPositions, Vector* pMins, Vector* pMaxs);

	// Moves every patch's values into the per-stream arrays, releases the value pools and indexes the patch boxes.
	void Compact();
	// For the (K+1)^2 new base positions of one corner: three sample indices into the compacted arrays and
	// three weights per sample. False when some sample found fewer than three stored samples.
	bool FindSampleWeights(int nLevel, const Vector* pPositions, int* pIndices, float* pWeights) const;

private:
	// Patches whose corner box may overlap the box, in ascending order; false when the index does not cover the box
	// (no index, patches added since, a box that is not finite), and then every patch has to be tried.
	bool GatherPatchesNear(const Vector& mins, const Vector& maxs, CUtlVector<int>& out) const;
	void BuildPatchIndex();

	// A grid of cells over the patch boxes: each cell lists the patches whose box reaches into it. Boxes that are
	// not finite or span many cells are listed apart and tried for every lookup.
	struct PatchIndex_t
	{
		int m_nPatches = -1; // patch count the index was built for
		Vector m_vOrigin;
		Vector m_vInverseCell; // cells per unit along each axis
		int m_nCells[3] = {};
		CUtlVector<int> m_CellStarts; // per cell, its first entry; one more at the end
		CUtlVector<int> m_Entries;
		CUtlVector<int> m_Unplaced;
	};

	CUtlMemoryPoolBase* m_pPools = nullptr;
	StreamEntry_t m_Streams[MAX_STREAMS];
	int m_nStreams = 0;
	CUtlBlockVector<PatchData_t> m_Patches;
	PatchIndex_t m_Index;
};

// The timing line of a remap: "<us>us(<ms>ms) to remap <faces> faces\n" from elapsed ticks and their frequency.
void FormatSubdivisionRemapTiming(uint64 nTicks, uint64 nFrequency, int nFaces, char* pBuffer, int nSize);
