// Edit records: the bracket around every edit of a polygon mesh. While open, a tracking record collects the
// faces created, changed and removed; at its close it learns from the mesh's counters which kinds of data
// changed.
#pragma once

#include <meshutils/polygonmeshhandle.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

class CPolygonMesh;
class CPolygonMeshSubdivisionRemappingData;

// Change flags written at the close.
enum PolygonMeshEditChangeFlags_t
{
	POLYGONMESH_CHANGED_VALUES = 1,
	POLYGONMESH_CHANGED_SHAPE = 2,
	POLYGONMESH_CHANGED_TOPOLOGY = 4,
	POLYGONMESH_CHANGED_LAYOUT = 8,
};

// Face change masks.
enum PolygonMeshFaceChangeMask_t
{
	POLYGONMESH_FACE_CREATED = 7,
	POLYGONMESH_FACE_RESHAPED = 6,
	POLYGONMESH_FACE_MOVED = 4,
	POLYGONMESH_FACE_SMOOTHING = 8,
	POLYGONMESH_FACE_MIRRORED = 20,
};

class CPolygonMeshEditRecord
{
public:
	CPolygonMeshEditRecord(const char* pszName, bool bRemapSubdivision, bool bTracking);
	~CPolygonMeshEditRecord();
	CPolygonMeshEditRecord(const CPolygonMeshEditRecord&) = delete;
	CPolygonMeshEditRecord& operator=(const CPolygonMeshEditRecord&) = delete;

	const char* GetName() const { return m_szName; }
	bool IsTracking() const { return m_bTracking; }
	bool IsOpen() const { return m_bOpen; }
	bool RemapsSubdivision() const { return m_bRemapSubdivision; }
	bool RefreshesSubdivision() const { return m_bRefreshSubdivision; }
	uint32 GetChangeFlags() const { return m_nChangeFlags; }
	int GetRemovedFaceCount() const { return m_RemovedFaces.Count(); }

	// True when the face's entry gained at least one bit (only while open). (alias: MarkFace)
	bool MarkFaceChanged(const FaceHandle_t& hFace, uint32 nMask);
	void SetFaceOrigin(const FaceHandle_t& hFace, const FaceHandle_t& hOrigin);
	// Drops a removed face from both maps and lists it as removed (only while open).
	void OnFaceRemoved(const FaceHandle_t& hFace);
	// The stored mask of a face, 0 when it is not listed.
	uint32 GetFaceMask(const FaceHandle_t& hFace) const;
	// The origin of a created face; false when the face has no entry.
	bool GetFaceOrigin(const FaceHandle_t& hFace, FaceHandle_t* pOrigin) const;

	// Clears the list, then every face whose mask shares a bit with nMask, in table order.
	void GetChangedFaces(CUtlVector<FaceHandle_t>& out, uint32 nMask) const;
	void GetChangedFacesExcept(CUtlVector<FaceHandle_t>& out, uint32 nMask, uint32 nExcept) const;
	void SetFlags(int32 nTextureLockMode) { m_nTextureLockMode = nTextureLockMode; }
	int32 GetTextureLockMode() const { return m_nTextureLockMode; }
	// The mesh may postpone the whole-mesh refresh at this edit's close until the derived data is next needed
	// (CPolygonMesh::RunDeferredRefresh): set by a build that a move of every vertex often follows.
	void SetDefersRefresh(bool bDefer) { m_bDefersRefresh = bDefer; }
	bool DefersRefresh() const { return m_bDefersRefresh; }
	// This edit reads none of the postponed data and leaves its inputs as they were, or rebuilds all of it at its
	// close: a refresh postponed before it stays postponed through it.
	void SetKeepsDeferredRefresh(bool bKeep) { m_bKeepsDeferredRefresh = bKeep; }
	bool KeepsDeferredRefresh() const { return m_bKeepsDeferredRefresh; }

	// Readers of the closed record (polygonmesh_queries*.cpp)
	void GetChangedFaces(CUtlVector<FaceHandle_t>& out) const;
	void GetFacesWithFlags(CUtlVector<FaceHandle_t>& out, uint32 nMask) const;
	void GetFacesWithFlagsExcept(CUtlVector<FaceHandle_t>& out, uint32 nMask, uint32 nExcept) const;
	bool HasFaceWithFlags(uint32 nMask) const;
	void GetRemovedFaces(CUtlVector<FaceHandle_t>& out) const;
	void GetFaceOrigins(CUtlVector<FaceHandle_t>& faces, CUtlVector<FaceHandle_t>& origins) const;
	const CUtlVector<FaceHandle_t>& GetRemovedFaceList() const { return m_RemovedFaces; }

	CPolygonMeshSubdivisionRemappingData* GetRemappingData() const { return m_pRemapData; }
	// Creates the remapping data when the record may remap subdivision and has none yet.
	CPolygonMeshSubdivisionRemappingData* GetOrCreateRemappingData(const CPolygonMesh& mesh);

private:
	friend class CPolygonMesh;

	struct ChangedFace_t
	{
		FaceHandle_t m_hFace;
		uint32 m_nMask = 0;
	};
	struct FaceOrigin_t
	{
		FaceHandle_t m_hFace;
		FaceHandle_t m_hOrigin;
	};

	char m_szName[64] = {};
	bool m_bTracking;
	bool m_bOpen = false;
	uint32 m_nChangeFlags = 0;
	uint64 m_nSums[4] = {}; // sums 1, 2, 4 and 8
	// Keyed by the handle word (Jenkins integer hash).
	CUtlHashMap<uint32, ChangedFace_t> m_ChangedFaces;
	// The mask the map holds for a few faces marked lately, by the low bits of the slot index: an edit reports the
	// same faces again and again (every vertex moved around them), and a repeat that adds no flag needs no lookup.
	struct RecentFace_t
	{
		uint32 m_nHandle = 0;
		uint32 m_nMask = 0;
		bool m_bSet = false;
	};
	static constexpr int RECENT_FACES = 8;
	RecentFace_t m_RecentFaces[RECENT_FACES];
	CUtlHashMap<uint32, FaceOrigin_t> m_FaceOrigins;
	CUtlVector<FaceHandle_t> m_RemovedFaces;
	bool m_bRemapSubdivision;
	bool m_bRefreshSubdivision = true;
	CPolygonMeshSubdivisionRemappingData* m_pRemapData = nullptr;
	int32 m_nTextureLockMode = 0;
	bool m_bDefersRefresh = false;
	bool m_bKeepsDeferredRefresh = false;
};

// Stack bracket of the mesh's own operations: opens the record at construction, closes it on every path.
class CPolygonMeshScopedEdit
{
public:
	// bKeepsDeferredRefresh: the record keeps a postponed refresh from its opening on (SetKeepsDeferredRefresh).
	CPolygonMeshScopedEdit(CPolygonMesh* pMesh, const char* pszName, bool bRemapSubdivision = false, bool bTracking = true,
		bool bKeepsDeferredRefresh = false);
	~CPolygonMeshScopedEdit();
	CPolygonMeshScopedEdit(const CPolygonMeshScopedEdit&) = delete;
	CPolygonMeshScopedEdit& operator=(const CPolygonMeshScopedEdit&) = delete;

	CPolygonMeshEditRecord& GetRecord() { return m_Record; }

private:
	CPolygonMesh* m_pMesh;
	CPolygonMeshEditRecord m_Record;
};
