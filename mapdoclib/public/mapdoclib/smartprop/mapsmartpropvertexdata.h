// Per-vertex data of the models a smart prop places: named streams per draw call ("PerVertexLighting" from the
// lighting bake), and the record the node stores per element and model. Both live in the map file.
#pragma once

#include <keyvalues3/resourcename.h>
#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;

// One named per-vertex stream of one draw call of one mesh: one four-float value per vertex in draw-call order.
struct SmartPropMeshVertexStream_t
{
	CUtlString m_Name;
	int32 m_nMeshIndex = 0;
	int32 m_nDrawCall = 0;
	// Counted up whenever the data are loaded or replaced, so previews know what they last received; not stored.
	uint64 m_nChangeCount = 0;
	CUtlVector<Vector4D> m_Data;
};
using SmartPropVertexStreamList_t = CUtlVector<SmartPropMeshVertexStream_t>;

// Writes "m_Streams" into the context's current table.
void SaveVertexStreams(const SmartPropVertexStreamList_t& streams, CKV3TransferSaveContext* context);
// Reads "m_Streams" of the context's current value (a missing or non-array member gives an empty list).
void LoadVertexStreams(SmartPropVertexStreamList_t* streams, CKV3TransferLoadContext* context);

// The vertex data a node stores for one model of one element of its output.
struct SmartPropModelVertexData_t
{
	CResourceNameTyped m_ModelName;
	SmartPropVertexStreamList_t m_Streams;

	// Same model: equal name token and type.
	bool IsModel(const CResourceNameTyped& name) const
	{
		return m_ModelName.m_nNameHash == name.m_nNameHash && m_ModelName.m_nType == name.m_nType;
	}
};
