// Per-placement model data of the model helper (override records per node id path), the upload of extra vertex
// streams into them, the rule that decides the material a draw call shows, and the queries answered from the model.
#include <mapdoclib/entities/modelhelper.h>

#include "modelhelperinternal.h"

#include <mapdoclib/entities/baseentitystandins.h>

#include <datamodel/dmattribute.h>
#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/entities/mapentitybuild.h>
#include <mapdoclib/nodes/mapnode.h>
#include <movieobjects/dmevertexdata.h>

#include <meshutils/mesh.h>
#include <toolrenderutils/toolmaterials.h>

#include <cstring>

namespace
{
// The remap tables hold material handles; the helper's rule works on names (the override is a resource of the
// tool resource system, which the handle tables do not hold).
const char* RemapMaterialName(const MaterialRemapTable& table, const char* name)
{
	// Exact match, the first entry wins, and the result is not looked up again: with a to b and b
	// to c in one table, a gives b. An unlisted name comes back as the same pointer.
	for (int32 i = 0; i < table.GetCount(); ++i)
	{
		if (!strcmp(GetResourceHandleName(table.GetReplacedMaterial(i)), name))
			return GetResourceHandleName(table.GetMaterial(i));
	}
	return name;
}

// The handle of a material the helper named: the draw call's own, one of the remap table or the model's groups,
// else one loaded by name into loaded.
ResourceHandle_t FindMaterialByName(const char* name, ResourceHandle_t own, const CModelAccess* model,
	const MaterialRemapTable& table, CMaterialHandle& loaded)
{
	if (!name || !*name)
		return nullptr;
	if (!strcmp(GetResourceHandleName(own), name))
		return own;
	for (int32 i = 0; i < table.GetCount(); ++i)
	{
		if (!strcmp(GetResourceHandleName(table.GetMaterial(i)), name))
			return table.GetMaterial(i);
	}
	if (model)
	{
		CUtlVector<ResourceHandle_t> materials;
		model->GetAllMaterials(materials);
		for (ResourceHandle_t material : materials)
		{
			if (!strcmp(GetResourceHandleName(material), name))
				return material;
		}
	}
	// Reached when no handle at hand has the name. The handle returned comes out of loaded, so the
	// caller keeps loaded for as long as it uses the result.
	loaded.SetByName(name);
	return loaded.Get();
}
} // namespace

// --- Records ------------------------------------------------------------------------------------------------------

CModelOverrideData* CModelHelper::FindInstanceData(const CMapNodeIdPath& idPath) const
{
	return m_InstanceData.FindValue(idPath);
}

// The table owns the record returned, which is created with the model's name, or an empty one when
// there is no model. Callers must not delete it, nor hold it across DeleteInstanceData or
// DeleteAllInstanceData.
CModelOverrideData* CModelHelper::GetOrCreateInstanceData(const CMapNodeIdPath& idPath)
{
	if (CModelOverrideData* existing = FindInstanceData(idPath))
		return existing;
	const CModelAccess* model = GetModel();
	CResourceNameTyped name;
	name.SetName(model ? model->GetName() : "");
	CModelOverrideData* record = new CModelOverrideData(name);
	bool inserted = false;
	const int32 slot = m_InstanceData.Insert(idPath, record, &inserted);
	if (!inserted)
	{
		delete record;
		return slot >= 0 ? m_InstanceData.Element(slot) : nullptr;
	}
	return record;
}

void CModelHelper::RemoveInstanceVertexField(const CMapNodeIdPath& idPath, int32 meshIndex, int32 drawCallIndex,
	const char* fieldName)
{
	CModelOverrideData* record = FindInstanceData(idPath);
	if (!record)
		return;
	record->RemoveVertexStream(meshIndex, drawCallIndex, fieldName);
	MarkRenderDirty(1);
}

// The placement's record goes in first, the helper's own record, keyed by the empty path, second.
// When both are the same record it is added once; with a null record just the own one is added.
void CModelHelper::GatherOverrideData(const CModelOverrideData* record, CUtlVector<const CModelOverrideData*>& out) const
{
	if (record)
		out.AddToTail(record);
	if (const CModelOverrideData* own = FindInstanceData(CMapNodeIdPath()); own && own != record)
		out.AddToTail(own);
}

void CModelHelper::DeleteAllInstanceData()
{
	for (int32 slot = 0; slot < m_InstanceData.SlotCount(); ++slot)
	{
		if (m_InstanceData.IsSlotUsed(slot))
			delete m_InstanceData.Element(slot);
	}
	m_InstanceData.RemoveAll();
}

void CModelHelper::DeleteInstanceData(const CUtlVector<CMapInstancePath>& paths)
{
	CMapNode* owner = Owner();
	for (const CMapInstancePath& path : paths)
	{
		CMapNodeIdPath idPath;
		path.BuildNodeIdPath(owner, idPath);
		const int32 slot = m_InstanceData.Find(idPath);
		if (slot < 0)
			continue;
		// The table holds plain pointers, so the record has to be deleted while its slot is still
		// known; Remove then drops the entry.
		delete m_InstanceData.Element(slot);
		m_InstanceData.Remove(idPath);
	}
}

void CModelHelper::OnDocumentActivated(const CUtlVector<CMapInstancePath>* paths, bool flag)
{
	if (!flag && paths)
		DeleteInstanceData(*paths);
}

void CModelHelper::OnMaterialReplaced(CMapNode* node, const void* idPath)
{
	// idPath arrives untyped and must point to a CMapNodeIdPath; null means there is no placement
	// to copy from.
	if (idPath)
		CopyMaterialRemapsFrom(node, *static_cast<const CMapNodeIdPath*>(idPath));
}

// Takes the remaps of one placement of node and assigns them to this helper's own table, which is
// applied whatever the placement. Without a source helper or record the present table stays.
void CModelHelper::CopyMaterialRemapsFrom(CMapNode* node, const CMapNodeIdPath& idPath)
{
	if (!ModelHelperIsGameDataOwner(Owner()))
		return;
	const CModelHelper* source = GetFirstModelHelper(node);
	const CModelOverrideData* record = source ? source->FindInstanceData(idPath) : nullptr;
	if (record)
		m_MaterialRemaps.Assign(record->GetMaterialRemap());
}

// --- Uploads ------------------------------------------------------------------------------------------------------

void CModelHelper::UploadExtraVertexField(const CMapNodeIdPath& idPath, CDmExtraVertexStream* stream, int32 field)
{
	if (!stream)
		return;
	CModelOverrideData* record = GetOrCreateInstanceData(idPath);
	const ModelDrawCall_t* drawCall = GetDrawCall(stream->GetMeshIndex(), stream->GetDrawCallIndex());
	const CDmeVertexData* vertexData = stream->GetVertexData();
	if (!record || !drawCall || !vertexData || field < 0 || field >= vertexData->FieldCount())
		return;

	const char* fieldName = vertexData->FieldName(field);
	MeshAttribute_t attribute;
	attribute.m_AttributeName = fieldName;
	ModelVertexBufferRequest_t request;
	request.m_pStreamName = fieldName;
	// Lives to the end of the method, so a material loaded by name is still held when the request
	// is used.
	CMaterialHandle loaded;
	request.m_hMaterial = GetEffectiveDrawMaterial(drawCall, nullptr, loaded);
	request.m_nMeshIndex = stream->GetMeshIndex();
	request.m_nDrawIndex = stream->GetDrawCallIndex();
	if (const CDmAttribute* values = vertexData->GetValueAttribute(field))
	{
		if (values->GetType() == AT_VECTOR3_ARRAY)
		{
			request.m_nVertexCount = values->GetArrayCount();
			// Bytes per vertex: 3 floats of 4 bytes make 12, and 4 make 16 in the other branch, so
			// 24 four-component values span 384 bytes. Other attribute types set neither data nor
			// count.
			request.m_nStride = 12;
			request.m_pVertexData = values->ArrayStorage<Vec3D<float>>().Base();
			attribute.m_nComponentCount = 3;
		}
		else if (values->GetType() == AT_VECTOR4_ARRAY)
		{
			request.m_nVertexCount = values->GetArrayCount();
			request.m_nStride = 16;
			request.m_pVertexData = values->ArrayStorage<Vec4D<float>>().Base();
			attribute.m_nComponentCount = 4;
		}
	}
	// The values' storage marks the data the buffer was made from.
	request.m_pDataKey = request.m_pVertexData;
	request.m_nAttributeCount = 1;
	request.m_pAttributes = &attribute;
	record->UpdateVertexBuffer(request, true);
	MarkRenderDirty(1);
}

ResourceHandle_t CModelHelper::GetEffectiveDrawMaterial(const ModelDrawCall_t* drawCall,
	const CModelOverrideData* record, CMaterialHandle& loaded) const
{
	if (!drawCall)
		return nullptr;
	// The name is decided first and a handle for it is sought afterwards. The record's remap table
	// is searched when there is a record, otherwise the helper's; a name missing there can still
	// come from the model or be loaded.
	return FindMaterialByName(GetEffectiveMaterial(GetResourceHandleName(drawCall->m_hMaterial), true, record),
		drawCall->m_hMaterial, GetModel(), record ? record->GetMaterialRemap() : m_MaterialRemaps, loaded);
}

void CModelHelper::UploadExtraVertexData()
{
	CDmExtraVertexData* data = GetExtraVertexData();
	for (int32 i = 0; data && i < data->GetStreamCount(); ++i)
	{
		CDmExtraVertexStream* stream = data->GetStream(i);
		CDmeVertexData* vertexData = stream ? stream->GetVertexData() : nullptr;
		if (!vertexData)
			continue;
		vertexData->OnEvaluated();
		stream->BumpAllFieldStates();
		for (int32 field = 0; field < vertexData->FieldCount(); ++field)
			UploadExtraVertexField(CMapNodeIdPath(), stream, field);
	}
	// Also without data: paint that went takes its entries with it.
	RefreshVertexPaintUsers();
}

// --- Materials ----------------------------------------------------------------------------------------------------

const char* CModelHelper::GetMaterialOverrideName() const
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	// Null, not an empty string, stands for no override; callers choose between the override and
	// the draw call's own material on that.
	if (!m_hMaterialOverride.IsValid() || !resources)
		return nullptr;
	return resources->GetName(m_hMaterialOverride.Get());
}

const char* CModelHelper::GetEffectiveMaterial(const char* drawCallMaterial, bool applyMaterialGroup,
	const CModelOverrideData* record) const
{
	const char* material = drawCallMaterial ? drawCallMaterial : "";
	const char* overrideName = GetMaterialOverrideName();
	// Each step works on the result of the one before: override or own material, then the helper's
	// remaps, then the record's. With own material a, a helper entry a to b and a record entry b
	// to c, the result is c.
	const char* effective = overrideName ? overrideName : material;
	effective = RemapMaterialName(m_MaterialRemaps, effective);
	if (record)
		effective = RemapMaterialName(record->GetMaterialRemap(), effective);
	const CModelAccess* model = GetModel();
	// The material group counts only while the name is still the draw call's own, so an override
	// or remap to another name beats it. With no remaps, own material a and a group row that maps
	// a to d, the result is d.
	if (applyMaterialGroup && !strcmp(effective, material) && model && model->GetMaterialGroupCount() > 0)
	{
		const int32 row = model->FindMaterialGroupRow(m_pInstance->GetMaterialGroupIndex());
		if (const char* replacement = row >= 0 ? model->GetMaterialGroupMaterial(row, material) : nullptr)
			effective = replacement;
	}
	return effective;
}

void CModelHelper::ExportMaterialRemaps(CUtlVector<MaterialRemapExport_t>* remaps) const
{
	const CModelAccess* model = GetModel();
	if (!remaps || !model)
		return;
	const char* overrideName = GetMaterialOverrideName();
	// Ends at the first index without a mesh. Disabled meshes are skipped but still counted, so
	// the exported mesh index matches the model's.
	for (int32 i = 0;; ++i)
	{
		const CRenderMesh* mesh = model->GetEntry(i);
		if (!mesh)
			break;
		if (mesh->m_nEnabled != 1)
			continue;
		for (int32 j = 0; j < mesh->GetDrawCallCount(); ++j)
		{
			const char* own = GetResourceHandleName(mesh->GetDrawCall(j)->m_hMaterial);
			const char* effective = RemapMaterialName(m_MaterialRemaps, overrideName ? overrideName : own);
			// Just real changes are exported: a remap a to b yields b for a draw call with a,
			// while an override equal to the draw call's own material, not remapped, yields
			// nothing. Material groups and placement records play no part.
			if (!strcmp(effective, own) || !*effective)
				continue;
			MaterialRemapExport_t& entry = (*remaps)[remaps->AddToTail()];
			entry.m_nMeshIndex = i;
			entry.m_nDrawCallIndex = j;
			entry.m_MaterialName = effective;
		}
	}
}

// Appends to out without clearing it or removing duplicates. Remap targets are listed even if no
// draw call uses them at present, and they and the override are gathered without a model too. An
// editor model adds nothing.
void CModelHelper::CollectMaterialReferences(CUtlVector<CUtlString>* out) const
{
	const CModelAccess* model = GetModel();
	if (!out || m_bIsEditorModel)
		return;
	if (model)
	{
		CUtlVector<CUtlString> materials;
		model->GetMaterials(&materials);
		for (const CUtlString& material : materials)
			out->AddToTail(CUtlString(GetEffectiveMaterial(material.Get(), true, nullptr)));
	}
	if (const char* overrideName = GetMaterialOverrideName())
		out->AddToTail(CUtlString(overrideName));
	for (int32 i = 0; i < m_MaterialRemaps.GetCount(); ++i)
		out->AddToTail(CUtlString(GetResourceHandleName(m_MaterialRemaps.GetMaterial(i))));
	for (int32 slot = 0; slot < m_InstanceData.SlotCount(); ++slot)
	{
		const CModelOverrideData* record = m_InstanceData.IsSlotUsed(slot) ? m_InstanceData.Element(slot) : nullptr;
		for (int32 i = 0; record && i < record->GetMaterialRemap().GetCount(); ++i)
			out->AddToTail(CUtlString(GetResourceHandleName(record->GetMaterialRemap().GetMaterial(i))));
	}
}

// --- Model queries ------------------------------------------------------------------------------------------------

bool CModelHelper::ModelHasAnimGraph() const
{
	const CModelAccess* model = GetModel();
	return model && model->HasAnimGraph();
}

bool CModelHelper::AnimGraphEnabled() const
{
	// The setting alone is not enough; the model must have a graph as well.
	return m_bUseAnimGraph && ModelHasAnimGraph();
}

void CModelHelper::GetMaterialGroupNames(CUtlVector<CUtlString>* out) const
{
	const CModelAccess* model = GetModel();
	// For a model without groups, out is left as it was, not emptied.
	if (!out || !model || model->GetMaterialGroupCount() == 0)
		return;
	out->SetCount(model->GetMaterialGroupCount());
	for (int32 i = 0; i < model->GetMaterialGroupCount(); ++i)
		(*out)[i] = model->GetMaterialGroupName(i);
}
