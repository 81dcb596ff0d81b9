// The grid-nav raster block: size changes, copies and undo snapshots.
#include <mapdoclib/tiles/orragridnavdata.h>

void COrraGridNavData::SetDimensions(int width, int height)
{
	if (width == m_nWidth && height == m_nHeight)
		return;
	m_nWidth = width;
	m_nHeight = height;
	const int64 count = static_cast<int64>(width > 0 ? width : 0) * (height > 0 ? height : 0);
	m_Flags.SetCount(static_cast<int>(count));
	for (OrraGridNavCell_t& flag : m_Flags)
		flag = 0;
}

void COrraGridNavData::CopyData(const COrraGridNavData& other)
{
	m_flCellSize = other.m_flCellSize;
	m_nWidth = other.m_nWidth;
	m_nHeight = other.m_nHeight;
	m_Flags = other.m_Flags;
}

void COrraGridNavData::CopyFlagsIfSameSize(const CUtlVector<OrraGridNavCell_t>& flags)
{
	if (flags.Count() == m_Flags.Count())
		m_Flags = flags;
}

IUndoable* COrraGridNavData::CreateUndoCopy()
{
	// A snapshot is detached: it has no owner to post to.
	COrraGridNavData* copy = new COrraGridNavData;
	copy->CopyData(*this);
	return copy;
}

void COrraGridNavData::RestoreFromUndoCopy(IUndoable* copy)
{
	if (const COrraGridNavData* other = dynamic_cast<const COrraGridNavData*>(copy))
		CopyData(*other);
}
