// The model helper's side of the extra vertex data: finding, writing, removing, pruning, validating and exporting
// the owner's streams against the model that is shown.
#include <mapdoclib/entities/modelhelper.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/entities/extravertexdata.h>
#include <mapdoclib/entities/mapentitybuild.h>
#include <mapdoclib/nodes/mapnode.h>
#include <movieobjects/dmevertexdata.h>

#include <cstring>
#include <strings.h>

namespace
{
bool HasFieldNamed(const CDmeVertexData* data, const char* name)
{
	return data && data->FindFieldIndex(name) >= 0;
}

// Exact, case-sensitive: only the bake's own field marks a stream as lighting.
bool HasPerVertexLighting(const CDmeVertexData* data)
{
	const int32 fields = data->FieldCount();
	for (int32 i = 0; i < fields; ++i)
	{
		if (!strcmp(data->FieldName(i), kPerVertexLightingField))
			return true;
	}
	return false;
}
} // namespace

// Not a plain read: a call can destroy streams or remove all the data, so stream pointers taken
// before it may dangle afterwards. The writing, removing, querying and exporting methods come
// through here, which spares them legacy data and streams that pruning rejects.
CDmExtraVertexData* CModelHelper::GetExtraVertexData()
{
	CMapNode* owner = Owner();
	CDmExtraVertexData* data = GetNodeExtraVertexData(owner);
	if (!data)
		return nullptr;
	for (int32 i = 0; i < data->GetStreamCount(); ++i)
	{
		CDmExtraVertexStream* stream = data->GetStream(i);
		if (stream && HasFieldNamed(stream->GetVertexData(), kLegacyExtraVertexField))
		{
			// One stream with the legacy field condemns the whole set, its other streams included;
			// callers then see null, as for an owner that never had data.
			RemoveExtraVertexData(owner);
			return nullptr;
		}
	}
	PruneExtraVertexStreams();
	return GetNodeExtraVertexData(owner);
}

// Drops streams whose mesh index the model does not have and, unless the helper is static, those
// that carry per-vertex lighting. Without a model nothing is judged and the data stays. Draw call
// index and vertex count are left to ValidateExtraVertexStreams.
void CModelHelper::PruneExtraVertexStreams()
{
	CDmExtraVertexData* data = GetNodeExtraVertexData(Owner());
	const CModelAccess* model = GetModel();
	if (!data || !model)
		return;
	// Dropped streams are destroyed with their vertex data, never left behind unowned.
	for (int32 i = data->GetStreamCount() - 1; i >= 0; --i)
	{
		CDmExtraVertexStream* stream = data->GetStream(i);
		if (!stream)
			continue;
		const int32 mesh = stream->GetMeshIndex();
		bool keep = mesh >= 0 && mesh < model->GetRenderMeshCount();
		if (keep)
		{
			const CDmeVertexData* vertexData = stream->GetVertexData();
			// The lighting test comes last, after null and empty vertex data have been let
			// through. Example: on a helper without the static flag, a stream for mesh 0 with the
			// lighting field goes, while one holding just other fields stays.
			keep = (m_nFlags & MODELHELPER_STATIC) || !vertexData || vertexData->FieldCount() == 0 ||
				!HasPerVertexLighting(vertexData);
		}
		if (!keep)
			data->DestroyStream(i);
	}
}

void CModelHelper::ValidateExtraVertexStreams()
{
	CDmExtraVertexData* data = GetNodeExtraVertexData(Owner());
	// Only a loaded model can say which streams no longer fit it.
	if (!data || !m_pInstance || !m_pInstance->IsModelReady())
		return;
	for (int32 i = data->GetStreamCount() - 1; i >= 0; --i)
	{
		CDmExtraVertexStream* stream = data->GetStream(i);
		if (!stream)
			continue;
		const ModelDrawCall_t* drawCall = m_pInstance->GetDrawCall(stream->GetMeshIndex(), stream->GetDrawCallIndex());
		const CDmeVertexData* vertexData = stream->GetVertexData();
		// The counts must agree exactly: a stream made for 24 vertices is destroyed when its draw
		// call now has 30.
		if (!drawCall || !vertexData || drawCall->m_nVertexCount != vertexData->VertexCount())
			data->DestroyStream(i);
	}
}

bool CModelHelper::HasExtraVertexField(int32 meshIndex, int32 drawCallIndex, const char* name)
{
	CDmExtraVertexData* data = GetExtraVertexData();
	CDmExtraVertexStream* stream = data ? data->FindStream(meshIndex, drawCallIndex) : nullptr;
	CDmeVertexData* vertexData = stream ? stream->GetVertexData() : nullptr;
	if (!vertexData)
		return false;
	const int32 field = vertexData->FindFieldIndex(name);
	return field >= 0 && vertexData->GetValueAttribute(field) != nullptr;
}

void CModelHelper::SetExtraVertexField(int32 meshIndex, int32 drawCallIndex, const char* name,
	const Vec4D<float>* values, int32 vertexCount)
{
	// values must hold vertexCount entries, and that count must equal the draw call's; on a
	// mismatch nothing is written, created or uploaded.
	const ModelDrawCall_t* drawCall = GetDrawCall(meshIndex, drawCallIndex);
	if (!drawCall || drawCall->m_nVertexCount != vertexCount || !name)
		return;
	CMapNode* owner = Owner();
	CDmExtraVertexData* data = GetExtraVertexData();
	// Fresh data is made just for an owner that is in a document. This also covers legacy data the
	// getter has just removed.
	if (!data && owner && owner->GetMapDoc(false))
		data = CreateNodeExtraVertexData(owner);
	if (!data)
		return;

	CDmExtraVertexStream* stream = data->FindStream(meshIndex, drawCallIndex);
	if (!stream)
	{
		const DmFileHandle_t file = data->GetFileId();
		stream = static_cast<CDmExtraVertexStream*>(
			g_pDataModel->GetElement(g_pDataModel->CreateElement("CDmExtraVertexStream", "", file)));
		CDmeVertexData* vertexData = static_cast<CDmeVertexData*>(
			g_pDataModel->GetElement(g_pDataModel->CreateElement("DmeVertexData", "", file)));
		if (!stream || !vertexData)
			return;
		stream->SetIndices(meshIndex, drawCallIndex);
		stream->SetVertexData(vertexData);
		data->AddStream(stream);
	}
	const int32 field = stream->WriteField(name, AT_VECTOR4_ARRAY, AT_VECTOR4, vertexCount, values);
	// The empty node id path is the key of the helper's own record, the one GatherOverrideData
	// adds behind a placement's record.
	UploadExtraVertexField(CMapNodeIdPath(), stream, field);
	RefreshVertexPaintUsers();
}

bool CModelHelper::RemoveExtraVertexField(int32 meshIndex, int32 drawCallIndex, const char* name)
{
	CDmExtraVertexData* data = GetExtraVertexData();
	CDmExtraVertexStream* stream = data ? data->FindStream(meshIndex, drawCallIndex) : nullptr;
	CDmeVertexData* vertexData = stream ? stream->GetVertexData() : nullptr;
	const int32 field = vertexData ? vertexData->FindFieldIndex(name) : -1;
	if (field < 0)
		return false;

	// The field is emptied, not taken out, so its index stays valid for the state bump and the
	// loop below.
	vertexData->RemoveAllVertexData(field);
	vertexData->RemoveAllVertexIndices(field);
	vertexData->OnEvaluated();
	stream->BumpFieldState(field);

	// The stream goes only when none of its fields holds data any more; other fields keep it.
	bool othersHoldData = false;
	// Example: with two fields, emptying one while the other holds 24 values keeps the stream; if
	// the other holds 0 values, the stream goes.
	for (int32 i = 0; i < vertexData->FieldCount(); ++i)
	{
		const CDmAttribute* values = vertexData->GetValueAttribute(i);
		othersHoldData = othersHoldData || (i != field && values && values->GetArrayCount() > 0);
	}
	if (!othersHoldData)
	{
		// Goes through all streams instead of stopping at the first match, so duplicates for the
		// same mesh and draw call go too. After this loop stream and vertexData must not be used.
		for (int32 i = data->GetStreamCount() - 1; i >= 0; --i)
		{
			CDmExtraVertexStream* candidate = data->GetStream(i);
			if (candidate && candidate->GetMeshIndex() == meshIndex && candidate->GetDrawCallIndex() == drawCallIndex)
				data->DestroyStream(i);
		}
		if (data->GetStreamCount() == 0)
			RemoveExtraVertexData(Owner());
	}

	ReleaseRenderObjects();
	// The own record's streams are all released and then uploaded again from the data that
	// remains, so it keeps no buffer made from the removed values.
	if (CModelOverrideData* own = FindInstanceData(CMapNodeIdPath()))
		own->ReleaseAllVertexStreams();
	UploadExtraVertexData();
	MarkRenderDirty(1);
	return true;
}

void CModelHelper::ClearPerVertexLighting()
{
	CMapNode* owner = Owner();
	const CModelAccess* model = GetModel();
	if (!owner || !model)
		return;
	CUtlVector<int32> drawCalls;
	// A missing mesh is entered as 0 so that positions stay equal to mesh indices. Counts of 2, 0
	// and 3 lead to the pairs (0,0), (0,1), (2,0), (2,1) and (2,2).
	for (int32 i = 0; i < model->GetRenderMeshCount(); ++i)
		drawCalls.AddToTail(model->GetEntry(i) ? model->GetEntry(i)->GetDrawCallCount() : 0);

	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(owner, &paths, 0);
	// Lighting can sit in a placement's record as well as in the owner's streams, so both are
	// cleared; RemoveExtraVertexField then takes care of the helper's own record.
	for (const CMapInstancePath& path : paths)
	{
		CMapNodeIdPath idPath;
		path.BuildNodeIdPath(owner, idPath);
		for (int32 i = 0; i < drawCalls.Count(); ++i)
		{
			for (int32 j = 0; j < drawCalls[i]; ++j)
				RemoveInstanceVertexField(idPath, i, j, kPerVertexLightingField);
		}
	}
	for (int32 i = 0; i < drawCalls.Count(); ++i)
	{
		for (int32 j = 0; j < drawCalls[i]; ++j)
			RemoveExtraVertexField(i, j, kPerVertexLightingField);
	}
}

void CModelHelper::ExportExtraVertexData(CUtlVector<ExtraVertexStreamExport>* streams)
{
	CDmExtraVertexData* data = GetExtraVertexData();
	const CModelAccess* model = GetModel();
	if (!streams || !data || !model || !m_pInstance->HasFlags(MODELHELPER_EXTRA_VERTEX_DATA))
		return;
	// Sized for the most entries possible, then cut to filled at the end. Skipped streams leave no
	// gap: of three streams with the second lacking a mesh, the results land in slots 0 and 1.
	streams->SetCount(data->GetStreamCount());
	int32 filled = 0;
	for (int32 i = 0; i < data->GetStreamCount(); ++i)
	{
		CDmExtraVertexStream* stream = data->GetStream(i);
		const CDmeVertexData* vertexData = stream ? stream->GetVertexData() : nullptr;
		const CRenderMesh* mesh = vertexData ? model->GetEntry(stream->GetMeshIndex()) : nullptr;
		if (!mesh)
			continue;
		// A draw call's id is its index among the mesh's draw calls.
		const ModelDrawCall_t* drawCall = mesh->GetDrawCall(stream->GetDrawCallIndex());
		if (!drawCall)
			continue;
		ExtraVertexStreamExport& entry = (*streams)[filled];
		// A slot is used again when collecting its fields failed, so leftovers from that try are
		// cleared first.
		entry.m_Fields.RemoveAll();
		if (!CollectExtraVertexFields(drawCall->m_nVertexCount, vertexData, &entry.m_Fields))
			continue;
		entry.m_nMeshIndex = stream->GetMeshIndex();
		entry.m_nDrawCallIndex = stream->GetDrawCallIndex();
		entry.m_MaterialName = GetEffectiveMaterial(GetResourceHandleName(drawCall->m_hMaterial), true, nullptr);
		++filled;
	}
	streams->SetCount(filled);
}

void CModelHelper::ReleaseRenderObjects()
{
	++m_nRenderObjectReleases;
	m_Renderable.ReleaseAllContainers();
}
