// The detail-prop manager's bookkeeping: objects placed, moved and removed, the type file it takes at
// construction, and the reload notices that place everything anew or hide the drawing while models reload.
#include <toolutils2/detailpropmanager.h>

#include <toolutils2/detailprops/detailproptypezdata.h>

#include <keyvalues3/resourcename.h>
#include <plinth0/strtools_lower.h>
#include <plinth0/strtools_text.h>
#include <resourcesystem/toolmaterialresources.h>

#include <optional>
#include <string>
#include <unordered_set>

namespace
{
constexpr int32 kChangeKindReloaded = 2;
// Scene views of kind 5: the main view of each tool view.
constexpr uint32 kDetailPropViewMask = 32;

bool IsTypeFileLoaded(ResourceHandle_t file)
{
	IResourceHandleService* utils = GetResourceHandleUtils();
	if (!file || !utils || utils->GetResourceState(file) != RESOURCE_STATE_LOADED)
		return false;
	IToolMaterialResources* resources = GetToolMaterialResources();
	return !resources || !(resources->GetResourceFlags(file) & RESOURCE_HANDLE_FLAG_FAILED);
}

bool SameResourceName(const char* fixedName, const char* name)
{
	return name && *name && Z_stricmp_fast(fixedName, name) == 0;
}

// Names folded as the case-blind comparison of SameResourceName folds them; an empty name is left out, as it
// matches nothing there.
using FoldedNames_t = std::unordered_set<std::string>;

void AddFolded(FoldedNames_t& names, const char* name)
{
	if (name && *name)
		names.insert(Z_LowerAsciiCopy(name));
}

FoldedNames_t MaterialNamesInUse(const CDetailPropManager& manager)
{
	FoldedNames_t names;
	manager.ForEachObject([&](const CDetailPropObject& object) {
		for (const CMaterialHandle& material : object.m_Materials)
			AddFolded(names, GetResourceHandleName(material.Get()));
	});
	return names;
}

FoldedNames_t ModelNamesInUse(const CDetailPropManager& manager)
{
	FoldedNames_t names;
	IToolResourceSystem* resources = GetToolResourceSystem();
	if (!resources)
		return names;
	manager.ForEachObject([&](const CDetailPropObject& object) {
		for (const CToolStrongHandle& model : object.m_ModelHandles)
			if (model.IsValid())
				AddFolded(names, resources->GetName(model.Get()));
	});
	return names;
}

bool Holds(const FoldedNames_t& names, const char* name)
{
	return name && *name && names.count(Z_LowerAsciiCopy(name)) != 0;
}

uint64 TypeCode(const char* extension)
{
	return ResourceTypeCodeFromExtension(extension);
}
} // namespace

CDetailPropManager::CDetailPropManager(CToolRenderableWorld* world, IDetailPropManagerOwner* owner)
	: m_pOwner(owner), m_Objects(32), m_pTypes(new CDetailPropTypeZData(GetResourceHandleUtils()))
{
	m_Renderable.Bind(this, world);
	m_Renderable.SetViewMask(kDetailPropViewMask);
	const ResourceHandle_t file = DetailPropTypesManifestEntry().m_hHandle;
	if (IsTypeFileLoaded(file))
		m_pTypes->AddFile(file);
	if (m_pOwner)
	{
		if (IToolResourceSystem* resources = GetToolResourceSystem())
			resources->RegisterListener(this);
	}
}

CDetailPropManager::~CDetailPropManager()
{
	if (m_pOwner)
	{
		if (IToolResourceSystem* resources = GetToolResourceSystem())
			resources->UnregisterListener(this);
	}
	DeleteAllObjects();
	MarkDrawingDirty();
	m_pTypes->ReleaseAll();
	delete m_pTypes;
}

void CDetailPropManager::DeleteAllObjects()
{
	for (int i = m_Objects.FirstIndex(); m_Objects.IsValidIndex(i); i = m_Objects.NextIndex(i))
		delete m_Objects.Element(i);
	m_Objects.RemoveAll();
}

void CDetailPropManager::MarkDrawingDirty()
{
	m_Renderable.MarkDirty(TOOL_RENDER_DIRTY_REBUILD);
}

const CDetailPropObject* CDetailPropManager::FindObject(const DetailPropObjectKey_t& key) const
{
	const int slot = m_Objects.Find(key);
	return slot >= 0 ? m_Objects.Element(slot) : nullptr;
}

void CDetailPropManager::UpdateObject(const DetailPropObjectKey_t& key, int32 seed, const matrix3x4_t& transform,
	const CUtlVector<ResourceHandle_t>& triangleMaterials, const CUtlVector<Vector>& corners,
	const CUtlVector<DetailPropCornerAttributes_t>& attributes)
{
	CUtlVector<DetailPropGeometryGroup_t> groups;
	GroupGeometryByMaterial(triangleMaterials, corners, attributes, groups);
	if (groups.IsEmpty())
	{
		RemoveObject(key);
		return;
	}

	CDetailPropModelRequest request;
	LoadDetailPropModels(groups, request);
	int slot = m_Objects.Find(key);
	if (slot < 0)
	{
		auto* created = new CDetailPropObject;
		created->m_Key = key;
		slot = m_Objects.Insert(key, created);
	}
	CDetailPropObject& object = *m_Objects.Element(slot);
	object.ComputePoints(seed, &m_Sampler, groups, m_pPool);
	object.m_Transform = transform;
	request.Release();
	MarkDrawingDirty();
}

void CDetailPropManager::UpdateObjectTransform(const DetailPropObjectKey_t& key, const matrix3x4_t& transform)
{
	const int slot = m_Objects.Find(key);
	if (slot < 0)
		return;
	m_Objects.Element(slot)->m_Transform = transform;
	MarkDrawingDirty();
}

void CDetailPropManager::RemoveObject(const DetailPropObjectKey_t& key)
{
	const int slot = m_Objects.Find(key);
	if (slot < 0)
		return;
	delete m_Objects.Element(slot);
	m_Objects.RemoveAt(slot);
	MarkDrawingDirty();
}

void CDetailPropManager::RemoveAllObjects()
{
	DeleteAllObjects();
	MarkDrawingDirty();
}

void CDetailPropManager::SetEnabled(bool enabled)
{
	m_Renderable.SetVisible(enabled);
}

void CDetailPropManager::AdvanceReloadState()
{
	if (m_nReloadState == 1)
		m_nReloadState = 2;
}

void CDetailPropManager::FinishReloadState()
{
	if (m_nReloadState != 2)
		return;
	// Shown again, the drawing is rebuilt with the reloaded model.
	m_Renderable.SetVisible(true);
	m_Renderable.SetTimeUpdates(false);
	m_nReloadState = 0;
}

void CDetailPropManager::RenderHidden(ISceneWorld* /*sceneWorld*/)
{
	AdvanceReloadState();
}

void CDetailPropManager::OnTimeUpdate(double /*time*/)
{
	FinishReloadState();
}

void CDetailPropManager::OnResourcesChanged(const ToolResourceChange_t* changes, int32 count)
{
	// The names in use are gathered once per notice, when a record first needs them: a notice of many records then
	// costs the objects once and each record one look-up, not a walk over every object per record.
	bool stale = false;
	std::optional<FoldedNames_t> materials, models;
	for (int32 i = 0; changes && i < count; ++i)
	{
		if (changes[i].m_nKind != kChangeKindReloaded || !changes[i].m_pName)
			continue;
		CResourceNameTyped name;
		name.SetName(changes[i].m_pName);
		if (name.IsEmpty())
			continue;
		const uint64 type = name.GetTypeCode();
		if (!stale && type == TypeCode("zmat"))
		{
			if (!materials)
				materials = MaterialNamesInUse(*this);
			stale = Holds(*materials, name.GetName());
		}
		else if (!stale && type == TypeCode("zdata"))
			stale = SameResourceName(name.GetName(), GetResourceHandleName(DetailPropTypesManifestEntry().m_hHandle));
		if (type != TypeCode("zmdl") || !m_Renderable.IsVisible())
			continue;
		if (!models)
			models = ModelNamesInUse(*this);
		if (Holds(*models, name.GetName()))
		{
			// The scene objects built from the old model data are not drawn until the reload has gone through.
			m_Renderable.SetVisible(false);
			m_Renderable.SetTimeUpdates(true);
			m_nReloadState = 1;
		}
	}
	if (stale && m_pOwner)
		m_pOwner->InvalidateAll();
}
