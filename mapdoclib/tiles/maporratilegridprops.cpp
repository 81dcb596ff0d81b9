// Props, trees and plants of the layered tile grid: the configuration of an object slot, the choice of its object
// tile, and where and whether it shows.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/orraobjectconfig.h>
#include <mapdoclib/tiles/orratilechoice.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_text.h>

namespace
{
// An index past the end of the list gives "none", which is also what every lookup in an empty list
// gives. An entry without text gives an empty string.
const char* TypeName(const CUtlVector<CUtlString>& names, int index)
{
	if (index >= names.Count())
		return "none";
	const char* name = names[index].Get();
	return name ? name : "";
}

// Removes every candidate whose variation differs from the wanted one, when at least one has it.
void FilterObjectVariation(uint8 variation, CUtlVector<int32>* ids, CUtlVector<float>* weights,
	CUtlVector<int32>* variations)
{
	// When no candidate has the wanted variation the lists stay as they are, so this filter never
	// turns a non-empty choice into an empty one.
	bool any = false;
	for (int32 id : *variations)
		any = any || id == variation;
	if (!any)
		return;
	// FastRemove fills the hole with the last element. Walking down from the end means that
	// element has already been checked, so none is skipped.
	for (int i = ids->Count() - 1; i >= 0; --i)
	{
		if ((*variations)[i] == variation)
			continue;
		// All three lists are parallel. Removing the same index from each moves the same last
		// entry, which keeps id, weight and variation together.
		ids->FastRemove(i);
		weights->FastRemove(i);
		variations->FastRemove(i);
	}
}
} // namespace

// The order of the tests is the precedence: a record with both a prop type and a tree type counts
// as a prop. IsOpenGroundAtSample repeats this rule when it looks for trees.
OrraObjectKind_t GetOrraObjectKind(const OrraObject_t& object)
{
	if (object.m_nPropType)
		return ORRA_OBJECT_PROP;
	if (object.m_nTreeType)
		return ORRA_OBJECT_TREE;
	if (object.m_nPlantType)
		return ORRA_OBJECT_PLANT;
	return ORRA_OBJECT_NONE;
}

void BuildObjectPropertyPairs(const CMapOrraTileGrid* grid, const TileObjectConfiguration_t& configuration, int kind,
	CUtlVector<TilePropertyPair_t>* pairs)
{
	const OrraObject_t& object = configuration.m_ObjectRecord;
	const int slot = object.m_nTileSet;
	static const CUtlVector<CUtlString> s_NoNames;
	// A tile set number outside the slots leaves this null, and the type name then falls back to
	// "none" through the empty list.
	const OrraTileSetSlot_t* record = slot < CMapTileGrid::kSlotCount ? &grid->GetTileSetSlot(slot) : nullptr;
	switch (kind)
	{
	case ORRA_OBJECT_PROP:
		pairs->AddToTail(
			TilePropertyPair_t("type", TypeName(record ? record->m_PropTypes : s_NoNames, object.m_nPropType)));
		break;
	case ORRA_OBJECT_TREE:
	{
		static const char* const s_Sizes[] = {"small", "medium", "large"};
		pairs->AddToTail(
			TilePropertyPair_t("type", TypeName(record ? record->m_TreeTypes : s_NoNames, object.m_nTreeType)));
		// Sizes 0 and 1 pick small and medium. Anything from 2 up is large, which keeps the index
		// inside the table.
		pairs->AddToTail(TilePropertyPair_t("size", s_Sizes[object.m_nTreeSize < 2 ? object.m_nTreeSize : 2]));
		break;
	}
	case ORRA_OBJECT_PLANT:
		pairs->AddToTail(
			TilePropertyPair_t("type", TypeName(record ? record->m_PlantTypes : s_NoNames, object.m_nPlantType)));
		pairs->AddToTail(TilePropertyPair_t("water", configuration.m_bWater ? "yes" : "no"));
		break;
	default:
		break;
	}
}

void CMapOrraTileGrid::ComputeObjectConfiguration(int objectSlot, TileObjectConfiguration_t* out) const
{
	*out = TileObjectConfiguration_t{};
	if (objectSlot < 0 || objectSlot >= m_Objects.Count())
		return;
	const TileInstanceDesc_t* desc = GetObjectInstanceDesc(objectSlot);
	// The node already placed, or -1 for none. ChooseObjectTile hands it to the pick along with
	// the pick mode.
	out->m_nPlacedNodeId = desc && desc->m_Nodes.Count() > 0 ? desc->m_Nodes[0].m_nTargetNodeId : -1;
	out->m_ObjectRecord = m_Objects[objectSlot];

	int vertices[4];
	float weights[4];
	const int count = GetObjectSlotSample(objectSlot, vertices, weights);
	float wet = 0.0f;
	int levels[4];
	for (int i = 0; i < count; ++i)
	{
		if (vertices[i] < 0 || vertices[i] >= m_Vertices.Count())
			return;
		const OrraVertex_t& record = m_Vertices[vertices[i]];
		// Water puts a corner one level lower, so a wet corner of height 3 is level with a dry one
		// of height 2.
		wet += record.m_nWater ? weights[i] : 0.0f;
		levels[i] = record.m_nHeight - (record.m_nWater ? 1 : 0);
	}
	// Half the weight is enough: with four corners of 0.25 each, two wet ones make the object
	// stand in water.
	out->m_bWater = wet >= 0.5f;

	// Level enough: one level, or three of four corners at one level carrying three quarters of the weight.
	int groupLevels[4];
	// Corners are collected by level in order of appearance. Levels 2, 2, 3, 2 give two groups,
	// with three corners at 2 and one at 3.
	int groupCounts[4] = {};
	float groupWeights[4] = {};
	int groups = 0;
	for (int i = 0; i < count; ++i)
	{
		int group = 0;
		while (group < groups && groupLevels[group] != levels[i])
			++group;
		if (group == groups)
			groupLevels[groups++] = levels[i];
		++groupCounts[group];
		groupWeights[group] += weights[i];
	}
	// Starting from true also covers a sample without vertices, which has no group, and one
	// between two vertices of different levels.
	bool uneven = true;
	if (groups == 1)
		uneven = false;
	else if (count == 4 && groups == 2)
		uneven = !((groupCounts[0] == 3 && groupWeights[0] >= 0.75f) ||
			(groupCounts[1] == 3 && groupWeights[1] >= 0.75f));
	out->m_bUneven = uneven;
	out->m_bOnPath = IsPathAtSample(objectSlot);
	out->m_bOpenGround = IsOpenGroundAtSample(objectSlot);
}

void CMapOrraTileGrid::FindObjectTileCandidates(const TileObjectConfiguration_t& configuration, int kind,
	int filterMode, CUtlVector<int32>* nodeIds, CUtlVector<float>* weights)
{
	// The outputs are emptied before the checks, so each early return means no candidates and not
	// leftovers from an earlier call.
	nodeIds->RemoveAll();
	weights->RemoveAll();
	const int slot = configuration.m_ObjectRecord.m_nTileSet;
	if (slot >= kSlotCount || kind < ORRA_OBJECT_PROP || kind > ORRA_OBJECT_PLANT)
		return;
	const OrraTileSetSlot_t& record = m_TileSetSlots[slot];
	CMapTileSet* const sets[] = {record.m_pPropsSet, record.m_pTreesSet, record.m_pPlantsSet};
	// The kind is used directly as the index, so the order of the sets above has to follow the
	// values of the object kinds.
	CMapTileSet* set = sets[kind];
	if (!set)
		return;
	CUtlVector<TilePropertyPair_t> pairs;
	BuildObjectPropertyPairs(this, configuration, kind, &pairs);
	CUtlVector<int32> variations;
	set->FindTilesByValues(pairs, nodeIds, weights, &variations);
	if (kind == ORRA_OBJECT_TREE && nodeIds->Count() == 0)
	{
		// A tree type the set lacks falls back to the trees of the size, then to any tree of the set.
		for (int i = pairs.Count() - 1; i >= 0; --i)
		{
			// Going from the tail keeps the remaining indices valid, because Remove shifts later
			// entries down. Only the size pair is left for the second search.
			if (Z_stricmp_fast(pairs[i].m_Property.Get(), "type") == 0)
				pairs.Remove(i);
		}
		set->FindTilesByValues(pairs, nodeIds, weights, &variations);
		if (nodeIds->Count() == 0)
		{
			pairs.RemoveAll();
			set->FindTilesByValues(pairs, nodeIds, weights, &variations);
		}
	}
	const uint8 variation = configuration.m_ObjectRecord.m_nVariationId;
	// A single candidate is kept whatever its variation, and an unset variation expresses no wish.
	if (filterMode == kOrraFilterVariation && variation != kTileVariationIdUnset && nodeIds->Count() >= 2)
		FilterObjectVariation(variation, nodeIds, weights, &variations);
}

// The node id is written only together with the chosen result and is -1 for every other one. The
// caller needs the different results because it treats hiding, clearing and a missing candidate
// differently.
int CMapOrraTileGrid::ChooseObjectTile(const TileObjectConfiguration_t& configuration, int pickMode, int filterMode,
	int* outNodeId)
{
	*outNodeId = -1;
	const OrraObjectKind_t kind = GetOrraObjectKind(configuration.m_ObjectRecord);
	if (kind == ORRA_OBJECT_NONE)
		return ORRA_OBJECT_CHOICE_NOTHING;
	// Uneven ground hides every kind, a path only trees. This is decided before the search, so an
	// object that must hide does so even when its set has no matching tile.
	if (configuration.m_bUneven || (configuration.m_bOnPath && kind == ORRA_OBJECT_TREE))
		return ORRA_OBJECT_CHOICE_HIDE;
	CUtlVector<int32> ids;
	CUtlVector<float> weights;
	FindObjectTileCandidates(configuration, kind, filterMode, &ids, &weights);
	if (ids.Count() == 0)
		return ORRA_OBJECT_CHOICE_NO_CANDIDATE;
	const int32 index =
		PickIdIndex(ids.Base(), weights.Base(), ids.Count(), pickMode, 1.0f, configuration.m_nPlacedNodeId);
	if (index < 0)
		return ORRA_OBJECT_CHOICE_NOTHING;
	*outNodeId = ids[index];
	return ORRA_OBJECT_CHOICE_CHOSEN;
}

void CMapOrraTileGrid::UpdateObjectTile(int objectSlot, int pickMode, int filterMode, const matrix3x4_t* parent)
{
	if (!IsValidObjectSlot(objectSlot) || objectSlot >= m_Objects.Count() ||
		objectSlot >= m_ObjectInstanceDescs.Count())
		return;
	CTileInstanceSet* set = m_ObjectSlots[objectSlot];
	OrraObject_t& object = m_Objects[objectSlot];
	// This is a reference to the grid's own copy of the set's description. Each branch that
	// changes the set has to bring the two back in step, or later tests of the hidden mark and
	// node id would read old data.
	TileInstanceDesc_t& stored = m_ObjectInstanceDescs[objectSlot];
	CMapTileObject* tileObject = GetTileObject(object.m_nTileSet);

	if (GetOrraObjectKind(object) == ORRA_OBJECT_NONE)
	{
		set->ClearAll();
		stored = set->GetDesc();
		object.m_nVariationId = kTileVariationIdUnset;
	}
	else
	{
		TileObjectConfiguration_t configuration;
		ComputeObjectConfiguration(objectSlot, &configuration);
		TileFaceConfiguration_t placement;
		TilePropertyQuery_t& query = placement.m_Queries[placement.m_Queries.AddToTail()];
		query.m_pszName = "openGround";
		query.m_pszValues[TILE_COMPONENT_TILE] = configuration.m_bOpenGround ? "yes" : "no";
		query.m_nComponentTypeFlags = TILE_COMPONENT_BIT_TILE;
		query.m_nTargetTypeFlags = TILE_PROPERTY_TARGET_REQUIREMENTS;

		int nodeId = -1;
		const int result = ChooseObjectTile(configuration, pickMode, filterMode, &nodeId);
		// Taken before the branches below change the set, since it has to describe what stood
		// there until now.
		const bool placedIsTile = set->GetTileRoot() && set->GetTileRoot()->IsKindOfMapClass("CMapTile");
		if (result == ORRA_OBJECT_CHOICE_CHOSEN)
		{
			// The hidden mark is lifted first, so that the set has its nodes back before it is
			// refreshed or given another tile.
			if (stored.m_bHidden)
			{
				stored.m_bHidden = false;
				set->SetDesc(stored, tileObject);
			}
			if (nodeId >= 0)
			{
				// The id alone is not enough: the same number in another tile set names another
				// tile, so the tile set must match too.
				const bool same = stored.m_Nodes.Count() > 0 && stored.m_Nodes[0].m_nTargetNodeId == nodeId &&
					stored.m_nTileSetMapIndex == object.m_nTileSet;
				if (same)
					set->Refresh(tileObject, &placement);
				else
					set->SetTile(nodeId, tileObject, &placement, m_pBaseGrid ? 1 : 0, nullptr);
				stored = set->GetDesc();
				CMapNode* root = set->GetTileRoot();
				// The variation of the placed tile goes back into the record, where a later update
				// with the variation filter finds it and prefers tiles of that variation.
				object.m_nVariationId = root && root->IsKindOfMapClass("CMapTile")
					? static_cast<CMapTile*>(root)->GetVariationId()
					: kTileVariationIdUnset;
			}
		}
		else if (result == ORRA_OBJECT_CHOICE_HIDE)
		{
			// The placed nodes go; the description keeps its records for when the ground allows the object again.
			if (!stored.m_bHidden)
			{
				stored.m_bHidden = true;
				set->SetDesc(stored, tileObject);
			}
		}
		else if (result == ORRA_OBJECT_CHOICE_NOTHING || !placedIsTile)
		{
			// A missing candidate gets here only when no tile is placed. A tile that already
			// stands is kept when its set currently offers no match.
			set->ClearAll();
			stored = set->GetDesc();
		}
	}

	// This runs after every branch, because a changed tile can bring another rotation snapping and
	// a changed record another visibility.
	matrix3x4_t local;
	if (!parent)
		GetLocalMatrix(local);
	UpdateObjectTransform(objectSlot, parent ? *parent : local);
}

bool CMapOrraTileGrid::IsObjectShown(int objectSlot) const
{
	if (!IsVisible() || objectSlot < 0 || objectSlot >= m_Objects.Count() ||
		GetOrraObjectKind(m_Objects[objectSlot]) == ORRA_OBJECT_NONE)
		return false;
	if (objectSlot < m_ObjectInstanceDescs.Count() && m_ObjectInstanceDescs[objectSlot].m_bHidden)
		return false;
	// A sample outside the lattice gives cell -1, which counts as not shown.
	const int cell = GetSampleCell(objectSlot);
	return cell >= 0 && cell < m_CellRecords.Count() && (m_CellRecords[cell].m_nHidden & kOrraCellHiddenBit) == 0;
}

void CMapOrraTileGrid::UpdateObjectTransform(int objectSlot, const matrix3x4_t& parent)
{
	if (!IsValidObjectSlot(objectSlot) || objectSlot >= m_Objects.Count())
		return;
	CTileInstanceSet* set = m_ObjectSlots[objectSlot];
	const OrraObject_t& object = m_Objects[objectSlot];
	const Vector position = GetSampleGroundPosition(objectSlot);
	// The same number of steps spans a full turn of yaw but only 90 degrees of pitch.
	float yaw = object.m_nRotation / kOrraObjectAngleSteps * 360.0f;
	const float pitch = object.m_nPitch / kOrraObjectAngleSteps * 90.0f;
	CMapNode* root = set->GetTileRoot();
	if (root && root->IsKindOfMapClass("CMapTile"))
	{
		const int32 snapping = static_cast<CMapTile*>(root)->GetRotationSnapping();
		if (snapping > 0)
		{
			const float step = static_cast<float>(snapping);
			// The cast cuts toward zero and does not round to the nearest step: with a snapping of
			// 45, a yaw of 100 becomes 90 and one of 89 becomes 45.
			yaw = step * static_cast<float>(static_cast<int>(yaw / step));
		}
	}
	matrix3x4_t level, levelToWorld;
	AnglesAndOriginToMatrix(QAngle(0.0f, yaw, 0.0f), position, level);
	ConcatMatrices3x4(parent, level, levelToWorld);
	// An unpitched object's two transforms are one: the same angles give the same matrix, so it is made once.
	matrix3x4_t pitchedToWorld = levelToWorld;
	if (object.m_nPitch != 0)
	{
		matrix3x4_t pitched;
		AnglesAndOriginToMatrix(QAngle(pitch, yaw, 0.0f), position, pitched);
		ConcatMatrices3x4(parent, pitched, pitchedToWorld);
	}

	// The bounds are recorded before and after the move, so the document learns of both the place
	// left and the place taken. With only the second call the old place would go unreported.
	CMapDoc* doc = GetMapDoc();
	if (doc)
		doc->RecordChangedBounds(set->GetBounds());
	set->SetTransform(pitchedToWorld, levelToWorld);
	set->SetVisibility(IsObjectShown(objectSlot), true, true);
	if (doc)
		doc->RecordChangedBounds(set->GetBounds());
	MarkBoundsDirty();
}

// Applies the visibility test alone, without choosing tiles or moving anything, which is enough
// when just the hidden state of cells or of the grid has changed.
void CMapOrraTileGrid::UpdateObjectVisibility()
{
	for (int slot = 0; slot < m_ObjectSlots.Count(); ++slot)
		m_ObjectSlots[slot]->SetVisibility(IsObjectShown(slot), true, true);
}
