// Small services for the document's meshes and static overlays: the open edges of a triangle list, moving a
// texture-coordinate island back near the unit square, clearing a per-corner patch cache, and the records of an
// overlay's projected layers.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlhashtable.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstring>
#include <type_traits>

class CPolygonMesh;

// For every edge that exactly one triangle uses: its smaller vertex index, then its larger, in edge-table order.
void FindOpenEdges(int nTriangleCount, const int32* pIndices, CUtlVector<int32>& outEdgeVertices);

// Moves the coordinates by whole units (the rounded centre of their bounds, halves away from zero) unless they
// already lie in [0, 1] x [0, 1].
void RecentreTextureCoordinates(int nCount, Vector2D* pPoints);

// The face-vertex record count of the mesh (the length a per-corner cache must have).
int GetFaceVertexRecordCount(const CPolygonMesh& mesh);

// Sizes a per-corner cache to the mesh's face-vertex records and zeroes every record.
template <class T>
void ResetFaceVertexPatchCache(CUtlVector<T>& cache, const CPolygonMesh& mesh)
{
	static_assert(std::is_trivially_copyable_v<T>, "cache records are plain data");
	cache.SetCount(GetFaceVertexRecordCount(mesh));
	if (cache.Count() > 0)
		std::memset(static_cast<void*>(cache.Base()), 0, sizeof(T) * size_t(cache.Count()));
}

// One piece of a projected overlay layer: per-vertex positions, texture coordinates, two four-component streams,
// and a fifth list the record routines leave alone.
struct StaticOverlayPart_t
{
	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector2D> m_TexCoords;
	CUtlVector<Vector4D> m_Values;
	CUtlVector<Vector4D> m_SecondValues;
	CUtlVector<int32> m_Indices;
};

constexpr int32 OVERLAY_LAYER_KIND_NODE_LIST = 3;

// A projected layer of a static overlay; ConstructOverlayLayer gives the defaults.
struct StaticOverlayLayer_t
{
	StaticOverlayLayer_t();
	int32 m_nKind;
	float m_flValue;
	int32 m_nValue;
	uint8 m_nByte;
	float m_flAngle;
	uint8 m_nByte2;
	uint8 m_nByte3;
	uint8 m_Color[4];
	CUtlString m_MaterialName;
	CUtlOpenHashTable<int32> m_NodeIds; // used by kind 3 only
	CUtlVector<StaticOverlayPart_t> m_Parts;
	int32 m_nFlags; // left unset
	Vector m_vExtent;
	CUtlString m_Name;
};

StaticOverlayLayer_t& ConstructOverlayLayer(StaticOverlayLayer_t& layer);
// Inserts count empty parts before position; returns position.
int InsertOverlayParts(CUtlVector<StaticOverlayPart_t>& parts, int nPosition, int nCount);
void SetOverlayPartCount(StaticOverlayLayer_t& layer, int nCount);
// Nothing for a part index out of range or without positions or texture coordinates; a null value array empties
// that list.
void SetOverlayPartVertices(StaticOverlayLayer_t& layer, int nPart, int nVertexCount, const Vector* pPositions,
	const Vector2D* pTexCoords, const Vector4D* pValues, const Vector4D* pSecondValues);
// Empties the node-id set; kind 3 layers then take every id once.
void SetOverlayNodeIds(StaticOverlayLayer_t& layer, const int32* pIds, int nCount);
