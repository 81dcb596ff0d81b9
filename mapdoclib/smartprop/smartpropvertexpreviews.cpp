// Keeping the node's vertex-data previews in line with its stored vertex data after each update.
#include <mapdoclib/smartprop/smartpropvertexpreviews.h>

#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropvertexdata.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolmodel.h>
#include <toolrenderutils/toolservices.h>

// Keeps one preview for each element path, stored model and material group, and uploads a vertex
// stream to it only when the stream's change count differs from the one last sent.
// SyncModelVertexPreviews first drops previews whose stored model is gone, then creates missing
// ones and pushes changed streams. The stream versions kept in each preview are what makes a
// repeated sync cheap. The node owns the previews and the lists that hold them, and each preview
// releases its vertex buffers before its model data is deleted.
SmartPropVertexDataOverride_t::~SmartPropVertexDataOverride_t()
{
	if (m_pData)
		m_pData->ReleaseVertexBuffers();
	delete m_pData;
}

// Leaves out untouched when it returns false, so a caller must test the result before trusting the
// number. Stream names match without regard to case, and a null name counts as empty.
bool SmartPropVertexDataOverride_t::GetStreamVersion(int32 mesh, int32 drawCall, const char* name, uint64* out) const
{
	for (const StreamVersion_t& version : m_StreamVersions)
	{
		if (version.m_nMesh == mesh && version.m_nDrawCall == drawCall &&
			Z_stricmp_fast(version.m_Name.Get() ? version.m_Name.Get() : "", name ? name : "") == 0)
		{
			*out = version.m_nChangeCount;
			return true;
		}
	}
	return false;
}

// Keeps one record for each mesh, draw call and name by overwriting a match, which is why
// GetStreamVersion can stop at the first one it finds.
void SmartPropVertexDataOverride_t::SetStreamVersion(int32 mesh, int32 drawCall, const char* name, uint64 changeCount)
{
	for (StreamVersion_t& version : m_StreamVersions)
	{
		if (version.m_nMesh == mesh && version.m_nDrawCall == drawCall &&
			Z_stricmp_fast(version.m_Name.Get() ? version.m_Name.Get() : "", name ? name : "") == 0)
		{
			version.m_nChangeCount = changeCount;
			return;
		}
	}
	StreamVersion_t& added = m_StreamVersions[m_StreamVersions.AddToTail()];
	added.m_nMesh = mesh;
	added.m_nDrawCall = drawCall;
	added.m_Name = name ? name : "";
	added.m_nChangeCount = changeCount;
}

namespace
{
// Compares the name hash and the type code, not the text.
bool SmartPropPreviewSameModel(const CResourceNameTyped& a, const CResourceNameTyped& b)
{
	return a.GetNameHash() == b.GetNameHash() && a.GetTypeCode() == b.GetTypeCode();
}

// The loaded model data of a stored model name, or null.
const CModelAccess* SmartPropPreviewModelData(const CResourceNameTyped& name)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	ToolResourceHandle_t handle = resources ? resources->FindResource(name.GetName(), false) : nullptr;
	// A model still loading gives null like a missing one. The sync then passes over its items,
	// and a later sync picks them up once the data is there.
	if (!handle || resources->GetStatus(handle) != TOOL_RESOURCE_STATUS_LOADED)
		return nullptr;
	return static_cast<const CModelAccess*>(resources->GetData(handle));
}
} // namespace

void CMapSmartProp::SyncModelVertexPreviews()
{
	// Previews whose stored model is gone.
	for (int e = m_VertexDataOverrides.FirstIndex(); e >= 0;)
	{
		const SmartPropElementPath_t path = m_VertexDataOverrides.Key(e);
		CUtlVector<SmartPropVertexDataOverride_t*>* previews = m_VertexDataOverrides.Element(e);
		const CUtlVector<SmartPropModelVertexData_t*>* stored = FindVertexDataList(path);
		// Walks backwards so that Remove does not shift entries still to be visited.
		for (int p = previews->Count() - 1; p >= 0; --p)
		{
			bool kept = false;
			// With no stored list for the path, kept stays false and all previews of that path go.
			for (int s = 0; stored && s < stored->Count() && !kept; ++s)
				kept = (*stored)[s] && (*stored)[s]->IsModel((*previews)[p]->m_ModelName);
			if (!kept)
			{
				delete (*previews)[p];
				previews->Remove(p);
			}
		}
		if (!previews->IsEmpty())
		{
			e = m_VertexDataOverrides.NextIndex(e);
			continue;
		}
		// The list is a separate heap object, so it is freed before the entry that holds its
		// pointer is removed.
		delete previews;
		m_VertexDataOverrides.RemoveAt(e);
		// The removal may pull a later entry of the chain into this slot: look at the slot again.
		if (!m_VertexDataOverrides.IsValidIndex(e))
			e = m_VertexDataOverrides.NextIndex(e);
	}

	// Missing previews made, changed streams pushed.
	for (int e = m_VertexData.FirstIndex(); e >= 0; e = m_VertexData.NextIndex(e))
	{
		const SmartPropElementPath_t& path = m_VertexData.Key(e);
		const CUtlVector<SmartPropModelVertexData_t*>* stored = m_VertexData.Element(e);
		for (const SmartPropModelVertexData_t* item : *stored)
		{
			if (!item || item->m_ModelName.IsEmpty() || !item->m_ModelName.IsOfType(SmartPropModelTypeCode()))
				continue;
			const CModelAccess* model = SmartPropPreviewModelData(item->m_ModelName);
			if (!model)
				continue;
			// A model with no groups or a single one still gets one preview. With three groups the
			// loop makes three: the first under an empty name, the others under their group names.
			const int groups = model->GetMaterialGroupCount() > 1 ? model->GetMaterialGroupCount() : 1;
			for (int g = 0; g < groups; ++g)
			{
				const char* groupName = g == 0 ? "" : model->GetMaterialGroupName(g);
				int slot = m_VertexDataOverrides.Find(path);
				// The list is created only once a loaded model needs it, so paths without usable
				// vertex data get no entry.
				if (slot < 0)
					slot = m_VertexDataOverrides.Insert(path, new CUtlVector<SmartPropVertexDataOverride_t*>);
				CUtlVector<SmartPropVertexDataOverride_t*>& previews = *m_VertexDataOverrides.Element(slot);
				SmartPropVertexDataOverride_t* preview = nullptr;
				for (SmartPropVertexDataOverride_t* candidate : previews)
				{
					if (!preview && SmartPropPreviewSameModel(candidate->m_ModelName, item->m_ModelName) &&
						Z_stricmp_fast(candidate->m_GroupName.Get() ? candidate->m_GroupName.Get() : "", groupName ? groupName : "") == 0)
						preview = candidate;
				}
				if (!preview)
				{
					preview = new SmartPropVertexDataOverride_t;
					preview->m_GroupName = groupName ? groupName : "";
					preview->m_ModelName = item->m_ModelName;
					preview->m_pData = new CModelOverrideData(item->m_ModelName.GetName());
					// The group has to be set before the streams are pushed, because
					// GetRemappedMaterial below is asked on this same data.
					preview->m_pData->SetMaterialGroup(groupName);
					previews.AddToTail(preview);
				}
				for (const SmartPropMeshVertexStream_t& stream : item->m_Streams)
				{
					uint64 uploaded = 0;
					const char* streamName = stream.m_Name.Get() ? stream.m_Name.Get() : "";
					// A stream with no recorded version is always sent. One recorded at 3 is
					// skipped while its change count is 3 and sent again at 4.
					if (preview->GetStreamVersion(stream.m_nMeshIndex, stream.m_nDrawCall, streamName, &uploaded) &&
						uploaded == stream.m_nChangeCount)
						continue;
					const ModelDrawCall_t* call = model->GetDrawCall(stream.m_nMeshIndex, stream.m_nDrawCall);
					VertexBufferUpdateRequest_t request;
					request.m_FieldName = streamName;
					request.m_Material = preview->m_pData->GetRemappedMaterial(model, call ? GetResourceHandleName(call->m_hMaterial) : "");
					request.m_nMesh = stream.m_nMeshIndex;
					request.m_nDrawCall = stream.m_nDrawCall;
					request.m_nValueCount = stream.m_Data.Count();
					request.m_nStride = int32(sizeof(Vector4D));
					// Points into the stream's own array, so the request must be used before that
					// stream is resized.
					request.m_pValues = stream.m_Data.Base();
					request.m_FieldDescriptions.AddToTail(CUtlString(streamName));
					preview->m_pData->UpdateVertexBuffer(request, 0);
					// Recorded after the upload with the count just sent, so the next sync skips
					// this stream until AddOrUpdateVertexStream raises the count again.
					preview->SetStreamVersion(stream.m_nMeshIndex, stream.m_nDrawCall, streamName, stream.m_nChangeCount);
					++preview->m_nBufferUpdates;
				}
			}
		}
	}
}

// Deletes each preview, then its list, and empties the map last, since the walk still needs the
// entries. The stored vertex data is not touched, so the next sync can rebuild everything.
void CMapSmartProp::ClearVertexDataOverrides()
{
	for (int e = m_VertexDataOverrides.FirstIndex(); e >= 0; e = m_VertexDataOverrides.NextIndex(e))
	{
		CUtlVector<SmartPropVertexDataOverride_t*>* previews = m_VertexDataOverrides.Element(e);
		for (SmartPropVertexDataOverride_t* preview : *previews)
			delete preview;
		delete previews;
	}
	m_VertexDataOverrides.RemoveAll();
}

// An exact group match wins wherever it stands in the list; otherwise the first preview with an
// empty group name is used. Asked for red with only an empty and a blue group present, it returns
// the empty one. The result is borrowed and dies with the next clear, or with a sync that drops
// it.
const SmartPropVertexDataOverride_t* CMapSmartProp::FindVertexDataOverride(const SmartPropElementPath_t& path,
	const CResourceNameTyped& model, const char* materialGroup) const
{
	const int e = m_VertexDataOverrides.Find(path);
	if (e < 0)
		return nullptr;
	const SmartPropVertexDataOverride_t* ungrouped = nullptr;
	for (const SmartPropVertexDataOverride_t* preview : *m_VertexDataOverrides.Element(e))
	{
		if (!SmartPropPreviewSameModel(preview->m_ModelName, model))
			continue;
		const char* group = preview->m_GroupName.Get() ? preview->m_GroupName.Get() : "";
		if (Z_stricmp_fast(group, materialGroup ? materialGroup : "") == 0)
			return preview;
		if (!*group && !ungrouped)
			ungrouped = preview;
	}
	return ungrouped;
}
