/*
 * Holds the chain of nodes, outermost first, through which a node is seen when map content is
 * shown by instances, and works out what the chain does to that node. The first entries sit in a
 * fixed inline array and later ones in an overflow vector, which is used only once the array is
 * full. Transforms, tints, visibility and id paths come from walking the entries, and
 * BuildInstanceView gathers them into one record. The path stores plain pointers and deletes no
 * nodes.
 */
#include <mapdoclib/nodes/mapinstancepath.h>

#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/transform/mapdeformer.h>
#include <plinth0/murmurhash.h>

namespace
{
constexpr uint32 kPathHashSeed = 0x3501A674;

// c = int(entry * c / 255 + 0.5) per channel, the factor 1/255 taken as a float.
void MultiplyChannels(int channels[4], const Color& colour)
{
	// Channels stay within 0 to 255: 128 over 255 gives 128.5, cut to 128, and 128 over 128 gives
	// 64.75, cut to 64.
	constexpr float kInv255 = 1.0f / 255.0f;
	const int entry[4] = {colour.r(), colour.g(), colour.b(), colour.a()};
	for (int c = 0; c < 4; ++c)
		channels[c] = static_cast<int>(static_cast<float>(entry[c]) * static_cast<float>(channels[c]) * kInv255 + 0.5f);
}

const CMapInstance* AsInstance(const CMapNode* node)
{
	return node && node->IsInstance() ? static_cast<const CMapInstance*>(node) : nullptr;
}
}

// --- CMapInstancePath --------------------------------------------------------------------------------------------------

CMapInstancePath& CMapInstancePath::operator=(const CMapInstancePath& other)
{
	// Without this test, self-assignment would empty m_Overflow before its entries were copied.
	if (this == &other)
		return *this;
	m_nInlineCount = other.m_nInlineCount;
	for (int i = 0; i < kInlineCount; ++i)
		m_InlineNodes[i] = other.m_InlineNodes[i];
	m_Overflow.RemoveAll();
	for (CMapNode* node : other.m_Overflow)
		m_Overflow.AddToTail(node);
	return *this;
}

bool CMapInstancePath::operator==(const CMapInstancePath& other) const
{
	if (Count() != other.Count())
		return false;
	for (int i = 0; i < Count(); ++i)
	{
		if ((*this)[i] != other[i])
			return false;
	}
	return true;
}

// Null is dropped here, which is why the walks below use entries without checking them.
void CMapInstancePath::AddToTail(CMapNode* node)
{
	if (!node)
		return;
	if (m_nInlineCount < kInlineCount)
		m_InlineNodes[m_nInlineCount++] = node;
	else
		m_Overflow.AddToTail(node);
}

void CMapInstancePath::AppendPath(const CMapInstancePath& other)
{
	for (int i = 0; i < other.Count(); ++i)
		AddToTail(other[i]);
}

void CMapInstancePath::RemoveTail()
{
	// Overflow entries are the newest, so they go first; taking an inline one earlier would leave
	// a gap in the order.
	if (m_Overflow.Count() > 0)
		m_Overflow.RemoveMultipleFromTail(1);
	else if (m_nInlineCount > 0)
		m_InlineNodes[--m_nInlineCount] = nullptr;
}

void CMapInstancePath::Clear()
{
	m_nInlineCount = 0;
	m_Overflow.RemoveAll();
}

bool CMapInstancePath::Contains(const CMapNode* node) const
{
	for (int i = 0; i < Count(); ++i)
	{
		if ((*this)[i] == node)
			return true;
	}
	return false;
}

// Pointer values are hashed, so the result has meaning only while these nodes live. The overflow's
// hash becomes the seed for the inline part, and equal paths hash alike because both split at the
// same entry.
uint32 CMapInstancePath::Hash() const
{
	uint32 seed = kPathHashSeed;
	if (m_Overflow.Count() > 0)
		seed = MurmurHash2(m_Overflow.Base(), m_Overflow.Count() * static_cast<int>(sizeof(CMapNode*)), seed);
	return MurmurHash2(m_InlineNodes, m_nInlineCount * static_cast<int>(sizeof(CMapNode*)), seed);
}

void CMapInstancePath::BuildNodeIdPath(const CMapNode* node, CMapNodeIdPath& idPath) const
{
	idPath.Clear();
	for (int i = 0; i < Count(); ++i)
	{
		// Each instance appends the ids by which it is placed (its node id; derived kinds may add more).
		const CMapNode* entry = (*this)[i];
		if (entry->IsInstance())
			static_cast<const CMapInstance*>(entry)->AppendNodeIdPath(&idPath);
		else
			idPath.AddToTail(entry->GetNodeID());
	}
	if (node)
		idPath.AddToTail(node->GetNodeID());
}

bool CMapInstancePath::AllVisible() const
{
	for (int i = 0; i < Count(); ++i)
	{
		if (!(*this)[i]->IsVisible())
			return false;
	}
	return true;
}

Color CMapInstancePath::GetCombinedRenderColor() const
{
	int channels[4] = {255, 255, 255, 255};
	for (int i = 0; i < Count(); ++i)
	{
		Color colour;
		(*this)[i]->GetRenderColor(&colour);
		MultiplyChannels(channels, colour);
	}
	return Color(channels[0], channels[1], channels[2], channels[3]);
}

// Multiplies from the innermost entry out, so the outermost placement is applied last; an empty
// path gives identity.
void CMapInstancePath::GetTransform(matrix3x4_t& out) const
{
	SetIdentityMatrix3x4(out);
	for (int i = Count() - 1; i >= 0; --i)
	{
		const CMapNode* entry = (*this)[i];
		matrix3x4_t local;
		entry->GetLocalMatrix(local);
		if (entry->IsInstance())
		{
			if (const CMapNode* target = static_cast<const CMapInstance*>(entry)->GetTargetNode(0))
			{
				// The target's own placement is undone before the instance's is applied. Without
				// rotation, a target at x = 30 shown by an instance at x = 100 puts content at x =
				// 35 at 35 - 30 + 100 = 105.
				matrix3x4_t undo;
				target->GetInverseLocalMatrix(undo);
				ConcatMatrices3x4(local, undo, local);
			}
		}
		ConcatMatrices3x4(local, out, out);
	}
}

void CMapInstancePath::GetNodeWorldTransform(const CMapNode* node, matrix3x4_t& out) const
{
	// With no node, out is left as the caller had it.
	if (!node)
		return;
	matrix3x4_t path, local;
	GetTransform(path);
	node->GetLocalMatrix(local);
	ConcatMatrices3x4(path, local, out);
}

void CMapInstancePath::GetNodeWorldTransformScaled(const CMapNode* node, matrix3x4_t& out) const
{
	if (!node)
		return;
	matrix3x4_t path, local;
	GetTransform(path);
	// Only the node's own matrix is the scaled one; the path's part is the same as in
	// GetNodeWorldTransform.
	node->GetLocalMatrixScaled(local);
	ConcatMatrices3x4(path, local, out);
}

bool CMapInstancePath::AnyInSet(const CUtlHashMap<CMapNode*, bool>& set) const
{
	for (int i = 0; i < Count(); ++i)
	{
		if (set.HasElement((*this)[i]))
			return true;
	}
	return false;
}

bool CMapInstancePath::AnyEditOverride() const
{
	for (int i = 0; i < Count(); ++i)
	{
		if ((*this)[i]->GetEditOverrideFlag() != 0)
			return true;
	}
	return false;
}

// The node itself supplies just its id and deformer; the flags, tint and transform come from the
// path's entries.
void CMapInstancePath::BuildInstanceView(const CMapNode* node, MapNodeInstanceView_t& view,
	const CMapInstancePath& scopePath, const uint64* layerFilter, int32 mode) const
{
	BuildNodeIdPath(node, view.m_IdPath);
	view.m_bAnySelected = false;
	view.m_bAnyMarked = false;
	view.m_bShown = true;
	view.m_bSecondSwitch = true;
	view.m_bThirdSwitch = true;
	view.m_nLightmapResolution = -1;

	// In scope: the scope path is a non-empty prefix of this one, entry by entry.
	const int scopeCount = scopePath.Count();
	bool inScope = scopeCount > 0 && scopeCount <= Count();
	for (int i = 0; inScope && i < scopeCount; ++i)
		inScope = scopePath[i] == (*this)[i];
	view.m_bInScope = inScope;
	// With scope A, B the path A, B, C is in scope, while only A, B is the scope itself.
	view.m_bIsScope = inScope && scopeCount == Count();

	view.m_pDeformer = node ? GetActiveDeformerForNode(node) : nullptr;
	// An empty path counts as a filter hit; any other needs a matching instance, so a null
	// layerFilter leaves it false.
	view.m_bFilterHit = IsEmpty();

	// Innermost to outermost, so the outermost target that reports a lightmap resolution is the one kept.
	const CMapInstance* scopeTail = AsInstance(scopePath.Tail());
	int channels[4] = {255, 255, 255, 255};
	for (int i = Count() - 1; i >= 0; --i)
	{
		const CMapNode* entry = (*this)[i];
		const CMapInstance* instance = AsInstance(entry);
		// With no scope every entry may supply a lightmap resolution; otherwise only those under
		// the target of the scope's last instance may.
		const bool insideScope = scopeCount == 0 || (scopeTail && IsNodeUnderInstanceTarget(entry, scopeTail, true));
		int32 resolution = -1;
		const CMapNode* target = instance ? instance->GetTargetNode(0) : nullptr;
		if (insideScope && target && target->GetLightmapResolution(&resolution))
			view.m_nLightmapResolution = resolution;

		Color colour;
		entry->GetRenderColor(&colour);
		MultiplyChannels(channels, colour);

		if ((entry->GetSelectionState() & 0x1) != 0)
			view.m_bAnySelected = true;
		if (instance && instance->GetSecondaryMark())
			view.m_bAnyMarked = true;
		if (!entry->IsVisible() || (instance && !instance->GetShowContents()))
			view.m_bShown = false;
		if (instance && !instance->GetDisplaySwitch2())
			view.m_bSecondSwitch = false;
		if (instance && !instance->GetDisplaySwitch3())
			view.m_bThirdSwitch = false;
		if (layerFilter && instance && instance->MatchesLayerFilter(*layerFilter))
			view.m_bFilterHit = true;
	}
	view.m_Tint = Color(channels[0], channels[1], channels[2], channels[3]);

	// This follows the loop because two modes depend on the final m_bShown and m_bFilterHit. Each
	// branch writes m_Transform, with identity where the real one isn't wanted.
	switch (mode)
	{
	case MAPINSTANCEVIEW_TRANSFORM_ALWAYS:
		GetTransform(view.m_Transform);
		break;
	case MAPINSTANCEVIEW_TRANSFORM_SHOWN:
		if (view.m_bShown)
			GetTransform(view.m_Transform);
		else
			SetIdentityMatrix3x4(view.m_Transform);
		break;
	case MAPINSTANCEVIEW_TRANSFORM_SHOWN_AND_FILTERED:
		if (view.m_bShown && view.m_bFilterHit)
			GetTransform(view.m_Transform);
		else
			SetIdentityMatrix3x4(view.m_Transform);
		break;
	default:
		SetIdentityMatrix3x4(view.m_Transform);
		break;
	}
}
