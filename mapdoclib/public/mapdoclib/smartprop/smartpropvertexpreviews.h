// Previews of the vertex data a smart-prop node stores: for each element path, stored model and material group of
// that model, override data whose additional vertex buffers hold the stored streams, refreshed after every update.
#pragma once

#include <keyvalues3/resourcename.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CModelOverrideData;

struct SmartPropVertexDataOverride_t
{
	SmartPropVertexDataOverride_t() = default;
	~SmartPropVertexDataOverride_t();
	SmartPropVertexDataOverride_t(const SmartPropVertexDataOverride_t&) = delete;
	SmartPropVertexDataOverride_t& operator=(const SmartPropVertexDataOverride_t&) = delete;

	// The change count last uploaded for (mesh, draw call, stream name ignoring case); false when never.
	bool GetStreamVersion(int32 mesh, int32 drawCall, const char* name, uint64* out) const;
	void SetStreamVersion(int32 mesh, int32 drawCall, const char* name, uint64 changeCount);

	// "" for the model's first group.
	CUtlString m_GroupName;
	CResourceNameTyped m_ModelName;
	// Owned.
	CModelOverrideData* m_pData = nullptr;

	struct StreamVersion_t
	{
		int32 m_nMesh = 0;
		int32 m_nDrawCall = 0;
		CUtlString m_Name;
		uint64 m_nChangeCount = 0;
	};
	CUtlVector<StreamVersion_t> m_StreamVersions;
	// How often a buffer was rebuilt (there is no GPU: the upload is the buffer's bytes in the override data).
	int32 m_nBufferUpdates = 0;
};
