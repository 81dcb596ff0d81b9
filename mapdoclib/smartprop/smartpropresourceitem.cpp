// Resource items of smart-prop parts: the item cache and the model item's answers (bounds, hit tests, materials,
// tints, asset references).
#include <mapdoclib/smartprop/smartpropresourceitem.h>

#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/instances/mapinstancehittest.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mathlib/colorconversion.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/hashes.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartproppartset.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolmodelinstance/triangledatagathering.h>

// Gives each model named by a smart-prop part one item, which owns a tool model instance and
// answers for bounds, hits, triangles, materials, tints and vertex counts. GetOrCreate looks the
// name up in the cache and builds an item on the first request, so parts that name the same model
// share it. The cache owns its items, so a pointer handed out dies when the cache is cleared or
// destroyed. Answers that depend on a part take the part as an argument, since the shared item
// holds nothing about it.
uint64 SmartPropModelTypeCode()
{
	static const uint64 s_nCode = ResourceTypeCodeFromExtension("zmdl");
	return s_nCode;
}

uint64 SmartPropMaterialTypeCode()
{
	// A function-local static is set on the first call and set once even when several threads
	// arrive together; later calls just read it.
	static const uint64 s_nCode = ResourceTypeCodeFromExtension("zmat");
	return s_nCode;
}

bool CSmartPropModelInstance::ShowsCollisionModels() const
{
	// Read from the editor options at each call rather than stored, so the instance holds no copy
	// that could go stale.
	return GetEditorOptions().GetShowCollisionModels();
}

// The type code is not mixed in here, so names that share a name hash land together whatever their
// type, and the key comparison has to tell them apart. The 64-bit mix is cut to its low 32 bits.
uint32 SmartPropResourceNameHash_t::operator()(const CResourceNameTyped& name) const
{
	return uint32(HashIntWang64(name.GetNameHash()));
}

CSmartPropResourceItemCache::~CSmartPropResourceItemCache()
{
	ClearResourceItemCache(this);
}

CSmartPropResourceItem* CSmartPropResourceItemCache::Find(const CResourceNameTyped& name) const
{
	const int i = m_Items.Find(name);
	return i >= 0 ? m_Items.Element(i) : nullptr;
}

// The node's own cache, kept beside the items so that linking the item code always brings these.
CSmartPropResourceItemCache* CMapSmartProp::GetEffectiveResourceItemCache()
{
	// A shared cache wins whenever one is set. The node's own cache is made only on the first
	// request without one.
	if (m_pResourceItemCache)
		return m_pResourceItemCache;
	if (!m_pOwnResourceItemCache)
		m_pOwnResourceItemCache = new CSmartPropResourceItemCache;
	return m_pOwnResourceItemCache;
}

// Drops only the node's own cache and leaves m_pResourceItemCache alone. Deleting the cache
// deletes its items through the destructor.
void CMapSmartProp::ClearResourceItemCache()
{
	// Instances that loaded through it hold borrowed items: the callers reload or release them. The empty cache goes
	// too, so that a node being destroyed leaves nothing behind; it is made again on the next load.
	delete m_pOwnResourceItemCache;
	m_pOwnResourceItemCache = nullptr;
}

void ClearResourceItemCache(CSmartPropResourceItemCache* cache)
{
	if (!cache)
		return;
	// Between this loop and RemoveAll the map holds dangling pointers, so nothing may look an item
	// up in between.
	for (int i = cache->m_Items.FirstIndex(); i >= 0; i = cache->m_Items.NextIndex(i))
		delete cache->m_Items.Element(i);
	cache->m_Items.RemoveAll();
}

// Returns a borrowed item that the cache owns. An empty name, a missing cache or a name that is
// not of the model type gives null, and nothing is stored for it.
CSmartPropResourceItem* CSmartPropResourceModel::GetOrCreate(CSmartPropResourceItemCache* cache,
	const CResourceNameTyped& name)
{
	if (!cache || name.IsEmpty())
		return nullptr;
	if (CSmartPropResourceItem* found = cache->Find(name))
		return found;
	if (!name.IsOfType(SmartPropModelTypeCode()))
		return nullptr;
	IToolResourceSystem* resources = GetToolResourceSystem();
	// Without a resource system the handle is null, yet the item is still made and cached. Later
	// calls for that name then return this same item and do not ask for the resource again.
	ToolResourceHandle_t handle = resources ? resources->FindResource(name.GetName(), false) : nullptr;
	CSmartPropResourceModel* item = new CSmartPropResourceModel(handle);
	cache->m_Items.Insert(name, item);
	return item;
}

CSmartPropModelInstance::CSmartPropModelInstance(ToolResourceHandle_t model, uint32 flags)
{
	Init(flags, "");
	SetModel(model);
}

CSmartPropResourceModel::CSmartPropResourceModel(ToolResourceHandle_t model)
	: m_pModelInstance(new CSmartPropModelInstance(model, 0x27))
{
	m_hModel.Set(model);
}

CSmartPropResourceModel::~CSmartPropResourceModel()
{
	delete m_pModelInstance;
	// The material handles are held by the item itself, so each is released here and not by the
	// model instance.
	for (ResourceHandle_t& material : m_DrawMaterials)
		ReleaseMaterialHandle(material);
}

void CSmartPropResourceModel::GetBounds(Vector& mins, Vector& maxs) const
{
	m_pModelInstance->GetBounds(mins, maxs);
}

void CSmartPropResourceModel::HitTest(CHitTestContext* results, CMapNode* node,
	const CMapSmartPropInstance* instance, int32 partIndex, const matrix3x4_t& matrix,
	const CLatticeDeformer* deformer) const
{
	if (!results)
		return;
	IHitTestable* owner = node ? static_cast<IHitTestable*>(node) : nullptr;
	// The caller's context may already hold hits from other parts. Only records from this index on
	// came from this model, and only those may be stamped below.
	const int before = results->GetHits().Count();
	m_pModelInstance->HitTest(*results, owner, matrix, deformer);
	// The results carry which instance and which part they hit.
	HitTestRecordList_t& hits = results->GetHits();
	for (int i = before; i < hits.Count(); ++i)
	{
		hits[i].m_pExtra = const_cast<CMapSmartPropInstance*>(instance);
		// Going through uint32 keeps the upper half zero: an index of -1 is stored as 4294967295,
		// not as 64 set bits, so a reader must cast back to 32 bits.
		hits[i].m_nExtraValue = uint64(uint32(partIndex));
	}
}

// Models carry no triangles in the tool model layer, so there is no geometry to hand over yet.
void CSmartPropResourceModel::GatherGeometry(MapGeometryQuery_t* /*query*/, int32 /*flags*/,
	const matrix3x4_t& /*matrix*/, const CLatticeDeformer* /*deformer*/, void* /*a*/, void* /*b*/, void* /*c*/,
	void* /*d*/) const
{
}

// The bake sees the model's own triangles, placed by the part and bent by its deformer; the flags choose the records.
void CSmartPropResourceModel::GatherBakeGeometry(int32 flags, const matrix3x4_t& matrix,
	const CLatticeDeformer* deformer, CUtlVector<Vector>* positions, CUtlVector<Vector>* normals,
	CUtlVector<int32>* indices) const
{
	GatherTriangleDataGeometry(GetModelData(), flags, matrix, deformer, indices, positions, normals);
}

// Registers the model's own name first, then each material its data lists. With no table or no
// model data nothing is registered.
void CSmartPropResourceModel::CollectAssetReferences(MapAssetReferenceList_t* references) const
{
	const CModelAccess* model = GetModelData();
	if (!references || !references->m_pTable || !model)
		return;
	CResourceNameTyped name;
	if (name.SetName(model->GetName()))
		references->m_pTable->RegisterResource(1, name);
	CUtlVector<CUtlString> materials;
	model->GetMaterials(&materials);
	for (const CUtlString& material : materials)
	{
		CResourceNameTyped materialName;
		materialName.SetName(material.Get() ? material.Get() : "");
		references->m_pTable->RegisterResource(1, materialName);
	}
}

namespace
{
// The model's material-group row whose name equals the group name ignoring case (what the name tokens compare),
// or -1.
int32 FindSmartPropMaterialGroupRow(const CModelAccess* model, const char* group)
{
	if (!model || !group || !*group)
		return -1;
	for (int32 i = 0; i < model->GetMaterialGroupCount(); ++i)
	{
		const char* name = model->GetMaterialGroupName(i);
		// The loop index counts groups, while GetMaterialGroupMaterial takes a row, so the index
		// is translated before it is returned.
		if (name && Z_stricmp_fast(name, group) == 0)
			return model->FindMaterialGroupRow(i);
	}
	return -1;
}
} // namespace

// Lists the materials after the part's group is applied, but without its override table;
// RemapMaterial covers both. If the part names no group, or one the model lacks, the model's list
// is returned as it stands.
void CSmartPropResourceModel::CollectMaterials(const SmartPropPart_t& part, CUtlVector<CUtlString>& out) const
{
	out.RemoveAll();
	const CModelAccess* model = GetModelData();
	if (!model)
		return;
	model->GetMaterials(&out);
	const int32 row = FindSmartPropMaterialGroupRow(model, part.GetMaterialGroup());
	if (row < 0)
		return;
	// The group's list: each material replaced as the group says, each once.
	CUtlVector<CUtlString> grouped;
	for (const CUtlString& material : out)
	{
		const char* replaced = model->GetMaterialGroupMaterial(row, material.Get());
		const char* text = replaced ? replaced : material.Get();
		bool present = false;
		// Two materials can be replaced by the same one: with a and b both mapped to c, the result
		// holds c once. This comparison is case-sensitive, unlike the group name lookup.
		for (const CUtlString& g : grouped)
			present = present || strcmp(g.Get() ? g.Get() : "", text ? text : "") == 0;
		if (!present)
			grouped.AddToTail(CUtlString(text ? text : ""));
	}
	out.Swap(grouped);
}

// Applies the group first and then looks up the override with the group's result. If the group
// turns a into b, an override for b applies and one for a does not.
CUtlString CSmartPropResourceModel::RemapMaterial(const SmartPropPart_t& part, const char* material) const
{
	CUtlString result(material ? material : "");
	const char* group = part.GetMaterialGroup();
	const CModelAccess* model = GetModelData();
	if (group && *group && model)
	{
		const int32 row = FindSmartPropMaterialGroupRow(model, group);
		if (const char* replaced = row >= 0 ? model->GetMaterialGroupMaterial(row, result.Get()) : nullptr)
			result = replaced;
	}
	if (const SmartPropMaterialOverrideTable_t* table = part.GetMaterialOverrideTable())
	{
		const CResourceNameTyped& replacement = table->GetReplacementName(result.Get() ? result.Get() : "");
		if (!replacement.IsEmpty())
			result = replacement.GetName();
	}
	return result;
}

// Writes outLinear in both cases: the tint converted from sRGB bytes to linear, or white with a
// false return. A caller can therefore multiply by it without checking the result.
bool CSmartPropResourceModel::GetMaterialTint(const SmartPropPart_t& part, const char* material, Vector& outLinear) const
{
	Color tint(255, 255, 255, 255);
	if (part.GetTintForMaterial(material, tint))
	{
		SRGBBytesToLinearColor(outLinear, tint);
		return true;
	}
	outLinear = Vector(1.0f, 1.0f, 1.0f);
	return false;
}

void GetBakeableDrawCalls(const CModelAccess* model, CUtlVector<SmartPropBakeDrawCall_t>& out)
{
	out.RemoveAll();
	if (!model)
		return;
	if (model->m_pKeyValues && model->m_pKeyValues->IsTable())
	{
		KeyValues3* propData = model->m_pKeyValues->FindMemberNoHint("prop_data");
		KeyValues3* bake = propData && propData->IsTable() ? propData->FindMemberNoHint("bakelighting") : nullptr;
		// Only a value that reads as false opts the model out. A missing or null bakelighting key
		// falls through, and the list was emptied above, so opting out yields no draw calls.
		if (bake && !bake->IsNull() && !bake->GetBool(true))
			return;
	}
	for (int32 m = 0; m < model->GetRenderMeshCount(); ++m)
	{
		const CRenderMesh* mesh = model->GetEntry(m);
		for (int32 d = 0; mesh && d < mesh->GetDrawCallCount(); ++d)
		{
			// The reference points into the vector and holds only until the next AddToTail, so the
			// record is filled within this pass.
			SmartPropBakeDrawCall_t& call = out[out.AddToTail()];
			call.m_nMesh = m;
			call.m_nDrawCall = d;
			call.m_nVertexCount = mesh->GetDrawCall(d)->m_nVertexCount;
			call.m_hMaterial = mesh->GetDrawCall(d)->m_hMaterial;
			call.m_pMaterial = GetResourceHandleName(call.m_hMaterial);
		}
	}
}

// Sums over the bakeable draw calls, so a model that opted out counts zero. A negative count adds
// nothing instead of wrapping to a huge unsigned number.
uint32 CSmartPropResourceModel::GetVertexCount() const
{
	CUtlVector<SmartPropBakeDrawCall_t> calls;
	GetBakeableDrawCalls(GetModelData(), calls);
	uint32 total = 0;
	for (const SmartPropBakeDrawCall_t& call : calls)
		total += uint32(call.m_nVertexCount > 0 ? call.m_nVertexCount : 0);
	return total;
}
