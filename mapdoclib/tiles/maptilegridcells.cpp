// The tile grid's cells: showing tiles through the cells' instance sets, their placement, selection, their flat
// descriptions, positions on the grid, cell records taken from another grid, and the bake into plain groups.
#include <mapdoclib/tiles/maptilegrid.h>

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>

namespace
{
// The position scratch lists stay inline up to these sizes.
constexpr int kTileGridInlineVertices = 64;
constexpr int kTileGridInlinePositions = 128;
constexpr int kTileGridInlineHeights = 512;
} // namespace

// The pointer leads straight into m_Cells, so it can go stale as soon as that list is resized, for
// example by CopyCellRecords. An index out of range gives null.
const TileGridCell_t* CMapTileGrid::GetCell(int cell) const
{
	return cell >= 0 && cell < m_Cells.Count() ? &m_Cells[cell] : nullptr;
}

// Only the count of instance sets is tested here. Methods that go on to write m_Cells therefore
// test the record count as well, because the two lists can differ in length.
CTileInstanceSet* CMapTileGrid::GetCellInstanceSet(int cell) const
{
	return cell >= 0 && cell < m_InstanceSets.Count() ? m_InstanceSets[cell] : nullptr;
}

// The root is cast only after its class has been checked, so a cell without a set, a set without a
// root and a root of another class all give null.
CMapTile* CMapTileGrid::GetCellTile(int cell) const
{
	CTileInstanceSet* set = GetCellInstanceSet(cell);
	CMapNode* root = set ? set->GetTileRoot() : nullptr;
	return root && root->IsKindOfMapClass("CMapTile") ? static_cast<CMapTile*>(root) : nullptr;
}

// Shows the described tile and keeps in the record what the set reports afterwards, not the
// description passed in. Record and set so agree even if the set ended up with something else.
bool CMapTileGrid::SetCellTileFromDesc(int cell, const TileInstanceDesc_t& desc, int slot,
	const TileFaceConfiguration_t* configuration)
{
	CTileInstanceSet* set = GetCellInstanceSet(cell);
	if (!set || cell >= m_Cells.Count())
		return false;
	const bool result = set->SetFromDesc(desc, GetTileObject(slot), configuration);
	// Slot and description are stored even when SetFromDesc returned false; the result is only
	// handed back to the caller.
	m_Cells[cell].m_nTileSetMapIndex = slot;
	m_Cells[cell].m_Desc = set->GetDesc();
	return result;
}

// Without force, a cell that already shows this tile from this slot is left alone. The
// configuration, choice mode and name choices play no part in that test, so a caller that changes
// only those has to pass force.
void CMapTileGrid::SetCellTile(int cell, int tileNodeId, int slot, const TileFaceConfiguration_t* configuration,
	bool force, int choiceMode, const int32* nameChoices)
{
	CTileInstanceSet* set = GetCellInstanceSet(cell);
	if (!set || cell >= m_Cells.Count())
		return;
	if (!force)
	{
		const CMapNode* root = set->GetTileRoot();
		// The slot is compared along with the node id because the id is looked up in that slot's
		// tile object: the same id in another slot is another tile.
		if (root && root->GetNodeID() == tileNodeId && m_Cells[cell].m_nTileSetMapIndex == slot)
			return;
	}
	m_Cells[cell].m_nTileSetMapIndex = slot;
	set->SetTile(tileNodeId, GetTileObject(slot), configuration, choiceMode, nameChoices);
	m_Cells[cell].m_Desc = set->GetDesc();
}

// Keeps the cell's slot but looks its tile object up again, so a replaced object is picked up. The
// description is read back because the refresh may have changed it.
void CMapTileGrid::RefreshCell(int cell, const TileFaceConfiguration_t* configuration)
{
	CTileInstanceSet* set = GetCellInstanceSet(cell);
	if (!set || cell >= m_Cells.Count())
		return;
	set->Refresh(GetTileObject(m_Cells[cell].m_nTileSetMapIndex), configuration);
	m_Cells[cell].m_Desc = set->GetDesc();
}

// Changes the record only. The shown tile moves when UpdateCellTransform next runs for this cell.
void CMapTileGrid::SetCellHeight(int cell, float height)
{
	if (cell >= 0 && cell < m_Cells.Count())
		m_Cells[cell].m_flHeight = height;
}

// Yaw in degrees, used as the middle angle in UpdateCellTransform; like the height, it takes
// effect only there.
void CMapTileGrid::SetCellRotation(int cell, float rotation)
{
	if (cell >= 0 && cell < m_Cells.Count())
		m_Cells[cell].m_flRotation = rotation;
}

// Also a record change only: UpdateCellTransform passes the flag on to the instance set.
void CMapTileGrid::SetCellVisible(int cell, bool visible)
{
	if (cell >= 0 && cell < m_Cells.Count())
		m_Cells[cell].m_bVisible = visible;
}

// Brings a cell's set in line with its record: placement first, then visibility. It needs a set, a
// valid grid index and a record, and does nothing if one of them is absent.
void CMapTileGrid::UpdateCellTransform(int cell, const matrix3x4_t& gridToWorld)
{
	CTileInstanceSet* set = GetCellInstanceSet(cell);
	if (!set || !m_GridData.IsValidCellIndex(cell) || cell >= m_Cells.Count())
		return;
	const TileGridCell_t& record = m_Cells[cell];
	const Vec2D<float> centre = m_GridData.GetCellCenter(cell);
	matrix3x4_t cellMatrix, cellToWorld;
	// The cell turns about its own centre. A centre of (32, 96) with height 16 and rotation 90
	// gives the origin (32, 96, 16) and a yaw of 90, still in the grid's space.
	AnglesAndOriginToMatrix(QAngle(0.0f, record.m_flRotation, 0.0f), Vector(centre.x, centre.y, record.m_flHeight),
		cellMatrix);
	// The grid's matrix stands on the left, so a point goes through the cell's placement first and
	// then through the grid's.
	ConcatMatrices3x4(gridToWorld, cellMatrix, cellToWorld);
	// The bounds are recorded on both sides of the move, once for the place the tile leaves and
	// once for the place it reaches. The first record has to come before SetTransform, while the
	// set still stands at the old place.
	CMapDoc* doc = GetMapDoc();
	if (doc)
		doc->RecordChangedBounds(set->GetBounds());
	set->SetTransform(cellToWorld, cellToWorld);
	if (doc)
		doc->RecordChangedBounds(set->GetBounds());
	set->SetVisibility(record.m_bVisible, true, true);
	// The grid's bounds are taken from its container's, so a moved cell puts them out of date.
	MarkBoundsDirty();
}

void CMapTileGrid::SetCellSelected(int cell, int state)
{
	if (CTileInstanceSet* set = GetCellInstanceSet(cell))
		set->SetSelected(state);
}

void CMapTileGrid::SetTilesSelected(int state)
{
	for (CTileInstanceSet* set : m_InstanceSets)
		set->SetSelected(state);
}

// Appends, for each cell in order, a count followed by that many numbers. Two cells whose node
// lists are 7, 9 and nothing add 2, 7, 9, 0. The empty cell still writes its 0, which keeps later
// cells in step for a reader. Neither list is cleared first.
void CMapTileGrid::SerializeCellDescriptions(CUtlVector<int32>* nodeLists, CUtlVector<int32>* choiceLists) const
{
	nodeLists->EnsureCapacity(nodeLists->Count() + 64 * m_InstanceSets.Count());
	CUtlVector<int32> flat;
	for (const CTileInstanceSet* set : m_InstanceSets)
	{
		flat.RemoveAll();
		set->GetDesc().WriteNodeList(&flat);
		nodeLists->AddToTail(flat.Count());
		nodeLists->AddVectorToTail(flat);
		flat.RemoveAll();
		set->GetDesc().WriteNameChoices(&flat);
		choiceLists->AddToTail(flat.Count());
		choiceLists->AddVectorToTail(flat);
	}
}

// Answers 0 for each vertex without looking at the indices, which puts the points on the grid's
// plane.
void CMapTileGrid::GetVertexHeights(const int* /*vertices*/, int count, float* heightsOut)
{
	for (int i = 0; i < count; ++i)
		heightsOut[i] = 0.0f;
}

// Positions --------------------------------------------------------------------------------------------------------------

void CMapTileGrid::GetVertexWorldPositions(const int* vertices, int count, Vector* out) const
{
	PlaceVertices(vertices, count, nullptr, out);
}

void CMapTileGrid::GetVertexWorldPositionsWithHeights(const int* vertices, int count, Vector* out)
{
	CUtlVector<float> heights;
	heights.EnsureCapacity(count > kTileGridInlineHeights ? count : kTileGridInlineHeights);
	heights.SetCount(count);
	GetVertexHeights(vertices, count, heights.Base());
	PlaceVertices(vertices, count, heights.Base(), out);
}

// Shared by both position queries. Null heights mean the plane at height 0; otherwise heights[i]
// belongs to vertices[i], not to the vertex numbered i.
void CMapTileGrid::PlaceVertices(const int* vertices, int count, const float* heights, Vector* out) const
{
	matrix3x4_t local;
	GetLocalMatrix(local);
	for (int i = 0; i < count; ++i)
	{
		// An index of -1 means no vertex. It yields plain zero, untouched by the grid's matrix, so
		// only the index tells it from a real point.
		if (vertices[i] == -1)
		{
			out[i] = Vector(0.0f, 0.0f, 0.0f);
			continue;
		}
		const Vec2D<float> p = m_GridData.GetVertexPosition(vertices[i]);
		out[i] = Matrix3x4TransformPoint(local, Vector(p.x, p.y, heights ? heights[i] : 0.0f));
	}
}

// Edge i fills entries 2i and 2i + 1, so all ends are placed in one call and then averaged in
// pairs. Ends at (0, 0, 0) and (64, 0, 32) give (32, 0, 16).
void CMapTileGrid::GetEdgeMidpoints(const int* edges, int count, bool withHeights, Vector* out)
{
	CUtlVector<int> ends;
	CUtlVector<Vector> positions;
	ends.EnsureCapacity(count * 2 > kTileGridInlineVertices ? count * 2 : kTileGridInlineVertices);
	positions.EnsureCapacity(count * 2 > kTileGridInlinePositions ? count * 2 : kTileGridInlinePositions);
	ends.SetCount(count * 2);
	positions.SetCount(count * 2);
	for (int i = 0; i < count; ++i)
	{
		int pair[2];
		m_GridData.GetEdgeVertices(edges[i], pair);
		ends[2 * i] = pair[0];
		ends[2 * i + 1] = pair[1];
	}
	if (withHeights)
		GetVertexWorldPositionsWithHeights(ends.Base(), count * 2, positions.Base());
	else
		GetVertexWorldPositions(ends.Base(), count * 2, positions.Base());
	for (int i = 0; i < count; ++i)
		out[i] = (positions[2 * i] + positions[2 * i + 1]) * 0.5f;
}

// Records of another grid ----------------------------------------------------------------------------------------------

void CMapTileGrid::CopyCellRecords(const CMapTileGrid& other)
{
	// Copies records and nothing else: the instance sets go on showing what they did.
	// ApplyCellRecords is the one that also updates the sets.
	m_Cells.SetCount(other.m_Cells.Count());
	for (int i = 0; i < other.m_Cells.Count(); ++i)
		m_Cells[i] = other.m_Cells[i];
}

// Takes over another grid's records and rebuilds a set only where the description differs. Height,
// rotation and visibility reach just the record, so the marks in changed tell the caller which
// cells still need UpdateCellTransform.
void CMapTileGrid::ApplyCellRecords(const CMapTileGrid& other, CUtlVector<uint8>* changed)
{
	const int count = other.m_Cells.Count();
	if (changed)
	{
		// Sized by the other grid's count and zeroed before anything is applied, so cells beyond
		// the shared range stay at 0.
		changed->SetCount(count);
		for (int i = 0; i < count; ++i)
			(*changed)[i] = 0;
	}
	if (count != m_Cells.Count())
		OnCellCountChanged(count);
	// Without a document the cells were not rebuilt: only the records that exist on both sides are taken.
	const int shared = count < m_Cells.Count() ? count : m_Cells.Count();
	for (int i = 0; i < shared; ++i)
	{
		TileGridCell_t& mine = m_Cells[i];
		const TileGridCell_t& theirs = other.m_Cells[i];
		if (!mine.m_Desc.IsEqual(theirs.m_Desc))
		{
			if (CTileInstanceSet* set = GetCellInstanceSet(i))
			{
				// The other grid's slot number is looked up among this grid's tile objects, so it
				// names the same tile only if both grids order their slots alike.
				set->SetDesc(theirs.m_Desc, GetTileObject(theirs.m_nTileSetMapIndex));
				mine.m_Desc = set->GetDesc();
			}
			else
			{
				mine.m_Desc = theirs.m_Desc;
			}
		}
		else if (mine.m_flHeight == theirs.m_flHeight && mine.m_flRotation == theirs.m_flRotation &&
				 mine.m_nTileSetMapIndex == theirs.m_nTileSetMapIndex && mine.m_bVisible == theirs.m_bVisible)
		{
			// Description and all four settings match, so the cell keeps its 0 in changed.
			continue;
		}
		mine.m_flHeight = theirs.m_flHeight;
		mine.m_flRotation = theirs.m_flRotation;
		mine.m_nTileSetMapIndex = theirs.m_nTileSetMapIndex;
		mine.m_bVisible = theirs.m_bVisible;
		if (changed)
			(*changed)[i] = 1;
	}
}

// Bake -------------------------------------------------------------------------------------------------------------------

int CMapTileGrid::CreateGroupFromTiles()
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return 0;
	// The batch has to be closed again on every path, which is why a group that could not be
	// created skips the block below instead of returning early.
	doc->BeginInstanceTargetChangeBatch();
	CMapGroup* group = CreateMapGroup(GetFileId(), GetName(), __FILE__, __LINE__);
	if (group)
	{
		// The group takes the grid's placement and enters the document before the sets bake into
		// it, so they work on a group that already stands in its final place.
		group->SetOrigin(GetOriginValue());
		group->SetAngles(GetAnglesValue());
		doc->AddObject(group, GetParent());
		GetActiveHistory()->MarkCreated(group, 0);
		for (CTileInstanceSet* set : m_InstanceSets)
			set->BakeIntoGroup(group, nullptr);
	}
	doc->EndInstanceTargetChangeBatch();
	// Counts groups, not tiles: 1 even for a grid without cells. The grid itself stays in the
	// document.
	return group ? 1 : 0;
}
