// Readers of a closed edit record: which faces changed (with which bits), which were removed and which faces
// new faces came from. Lists come out in the hash maps' storage order.
#include <meshutils/polygonmeshedit.h>

// Lists the face of every change entry whatever its bits; the previous contents of out are
// dropped, so an empty record gives an empty list.
void CPolygonMeshEditRecord::GetChangedFaces(CUtlVector<FaceHandle_t>& out) const
{
	out.RemoveAll();
	out.EnsureCapacity(m_ChangedFaces.Count());
	for (int i = m_ChangedFaces.FirstIndex(); i != -1; i = m_ChangedFaces.NextIndex(i))
		out.AddToTail(m_ChangedFaces[i].m_hFace);
}

void CPolygonMeshEditRecord::GetFacesWithFlags(CUtlVector<FaceHandle_t>& out, uint32 nMask) const
{
	// An except mask of 0 shares no bit with an entry, so nothing is ruled out.
	GetFacesWithFlagsExcept(out, nMask, 0);
}

void CPolygonMeshEditRecord::GetFacesWithFlagsExcept(CUtlVector<FaceHandle_t>& out, uint32 nMask, uint32 nExcept) const
{
	out.RemoveAll();
	out.EnsureCapacity(m_ChangedFaces.Count());
	for (int i = m_ChangedFaces.FirstIndex(); i != -1; i = m_ChangedFaces.NextIndex(i))
	{
		const ChangedFace_t& entry = m_ChangedFaces[i];
		// One shared bit is enough for either test. An entry with mask 0x14 passes nMask 0x4 with
		// nExcept 0, but fails once nExcept is 0x10. An nMask of 0 selects nothing.
		if ((entry.m_nMask & nMask) != 0 && (entry.m_nMask & nExcept) == 0)
			out.AddToTail(entry.m_hFace);
	}
}

bool CPolygonMeshEditRecord::HasFaceWithFlags(uint32 nMask) const
{
	for (int i = m_ChangedFaces.FirstIndex(); i != -1; i = m_ChangedFaces.NextIndex(i))
	{
		if ((m_ChangedFaces[i].m_nMask & nMask) != 0)
			return true;
	}
	return false;
}

void CPolygonMeshEditRecord::GetRemovedFaces(CUtlVector<FaceHandle_t>& out) const
{
	// A caller may hand in the record's own list, which already holds the answer.
	if (&out == &m_RemovedFaces)
		return;
	out = m_RemovedFaces;
}

// Entry i of origins belongs to entry i of faces. The two must be separate lists: one list passed
// twice would hold faces and origins alternately.
void CPolygonMeshEditRecord::GetFaceOrigins(CUtlVector<FaceHandle_t>& faces, CUtlVector<FaceHandle_t>& origins) const
{
	faces.RemoveAll();
	origins.RemoveAll();
	faces.EnsureCapacity(m_FaceOrigins.Count());
	origins.EnsureCapacity(m_FaceOrigins.Count());
	for (int i = m_FaceOrigins.FirstIndex(); i != -1; i = m_FaceOrigins.NextIndex(i))
	{
		faces.AddToTail(m_FaceOrigins[i].m_hFace);
		origins.AddToTail(m_FaceOrigins[i].m_hOrigin);
	}
}
