// The movable meshes of a navigation mesh (parts of the level that can move, known by the node path of their
// document node) and which areas belong to which movable-mesh index.
#pragma once

#include <navlib/navgeometry.h>

#include <plinth0/utlhashmap.h>
#include <plinth0/utlintstring.h>
#include <plinth0/utlvector.h>

class CNavArea;

class CNavMovableMeshesManager
{
public:
	struct MovableMeshContext_t
	{
		float m_CurrentTransform[3][4];
		float m_StartTransform[3][4];
		int32 m_nFlags = 0;
	};
	struct AreaIndices_t
	{
		int32 m_nPrimary = -1;
		int32 m_nSecondary = -1;
	};
	using AreaList_t = CUtlVector<CNavArea*>;
	using AreaSet_t = CUtlHashMap<CNavArea*, bool>;

	CNavMovableMeshesManager() = default;
	~CNavMovableMeshesManager();
	CNavMovableMeshesManager(const CNavMovableMeshesManager&) = delete;
	CNavMovableMeshesManager& operator=(const CNavMovableMeshesManager&) = delete;

	// Empties the area registry, the contexts and the node paths; the active set is kept.
	void Reset();
	void RegisterMovableMeshes(const CUtlVector<NavMovableMeshRecord_t>& entries);
	// Adds the area to the set (area flag 0x4) or list of index and records the index for the area.
	void RegisterArea(CNavArea* pArea, int index);
	int GetAreaIndex(const CNavArea* pArea) const;
	// Takes the area out of the sets and lists of its indices and forgets it.
	void UnregisterArea(CNavArea* pArea);
	bool IsActiveIndex(int index) const { return m_ActiveIndices.Find(index) >= 0; }
	bool IsAreaOnActiveMovableMesh(const CNavArea* pArea) const;
	void SetIndexActive(int index, bool bActive);

	int GetMovableMeshCount() const { return m_NodePaths.Count(); }
	// The context and node path of a movable mesh by the hash of its path; null when unknown.
	const MovableMeshContext_t* FindContext(uint32 key) const;
	const CUtlIntString<int, 6>* FindNodePath(uint32 key) const;
	const AreaList_t* GetAreaList(int index) const;
	const AreaSet_t* GetAreaSet(int index) const;

private:
	void NoteFurtherIndex(const CNavArea* pArea, int index);
	void RemoveFromIndex(CNavArea* pArea, int index);

	CUtlHashMap<uint32, CUtlIntString<int, 6>> m_NodePaths;
	CUtlHashMap<uint32, MovableMeshContext_t> m_Contexts;
	CUtlHashMap<int32, AreaList_t*> m_ListsByIndex;
	CUtlHashMap<int32, AreaSet_t*> m_SetsByIndex;
	// Keyed by the area itself: two areas of a corrupt file may share an id.
	CUtlHashMap<const CNavArea*, AreaIndices_t> m_IndicesByArea;
	// The indices an area's record no longer holds (a secondary index replaced by a later one) or never could (-1),
	// whose lists and sets the area is still in: unregistering takes it out of those too.
	CUtlHashMap<const CNavArea*, CUtlVector<int32>*> m_FurtherIndices;
	CUtlHashMap<int32, bool> m_ActiveIndices;
	uint8 m_nFlag = 0;
};
