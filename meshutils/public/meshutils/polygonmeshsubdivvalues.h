// Evaluation of subdivided corner patches: the caller-owned cache of corner quads and frames, and the layout of
// streams whose values are wanted over a patch (each component either the bilinear interpolation of its corner
// values or a value provided per sample: subdivision samples, displaced positions, normals or tangents).
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshstreams.h>
#include <plinth0/utlvector.h>

// One entry per face-vertex element; filled the first time its corner is evaluated. Keep it only while the
// positions and the topology do not change.
struct SubdivisionCornerCacheEntry_t
{
	Vector m_vNormal;
	Vector m_vTangent;
	Vector m_vBitangent;
	Vector m_Quad[4];
	bool m_bValid = false;
};

struct SubdivisionCornerCache_t
{
	CUtlVector<SubdivisionCornerCacheEntry_t> m_Entries;

	// nRecords entries, none valid.
	void Init(int nRecords)
	{
		m_Entries.SetCount(nRecords);
		for (SubdivisionCornerCacheEntry_t& entry : m_Entries)
			entry.m_bValid = false;
	}
	int Count() const { return m_Entries.Count(); }
};

// What provides a component's value per patch sample.
enum SubdivisionBindingKind_t
{
	SUBDIVISION_BINDING_SAMPLES = 0, // the samples of a subdivision stream of the face-vertex set
	SUBDIVISION_BINDING_POSITIONS = 1,
	SUBDIVISION_BINDING_NORMALS = 2,
	SUBDIVISION_BINDING_TANGENTS = 3,
};

// Scratch of one patch evaluation: displaced positions, normals and tangents of the largest grid.
struct SubdivisionPatchScratch_t
{
	Vector m_Positions[289];
	Vector m_Normals[289];
	Vector4D m_Tangents[289];
};

class CPolygonMeshStreamValues
{
public:
	static constexpr int MAX_STREAMS = 60;
	static constexpr int MAX_COMPONENTS = 240;

	struct Stream_t
	{
		PolygonMeshStreamId_t m_nId = POLYGONMESH_INVALID_STREAM;
		const void* m_pData = nullptr;
		uint32 m_nUnused = 0;
		int m_nVertexStride = 0;	 // floats per vertex element (0 for a face-vertex stream)
		int m_nFaceVertexStride = 0; // floats per face-vertex element (0 for a vertex stream)
		int m_nComponents = 0;
		bool m_bInt = false;		 // values are ints
		int m_nBindingKind = 0;		 // the stream's subdivision binding, as its descriptor holds it
		PolygonMeshStreamId_t m_nBoundStream = POLYGONMESH_INVALID_STREAM;
	};
	struct Binding_t
	{
		int m_nKind = 0;
		PolygonMeshStreamId_t m_nSubdivisionStream = POLYGONMESH_INVALID_STREAM;
		float m_flWeight = 1.0f;
		int m_nStride = 0;
	};

	int m_nStreamCount = 0;
	int m_nComponentCount = 0;
	Stream_t m_Streams[MAX_STREAMS];
	Binding_t m_Bindings[MAX_COMPONENTS];

	// Appends a used stream of a data set (vertex or face-vertex); false when it is not in use or the layout is
	// full.
	bool AddStream(const CPolygonMeshComponentData& data, PolygonMeshStreamId_t id);
	// Every used stream of the set, types float .. int, slots 0..5.
	void AddAllStreams(const CPolygonMeshComponentData& data);
	// Fills the component bindings from each stream's subdivision binding: a bound component takes its provided
	// value (weight 0), an unbound one its bilinear value (weight 1, stride 0). (alias: Init)
	void Init();
};
