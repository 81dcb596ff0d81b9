// The tile instance set: walking a tile for its proxies, rebuilding the description with earlier choices kept, and
// keeping one prefab sub-instance per node record under the parent.
#include <mapdoclib/tiles/tileinstanceset.h>

#include "../nodes/mapdoclog.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstringtoken.h>

#include <algorithm>

namespace
{
// One step of a path through a tile: the proxy or instance met, what it resolved to and the value recorded.
struct TileWalkStep_t
{
	// The proxy or instance met on the way, held by pointer for the length of one rebuild.
	CMapNode* m_pNode = nullptr;
	// What the walk continues in: a proxy's chosen node or an instance's target. It is null when a
	// proxy chose nothing, and such a step is the last of its path.
	CMapNode* m_pResolved = nullptr;
	// For a proxy the result of ChooseForPlacement, for an instance the node id of its target. The
	// last step's value becomes the record's target id.
	int32 m_nValue = 0;
};

using TileWalkPath_t = CUtlVector<TileWalkStep_t>;

// The hash depends on the order of the ids, so [3, 7] and [7, 3] are mixed differently.
uint64 HashTileIntPath(const int32* ids, int32 count)
{
	uint64 hash = 1469598103934665603ull;
	for (int32 i = 0; i < count; ++i)
	{
		hash ^= static_cast<uint32>(ids[i]);
		hash *= 1099511628211ull;
	}
	return hash ^ static_cast<uint64>(count);
}

template <class TPath>
uint64 HashTilePath(const TPath& path)
{
	// The buffer holds one id more than the walk's depth limit. A longer path is hashed by its
	// leading ids only, so equal hashes never prove equal paths and the lookups compare the paths
	// themselves.
	int32 ids[kTileMaxPathDepth + 1];
	const int32 n = std::min(path.Count(), kTileMaxPathDepth + 1);
	for (int32 i = 0; i < n; ++i)
		ids[i] = path[i];
	// The shift binds tighter than the xor: the full length lands in the top byte. Two overlong
	// paths with the same leading ids therefore still differ when one has, say, one id more.
	return HashTileIntPath(ids, n) ^ static_cast<uint64>(path.Count()) << 56;
}

// The earlier choices of a description, keyed by a hash of their paths.
struct TileChoiceLookups_t
{
	// Borrowed, not copied: the maps hold indices into this description, so it has to stay alive
	// and unchanged while lookups are made.
	const TileInstanceDesc_t* m_pDesc = nullptr;
	CUtlHashMap<uint64, int32> m_NodesByIdPath;
	CUtlHashMap<uint64, int32> m_ChoicesByNamePath;

	void Build(const TileInstanceDesc_t& desc)
	{
		m_pDesc = &desc;
		for (int32 i = 0; i < desc.m_Nodes.Count(); ++i)
		{
			const uint64 key = HashTilePath(desc.m_Nodes[i].m_IdPath);
			// The first entry with a given hash wins. A later one with the same hash is not
			// indexed, and if its path differs it simply reads as having no earlier choice.
			if (m_NodesByIdPath.Find(key) < 0)
				m_NodesByIdPath.InsertOrReplace(key, i);
		}
		for (int32 i = 0; i < desc.m_NameChoices.Count(); ++i)
		{
			const uint64 key = HashTilePath(desc.m_NameChoices[i].m_NamePath);
			if (m_ChoicesByNamePath.Find(key) < 0)
				m_ChoicesByNamePath.InsertOrReplace(key, i);
		}
	}

	// Returns the node id chosen earlier at exactly this path, or -1 when there is none. The path
	// comparison rejects a different path that happens to share the hash.
	int32 FindTargetId(const TileIdPath_t& path) const
	{
		const int index = m_NodesByIdPath.Find(HashTilePath(path));
		if (index < 0)
			return -1;
		const TileInstanceNode_t& node = m_pDesc->m_Nodes[m_NodesByIdPath.Element(index)];
		return node.m_IdPath == path ? node.m_nTargetNodeId : -1;
	}

	// The counterpart by proxy names, where 0 means that no choice was recorded.
	int32 FindNameToken(const TileNamePath_t& path) const
	{
		const int index = m_ChoicesByNamePath.Find(HashTilePath(path));
		if (index < 0)
			return 0;
		const TileProxyNameChoice_t& choice = m_pDesc->m_NameChoices[m_ChoicesByNamePath.Element(index)];
		return choice.m_NamePath == path ? choice.m_nChosenNameToken : 0;
	}
};

// What a walk reports about the tile map, once each: a proxy or instance met again on its own path, and a tile with
// more records than one tile may show.
struct TileWalkReport_t
{
	// One report serves the whole recursion through a pointer, so the visit count and the flags
	// cover the tile as a whole and not one branch.
	CMapNode* m_pRoot = nullptr;
	int32 m_nVisits = 0;
	bool m_bCycleReported = false;
	bool m_bLimitReported = false;
	bool m_bWalkLimitReported = false;
};

// Instances record nothing themselves, yet two of them a level that show the same node double the walk at every
// level without a cycle. A tile's walk therefore visits at most this many nodes: far more than any tile shows (its
// records are capped at kTileMaxInstanceRecords), and bounded in time whatever a tile map holds.
constexpr int32 kTileMaxWalkVisits = 64 * kTileMaxInstanceRecords;

struct TileWalkContext_t
{
	// The context is passed as const, but the output and the report behind its pointers are
	// changed by the walk.
	const TileFaceConfiguration_t* m_pConfiguration = nullptr;
	const TileChoiceLookups_t* m_pLookups = nullptr;
	CUtlVector<TileWalkPath_t>* m_pOut = nullptr;
	TileWalkReport_t* m_pReport = nullptr;
};

// A node that already is a step of the path leads back into itself: following it again would only repeat the same
// choices until the depth limit, and two such branches per level double the records at every step.
bool TileWalkMeetsItself(const TileWalkPath_t& path, const CMapNode* node, const TileWalkContext_t& context)
{
	// Only the steps leading here are compared, not everything visited. The same proxy may thus be
	// shown in two separate branches, and only one nested within itself is stopped.
	bool met = false;
	for (const TileWalkStep_t& step : path)
		met = met || step.m_pNode == node;
	if (met && !context.m_pReport->m_bCycleReported)
	{
		context.m_pReport->m_bCycleReported = true;
		const CMapNode* root = context.m_pReport->m_pRoot;
		Log_Warning(GetMapDocLogChannel(),
			"Tile '%s' (node %d): '%s' (node %d) leads back into its own choices; it is followed once only\n",
			root->GetName(), root->GetNodeID(), node->GetName(), node->GetNodeID());
	}
	return met;
}

// The records so far, with the root's still to come, have reached what one tile may show.
bool TileWalkIsFull(const TileWalkContext_t& context)
{
	// One record is reserved for the root. If the limit were 4, counts 0 to 2 would let another
	// path in and count 3 would refuse it: three paths and the root make four. The warning comes
	// only when a further proxy is met, so a tile that fits exactly stays silent.
	if (context.m_pOut->Count() + 1 < kTileMaxInstanceRecords)
		return false;
	if (!context.m_pReport->m_bLimitReported)
	{
		context.m_pReport->m_bLimitReported = true;
		const CMapNode* root = context.m_pReport->m_pRoot;
		Log_Warning(GetMapDocLogChannel(),
			"Tile '%s' (node %d): its proxies place more than %d nodes; the rest are not shown\n", root->GetName(),
			root->GetNodeID(), kTileMaxInstanceRecords);
	}
	return true;
}

// The walk ends once its records are full and that was reported (nothing further could be shown), or once it has
// visited as many nodes as a tile may cost.
bool TileWalkIsOver(const TileWalkContext_t& context)
{
	// Called once for each entry about to be taken off a stack, so plain nodes count as visits
	// too. Once either flag is set, every level of the recursion stops at its next check.
	TileWalkReport_t& report = *context.m_pReport;
	if (report.m_bLimitReported || report.m_bWalkLimitReported)
		return true;
	if (++report.m_nVisits <= kTileMaxWalkVisits)
		return false;
	report.m_bWalkLimitReported = true;
	Log_Warning(GetMapDocLogChannel(),
		"Tile '%s' (node %d): its instances lead through more than %d nodes; the rest is not walked\n",
		report.m_pRoot->GetName(), report.m_pRoot->GetNodeID(), kTileMaxWalkVisits);
	return true;
}

// False for instances as well, so a path that leads through an instance never gets a name path.
// The callers rely on this before they cast each step to CMapProxy.
bool TileStepIsNamedProxy(const TileWalkStep_t& step)
{
	return step.m_pNode && step.m_pNode->IsKindOfMapClass("CMapProxy") &&
		*static_cast<CMapProxy*>(step.m_pNode)->GetProxyName() != 0;
}

// Replaces what the target held and reserves room for the one step the callers append.
void CopyTileWalkPath(const TileWalkPath_t& from, TileWalkPath_t* to)
{
	to->RemoveAll();
	to->EnsureCapacity(from.Count() + 1);
	for (const TileWalkStep_t& step : from)
		to->AddToTail(step);
}

// Walks below start: proxies and instances go one step deeper (at most kTileMaxPathDepth steps), plain children are
// walked with an explicit stack so that deep plain trees cost no call depth.
void CollectProxyPaths(CMapNode* start, const TileWalkPath_t& path, const TileWalkContext_t& context)
{
	// The check comes before a step is added, so instances use up depth just as proxies do and no
	// recorded path is longer than kTileMaxPathDepth.
	if (path.Count() >= kTileMaxPathDepth)
		return;
	CUtlVector<CMapNode*> stack;
	stack.AddToTail(start);
	while (stack.Count() > 0 && !TileWalkIsOver(context))
	{
		CMapNode* node = stack.Tail();
		stack.RemoveMultipleFromTail(1);
		// A world is never descended into, even when it is itself the start.
		if (!node || node->IsWorld())
			continue;
		if (node->IsKindOfMapClass("CMapProxy"))
		{
			auto* proxy = static_cast<CMapProxy*>(node);
			// The test for a loop comes first, so a proxy that leads back into itself is reported
			// as that and not as a full tile.
			if (TileWalkMeetsItself(path, proxy, context) || TileWalkIsFull(context))
				continue;
			TileIdPath_t idPath;
			// One unnamed proxy or one instance anywhere on the path rules out the lookup by name;
			// the lookup by ids is made in any case.
			bool named = *proxy->GetProxyName() != 0;
			for (const TileWalkStep_t& step : path)
			{
				idPath.AddToTail(step.m_pNode->GetNodeID());
				named = named && TileStepIsNamedProxy(step);
			}
			idPath.AddToTail(proxy->GetNodeID());
			int32 nameToken = 0;
			if (named)
			{
				// The casts below hold because named has already established that every step is a
				// proxy.
				TileNamePath_t namePath;
				for (const TileWalkStep_t& step : path)
				{
					namePath.AddToTail(static_cast<int32>(
						MakeStringToken(static_cast<CMapProxy*>(step.m_pNode)->GetProxyName()).GetHashCode()));
				}
				namePath.AddToTail(static_cast<int32>(MakeStringToken(proxy->GetProxyName()).GetHashCode()));
				nameToken = context.m_pLookups->FindNameToken(namePath);
			}
			// Both earlier choices are handed to the proxy, -1 and 0 standing for none found, and
			// the proxy settles on the result.
			const int32 previousId = context.m_pLookups->FindTargetId(idPath);
			CMapNode* chosen = nullptr;
			const int32 result = proxy->ChooseForPlacement(TILE_PICK_KEEP_CURRENT, 1, context.m_pConfiguration,
				previousId, static_cast<uint32>(nameToken), &chosen);
			// Failed requirements leave no record at all. A proxy that chose nothing is different:
			// it is recorded with a null node, so the empty choice can be kept at the next
			// rebuild.
			if (result == kProxyRequirementsFailed)
				continue;
			TileWalkPath_t& recorded = context.m_pOut->Element(context.m_pOut->AddToTail());
			CopyTileWalkPath(path, &recorded);
			recorded.AddToTail(TileWalkStep_t{proxy, chosen, result});
			if (chosen)
			{
				// The recursion appends to m_pOut, which may move its elements, so it must be
				// given a copy and not the reference to the recorded path. For the same reason
				// recorded is not used after the call.
				TileWalkPath_t deeper;
				CopyTileWalkPath(recorded, &deeper);
				CollectProxyPaths(chosen, deeper, context);
			}
			continue;
		}
		if (node->IsKindOfMapClass("CMapInstance"))
		{
			CMapNode* target = static_cast<CMapInstance*>(node)->GetTargetNode();
			// An instance yields no record of its own. Its id becomes part of the path of every
			// proxy found below it, which keeps the choices made through two instances of the same
			// node apart.
			if (target && !TileWalkMeetsItself(path, node, context))
			{
				TileWalkPath_t deeper;
				CopyTileWalkPath(path, &deeper);
				deeper.AddToTail(TileWalkStep_t{node, target, target->GetNodeID()});
				CollectProxyPaths(target, deeper, context);
			}
			continue;
		}
		// Pushed from last to first, so that the stack gives the children back in their own order.
		for (int32 i = node->GetChildCount() - 1; i >= 0; --i)
		{
			if (CMapNode* child = node->GetChild(i))
				stack.AddToTail(child);
		}
	}
}

// Compares id by id, a path sorting before its own extensions: [] < [5] < [5, 2] < [7]. Each
// record thus follows the records it is nested in, and the root's empty path comes first.
bool TileIdPathLess(const TileInstanceNode_t& a, const TileInstanceNode_t& b)
{
	const int32 n = std::min(a.m_IdPath.Count(), b.m_IdPath.Count());
	for (int32 i = 0; i < n; ++i)
	{
		if (a.m_IdPath[i] != b.m_IdPath[i])
			return a.m_IdPath[i] < b.m_IdPath[i];
	}
	return a.m_IdPath.Count() < b.m_IdPath.Count();
}

void TileLocalMatrix(const CMapNode* node, matrix3x4_t& out)
{
	if (node)
		node->GetLocalMatrix(out);
	else
		SetIdentityMatrix3x4(out);
}

void TileMatrixToPlacement(const matrix3x4_t& m, Vector* origin, QAngle* angles)
{
	*origin = Vector(m[0][3], m[1][3], m[2][3]);
	*angles = MatrixToAngles(m);
}

// The placement of a recorded path relative to the tile root, split where the first proxy without deformation sits.
void PlaceTileRecord(CMapNode* root, const TileWalkPath_t& path, TileInstanceNode_t* record)
{
	// Each step adds its node's offset from what the step before resolved to, starting from the
	// root. With translations along one axis: root at 10, proxy at 14, its chosen node at 100 and
	// an inner proxy at 103 give 4, then 4 + 3 = 7.
	matrix3x4_t total, first;
	SetIdentityMatrix3x4(total);
	SetIdentityMatrix3x4(first);
	bool firstEnded = false;
	bool allDeform = true;
	bool orientUp = false;
	for (int32 k = 0; k < path.Count(); ++k)
	{
		const TileWalkStep_t& step = path[k];
		matrix3x4_t previous, previousInverse, stepMatrix, relative, accumulated;
		// Only the last step can have a null m_pResolved, because the walk goes deeper only
		// through a resolved node.
		TileLocalMatrix(k == 0 ? root : path[k - 1].m_pResolved, previous);
		InvertAffineMatrix3x4(previous, previousInverse);
		TileLocalMatrix(step.m_pNode, stepMatrix);
		ConcatMatrices3x4(previousInverse, stepMatrix, relative);
		ConcatMatrices3x4(total, relative, accumulated);
		total = accumulated;
		// The flag is set further down, so the step of the proxy that ends the first part is still
		// included in it.
		if (!firstEnded)
			first = total;
		if (step.m_pNode && step.m_pNode->IsKindOfMapClass("CMapProxy"))
		{
			auto* proxy = static_cast<CMapProxy*>(step.m_pNode);
			if (!proxy->GetContentsDeform())
			{
				firstEnded = true;
				// A single proxy without deformation is enough to clear this for the record, while
				// a single one that orients up is enough to set orientUp. Instances affect
				// neither.
				allDeform = false;
			}
			if (proxy->GetAlwaysOrientUp())
				orientUp = true;
		}
	}
	// Chosen so that first times rest gives total again, which is how SetTransform puts them
	// together. In the example of 4 and 3, an outer proxy that does not deform gives first 4 and
	// rest 3; if both deform, first is 7 and rest is the identity.
	matrix3x4_t firstInverse, rest;
	InvertAffineMatrix3x4(first, firstInverse);
	ConcatMatrices3x4(firstInverse, total, rest);
	TileMatrixToPlacement(first, &record->m_vOrigin, &record->m_angAngles);
	TileMatrixToPlacement(rest, &record->m_vRestOrigin, &record->m_angRestAngles);
	record->m_bContentsDeform = allDeform;
	record->m_bOrientUp = orientUp;
}
} // namespace

// Rebuild --------------------------------------------------------------------------------------------------------

void CTileInstanceSet::RebuildDesc(CMapNode* root, const TileFaceConfiguration_t* configuration,
	const TileInstanceDesc_t& previous, TileInstanceDesc_t* out)
{
	if (!out)
		return;
	// The lookups read the previous description, which may be the output itself.
	TileInstanceDesc_t previousCopy;
	const TileInstanceDesc_t* source = &previous;
	if (source == out)
	{
		previousCopy = previous;
		source = &previousCopy;
	}
	TileChoiceLookups_t lookups;
	lookups.Build(*source);

	// Only the nodes and name choices are rebuilt; the other fields of the output stay as they
	// are. With a null root the output ends up without even a root record.
	out->m_Nodes.RemoveAll();
	out->m_NameChoices.RemoveAll();
	if (!root)
		return;
	CUtlVector<TileWalkPath_t> paths;
	TileWalkContext_t context;
	context.m_pConfiguration = configuration;
	context.m_pLookups = &lookups;
	context.m_pOut = &paths;
	TileWalkReport_t report;
	report.m_pRoot = root;
	context.m_pReport = &report;
	CollectProxyPaths(root, TileWalkPath_t(), context);

	// Placements are computed only for a root that is in a world; otherwise the records keep their
	// default placement.
	const bool placed = root->GetWorld() != nullptr;
	for (const TileWalkPath_t& path : paths)
	{
		TileInstanceNode_t& record = out->m_Nodes.Element(out->m_Nodes.AddToTail());
		bool named = true;
		for (const TileWalkStep_t& step : path)
		{
			record.m_IdPath.AddToTail(step.m_pNode->GetNodeID());
			named = named && TileStepIsNamedProxy(step);
		}
		// Every recorded path ends in a proxy, so this is the result that proxy returned and not
		// an instance's target id.
		record.m_nTargetNodeId = path.Tail().m_nValue;
		if (placed)
			PlaceTileRecord(root, path, &record);
		if (!named)
			continue;
		CMapNode* chosen = path.Tail().m_pResolved;
		const char* chosenName = chosen ? chosen->GetName() : nullptr;
		// A chosen node without a name cannot be remembered by name, so it is kept in m_Nodes
		// alone. A proxy left empty does get an entry, with kTileEmptyChoiceToken.
		if (chosen && (!chosenName || !*chosenName))
			continue;
		TileProxyNameChoice_t& choice = out->m_NameChoices.Element(out->m_NameChoices.AddToTail());
		for (const TileWalkStep_t& step : path)
		{
			choice.m_NamePath.AddToTail(static_cast<int32>(
				MakeStringToken(static_cast<CMapProxy*>(step.m_pNode)->GetProxyName()).GetHashCode()));
		}
		choice.m_nChosenNameToken =
			chosen ? static_cast<int32>(MakeStringToken(chosenName).GetHashCode()) : kTileEmptyChoiceToken;
	}
	// The root's record has an empty path, so the sort moves it to index 0. SetFromDesc,
	// GetTileRoot and SetTransform all depend on finding it there.
	TileInstanceNode_t& rootRecord = out->m_Nodes.Element(out->m_Nodes.AddToTail());
	rootRecord.m_nTargetNodeId = root->GetNodeID();
	std::stable_sort(out->m_Nodes.begin(), out->m_Nodes.end(), &TileIdPathLess);
}

// Context and properties -------------------------------------------------------------------------------------------

CTileInstanceSet::~CTileInstanceSet()
{
	// Removes the instances through m_pDoc, so a document that is still set here must still exist.
	Clear();
}

// Only stores the pointers. Existing instances stay under the parent they were added to, and Clear
// removes them through whichever document is set at that time.
void CTileInstanceSet::SetContext(CMapDoc* doc, CMapNode* parent, CMapNode* owner)
{
	m_pDoc = doc;
	m_pParent = parent;
	m_pOwner = owner;
}

void CTileInstanceSet::SetId(int32 id)
{
	m_nId = id;
	for (CMapPrefabSubInstance* instance : m_Instances)
		instance->SetPathId1(id);
}

void CTileInstanceSet::SetVisibility(bool visible, bool flagB, bool flagC)
{
	// Returning early loses nothing, since UpdateInstances hands the stored values to every
	// instance it creates or reuses.
	if (visible == m_bVisible && flagB == m_bInstanceFlagB && flagC == m_bInstanceFlagC)
		return;
	m_bVisible = visible;
	m_bInstanceFlagB = flagB;
	m_bInstanceFlagC = flagC;
	for (CMapPrefabSubInstance* instance : m_Instances)
	{
		instance->SetVisible(visible);
		instance->SetDisplaySwitch2(flagB);
		instance->SetDisplaySwitch3(flagC);
	}
}

void CTileInstanceSet::SetSelected(int32 selected)
{
	if (selected == m_nSelected)
		return;
	m_nSelected = selected;
	for (CMapPrefabSubInstance* instance : m_Instances)
		instance->SetSelected(selected);
}

void CTileInstanceSet::SetDetailLevel(int32 level)
{
	if (level == m_nDetailLevel)
		return;
	m_nDetailLevel = level;
	for (CMapPrefabSubInstance* instance : m_Instances)
		instance->SetDetailLevel(level);
}

// Multiplies per channel, with 255 as one, and rounds to nearest: 200 and 100 give 78.43, so 78. A
// white tint leaves the colour unchanged. BakeIntoGroup uses it for the copies too.
Color MultiplyTileTint(const Color& owner, const Color& tint)
{
	const auto channel = [](int t, int o) {
		return static_cast<int>(static_cast<float>(t) * static_cast<float>(o) * (1.0f / 255.0f) + 0.5f);
	};
	return Color(channel(tint.r(), owner.r()), channel(tint.g(), owner.g()), channel(tint.b(), owner.b()),
		channel(tint.a(), owner.a()));
}

Color CTileInstanceSet::ComputeInstanceColor() const
{
	if (!m_pOwner)
		return m_Tint;
	Color owner;
	m_pOwner->GetRenderColor(&owner);
	return MultiplyTileTint(owner, m_Tint);
}

void CTileInstanceSet::ApplyInstanceColor()
{
	const Color color = ComputeInstanceColor();
	for (CMapPrefabSubInstance* instance : m_Instances)
		instance->SetRenderColor(color);
}

void CTileInstanceSet::SetTint(const Color& tint)
{
	if (tint == m_Tint)
		return;
	m_Tint = tint;
	ApplyInstanceColor();
}

// Applies the colour without comparing tints, for when the owner's render colour changed and the
// tint did not.
void CTileInstanceSet::RefreshTint()
{
	ApplyInstanceColor();
}

// The index is that of a record. Index 0 is the root with its empty path and highlights
// everything; [5] also highlights [5, 2] but not [7]; an index out of range clears every
// highlight.
void CTileInstanceSet::SetHighlightIndex(int32 index)
{
	if (index == m_nHighlightIndex)
		return;
	m_nHighlightIndex = index;
	const int32 records = m_Desc.m_Nodes.Count();
	const bool valid = index >= 0 && index < records;
	for (int32 i = 0; i < m_Instances.Count(); ++i)
	{
		bool highlight = false;
		if (valid && i < records)
		{
			// A record is under the highlighted one when its path starts with the whole highlighted path.
			const TileIdPath_t& head = m_Desc.m_Nodes[index].m_IdPath;
			const TileIdPath_t& path = m_Desc.m_Nodes[i].m_IdPath;
			highlight = path.Count() >= head.Count();
			for (int32 k = 0; highlight && k < head.Count(); ++k)
				highlight = path[k] == head[k];
		}
		if (m_Instances[i]->GetHighlight() != highlight)
		{
			m_Instances[i]->SetHighlight(highlight);
			m_Instances[i]->MarkRenderDirty(1);
		}
	}
}

void CTileInstanceSet::MarkRenderDirty(int32 flags)
{
	for (CMapPrefabSubInstance* instance : m_Instances)
		instance->MarkRenderDirty(static_cast<uint32>(flags));
}

void CTileInstanceSet::SyncFileHandles()
{
	// New instances are created with the tile object's file id; this moves them to the owner's, or
	// to DMFILEID_INVALID when there is no owner.
	const DmFileHandle_t file = m_pOwner ? m_pOwner->GetFileId() : DMFILEID_INVALID;
	for (CMapPrefabSubInstance* instance : m_Instances)
	{
		if (instance->GetFileId() != file)
			instance->SetFileId(file);
	}
}

// Content ----------------------------------------------------------------------------------------------------------

void CTileInstanceSet::SetTile(int32 tileNodeId, CMapTileObject* tileObject,
	const TileFaceConfiguration_t* configuration, int32 choiceMode, const int32* nameChoices, int32 nameChoiceCount)
{
	// When the world or the node is not found, the set keeps showing what it showed before.
	CMapWorld* world = tileObject ? tileObject->GetTargetWorld() : nullptr;
	CMapNode* root = world ? world->FindNodeByNodeID(tileNodeId) : nullptr;
	if (!root)
		return;
	// Choices by node id are dropped in every mode. Mode 1 keeps the choices by name, mode 2 takes
	// them from the given block, and other modes start without any.
	m_Desc.m_Nodes.RemoveAll();
	if (choiceMode != 1)
	{
		m_Desc.m_NameChoices.RemoveAll();
		if (choiceMode == 2 && nameChoices && nameChoiceCount != 0 && nameChoices[0] != 0)
		{
			// The block is length-prefixed; the length may not claim more ints than the caller handed over.
			int32 length = nameChoices[0];
			// A prefix of 9 with 5 ints handed over is cut to 4, the prefix itself being one of
			// the five. A negative count applies no cut, and a prefix below zero is ignored by the
			// check that follows.
			if (nameChoiceCount > 0)
				length = std::min(length, nameChoiceCount - 1);
			if (length > 0)
				m_Desc.ReadNameChoices(nameChoices + 1, length, true);
		}
	}
	RebuildDesc(root, configuration, m_Desc, &m_Desc);
	UpdateInstances(tileObject);
}

bool CTileInstanceSet::SetFromDesc(const TileInstanceDesc_t& desc, CMapTileObject* tileObject,
	const TileFaceConfiguration_t* configuration)
{
	CMapWorld* world = tileObject ? tileObject->GetTargetWorld() : nullptr;
	if (!world || desc.m_Nodes.Count() == 0)
		return false;
	// Record 0 names the root only because RebuildDesc sorts it there, so a description from
	// elsewhere has to keep that order.
	CMapNode* root = world->FindNodeByNodeID(desc.m_Nodes[0].m_nTargetNodeId);
	if (!root)
		return false;
	RebuildDesc(root, configuration, desc, &m_Desc);
	UpdateInstances(tileObject);
	return true;
}

void CTileInstanceSet::SetDesc(const TileInstanceDesc_t& desc, CMapTileObject* tileObject)
{
	// Takes the description as it is, without choosing anew. Without a document and parent it is
	// only stored, and a later update creates the instances.
	if (&desc != &m_Desc)
		m_Desc = desc;
	if (m_pDoc && m_pParent)
		UpdateInstances(tileObject);
}

void CTileInstanceSet::Refresh(CMapTileObject* tileObject, const TileFaceConfiguration_t* configuration)
{
	// The root is read from the first instance, so a set that was cleared or is hidden is not
	// refreshed.
	CMapNode* root = GetTileRoot();
	if (m_Instances.Count() == 0 || !root)
		return;
	TileInstanceDesc_t fresh;
	RebuildDesc(root, configuration, m_Desc, &fresh);
	// RebuildDesc does not fill these two, so they are carried over before the comparison and the
	// assignment.
	fresh.m_bHidden = m_Desc.m_bHidden;
	fresh.m_nTileSetMapIndex = m_Desc.m_nTileSetMapIndex;
	const bool same = fresh.IsEqualIgnoringPlacement(m_Desc);
	// Assigned even when the content is the same, because placements are left out of the
	// comparison and SetTransform reads them from here.
	m_Desc = fresh;
	if (!same)
		UpdateInstances(tileObject);
}

void CTileInstanceSet::UpdateInstances(CMapTileObject* tileObject)
{
	// Hiding removes the instances but keeps the description, from which they can be made again.
	if (!tileObject || m_Desc.m_bHidden)
	{
		Clear();
		return;
	}
	m_Desc.m_nTileSetMapIndex = tileObject->GetTileSetMapIndex();
	if (!m_pDoc || !m_pParent)
		return;
	const Color color = ComputeInstanceColor();
	const int32 records = m_Desc.m_Nodes.Count();
	for (int32 j = 0; j < records; ++j)
	{
		// Instance j always shows record j. Existing instances are pointed at their new record and
		// reused; only missing ones are created.
		if (j >= m_Instances.Count())
		{
			CMapNode* node =
				CMapPrefabSubInstance::CreateNode(tileObject->GetFileId(), "tile instance", __FILE__, __LINE__);
			// Stopping here leaves fewer instances than records, which FindNodeByIdPath and
			// ForEachInstanceWithPath detect by comparing the counts.
			if (!node || !node->IsKindOfMapClass("CMapPrefabSubInstance"))
				break;
			auto* created = static_cast<CMapPrefabSubInstance*>(node);
			m_pDoc->AddObject(created, m_pParent);
			m_Instances.AddToTail(created);
		}
		CMapPrefabSubInstance* instance = m_Instances[j];
		instance->SetOwnerNode(m_pOwner);
		instance->SetPathId1(m_nId);
		instance->SetPathId2(j);
		instance->SetTargetPrefab(tileObject);
		instance->SetTargetNodeID(m_Desc.m_Nodes[j].m_nTargetNodeId);
		instance->SetDetailLevel(m_nDetailLevel);
		instance->SetSelected(m_nSelected);
		instance->SetVisible(m_bVisible);
		instance->SetDisplaySwitch2(m_bInstanceFlagB);
		instance->SetDisplaySwitch3(m_bInstanceFlagC);
		// Instance j may now show a different record, so the old highlight is dropped and worked
		// out again below.
		instance->SetHighlight(false);
		instance->SetRenderColor(color);
		instance->MarkBoundsDirty();
	}
	// The surplus is taken from the tail so that the remaining instances keep their indices.
	while (m_Instances.Count() > records)
	{
		CMapPrefabSubInstance* instance = m_Instances.Tail();
		m_Instances.RemoveMultipleFromTail(1);
		instance->SetTarget(nullptr);
		m_pDoc->RemoveObject(instance, 0);
	}
	if (m_nHighlightIndex >= 0)
	{
		const int32 index = m_nHighlightIndex;
		// Without this reset SetHighlightIndex would see an unchanged index and return before
		// highlighting anything.
		m_nHighlightIndex = -1;
		SetHighlightIndex(index);
	}
	IndexRecords();
}

void CTileInstanceSet::IndexRecords()
{
	m_RecordsByPath.RemoveAll();
	m_RecordsByPath.EnsureCapacity(m_Desc.m_Nodes.Count());
	for (int32 i = 0; i < m_Desc.m_Nodes.Count(); ++i)
		m_RecordsByPath.AddToTail(RecordKey_t{HashTilePath(m_Desc.m_Nodes[i].m_IdPath), i});
	// Ordering equal hashes by record makes the lookup reach the lowest matching record first, as
	// a plain search from the start would.
	std::sort(m_RecordsByPath.begin(), m_RecordsByPath.end(), [](const RecordKey_t& a, const RecordKey_t& b) {
		return a.m_nHash != b.m_nHash ? a.m_nHash < b.m_nHash : a.m_nRecord < b.m_nRecord;
	});
}

int32 CTileInstanceSet::FindRecordByIdPath(const TileIdPath_t& path) const
{
	// Every path a tile shows is looked up once per node below its record: a search of every record per lookup made
	// resolving all of a tile's nodes cost the square of its records.
	const uint64 hash = HashTilePath(path);
	const RecordKey_t* at = std::lower_bound(m_RecordsByPath.begin(), m_RecordsByPath.end(), hash,
		[](const RecordKey_t& key, uint64 value) { return key.m_nHash < value; });
	for (; at != m_RecordsByPath.end() && at->m_nHash == hash; ++at)
	{
		// The index may be older than the description, so the record number is checked against the
		// current count and the path is compared in full.
		if (at->m_nRecord < m_Desc.m_Nodes.Count() && m_Desc.m_Nodes[at->m_nRecord].m_IdPath == path)
			return at->m_nRecord;
	}
	// Records changed since the index was built (their description edited in place) are still found.
	for (int32 i = 0; i < m_Desc.m_Nodes.Count(); ++i)
	{
		if (m_Desc.m_Nodes[i].m_IdPath == path)
			return i;
	}
	return -1;
}

// Removes the instances and the index but not the description, so UpdateInstances can build them
// again; ClearAll drops that too.
void CTileInstanceSet::Clear()
{
	for (int32 i = m_Instances.Count() - 1; i >= 0; --i)
	{
		CMapPrefabSubInstance* instance = m_Instances[i];
		instance->SetTarget(nullptr);
		if (m_pDoc)
			m_pDoc->RemoveObject(instance, 0);
	}
	m_Instances.RemoveAll();
	m_RecordsByPath.RemoveAll();
}

void CTileInstanceSet::ClearAll()
{
	Clear();
	m_Desc.Clear();
}

CMapNode* CTileInstanceSet::GetTileRoot() const
{
	return m_Instances.Count() > 0 ? m_Instances[0]->GetTargetNode() : nullptr;
}

CMapPrefabSubInstance* CTileInstanceSet::GetInstance(int32 i) const
{
	return i >= 0 && i < m_Instances.Count() ? m_Instances[i] : nullptr;
}
