// The description of what a tile instance set shows: node records and remembered name choices, their flat int forms
// (stored by grids and tile meshes, so read as outside data) and their comparisons.
#include <mapdoclib/tiles/tileinstanceset.h>

void TileInstanceDesc_t::CopyFrom(const TileInstanceDesc_t& other)
{
	m_bHidden = other.m_bHidden;
	m_nTileSetMapIndex = other.m_nTileSetMapIndex;
	// The lists are emptied before they are filled, so other must not be this object.
	m_Nodes.RemoveAll();
	m_Nodes.EnsureCapacity(other.m_Nodes.Count());
	for (const TileInstanceNode_t& node : other.m_Nodes)
		m_Nodes.AddToTail(node);
	m_NameChoices.RemoveAll();
	m_NameChoices.EnsureCapacity(other.m_NameChoices.Count());
	for (const TileProxyNameChoice_t& choice : other.m_NameChoices)
		m_NameChoices.AddToTail(choice);
}

// Each node is a target id, its path ids and a closing -1: the ints 7, 3, 4, -1, 9, -1 give node 7
// with path 3, 4 and node 9 with an empty path. Nodes are appended to those already present. Ints
// after the last -1 are dropped.
void TileInstanceDesc_t::ReadNodeList(const int32* ints, int32 count)
{
	if (!ints || count <= 0)
		return;
	int32 start = 0;
	for (int32 i = 0; i < count; ++i)
	{
		if (ints[i] != -1)
			continue;
		// Two terminators in a row enclose nothing and create no node.
		if (i > start)
		{
			TileInstanceNode_t& node = m_Nodes.Element(m_Nodes.AddToTail());
			node.m_nTargetNodeId = ints[start];
			for (int32 j = start + 1; j < i; ++j)
				node.m_IdPath.AddToTail(ints[j]);
		}
		start = i + 1;
	}
}

// The block is the number of choices, then for each one the path length, the chosen token and the
// path. The ints 1, 2, 50, 8, 9 give one choice of token 50 for path 8, 9. Without apply the
// present choices stay as they are.
void TileInstanceDesc_t::ReadNameChoices(const int32* ints, int32 count, bool apply)
{
	if (!apply)
		return;
	m_NameChoices.RemoveAll();
	if (!ints || count <= 0)
		return;
	const int32 choices = ints[0];
	int32 at = 1;
	// Every count is checked against the ints that are left: a bad block ends the read with what came before it.
	for (int32 c = 0; c < choices; ++c)
	{
		if (count - at < 2)
			return;
		const int32 length = ints[at];
		// The length is compared with what remains instead of being added to the position, so a
		// huge value cannot overflow the sum.
		if (length < 0 || length > count - at - 2)
			return;
		TileProxyNameChoice_t& choice = m_NameChoices.Element(m_NameChoices.AddToTail());
		choice.m_nChosenNameToken = ints[at + 1];
		for (int32 k = 0; k < length; ++k)
			choice.m_NamePath.AddToTail(ints[at + 2 + k]);
		at += 2 + length;
	}
}

void TileInstanceDesc_t::WriteNodeList(CUtlVector<int32>* out) const
{
	if (!out)
		return;
	int32 size = 0;
	// The two extra ints are the target id and the closing -1.
	for (const TileInstanceNode_t& node : m_Nodes)
		size += node.m_IdPath.Count() + 2;
	out->EnsureCapacity(out->Count() + size);
	for (const TileInstanceNode_t& node : m_Nodes)
	{
		out->AddToTail(node.m_nTargetNodeId);
		for (int32 i = 0; i < node.m_IdPath.Count(); ++i)
			out->AddToTail(node.m_IdPath[i]);
		out->AddToTail(-1);
	}
}

void TileInstanceDesc_t::WriteNameChoices(CUtlVector<int32>* out) const
{
	if (!out)
		return;
	// Starts at 1 for the leading count, which is written even when there are no choices. Like the
	// node list, the block is appended to what out already holds.
	int32 size = 1;
	for (const TileProxyNameChoice_t& choice : m_NameChoices)
		size += choice.m_NamePath.Count() + 2;
	out->EnsureCapacity(out->Count() + size);
	out->AddToTail(m_NameChoices.Count());
	for (const TileProxyNameChoice_t& choice : m_NameChoices)
	{
		out->AddToTail(choice.m_NamePath.Count());
		out->AddToTail(choice.m_nChosenNameToken);
		for (int32 i = 0; i < choice.m_NamePath.Count(); ++i)
			out->AddToTail(choice.m_NamePath[i]);
	}
}

void TileInstanceDesc_t::Clear()
{
	// Only the lists are emptied; the hidden flag and the tile set map index keep their values.
	m_Nodes.RemoveAll();
	m_NameChoices.RemoveAll();
}

const TileInstanceNode_t* TileInstanceDesc_t::GetNode(int32 i) const
{
	// The pointer refers into the list and is good only until the list changes.
	return i >= 0 && i < m_Nodes.Count() ? &m_Nodes[i] : nullptr;
}

namespace
{
bool TileDescSameVector(const Vector& a, const Vector& b)
{
	// The comparison is exact, without tolerance, so a component that is NaN makes even a vector
	// and its own copy differ.
	return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool TileDescSameAngles(const QAngle& a, const QAngle& b)
{
	return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Nodes and choices are compared index by index, so the same entries in another order count as
// different. withPlacement adds the origins, angles, rest pose and the two per-node flags.
bool TileDescEqual(const TileInstanceDesc_t& a, const TileInstanceDesc_t& b, bool withPlacement)
{
	if (a.m_bHidden != b.m_bHidden || a.m_nTileSetMapIndex != b.m_nTileSetMapIndex ||
		a.m_Nodes.Count() != b.m_Nodes.Count())
		return false;
	for (int32 i = 0; i < a.m_Nodes.Count(); ++i)
	{
		const TileInstanceNode_t& x = a.m_Nodes[i];
		const TileInstanceNode_t& y = b.m_Nodes[i];
		if (x.m_nTargetNodeId != y.m_nTargetNodeId || !(x.m_IdPath == y.m_IdPath))
			return false;
		if (withPlacement &&
			(!TileDescSameVector(x.m_vOrigin, y.m_vOrigin) || !TileDescSameAngles(x.m_angAngles, y.m_angAngles) ||
				!TileDescSameVector(x.m_vRestOrigin, y.m_vRestOrigin) ||
				!TileDescSameAngles(x.m_angRestAngles, y.m_angRestAngles) ||
				x.m_bContentsDeform != y.m_bContentsDeform || x.m_bOrientUp != y.m_bOrientUp))
			return false;
	}
	if (a.m_NameChoices.Count() != b.m_NameChoices.Count())
		return false;
	for (int32 i = 0; i < a.m_NameChoices.Count(); ++i)
	{
		if (a.m_NameChoices[i].m_nChosenNameToken != b.m_NameChoices[i].m_nChosenNameToken ||
			!(a.m_NameChoices[i].m_NamePath == b.m_NameChoices[i].m_NamePath))
			return false;
	}
	return true;
}
} // namespace

bool TileInstanceDesc_t::IsEqual(const TileInstanceDesc_t& other) const
{
	return TileDescEqual(*this, other, true);
}

bool TileInstanceDesc_t::IsEqualIgnoringPlacement(const TileInstanceDesc_t& other) const
{
	// The flat int form carries no placement, so this is the comparison to use against a
	// description read back from ints.
	return TileDescEqual(*this, other, false);
}
