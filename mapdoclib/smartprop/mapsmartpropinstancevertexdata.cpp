// Per-vertex data of a smart-prop instance: spreading one array over the parts' bakeable draw calls, as previews
// (override vertex buffers) or as stored "PerVertexLighting" streams.
#include <mapdoclib/smartprop/mapsmartpropinstance.h>

#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/smartpropresourceitem.h>
#include <mapdoclib/smartprop/smartpropvertexpreviews.h>
#include <mapdoclib/smartprop/smartpropvertexstreams.h>
#include <mathlib/halffloat.h>
#include <toolrenderutils/toolmodel.h>

#include <vector>

// Spreads one flat array of values over the parts' bakeable draw calls, and gathers stored streams
// back by draw call. The array runs in part order, then in draw-call order within a part.
// SetPerVertexData hands each item the rest of the array, and ApplyVertexData returns how far to
// advance. The mode picks the target: half-float preview buffers or stored element streams. Both
// are kept by element path and owned by the instance until ClearPerVertexData.
bool CMapSmartPropInstance::SetPerVertexData(int32 mode, const Vector4D* values, int32 count)
{
	if (m_Items.Count() != m_Output.PartCount())
		return false;
	// Summed in 64 bits so that many large parts cannot wrap round to a matching count. The total
	// must fit exactly before anything is written: parts of 100 vertices, no item and 50 vertices
	// accept 150 values, at offsets 0, 100 and 100.
	uint64 total = 0;
	for (const CSmartPropResourceItem* item : m_Items)
		total += item ? item->GetVertexCount() : 0;
	if (count < 0 || total != uint64(count))
		return false;
	int32 offset = 0;
	for (int i = 0; i < m_Output.PartCount() && offset < count; ++i)
	{
		if (const CSmartPropResourceItem* item = m_Items[i])
			offset += item->ApplyVertexData(this, m_Output.m_Parts[i], mode, values + offset, count - offset);
	}
	// False here means the draw calls did not add up to the item's vertex count. Values of earlier
	// parts have been written by then.
	return offset == count;
}

void CMapSmartPropInstance::ClearPerVertexData()
{
	for (int i = m_PreviewOverrides.FirstIndex(); i >= 0; i = m_PreviewOverrides.NextIndex(i))
	{
		CModelOverrideData* data = m_PreviewOverrides.Element(i);
		if (data)
			data->ReleaseVertexBuffers();
		delete data;
	}
	// The entries point to deleted objects by now, so they have to go before the next lookup.
	m_PreviewOverrides.RemoveAll();
	for (int i = m_ElementStreams.FirstIndex(); i >= 0; i = m_ElementStreams.NextIndex(i))
		delete m_ElementStreams.Element(i);
	m_ElementStreams.RemoveAll();
}

// Found by element path rather than part index. Evaluate leaves this map alone, so an element that
// keeps its path finds its data again even if its part has moved to another index.
CModelOverrideData* CMapSmartPropInstance::FindPreviewOverride(const SmartPropElementPath_t& path) const
{
	const int i = m_PreviewOverrides.Find(path);
	return i >= 0 ? m_PreviewOverrides.Element(i) : nullptr;
}

SmartPropVertexStreamList_t* CMapSmartPropInstance::FindElementStreams(const SmartPropElementPath_t& path) const
{
	const int i = m_ElementStreams.Find(path);
	return i >= 0 ? m_ElementStreams.Element(i) : nullptr;
}

// Returns the data held for the path if it was made for the same model, else puts new data in its
// place. Both names pass through CResourceNameTyped, so they are compared in the same form, by
// hash and type. The instance keeps ownership.
CModelOverrideData* CMapSmartPropInstance::FindOrCreatePreviewOverride(const SmartPropElementPath_t& path,
	const char* modelName)
{
	CResourceNameTyped wanted;
	wanted.SetName(modelName ? modelName : "");
	int i = m_PreviewOverrides.Find(path);
	if (i >= 0)
	{
		CModelOverrideData* held = m_PreviewOverrides.Element(i);
		CResourceNameTyped heldName;
		heldName.SetName(held ? held->GetModelName() : "");
		if (held && heldName.GetNameHash() == wanted.GetNameHash() && heldName.GetTypeCode() == wanted.GetTypeCode())
			return held;
		// The part's model changed since the data was made: the old buffers belong to another model.
		if (held)
			held->ReleaseVertexBuffers();
		delete held;
		// Keeps the entry from pointing to freed data while its replacement is built.
		m_PreviewOverrides.Element(i) = nullptr;
	}
	else
		i = m_PreviewOverrides.Insert(path, nullptr);
	CModelOverrideData* data = new CModelOverrideData(wanted.GetName());
	m_PreviewOverrides.Element(i) = data;
	return data;
}

// The list is a separate heap object, so the reference stays good when the map grows, until
// ClearPerVertexData deletes the list.
SmartPropVertexStreamList_t& CMapSmartPropInstance::FindOrCreateElementStreams(const SmartPropElementPath_t& path)
{
	int i = m_ElementStreams.Find(path);
	if (i < 0)
		i = m_ElementStreams.Insert(path, new SmartPropVertexStreamList_t);
	return *m_ElementStreams.Element(i);
}

// Returns the vertices its draw calls span, not the number written. With null values, no instance
// or another mode nothing is stored, yet the count is the same.
int32 CSmartPropResourceModel::ApplyVertexData(CMapSmartPropInstance* instance, const SmartPropPart_t& part,
	int32 mode, const Vector4D* values, int32 count) const
{
	CUtlVector<SmartPropBakeDrawCall_t> calls;
	GetBakeableDrawCalls(GetModelData(), calls);
	CModelOverrideData* preview = nullptr;
	SmartPropVertexStreamList_t* streams = nullptr;
	if (instance && mode == SMARTPROP_PER_VERTEX_PREVIEW)
		preview = instance->FindOrCreatePreviewOverride(part.m_ElementPath, part.GetResourceName().GetName());
	else if (instance && mode == SMARTPROP_PER_VERTEX_STORE)
		streams = &instance->FindOrCreateElementStreams(part.m_ElementPath);

	int32 offset = 0;
	std::vector<uint16> halves;
	for (const SmartPropBakeDrawCall_t& call : calls)
	{
		// A negative count is taken as 0, so the offset cannot move backwards.
		const int32 n = call.m_nVertexCount > 0 ? call.m_nVertexCount : 0;
		// A draw call that does not fit in the rest is skipped whole, but still counted. With
		// calls of 60 and 50 vertices and 100 values, the first is written, the second finds 40
		// left, and 110 is returned, which makes SetPerVertexData report false.
		if (count - offset >= n && values)
		{
			if (preview)
			{
				// Four halves per vertex: 60 vertices need 240, at a stride of 8 bytes. The
				// conversion reads the vectors as one run of floats, from the first x on.
				halves.resize(size_t(n) * 4);
				FloatToHalfArray(halves.data(), &values[offset].x, n * 4);
				VertexBufferUpdateRequest_t request;
				request.m_FieldName = kSmartPropPerVertexLightingStream;
				request.m_Material = call.m_pMaterial;
				request.m_nMesh = call.m_nMesh;
				request.m_nDrawCall = call.m_nDrawCall;
				request.m_nValueCount = n;
				request.m_nStride = int32(4 * sizeof(uint16));
				// Points into halves, which the next draw call overwrites.
				request.m_pValues = halves.data();
				request.m_FieldDescriptions.AddToTail(CUtlString(kSmartPropPerVertexLightingStream));
				preview->UpdateVertexBuffer(request, 0);
			}
			else if (streams)
				AddOrUpdateVertexStream(*streams, kSmartPropPerVertexLightingStream, call.m_nMesh, call.m_nDrawCall,
					values + offset, n);
		}
		offset += n;
	}
	return offset;
}

// Appends one entry per draw call that has streams, and nothing without a node or a model. Entries
// already in out are kept.
void CMapSmartPropInstance::CollectModelVertexStreams(const SmartPropPart_t& part, const CSmartPropResourceItem* item,
	CUtlVector<ModelDrawCallStreams_t>& out) const
{
	const CModelAccess* model = item && item->GetModelInstance() ? item->GetModelInstance()->GetModel() : nullptr;
	if (!m_pSmartProp || !model)
		return;
	const CResourceNameTyped& modelName = part.GetResourceName();
	const SmartPropVertexDataOverride_t* remap =
		m_pSmartProp->FindVertexDataOverride(part.m_ElementPath, modelName, part.GetMaterialGroup());

	// Node-stored streams first, then the instance's, so that both land in one group per draw call.
	CUtlVector<CUtlVector<const SmartPropMeshVertexStream_t*>> groups;
	if (const CUtlVector<SmartPropModelVertexData_t*>* stored = m_pSmartProp->FindVertexDataList(part.m_ElementPath))
	{
		for (const SmartPropModelVertexData_t* record : *stored)
		{
			// Mesh and draw-call indices mean something for one model, so records made for another
			// model at the same path are left out.
			if (record && record->IsModel(modelName))
				GroupVertexStreamsByDrawCall(record->m_Streams, groups);
		}
	}
	if (const SmartPropVertexStreamList_t* held = FindElementStreams(part.m_ElementPath))
		GroupVertexStreamsByDrawCall(*held, groups);

	for (const CUtlVector<const SmartPropMeshVertexStream_t*>& group : groups)
	{
		// The streams of a group share mesh and draw call, so the first speaks for the rest. This
		// relies on the grouping making no empty group.
		const SmartPropMeshVertexStream_t* first = group[0];
		ModelDrawCallStreams_t& entry = out[out.AddToTail()];
		entry.m_nMeshIndex = first->m_nMeshIndex;
		entry.m_nDrawCall = first->m_nDrawCall;
		// Null when the model has no such draw call. The entry is still written, with an empty
		// material name that skips the remapping.
		const ModelDrawCall_t* call = model->GetDrawCall(first->m_nMeshIndex, first->m_nDrawCall);
		const char* material = call ? GetResourceHandleName(call->m_hMaterial) : "";
		if (remap && remap->m_pData && *material)
			material = remap->m_pData->GetRemappedMaterial(model, material);
		entry.m_MaterialName = material;
		for (const SmartPropMeshVertexStream_t* stream : group)
		{
			ModelDrawCallStreamEntry_t& copy = entry.m_Streams[entry.m_Streams.AddToTail()];
			copy.m_Name = stream->m_Name;
			copy.m_Data = stream->m_Data;
		}
	}
}
