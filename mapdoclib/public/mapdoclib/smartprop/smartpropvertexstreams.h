// Updates and grouping of the per-draw-call vertex streams of a model (the records and their stored form are in
// mapsmartpropvertexdata.h), and the per-draw-call entries a model build record receives.
#pragma once

#include <mapdoclib/smartprop/mapsmartpropvertexdata.h>
#include <mathlib/vector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// The stream name the lighting bake writes.
constexpr const char kSmartPropPerVertexLightingStream[] = "PerVertexLighting";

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
