// How a prefab finds, loads, receives and lets go of its target map, and what it does around saves of that map.
#include <mapdoclib/instances/mapprefab.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapprefabevents.h>
#include <mapdoclib/document/mapdocutilities.h>
#include <mapdoclib/instances/mapprefabpaths.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/instances/mapvariableset.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/selection.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>
#include <unordered_set>

namespace
{
// Documents created with this flag never load prefab targets.
constexpr int kDocFlagNoPrefabLoads = 0x04;

// The path as the file system reads it: "." components and doubled slashes name no folder, so "maps/./a.zmap" and
// "maps//a.zmap" are "maps/a.zmap". Without this a map holding a prefab of itself spelt so is taken in once more.
std::string ComparablePrefabPath(const char* path)
{
	CUtlString normalized = NormalizePrefabMapPath(path);
	FoldPathSpelling(normalized);
	return normalized.Get();
}

bool SamePrefabPath(const char* a, const char* b)
{
	return Z_stricmp_fast(ComparablePrefabPath(a).c_str(), ComparablePrefabPath(b).c_str()) == 0;
}

// The elements whose attribute of that name refers to the element.
template <typename T>
void CollectReferrers(const CDmElement* element, const char* attributeName, CUtlVector<T*>* out)
{
	// A tile set refers to its prefab once per tile: the owners met so far are kept by hash, not searched in the list.
	std::unordered_set<const T*> seen;
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(element->GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		if (!attribute || std::strcmp(attribute->GetName(), attributeName) != 0)
			continue;
		if (auto* owner = dynamic_cast<T*>(attribute->GetOwner()); owner && seen.insert(owner).second)
			out->AddToTail(owner);
	}
}

} // namespace

// The save steps of a loaded map's root around a write of its file: tool attributes become element attributes of the
// world and the visibility manager, and go again afterwards.
void PreSaveMapRoot(CMapRootElement* root)
{
	if (auto* world = dynamic_cast<CMapNode*>(root->GetWorldElement()))
		world->PreSaveToFile();
	if (auto* visibility = dynamic_cast<CMapNode*>(root->GetElementOf("visbility")))
		visibility->PreSaveToFile();
}

void PostSaveMapRoot(CMapRootElement* root)
{
	if (auto* visibility = dynamic_cast<CMapNode*>(root->GetElementOf("visbility")))
		visibility->PostSaveToFile();
	if (auto* world = dynamic_cast<CMapNode*>(root->GetWorldElement()))
		world->PostSaveToFile();
}

namespace
{

// Undo recording paused for the scope.
class CHistoryPause
{
public:
	CHistoryPause() : m_pHistory(GetActiveHistory()), m_nOld(m_pHistory->GetPauseFlag()) { m_pHistory->SetPauseFlag(1); }
	~CHistoryPause() { m_pHistory->SetPauseFlag(m_nOld); }
	CHistoryPause(const CHistoryPause&) = delete;
	CHistoryPause& operator=(const CHistoryPause&) = delete;

private:
	CHistory* m_pHistory;
	int m_nOld;
};

// The prefabs owning the prefab's world in turn (the enclosing prefab, its enclosing prefab, ...), at most limit.
int CountOwningPrefabs(const CMapPrefab* prefab, int limit)
{
	int depth = 0;
	for (const CMapPrefab* owner = CMapPrefab::FindOwningPrefab(prefab); owner && depth < limit;
		 owner = CMapPrefab::FindOwningPrefab(owner))
		++depth;
	return depth;
}

std::string DescribeNode(const CMapNode* node)
{
	return std::string("\"") + (node->GetName() ? node->GetName() : "") + "\" (node " +
		std::to_string(node->GetNodeID()) + ")";
}
} // namespace

// Paths -----------------------------------------------------------------------------------------------------------------

bool CMapPrefab::SetTargetMapPath(const char* path)
{
	if (!path)
		return false;
	const CUtlString converted = MakeStoredPrefabMapPath(path);
	const CUtlString stored = NormalizePrefabMapPath(GetTargetMapPath());
	if (Z_stricmp_fast(converted.Get() ? converted.Get() : "", stored.Get() ? stored.Get() : "") == 0)
		return false;
	if (!*stored.Get() && GetLoadPhase() == 0)
		m_bTakeTargetDefaults = true;
	m_TargetMapPath = converted;
	if (CMapDoc* doc = GetMapDoc())
	{
		EventMapNodeDescriptionChanged_t described;
		described.m_pNode = this;
		doc->PostEvent(described);
		doc->PostEvent(EventMapTopologyChanged_t{});
	}
	return true;
}

void CMapPrefab::SetTargetMapPathAndReload(const char* path)
{
	if (!SetTargetMapPath(path) || !GetMapDoc())
		return;
	int depth = 0;
	for (CMapPrefab* owner = FindOwningPrefab(this); owner && depth < kMaxPrefabNesting;
		 owner = FindOwningPrefab(owner), ++depth)
	{
		// The enclosing prefab is pushing its overrides into this map; it reloads nothing meanwhile.
		if (owner->IsApplyingOverrides())
			return;
	}
	ReleaseFileReference();
	LoadTargetMap();
}

CMapRootElement* CMapPrefab::GetLoadedTargetRoot() const
{
	return g_pDataModel->GetElement<CMapRootElement>(m_hLoadedRoot);
}

CMapWorld* CMapPrefab::GetTargetWorld() const
{
	CMapNode* target = GetTargetNode(0);
	return target && target->IsWorld() ? static_cast<CMapWorld*>(target) : nullptr;
}

CMapVariableSet* CMapPrefab::GetTargetVariableSet() const
{
	CMapRootElement* root = GetLoadedTargetRoot();
	return root ? GetMapVariableSet(root) : nullptr;
}

CMapPrefab* CMapPrefab::FindOwningPrefab(const CMapNode* node)
{
	if (!node)
		return nullptr;
	const CMapNode* world = node->IsWorld() ? node : node->GetWorld();
	if (!world)
		return nullptr;
	CUtlVector<CMapPrefab*> referrers;
	CollectReferrers(world, "target", &referrers);
	return referrers.Count() ? referrers[0] : nullptr;
}

bool CMapPrefab::IsRecursiveTargetMap(const char* path) const
{
	const CUtlString candidate = MakePrefabMapPathContentRelative(path);
	if (CMapDoc* doc = GetMapDoc())
	{
		CUtlString own;
		doc->GetContentRelativeFileName(&own);
		if (SamePrefabPath(own.Get(), candidate.Get()))
			return true;
	}
	for (const CMapNode* node = GetParent(); node; node = node->GetParent())
	{
		if (node->IsKindOfMapClass("CMapPrefab") &&
			SamePrefabPath(static_cast<const CMapPrefab*>(node)->GetTargetMapPath(), candidate.Get()))
			return true;
	}
	// The loaded worlds hang below worlds, not below their prefabs: the chain of owners is what leads back up. Loads
	// stop past kMaxPrefabNesting owners, so only a cycle of owners makes a chain twice as long.
	int depth = 0;
	for (const CMapPrefab* owner = FindOwningPrefab(this); owner; owner = FindOwningPrefab(owner))
	{
		// The owner may show the error map in place of its own target: both count.
		if (++depth > 2 * kMaxPrefabNesting || SamePrefabPath(owner->GetTargetMapPath(), candidate.Get()) ||
			SamePrefabPath(owner->m_LoadedMapPath.Get(), candidate.Get()))
			return true;
	}
	return false;
}

// Loading ---------------------------------------------------------------------------------------------------------------

void CMapPrefab::LoadTargetMap()
{
	if (!GetParent() || GetLoadedTargetRoot() || m_bLoading || !*GetTargetMapPath())
		return;
	if (!m_bLoadIfNested && IsNested())
		return;
	if (!GetWorld())
		return;
	CMapDoc* doc = GetMapDoc(true);
	if (doc && (doc->GetFlags() & kDocFlagNoPrefabLoads))
		return;

	m_bLoading = true;
	const std::string label = std::string("Loading prefab: ") + GetPrefabMapFileName(GetTargetMapPath());
	CMapDoc::BeginMapLoadScope(nullptr, label.c_str());

	const CUtlString relative = MakePrefabMapPathContentRelative(GetTargetMapPath());
	bool loaded = false;
	if (!IsLoadablePrefabMapPath(relative.Get()))
	{
		Log_Warning(GetMapDocLogChannel(),
			"Prefab %s: map path \"%s\" leaves the content tree (absolute, drive or \"..\"); loading \"%s\" instead\n",
			DescribeNode(this).c_str(), GetTargetMapPath(), kErrorMapPath);
	}
	else if (CountOwningPrefabs(this, kMaxPrefabNesting + 1) > kMaxPrefabNesting)
	{
		// A chain of distinct maps, each holding a prefab of the next, that goes on past the limit.
		Log_Warning(GetMapDocLogChannel(),
			"Prefab %s: map \"%s\" would lie more than %d prefabs deep; loading \"%s\" instead\n",
			DescribeNode(this).c_str(), GetTargetMapPath(), kMaxPrefabNesting, kErrorMapPath);
	}
	else if (IsRecursiveTargetMap(relative.Get()))
	{
		Log_Warning(GetMapDocLogChannel(), "Prefab %s: map \"%s\" would contain itself; loading \"%s\" instead\n",
			DescribeNode(this).c_str(), GetTargetMapPath(), kErrorMapPath);
	}
	else
	{
		m_LoadedMapPath = relative;
		loaded = GetMapFileManager().LoadMapFile(this, relative.Get());
		if (!loaded)
			Log_Warning(GetMapDocLogChannel(), "Prefab %s: failed to load map \"%s\"; loading \"%s\" instead\n",
				DescribeNode(this).c_str(), GetTargetMapPath(), kErrorMapPath);
	}
	if (!loaded && !LoadErrorMap())
		Log_Warning(GetMapDocLogChannel(), "Prefab %s: failed to load \"%s\" too; the prefab stays unloaded\n",
			DescribeNode(this).c_str(), kErrorMapPath);

	CMapDoc::EndMapLoadScope(nullptr);
	m_bLoading = false;
}

bool CMapPrefab::LoadErrorMap()
{
	// The error map itself may sit on the chain (a prefab inside the error map): it is not loaded again.
	m_LoadedMapPath = kErrorMapPath;
	if (IsRecursiveTargetMap(kErrorMapPath))
		return false;
	return GetMapFileManager().LoadMapFile(this, kErrorMapPath);
}

void CMapPrefab::ReleaseFileReference()
{
	// Unknown referrers are refused by the manager: nothing to check first.
	GetMapFileManager().RemoveReference(this);
	m_hLoadedRoot = DMELEMENT_HANDLE_INVALID;
}

void CMapPrefab::RefreshSubInstances(bool unlinkOnly)
{
	CUtlVector<CMapPrefabSubInstance*> referrers;
	CollectReferrers(this, "targetPrefab", &referrers);
	for (CMapPrefabSubInstance* sub : referrers)
	{
		if (unlinkOnly)
			sub->LinkTargetNode(nullptr);
		else
			sub->RefreshTarget();
	}
}

void CMapPrefab::ReleaseTargetContents()
{
	// The loaded world is found through the root: the prefab may already have unlinked it (destruction).
	CMapRootElement* root = GetLoadedTargetRoot();
	CMapWorld* target = root ? dynamic_cast<CMapWorld*>(root->GetWorldElement()) : nullptr;
	if (target)
		target->ReleaseCachedData();
	else
		target = GetTargetWorld();
	if (!target)
		return;
	RefreshSubInstances(true);
	CMapNode* parent = target->GetParent();
	if (!parent)
		return;
	// Asked through the world: a prefab being destroyed has left its document already, its map has not.
	if (CMapDoc* doc = target->GetMapDoc())
		doc->RemoveObject(target, MAPDOC_REMOVE_KEEP_ELEMENT | MAPDOC_REMOVE_NO_EVENTS);
	else
	{
		target->OnRemovedFromWorld(parent->GetWorldIncludingSelf());
		target->SetParent(nullptr);
	}
}

void CMapPrefab::OnMapFileLoaded(CMapRootElement* root, int /*reason*/)
{
	ReleaseTargetContents();
	SetTarget(nullptr, false);
	m_hLoadedRoot = root ? root->GetHandle() : DMELEMENT_HANDLE_INVALID;
	if (!root)
		return;
	auto* target = dynamic_cast<CMapWorld*>(root->GetWorldElement());
	CMapWorld* own = GetWorld();
	if (!target || !own)
		return;

	if (m_bTakeTargetDefaults)
	{
		m_bFixupEntityNames = ::GetFixupEntityNames(target);
		m_bPrefabRuntimeEntity = target->GetKeyValueBool("prefab_has_runtime_entity_by_default", false);
		m_bTakeTargetDefaults = false;
	}
	RemoveStaleVariableOverrides();

	target->SetParent(own);
	SetTarget(target, true);

	CMapDoc* doc = GetMapDoc();
	const bool batch = doc && own->GetLoadingDepth() == 0;
	if (batch)
	{
		doc->BeginInstanceTargetChangeBatch();
		doc->BeginVisibilityChangeBatch();
	}
	target->InitializeAfterLoad(this);
	target->OnAddedToWorld(own);
	if (doc)
	{
		doc->AddObjectDuringLoad(target, own);
		RemoveStaleVariableOverrides();
		if (batch)
		{
			doc->EndVisibilityChangeBatch();
			doc->EndInstanceTargetChangeBatch();
		}
	}
	else
		RemoveStaleVariableOverrides();

	RefreshSubInstances(false);
	if (doc)
	{
		CMapNode* nodes[1] = {this};
		EventMapNodeAttributeListChanged_t changed;
		changed.m_pNodes = nodes;
		changed.m_nCount = 1;
		doc->PostEvent(changed);
	}
}

// World membership ------------------------------------------------------------------------------------------------------

void CMapPrefab::OnAddedToWorld(CMapWorld* world)
{
	CMapInstance::OnAddedToWorld(world);
	if (!GetLoadedTargetRoot())
		LoadTargetMap();
	GetMapFileManager().SetReferenceActive(this, true);
	if (!IsInManagedWorld())
		PostTopologyChanged();
}

void CMapPrefab::OnRemovedFromWorld(CMapWorld* world)
{
	CMapInstance::OnRemovedFromWorld(world);
	GetMapFileManager().SetReferenceActive(this, false);
	PostTopologyChanged();
}

void CMapPrefab::RegisterRenderables(CMapDoc* doc)
{
	CMapInstance::RegisterRenderables(doc);
	CMapRootElement* root = GetLoadedTargetRoot();
	if (!root || !doc)
		return;
	auto* target = dynamic_cast<CMapWorld*>(root->GetWorldElement());
	CMapWorld* own = GetWorld();
	if (target && own && !target->GetParent())
	{
		doc->BeginVisibilityChangeBatch();
		doc->BeginInstanceTargetChangeBatch();
		target->SetParent(own);
		target->OnAddedToWorld(own);
		doc->AddObject(target, own);
		doc->EndInstanceTargetChangeBatch();
		doc->EndVisibilityChangeBatch();
	}
	doc->DeferUntilLoaded(this);
}

void CMapPrefab::PostLoadInDocument()
{
	CMapInstance::PostLoadInDocument();
	ApplyMapVariableOverrideValuesToTargetMap();
}

void CMapPrefab::PostLoadFromFile()
{
	CMapInstance::PostLoadFromFile();
	// The target comes only from a load of the target map.
	SetTarget(nullptr, false);
}

// Saves of the target map -------------------------------------------------------------------------------------------------

void CMapPrefab::PreSaveMapFile(bool /*flag*/)
{
	CMapRootElement* root = GetLoadedTargetRoot();
	CMapWorld* target = GetTargetWorld();
	CHistoryPause pause;
	if (target)
	{
		const Vector origin = target->GetOriginValue();
		const QAngle angles = target->GetAnglesValue();
		if (origin != Vector(0, 0, 0) || angles != QAngle(0, 0, 0))
		{
			target->BeginTransform(0, false);
			target->SetOrigin(Vector(0, 0, 0));
			target->SetAngles(QAngle(0, 0, 0));
			target->EndTransform();
		}
		if (CMapVariableSet* variables = GetTargetVariableSet())
		{
			m_bApplyingOverrides = true;
			variables->ApplyAllVariablesToNodes(target);
			m_bApplyingOverrides = false;
		}
	}
	if (root)
		PreSaveMapRoot(root);
}

void CMapPrefab::PostSaveMapFile()
{
	CHistoryPause pause;
	if (CMapRootElement* root = GetLoadedTargetRoot())
		PostSaveMapRoot(root);
	RemoveStaleVariableOverrides();
	if (IsActivated() && GetTargetWorld())
	{
		CMapWorld* target = GetTargetWorld();
		target->BeginTransform(0, false);
		MoveTargetToInstance();
		target->EndTransform();
	}
}

bool CMapPrefab::IsReferencedBy(const void* other)
{
	if (!other)
		return false;
	if (other == static_cast<const void*>(static_cast<IMapFileReference*>(GetMapDoc())))
		return true;
	int depth = 0;
	for (CMapPrefab* owner = FindOwningPrefab(this); owner && depth < kMaxPrefabNesting;
		 owner = FindOwningPrefab(owner), ++depth)
	{
		if (other == static_cast<const void*>(static_cast<IMapFileReference*>(owner)))
			return true;
	}
	return false;
}

// Edit scope ------------------------------------------------------------------------------------------------------------

void CMapPrefab::DeactivateScope()
{
	CMapInstance::DeactivateScope();
	CMapDoc* doc = GetMapDoc();
	if (!doc || !GetLoadedTargetRoot())
		return;
	// What was quick-hidden while the map was edited in place shows again once the map is left.
	CSelection* selection = doc->GetSelection();
	CMapWorld* target = GetTargetWorld();
	if (selection && target && selection->HasQuickHiddenItems(target))
	{
		GetActiveHistory()->BeginNamedChange(selection, "Unhide quick-hidden");
		selection->UnhideQuickHidden(target);
	}
	doc->BeginVisibilityChangeBatch();
	GetMapFileManager().PushReferenceChanges(this, false);
	doc->EndVisibilityChangeBatch();
}
