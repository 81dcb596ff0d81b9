// The blend lattice block: undo snapshots and the restore that turns a whole-array copy into the changed vertices.
#include <mapdoclib/tiles/orrablenddata.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/tiles/maporratilegrid.h>

#include <cstring>

IUndoable* COrraBlendData::CreateUndoCopy()
{
	COrraBlendData* copy = new COrraBlendData;
	copy->CopyFrom(*this);
	return copy;
}

void COrraBlendData::RestoreFromUndoCopy(IUndoable* copy)
{
	if (const COrraBlendData* other = dynamic_cast<const COrraBlendData*>(copy))
		CopyFrom(*other);
}

void COrraBlendData::MarkUndoableModified()
{
	if (m_pOwner)
		MarkOwningDocumentModified(m_pOwner->GetMapRootElement());
}

void COrraBlendData::CopyFrom(const COrraBlendData& other)
{
	if (!m_pOwner)
	{
		if (&other != this)
			m_Vertices = other.m_Vertices;
		return;
	}
	const int count = m_Vertices.Count();
	if (other.m_Vertices.Count() != count)
		return;
	CUtlVector<int> indices;
	CUtlVector<OrraBlendVertex_t> records;
	indices.EnsureCapacity(count / 4);
	records.EnsureCapacity(count / 4);
	for (int i = 0; i < count; ++i)
	{
		if (std::memcmp(&m_Vertices[i], &other.m_Vertices[i], sizeof(OrraBlendVertex_t)) != 0)
		{
			indices.AddToTail(i);
			records.AddToTail(other.m_Vertices[i]);
		}
	}
	m_pOwner->SetBlendVertices(indices, records, false);
}
