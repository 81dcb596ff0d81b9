// The grid-nav block: size, bytes, copies and the undo restore that reports the rectangle it changed.
#include <mapdoclib/tiles/orragridnavdata.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>

#include <climits>
#include <cstring>

template <typename T>
void COrraGridNavData::Post(const T& event) const
{
	if (!m_pOwner)
		return;
	if (CMapDoc* doc = m_pOwner->GetMapDoc())
		doc->PostEvent(event);
}

void COrraGridNavData::Init(CMapNode* owner, float cellSize)
{
	m_pOwner = owner;
	m_flCellSize = cellSize;
}

void COrraGridNavData::SetDimensions(int width, int height)
{
	width = width < 0 ? 0 : width;
	height = height < 0 ? 0 : height;
	// A raster too large to count in an int holds nothing rather than a wrapped count.
	if (static_cast<int64>(width) * height > INT_MAX)
		width = height = 0;
	if (width == m_nWidth && height == m_nHeight)
		return;
	m_nWidth = width;
	m_nHeight = height;
	m_Flags.SetCount(static_cast<int>(static_cast<int64>(width) * height));
	if (m_Flags.Count() > 0)
		std::memset(m_Flags.Base(), 0, m_Flags.Count());
	EventGridNavMarkupDimensionsChanged_t event;
	event.m_pNode = m_pOwner;
	Post(event);
}

void COrraGridNavData::CopyData(const COrraGridNavData& other)
{
	if (&other == this)
		return;
	m_flCellSize = other.m_flCellSize;
	m_nWidth = other.m_nWidth;
	m_nHeight = other.m_nHeight;
	m_Flags.CopyArray(other.m_Flags.Base(), other.m_Flags.Count());
}

void COrraGridNavData::CopyFlagsIfSameSize(const OrraGridNavCell_t* flags, int count)
{
	if (count != m_Flags.Count() || count == 0)
		return;
	std::memcpy(m_Flags.Base(), flags, count);
}

OrraGridNavCell_t COrraGridNavData::GetFlag(int x, int y) const
{
	return IsInside(x, y) ? m_Flags[x + m_nWidth * y] : 0;
}

void COrraGridNavData::SetFlag(int x, int y, OrraGridNavCell_t value)
{
	if (IsInside(x, y))
		m_Flags[x + m_nWidth * y] = value;
}

IUndoable* COrraGridNavData::CreateUndoCopy()
{
	auto* copy = new COrraGridNavData;
	copy->CopyData(*this);
	return copy;
}

void COrraGridNavData::RestoreFromUndoCopy(IUndoable* copy)
{
	const auto* other = static_cast<const COrraGridNavData*>(copy);
	if (!other || other == this)
		return;
	if (!m_pOwner || other->m_nWidth != m_nWidth || other->m_nHeight != m_nHeight)
	{
		// A detached block or a size change takes everything; the views learn of a new size another way.
		m_nWidth = other->m_nWidth;
		m_nHeight = other->m_nHeight;
		m_Flags.CopyArray(other->m_Flags.Base(), other->m_Flags.Count());
		return;
	}
	EventGridNavMarkupDataChanged_t event;
	event.m_nMinX = INT_MAX;
	event.m_nMinY = INT_MAX;
	event.m_nMaxX = INT_MIN;
	event.m_nMaxY = INT_MIN;
	for (int y = 0; y < m_nHeight; ++y)
	{
		for (int x = 0; x < m_nWidth; ++x)
		{
			const int index = x + m_nWidth * y;
			if (m_Flags[index] == other->m_Flags[index])
				continue;
			m_Flags[index] = other->m_Flags[index];
			event.m_nMinX = x < event.m_nMinX ? x : event.m_nMinX;
			event.m_nMinY = y < event.m_nMinY ? y : event.m_nMinY;
			event.m_nMaxX = x > event.m_nMaxX ? x : event.m_nMaxX;
			event.m_nMaxY = y > event.m_nMaxY ? y : event.m_nMaxY;
		}
	}
	// Posted also when nothing changed, so that a view can tell an undo passed over the block.
	Post(event);
}

void COrraGridNavData::MarkUndoableModified()
{
	if (!m_pOwner)
		return;
	if (CMapDoc* doc = m_pOwner->GetMapDoc())
		doc->MarkModified();
}
