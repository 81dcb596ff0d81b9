// A prefab collapsed into its document (contents moved into a group with prefixed entity names, relays baked, runtime
// entities made when asked for), and a prefab loaded at run time exported as a point_prefab entity.
#include <mapdoclib/instances/mapprefab.h>

#include "../entities/mapentitybaketargets.h"
#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <gamedata/gamedataio.h>
#include <keyvalues3/kv3file.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapprefabpaths.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vmatrix.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>

#include <vector>

namespace
{
// The numeric sides of the plug filter: 1 is the view from outside a prefab, 0 the view from inside its map.
constexpr int32 kOutsidePlugView = 1;
constexpr int32 kPlugViewInside = 0;
// Relay plugs a graph made: they are wired by the graph, not listed for the runtime entity.
constexpr int32 kPlugOriginGraph = 2;

bool GameDataKnowsPointPrefab()
{
	CEditorGameConfig* config = GetActiveGameConfig();
	return config && config->FindClass("point_prefab");
}

// The names of the world's relay plugs in that view, graph-made ones left out.
void AppendRelayPlugNames(const CMapEntityIONode* world, int32 direction, int32 side, KeyValues3* array)
{
	for (int32 i = 0; i < world->GetRelayPlugCount(); ++i)
	{
		const CClassInputOutputBase* plug = world->GetRelayPlug(i);
		if (!plug || plug->m_nOrigin == kPlugOriginGraph ||
			!CMapEntityIONode::PassesPlugFilter(plug->m_PlugType, direction, side))
			continue;
		const int index = array->GetArrayElementCount();
		array->SetArrayElementCount(index + 1);
		array->GetArrayElement(index)->SetString(plug->GetName() ? plug->GetName() : "");
	}
}

CUtlString MakeRelaysText(const CMapEntityIONode* world, bool relayEntity, bool withRelayEntity)
{
	KeyValues3 root;
	root.SetToEmptyTable();
	KeyValues3* inputs = root.FindOrCreateMember("inputs");
	KeyValues3* outputs = root.FindOrCreateMember("outputs");
	inputs->SetToEmptyArray();
	outputs->SetToEmptyArray();
	if (relayEntity)
	{
		AppendRelayPlugNames(world, MAPPLUG_INPUT, kPlugViewInside, inputs);
		AppendRelayPlugNames(world, MAPPLUG_OUTPUT, kPlugViewInside, outputs);
	}
	else
	{
		AppendRelayPlugNames(world, MAPPLUG_INPUT, kOutsidePlugView, inputs);
		AppendRelayPlugNames(world, MAPPLUG_OUTPUT, kOutsidePlugView, outputs);
		// Without a relay entity the prefab entity also carries what the map fires outwards from inside.
		if (!withRelayEntity)
			AppendRelayPlugNames(world, MAPPLUG_OUTPUT, kPlugViewInside, outputs);
	}
	CUtlString text;
	CUtlString error;
	if (!SaveKV3Text_ToString(g_KV3Format_Generic, &root, &error, &text))
		Log_Warning(GetMapDocLogChannel(), "Prefab relays could not be written: %s\n", error.Get());
	return text;
}

CMapEntity* CreateRuntimeEntity(CMapDoc* doc, DmFileHandle_t file, CMapNode* group, const char* targetName,
	const Vector& origin, const QAngle& angles, int line)
{
	CMapEntity* entity = CMapEntity::CreateNode(file, "", "mapdoclib/mapprefab", line);
	if (!entity)
		return nullptr;
	entity->SetClassName("point_prefab", false);
	entity->CMapGameDataNode::SetTargetName(targetName, false);
	entity->SetKeyValueInt("prefab_load_dynamic", 0);
	entity->SetOrigin(origin);
	entity->SetAngles(angles);
	doc->AddObject(entity, group);
	return entity;
}

void CopyOutputConnections(const CMapEntityIONode* from, CMapEntityIONode* to)
{
	for (int32 i = 0; i < from->GetConnectionCount(); ++i)
	{
		if (const CMapEntityConnection* connection = from->GetConnection(i))
			to->AddConnection(*connection);
	}
}

// The I/O nodes of a world itself (not of the worlds below it).
void CollectWorldIONodes(CMapWorld* world, CUtlVector<CMapEntityIONode*>* out)
{
	CMapNodeIterator it;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		if (node != world && !node->IsWorld() && node->GetWorld() == world && node->IsKindOfMapClass("CMapEntityIONode"))
			out->AddToTail(static_cast<CMapEntityIONode*>(node));
	}
}

// Connections of the firing nodes aimed at the relay owner's name through one of its relay plugs (seen from side)
// are replaced by connections straight to the targets of the relaying node's own connections of that plug's name.
// Both lists are walked by position, as they stand when the walk starts (merged connections go to the tail): a
// connection reference keeps its index in 16 bits, so past the 32768th connection of a node references stop
// resolving, and from the 65537th they name the first ones again.
bool BakeRelayConnections(const CUtlVector<CMapEntityIONode*>& firingNodes, const char* relayOwnerName,
	const CMapEntityIONode* plugOwner, int32 side, CMapEntityIONode* relaying, CMapWorld* targetSearchWorld)
{
	if (!relayOwnerName || !*relayOwnerName || !targetSearchWorld)
		return false;
	bool changed = false;
	for (CMapEntityIONode* firing : firingNodes)
	{
		bool forwarded = false;
		const int32 firingCount = firing->GetConnectionCount();
		for (int32 i = 0; i < firingCount; ++i)
		{
			CMapEntityConnection* connection = firing->GetConnection(i);
			if (!connection || Z_CompareNameWithWildcards(relayOwnerName, connection->GetTargetName(), false) != 0)
				continue;
			const CClassInputOutputBase* plug = nullptr;
			for (int32 p = 0; p < plugOwner->GetRelayPlugCount() && !plug; ++p)
			{
				const CClassInputOutputBase* candidate = plugOwner->GetRelayPlug(p);
				if (candidate && CMapEntityIONode::PassesPlugFilter(candidate->m_PlugType, MAPPLUG_INPUT, side) &&
					candidate->HasName(connection->GetInputName()))
					plug = candidate;
			}
			if (!plug)
				continue;
			connection->m_bForwarded = true;
			forwarded = true;
			changed = true;
			const int32 relayedCount = relaying->GetConnectionCount();
			for (int32 r = 0; r < relayedCount; ++r)
			{
				const CMapEntityConnection* own = relaying->GetConnection(r);
				if (!own || Z_stricmp_fast(own->GetOutputName(), plug->GetName() ? plug->GetName() : "") != 0)
					continue;
				CUtlVector<CMapNode*> targets;
				FindEntitiesByName(targetSearchWorld, &targets, own->GetTargetName(), 0);
				for (CMapNode* node : targets)
				{
					if (auto* target = dynamic_cast<CMapEntityIONode*>(node))
						firing->AddMergedRecord(connection, target, own, false);
				}
			}
		}
		// The replaced connections go at once: they live outside the prefab's own subtree.
		if (forwarded)
			firing->RemoveMarkedConnections();
	}
	return changed;
}

// Renaming a world tells the document, which files the name in the world above it; the loaded world goes when the
// collapse ends, so it must not stay in that index. Only the outer index forgets it: its own list keeps it.
void ForgetRenamedWorldInOuterIndex(CMapWorld* world)
{
	CMapWorld* outer = world->GetWorld();
	if (!outer)
		return;
	const int ownIndex = world->GetEntityListIndex();
	outer->RemoveEntity(world);
	world->SetEntityListIndex(ownIndex);
}

} // namespace

void MoveOwnedElementsToFile(CMapNode* node, DmFileHandle_t from, DmFileHandle_t to)
{
	CUtlVector<CDmElement*> stack;
	stack.AddToTail(node);
	while (stack.Count())
	{
		CDmElement* element = stack.Tail();
		stack.RemoveMultipleFromTail(1);
		element->ForEachReference(TD_DEEP, [&](CDmAttribute*, int, DmElementHandle_t handle) {
			CDmElement* child = g_pDataModel->GetElement(handle);
			if (!child || child->GetFileId() == to || dynamic_cast<CMapNode*>(child))
				return;
			if (from != DMFILEID_INVALID && child->GetFileId() != from)
				return;
			child->SetFileId(to, TD_NONE);
			stack.AddToTail(child);
		});
	}
}

// Collapse ------------------------------------------------------------------------------------------------------------

CMapNode* CMapPrefab::CollapseIntoDocument(CMapDoc* doc)
{
	CMapNode* parent = GetParent();
	CMapWorld* target = GetTargetWorld();
	if (!doc)
		doc = GetMapDoc();
	if (!parent || !target || !doc)
		return nullptr;
	return CollapseContents(doc, target);
}

CMapNode* CMapPrefab::CollapseContents(CMapDoc* doc, CMapWorld* target)
{
	CMapGroup* group = CreateMapGroup(GetFileId(), "", "mapdoclib/mapprefab", 1071);
	if (!group)
		return nullptr;
	group->SetOrigin(GetOriginValue());
	group->SetAngles(GetAnglesValue());
	group->SetCollapsedInstanceNodeID(GetCopiedFromNodeID());
	group->SetDeformationMode(MAPNODE_DEFORM_DISABLED);
	doc->AddObject(group, GetParent());
	GetActiveHistory()->MarkCreated(group, 0);
	GetActiveHistory()->MarkModified(this, 0);

	const MapNodeUniqueIdPath_t& idPath = GetUniqueIdPath();
	std::vector<int> ids;
	for (int i = 0; i < idPath.Count(); ++i)
		ids.push_back(idPath[i]);
	const CUtlString prefix = MakePrefabFixupPrefix(GetFixupPrefix(), m_bFixupEntityNames, m_bUseTargetNameAsPrefix,
		GetTargetName(), ids.data(), static_cast<int>(ids.size()));
	if (prefix.Get() && *prefix.Get())
	{
		::FixupEntityNames(target, prefix.Get());
		ForgetRenamedWorldInOuterIndex(target);
	}

	ApplyMapVariableOverrideValuesToTargetMap();
	CreateRuntimeEntities(group);
	CollapseRelayConnections();
	MoveTargetToInstance();

	// The map's stored selection sets come along with its nodes; the group stands where the prefab stood.
	CVisibilityMgr* targetVisibility = CVisibilityMgr::GetForWorld(target);
	CVisibilityMgr* docVisibility = CVisibilityMgr::GetForWorld(doc->GetWorld());
	if (targetVisibility && docVisibility)
		docVisibility->MergeSelectionSetsFrom(targetVisibility);
	CMapNode::CopySelectionSetsAndVisibility(this, group);

	CUtlVector<CMapNode*> nodes;
	target->CollectDescendants(&nodes, nullptr, MAPNODE_FILTER_SKIP_WORLDS, MAPNODE_ORDER_PARENT_FIRST);
	// What each node's map hid stays hidden in the document.
	CUtlVector<int> hidden;
	hidden.SetCount(nodes.Count());
	for (int i = 0; i < nodes.Count(); ++i)
		hidden[i] = targetVisibility ? targetVisibility->GetHiddenFlags(nodes[i]) : 0;

	MapNodeIdMap_t idMap;
	MapNodeReferenceIdMap_t referenceMap;
	idMap.Reserve(nodes.Count() + nodes.Count() / 3);
	referenceMap.Reserve(nodes.Count() + nodes.Count() / 3);
	for (CMapNode* node : nodes)
	{
		if (idMap.Find(node->GetNodeID()) == idMap.InvalidIndex())
			idMap.Insert(node->GetNodeID(), node);
		if (referenceMap.Find(node->GetReferenceID()) == referenceMap.InvalidIndex())
			referenceMap.Insert(node->GetReferenceID(), node);
	}

	doc->BeginInstanceTargetChangeBatch();
	const DmFileHandle_t fromFile = target->GetFileId();
	const DmFileHandle_t toFile = group->GetFileId();
	CUtlVector<CMapWorld*> nestedWorlds;
	for (CMapNode* node : nodes)
	{
		node->SetCopiedFromNodeID(node->GetCopiedFromNodeID());
		if (auto* nested = dynamic_cast<CMapPrefab*>(node))
		{
			if (CMapWorld* world = nested->GetTargetWorld(); world && world->GetParent() == target)
				nestedWorlds.AddToTail(world);
		}
	}
	// The contents sit in their map's own frame; in the document they go where the prefab places that frame.
	matrix3x4_t placement;
	GetLocalMatrix(placement);
	VMatrix toDocument;
	VMatrixFromMatrix3x4(placement, toDocument);
	const bool contributes = ContributesToRayTraceEnvironment();
	for (int i = 0; i < nodes.Count(); ++i)
	{
		CMapNode* node = nodes[i];
		if (!contributes)
			node->SetContributesToRayTracingInSubtree(false);
		MoveOwnedElementsToFile(node, fromFile, toFile);
		if (node->GetParent() == target)
		{
			group->AddChild(node);
			// 0x40: turned nodes take the turn into their angles too.
			node->TransformAndPostUpdate(toDocument, 0x40);
		}
		if (hidden[i] && docVisibility && node->GetWorld() == doc->GetWorld())
			docVisibility->SetHiddenFlags(node, hidden[i]);
		if (GetVisExclude())
			node->SetVisPreviewExcluded(true);
	}
	// The maps of nested prefabs stay their targets; they hang below the document's world now, where the next pass
	// of the bake finds the nested prefabs.
	if (CMapWorld* docWorld = group->GetWorld())
	{
		for (CMapWorld* world : nestedWorlds)
		{
			world->OnRemovedFromWorld(target);
			world->SetParent(docWorld);
			world->OnAddedToWorld(docWorld);
		}
	}
	doc->EndInstanceTargetChangeBatch();

	CUtlVector<CMapNode*> removals;
	for (CMapNode* node : nodes)
	{
		if (node->IsEditable())
		{
			node->RemapNodeReferences(0, &idMap, &referenceMap);
			node->ClearVariableConnections();
		}
		else
			removals.AddToTail(node);
	}
	Color tint;
	GetRenderColor(&tint);
	TintNodeDescendants(group, tint);
	// The contents fire from the document's world now (told before the removals below destroy some of them).
	if (CBakeConnectionTargets* known = CBakeConnectionTargets::Active())
		known->NoteNodes(nodes);
	for (CMapNode* node : removals)
		doc->RemoveObject(node, MAPDOC_REMOVE_DEFAULT);

	SetTargetMapPath("");
	ReleaseFileReference();
	return group;
}

// Runtime entities ------------------------------------------------------------------------------------------------------

void CMapPrefab::CreateRuntimeEntities(CMapGroup* group)
{
	CMapWorld* target = GetTargetWorld();
	CMapDoc* doc = GetMapDoc();
	if (!group || !doc || !target || !GameDataKnowsPointPrefab() || !*GetTargetName() || !m_bPrefabRuntimeEntity)
		return;
	const Vector origin = GetOriginValue();
	const QAngle angles = GetAnglesValue();
	CMapEntity* prefabEntity = CreateRuntimeEntity(doc, GetFileId(), group, GetTargetName(), origin, angles, 852);
	if (!prefabEntity)
		return;

	CMapEntity* relayEntity = nullptr;
	const CUtlString worldName(target->GetTargetName());
	if (*worldName.Get())
	{
		if (Z_stricmp_fast(worldName.Get(), "worldspawn") == 0)
			Log_Warning(LOG_GENERAL, "Using worldspawn entity targetname of 'worldspawn' will not have entity name "
									 "fixup and might produce confusing results!\n");
		relayEntity = CreateRuntimeEntity(doc, GetFileId(), group, worldName.Get(), origin, angles, 869);
		prefabEntity->SetKeyValue("prefab_associated_relay", worldName.Get());
		CUtlVector<CMapNode*> pulses;
		FindEntitiesByClassName(target, &pulses, "point_pulse", 0);
		for (CMapNode* node : pulses)
		{
			auto* pulse = dynamic_cast<CMapGameDataNode*>(node);
			if (pulse && pulse->IsPrefabRelayPointPulse())
				pulse->SetKeyValue("_procedural_connection_world_target", worldName.Get());
		}
	}

	if (relayEntity)
		relayEntity->SetKeyValue("prefab_relays", MakeRelaysText(target, true, true).Get());
	prefabEntity->SetKeyValue("prefab_relays", MakeRelaysText(target, false, relayEntity != nullptr).Get());

	CopyOutputConnections(this, prefabEntity);
	CopyOutputConnections(target, relayEntity ? relayEntity : prefabEntity);
}

// Relay baking ----------------------------------------------------------------------------------------------------------

bool CMapPrefab::CollapseRelayPass()
{
	CMapWorld* target = GetTargetWorld();
	// A runtime entity routes the relays at run time: nothing is baked.
	if (target && GameDataKnowsPointPrefab() && *GetTargetName() && m_bPrefabRuntimeEntity)
		return false;
	bool changed = false;
	CMapWorld* outer = GetWorld();
	// Without a name to aim at or a relay plug nothing can pass through: the walks over the worlds are skipped.
	if (target && outer && target->GetRelayPlugCount() > 0)
	{
		if (*GetTargetName())
		{
			// Within a bake step the nodes that may fire at the name are known without a walk. Each firing node's
			// result depends only on its own connections and the target map, so the order they come in does not matter.
			CUtlVector<CMapEntityIONode*> outside;
			CBakeConnectionTargets* known = CBakeConnectionTargets::Active();
			if (!known || !known->CollectAimedAt(outer, GetTargetName(), &outside))
				CollectWorldIONodes(outer, &outside);
			outside.FindAndRemove(this);
			changed |= BakeRelayConnections(outside, GetTargetName(), target, kOutsidePlugView, target, target);
		}
		if (*target->GetTargetName())
		{
			CUtlVector<CMapEntityIONode*> inside;
			CollectWorldIONodes(target, &inside);
			changed |= BakeRelayConnections(inside, target->GetTargetName(), target, kPlugViewInside, this, outer);
		}
	}
	changed |= CMapInstance::CollapseRelayPass();
	return changed;
}

// Export ----------------------------------------------------------------------------------------------------------------

bool CMapPrefab::WriteKeyValues(KeyValues* block)
{
	if (!m_bLoadAtRuntime || !block)
		return false;
	block->SetString("classname", "point_prefab");
	block->SetString("targetname", GetTargetName());
	block->SetInt("prefab_load_dynamic", 1);
	block->SetInt("fixupNames", m_bFixupEntityNames ? 1 : 0);
	block->SetString("targetMapName", MakePrefabTargetMapName(GetTargetMapPath()).Get());
	return true;
}

bool CMapPrefab::IsKeptAtRuntime() const
{
	if (m_bLoadAtRuntime)
		return true;
	const char* name = GetTargetName();
	CMapWorld* world = GetWorld();
	if (!*name || !world)
		return false;
	// A template entity that names the prefab spawns it at run time: the prefab must stay whole.
	CUtlVector<CMapNode*> templates;
	FindEntitiesByClassName(world, &templates, "point_template", 0);
	for (CMapNode* node : templates)
	{
		auto* entity = dynamic_cast<CMapGameDataNode*>(node);
		for (CDmAttribute* key = entity ? entity->FirstKey() : nullptr; key; key = entity->NextKey(key))
		{
			const char* keyName = nullptr;
			const char* value = nullptr;
			CMapGameDataNode::GetKeyNameAndValue(&keyName, &value, key);
			if (keyName && Z_strnicmp_fast(keyName, "template", 8) == 0 && value && Z_stricmp_fast(value, name) == 0)
				return true;
		}
	}
	return false;
}
