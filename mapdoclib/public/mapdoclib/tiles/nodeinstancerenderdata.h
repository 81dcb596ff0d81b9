// The per-instance render record of a mesh node seen through one instance path: its stream set of up to eight
// per-instance vertex streams (baked lighting, tile-mesh tints), one material override per material index of the
// mesh, and the instance's render data built from both. The mesh keeps one record per instance path, keyed by the
// path's node ids.
#pragma once

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/render/polygonmeshinstancerenderdata.h>
#include <meshutils/nodestreamset.h>
#include <meshutils/polygonmesh.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CPolygonMeshRenderData;

class CNodeInstanceRenderData
{
public:
	static constexpr int kMaxStreams = CNodeStreamSet::kMaxStreams;

	CNodeInstanceRenderData(CMapNode* owner, const CMapInstancePath& path) : m_pOwner(owner), m_Path(path) {}
	CNodeInstanceRenderData(const CNodeInstanceRenderData&) = delete;
	CNodeInstanceRenderData& operator=(const CNodeInstanceRenderData&) = delete;

	CMapNode* GetOwner() const { return m_pOwner; }
	const CMapInstancePath& GetInstancePath() const { return m_Path; }
	// The instance's streams; their element count is the vertex count.
	CNodeStreamSet& GetStreams() { return m_Streams; }
	const CNodeStreamSet& GetStreams() const { return m_Streams; }
	bool HasStreams() const { return m_Streams.GetStreamCount() > 0; }
	int GetVertexCount() const { return m_Streams.GetElementCount(); }

	// Empty names are no override.
	CUtlVector<CUtlString>& GetMaterialOverrides() { return m_MaterialOverrides; }
	// Null past the end and for an index without an override.
	const char* GetMaterialOverride(int index) const;
	void SetMaterialOverride(int index, const char* name);
	// Overrides the mesh's material oldMaterial (by name, without regard to case) for this instance: the index in
	// the mesh's material list, or -1 when the mesh does not use it.
	int SetMaterialOverride(const char* oldMaterial, const char* newMaterial);
	int AddMaterialOverride(const char* oldMaterial, const char* newMaterial)
	{
		return SetMaterialOverride(oldMaterial, newMaterial);
	}
	void ClearMaterialOverrides();

	// Resizes every stream to count elements; nothing when unchanged.
	void SetVertexCount(int count);
	// Stores the values of one stream (index 1: face-vertex data, 0: vertex data) as rows of `components` floats
	// (1 to 4), taking a free slot for a new stream; false, and nothing stored, when all eight slots are used, the
	// data is missing or the component count is outside 1-4.
	bool SetStreamData(PolygonMeshStreamId_t stream, int index, const float* data, int floatCount,
		int components = 4);
	const IStreamDataBuffer* FindStream(PolygonMeshStreamId_t stream, int index) const;
	// Drops the per-instance values of the stream, then marks the render data dirty.
	void InvalidateStream(PolygonMeshStreamId_t stream, int index);
	// Vertex count 0, every stream dropped, render data marked dirty.
	void Reset();
	// Frees everything and marks the mesh and the nodes of the instance path render-dirty. A mesh being destroyed
	// passes false: the nodes of its paths may already be gone.
	void Release(bool notify = true);
	// Rebuilds the instance's vertex buffers from its streams over the mesh's render data, when it has streams, and
	// hands it the material overrides. Only drawing calls it (a conversion draws nothing).
	void UpdateRenderData(CPolygonMesh* mesh, CPolygonMeshRenderData* renderData);
	const CPolygonMeshInstanceRenderData& GetRenderData() const { return m_RenderData; }

private:
	void MarkDirty();

	CMapNode* m_pOwner;
	CMapInstancePath m_Path;
	CNodeStreamSet m_Streams;
	CUtlVector<CUtlString> m_MaterialOverrides;
	CPolygonMeshInstanceRenderData m_RenderData;
};
