// Edit records and the mesh's edit bracket: opening, recording face changes, and closing with the change
// flags learnt from the mesh's counters.
#include <meshutils/polygonmeshedit.h>

#include "meshweldreplay.h"

#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshremap.h>

#include <cstring>

// Logs one mesh edit: the faces that changed and their mask bits, the origins set for faces, and
// the faces removed. CPolygonMesh::BeginEdit installs a record as the single active edit and
// snapshots four counter sums; marks reach the record while it is open; EndEdit compares the sums
// again, turns differences into change flags and remaps captured subdivision data.
// CPolygonMeshScopedEdit ties this pair to a scope. BeginEdit refuses a second record while one is
// active, so marks made through the mesh then land in the outer record.
CPolygonMeshEditRecord::CPolygonMeshEditRecord(const char* pszName, bool bRemapSubdivision, bool bTracking)
	: m_bTracking(bTracking), m_bRemapSubdivision(bRemapSubdivision)
{
	if (pszName)
	{
		std::strncpy(m_szName, pszName, sizeof(m_szName) - 1);
		// strncpy writes no terminator when the name fills the space, so a long name is cut and
		// ended here.
		m_szName[sizeof(m_szName) - 1] = '\0';
	}
}

CPolygonMeshEditRecord::~CPolygonMeshEditRecord()
{
	delete m_pRemapData;
}

// Returns true only when the call added a bit the face did not have. A face recorded with mask 1
// and marked with 2 misses the recent test, becomes 3 in the map and gives true; marking it with 1
// afterwards gives false.
bool CPolygonMeshEditRecord::MarkFaceChanged(const FaceHandle_t& hFace, uint32 nMask)
{
	static_assert(RECENT_FACES <= 256, "a recorded call names its recent entry in a byte");
	MeshWeldReplay::NoteEditCall(MeshWeldReplay::EditCall_t::MARK_CHANGED, hFace.GetIndex() & (RECENT_FACES - 1), hFace,
		FaceHandle_t{}, nMask);
	if (!m_bOpen)
		return false;
	// The low bits of the index pick the slot, so faces can push each other out of it; the full
	// handle is compared, and the map stays the authority.
	RecentFace_t& recent = m_RecentFaces[hFace.GetIndex() & (RECENT_FACES - 1)];
	if (recent.m_bSet && recent.m_nHandle == hFace.m_nHandle && (recent.m_nMask & nMask) == nMask)
		return false;
	// The map's part out of line, so that a repeat the recent faces answer costs only the tests above.
	const auto mark = [this](const FaceHandle_t& h, uint32 nAdd, RecentFace_t& entryRecent) __attribute__((noinline)) {
		const int nIndex = m_ChangedFaces.Find(h.m_nHandle);
		if (nIndex < 0)
		{
			m_ChangedFaces.Insert(h.m_nHandle, ChangedFace_t{h, nAdd});
			entryRecent = RecentFace_t{h.m_nHandle, nAdd, true};
			return true;
		}
		ChangedFace_t& entry = m_ChangedFaces.Element(nIndex);
		entryRecent = RecentFace_t{h.m_nHandle, entry.m_nMask | nAdd, true};
		if ((entry.m_nMask & nAdd) == nAdd)
			return false;
		entry.m_nMask |= nAdd;
		return true;
	};
	return mark(hFace, nMask, recent);
}

void CPolygonMeshEditRecord::SetFaceOrigin(const FaceHandle_t& hFace, const FaceHandle_t& hOrigin)
{
	MeshWeldReplay::NoteEditCall(MeshWeldReplay::EditCall_t::SET_ORIGIN, 0, hFace, hOrigin, 0);
	if (!m_bOpen)
		return;
	const int nIndex = m_FaceOrigins.Find(hFace.m_nHandle);
	if (nIndex < 0)
		m_FaceOrigins.Insert(hFace.m_nHandle, FaceOrigin_t{hFace, hOrigin});
	else
		m_FaceOrigins.Element(nIndex).m_hOrigin = hOrigin;
}

void CPolygonMeshEditRecord::OnFaceRemoved(const FaceHandle_t& hFace)
{
	MeshWeldReplay::NoteEditCall(MeshWeldReplay::EditCall_t::REMOVED, hFace.GetIndex() & (RECENT_FACES - 1), hFace,
		FaceHandle_t{}, 0);
	if (!m_bOpen)
		return;
	RecentFace_t& recent = m_RecentFaces[hFace.GetIndex() & (RECENT_FACES - 1)];
	// The slot may by now belong to another face with the same low bits. If this face's entry
	// stayed set, a later mark with the same handle would pass for a repeat and never reach the
	// map.
	if (recent.m_nHandle == hFace.m_nHandle)
		recent.m_bSet = false;
	m_ChangedFaces.Remove(hFace.m_nHandle);
	m_FaceOrigins.Remove(hFace.m_nHandle);
	// An edit that removes a face mostly removes several (a weld takes out a temporary triangle at every bridge):
	// the list starts with room for a few.
	if (m_RemovedFaces.Count() == 0)
		m_RemovedFaces.EnsureCapacity(16);
	m_RemovedFaces.AddToTail(hFace);
}

uint32 CPolygonMeshEditRecord::GetFaceMask(const FaceHandle_t& hFace) const
{
	const int nIndex = m_ChangedFaces.Find(hFace.m_nHandle);
	return nIndex < 0 ? 0 : m_ChangedFaces.Element(nIndex).m_nMask;
}

bool CPolygonMeshEditRecord::GetFaceOrigin(const FaceHandle_t& hFace, FaceHandle_t* pOrigin) const
{
	const int nIndex = m_FaceOrigins.Find(hFace.m_nHandle);
	if (nIndex < 0)
		return false;
	if (pOrigin)
		*pOrigin = m_FaceOrigins.Element(nIndex).m_hOrigin;
	return true;
}

void CPolygonMeshEditRecord::GetChangedFaces(CUtlVector<FaceHandle_t>& out, uint32 nMask) const
{
	GetChangedFacesExcept(out, nMask, 0);
}

// One bit shared with nMask is enough, and one shared with nExcept rules the face out: for nMask 3
// and nExcept 4, an entry of 1 is listed and an entry of 5 is not.
void CPolygonMeshEditRecord::GetChangedFacesExcept(CUtlVector<FaceHandle_t>& out, uint32 nMask, uint32 nExcept) const
{
	out.RemoveAll();
	for (int i = m_ChangedFaces.FirstIndex(); i != CUtlHashMap<uint32, ChangedFace_t>::InvalidIndex(); i = m_ChangedFaces.NextIndex(i))
	{
		const ChangedFace_t& entry = m_ChangedFaces.Element(i);
		if ((entry.m_nMask & nMask) && !(entry.m_nMask & nExcept))
			out.AddToTail(entry.m_hFace);
	}
}

// Returns null for a record made without subdivision remapping. The stream ids are read once, on
// the first request, so a stream that comes into use later in the edit is not captured.
CPolygonMeshSubdivisionRemappingData* CPolygonMeshEditRecord::GetOrCreateRemappingData(const CPolygonMesh& mesh)
{
	if (!m_pRemapData && m_bRemapSubdivision)
	{
		m_pRemapData = new CPolygonMeshSubdivisionRemappingData();
		// The subdivision streams in use, types outer, slots inner.
		PolygonMeshStreamId_t ids[POLYGONMESH_STREAM_ENTRIES];
		int nIds = 0;
		for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
		{
			const CPolygonMeshDataPoolSet* pPools = mesh.GetFaceVertexData().GetPoolSet(nType);
			for (int nSlot = 0; pPools && nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
			{
				if (pPools->m_bUsed[nSlot])
					ids[nIds++] = MakePolygonMeshStreamId(nType, nSlot);
			}
		}
		m_pRemapData->SetStreams(ids, nIds);
	}
	return m_pRemapData;
}

CPolygonMeshScopedEdit::CPolygonMeshScopedEdit(CPolygonMesh* pMesh, const char* pszName, bool bRemapSubdivision, bool bTracking,
	bool bKeepsDeferredRefresh)
	: m_pMesh(pMesh), m_Record(pszName, bRemapSubdivision, bTracking)
{
	m_Record.SetKeepsDeferredRefresh(bKeepsDeferredRefresh);
	// The result is not looked at: if another edit is active, this record never opens, and EndEdit
	// ignores it because it is not the active one.
	m_pMesh->BeginEdit(&m_Record);
}

CPolygonMeshScopedEdit::~CPolygonMeshScopedEdit()
{
	m_pMesh->EndEdit(&m_Record);
}

// ---- The mesh's bracket ----

void CPolygonMesh::ComputeChangeSums(uint64 sums[4]) const
{
	// The topology version enters all four sums, so a topology change alone raises all four flags
	// in EndEdit, while a material change shows only in sums 0 and 3. The order must match
	// s_Flags.
	const uint64 nTopology = m_Topology.GetTopologyVersion();
	uint64 nRevisions = 0, nK0 = 0, nK1 = 0, nK3 = 0;
	for (const CPolygonMeshComponentData* pData : {&m_VertexData, &m_FaceVertexData, &m_EdgeData, &m_FaceData})
	{
		nRevisions += pData->GetStreamTable().m_nRevision;
		nK0 += pData->GetChangeCounter(0);
		nK1 += pData->GetChangeCounter(1);
		nK3 += pData->GetChangeCounter(3);
	}
	sums[0] = nTopology + nRevisions + nK0 + m_nMaterialCounter + m_nSettingsCounter;
	sums[1] = nTopology + nRevisions + nK1;
	sums[2] = nTopology;
	sums[3] = nTopology + nRevisions + nK3 + m_nMaterialCounter;
}

bool CPolygonMesh::MustRunDeferredRefresh() const
{
	return m_bRefreshDeferred && !m_bWritesKeepDeferredRefresh &&
	       !(m_pActiveEdit && m_pActiveEdit->KeepsDeferredRefresh());
}

void CPolygonMesh::OnRunDeferredRefresh()
{
	m_bRefreshDeferred = false;
}

bool CPolygonMesh::BeginEdit(CPolygonMeshEditRecord* pRecord)
{
	if (!pRecord || m_pActiveEdit)
		return false;
	// Before the record's sums: the postponed writes belong to the edit that postponed them.
	if (m_bRefreshDeferred && !pRecord->KeepsDeferredRefresh())
		OnRunDeferredRefresh();
	// An untracked record only holds the active place: it never opens, so marks are dropped, and
	// EndEdit returns false without setting flags.
	if (!pRecord->m_bTracking)
	{
		m_pActiveEdit = pRecord;
		return true;
	}
	// Runs before the sums are taken, so counters it moves are not reported as changes of this
	// edit.
	OnEditBegin(*pRecord);
	m_pActiveEdit = pRecord;
	ComputeChangeSums(pRecord->m_nSums);
	pRecord->m_bOpen = true;
	return true;
}

bool CPolygonMesh::EndEdit(CPolygonMeshEditRecord* pRecord)
{
	if (!pRecord || pRecord != m_pActiveEdit)
		return false;
	if (!pRecord->m_bTracking)
	{
		m_pActiveEdit = nullptr;
		return false;
	}
	// Closed first, so marks made during the remapping or OnEditFinished are ignored. The sums are
	// taken before the remapping too, so its writes raise no flag. The record stays active until
	// the end, which makes BeginEdit refuse an edit started from those calls.
	pRecord->m_bOpen = false;
	pRecord->m_nChangeFlags = 0;
	uint64 sums[4];
	ComputeChangeSums(sums);
	static constexpr uint32 s_Flags[4] = {POLYGONMESH_CHANGED_VALUES, POLYGONMESH_CHANGED_SHAPE, POLYGONMESH_CHANGED_TOPOLOGY,
		POLYGONMESH_CHANGED_LAYOUT};
	for (int i = 0; i < 4; ++i)
	{
		if (sums[i] != pRecord->m_nSums[i])
			pRecord->m_nChangeFlags |= s_Flags[i];
	}
	// Subdivided faces captured before their loops changed get their samples back on the new shape.
	if (CPolygonMeshSubdivisionRemappingData* pRemap = pRecord->m_pRemapData)
	{
		CUtlVector<FaceHandle_t> faces;
		pRecord->GetChangedFaces(faces, 3);
		if (faces.Count() > 0)
		{
			// Must come first: it assigns the sample offsets and builds the patch index that the
			// lookup uses.
			pRemap->Compact();
			RemapSubdivisionData(faces.Base(), faces.Count(), *pRemap);
		}
	}
	OnEditFinished(*pRecord);
	m_pActiveEdit = nullptr;
	return true;
}

void CPolygonMesh::MarkFacesChanged(const FaceHandle_t* pFaces, int nCount, uint32 nMask)
{
	if (!m_pActiveEdit || !m_pActiveEdit->IsOpen())
		return;
	for (int i = 0; i < nCount; ++i)
		m_pActiveEdit->MarkFaceChanged(pFaces[i], nMask);
}

void CPolygonMesh::MarkAllFacesChanged(uint32 nMask)
{
	if (!m_pActiveEdit || !m_pActiveEdit->IsOpen())
		return;
	for (int i = 0; i < m_FaceData.GetElementCount(); ++i)
		m_pActiveEdit->MarkFaceChanged(m_FaceData.m_Owners[i], nMask);
}

void CPolygonMesh::MarkFacesAroundVerticesChanged(const VertexHandle_t* pVertices, int nCount, uint32 nMask)
{
	if (!m_pActiveEdit || !m_pActiveEdit->IsOpen())
		return;
	PolygonMeshHandleList_t faces;
	ConvertVerticesToFaces(pVertices, nCount, faces);
	MarkFacesChanged(faces.Base(), faces.Count(), nMask);
}
