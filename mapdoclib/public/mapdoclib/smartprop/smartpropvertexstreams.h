// Named per-vertex streams of one draw call of one mesh of a model ("PerVertexLighting" from the lighting bake),
// their stored form under "m_Streams", and the per-draw-call entries a model build record receives.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;

// The stream name the lighting bake writes.
constexpr const char kSmartPropPerVertexLightingStream[] = "PerVertexLighting";

struct SmartPropMeshVertexStream_t
{
	CUtlString m_Name;
	int32 m_nMeshIndex = 0;
	int32 m_nDrawCall = 0;
	// Counted up whenever the data are loaded or replaced, so that previews upload only what changed; not stored.
	uint64 m_nChangeCount = 0;
	CUtlVector<Vector4D> m_Data;
};

using SmartPropVertexStreamList_t = CUtlVector<SmartPropMeshVertexStream_t>;

// Writes member "m_Streams" of the context's current table.
void SaveVertexStreams(const SmartPropVertexStreamList_t& list, CKV3TransferSaveContext& context);
// Reads member "m_Streams" of the context's current value into the list (replacing it).
void LoadVertexStreams(SmartPropVertexStreamList_t& list, CKV3TransferLoadContext& context);
// The record (mesh, draw call, name ignoring case) gets a copy of the values; appended when missing.
SmartPropMeshVertexStream_t& AddOrUpdateVertexStream(SmartPropVertexStreamList_t& list, const char* name,
	int32 meshIndex, int32 drawCall, const Vector4D* values, int32 count);
// Appends the list's records to groups of equal (mesh, draw call) in first-seen order; existing groups are kept, so
// several lists can be grouped together.
void GroupVertexStreamsByDrawCall(const SmartPropVertexStreamList_t& list,
	CUtlVector<CUtlVector<const SmartPropMeshVertexStream_t*>>& groups);

// One draw call's streams in a model build record.
struct ModelDrawCallStreamEntry_t
{
	CUtlString m_Name;
	CUtlVector<Vector4D> m_Data;
};
struct ModelDrawCallStreams_t
{
	int32 m_nMeshIndex = 0;
	int32 m_nDrawCall = 0;
	// Empty when the draw call has no material.
	CUtlString m_MaterialName;
	CUtlVector<ModelDrawCallStreamEntry_t> m_Streams;
};
