// The blend lattice block's undo snapshots: a detached copy of the records.
#include <mapdoclib/tiles/orrablenddata.h>

IUndoable* COrraBlendData::CreateUndoCopy()
{
	COrraBlendData* copy = new COrraBlendData;
	copy->m_Vertices = m_Vertices;
	return copy;
}

void COrraBlendData::RestoreFromUndoCopy(IUndoable* copy)
{
	if (const COrraBlendData* other = dynamic_cast<const COrraBlendData*>(copy))
		m_Vertices = other->m_Vertices;
}
