/*
 * Finds the unshared edges of a triangle list, shifts texture coordinates by whole units, and
 * fills static overlay layers. Edge search and node id storage both use open hash tables keyed
 * through the same integer hash, which finds duplicates without sorting. A layer starts from one
 * set of defaults; its parts must exist before vertices can be put in them, and its kind must be
 * set before its node ids.
 */
#include <meshutils/meshoverlayutils.h>

#include <meshutils/polygonmesh.h>

#include "texcoordbounds.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
struct EdgeUse_t
{
	// Higher vertex index in the upper 32 bits, lower in the lower, so both directions of an edge
	// match: 3-7 and 7-3 each give (7 << 32) | 3.
	uint64 m_nKey;
	int32 m_nCount;
};

// Thomas Wang's 64-bit integer hash, kept to 32 bits.
uint32 HashEdgeKey(uint64 key)
{
	key = (~key) + (key << 21);
	key = key ^ (key >> 24);
	key = (key + (key << 3)) + (key << 8);
	key = key ^ (key >> 14);
	key = (key + (key << 2)) + (key << 4);
	key = key ^ (key >> 28);
	key = key + (key << 31);
	return uint32(key);
}

// Whole units to move by: the value rounded half away from zero.
float RoundAwayFromZero(float v)
{
	// 2.5 gives 3, -2.5 gives -3 and 0.4 gives 0.
	return v >= 0.0f ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f);
}
} // namespace

void FindOpenEdges(int nTriangleCount, const int32* pIndices, CUtlVector<int32>& outEdgeVertices)
{
	if (nTriangleCount <= 0 || !pIndices)
		return;
	CUtlOpenHashTable<EdgeUse_t> table;
	const int64 nWanted = int64(nTriangleCount) * 4;
	// Four slots per triangle exceed the three edges it can add; the product is taken in 64 bits
	// and capped to fit an int.
	table.EnsureStorage(nWanted > 0x3FFFFFFF ? 0x3FFFFFFF : int(nWanted));
	for (int t = 0; t < nTriangleCount; ++t)
	{
		const int32* pTri = pIndices + 3 * size_t(t);
		for (int e = 0; e < 3; ++e)
		{
			const uint32 a = uint32(pTri[e]), b = uint32(pTri[(e + 1) % 3]);
			const int32 lo = int32(a) < int32(b) ? int32(a) : int32(b);
			const int32 hi = int32(a) < int32(b) ? int32(b) : int32(a);
			const uint64 key = (uint64(uint32(hi)) << 32) | uint32(lo);
			const uint32 hash = HashEdgeKey(key);
			const int bucket = table.Find(hash, [key](const EdgeUse_t& use) { return use.m_nKey == key; });
			if (bucket >= 0)
				++table.At(bucket).m_nCount;
			else
				table.InsertNew(hash, EdgeUse_t{key, 1});
		}
	}
	// Pairs are appended in bucket order, lower index first, so neither triangle order nor winding
	// survives; earlier contents of the output stay.
	for (int bucket = table.FirstUsed(); bucket >= 0; bucket = table.NextUsed(bucket))
	{
		const EdgeUse_t& use = table.At(bucket);
		if (use.m_nCount != 1)
			continue;
		outEdgeVertices.AddToTail(int32(uint32(use.m_nKey)));
		outEdgeVertices.AddToTail(int32(uint32(use.m_nKey >> 32)));
	}
}

void RecentreTextureCoordinates(int nCount, Vector2D* pPoints)
{
	if (nCount <= 0 || !pPoints)
		return;
	const TexCoordBounds_t bounds = FiniteTexCoordBounds(pPoints, nCount);
	float offsets[2] = {0.0f, 0.0f};
	bool bInside = true;
	for (int axis = 0; axis < 2; ++axis)
	{
		if (!bounds.HasAxis(axis))
			continue; // an axis without a finite value stays where it is
		bInside = bInside && bounds.m_flMins[axis] >= 0.0f && bounds.m_flMaxs[axis] <= 1.0f;
		offsets[axis] = RoundAwayFromZero(bounds.Centre(axis));
	}
	// The inside test matters beyond saving work: a range of 0.5 to 1 has a centre that rounds to
	// 1 and would otherwise be moved out to -0.5 to 0.
	if (bInside || (offsets[0] == 0.0f && offsets[1] == 0.0f))
		return;
	for (int i = 0; i < nCount; ++i)
	{
		pPoints[i].x -= offsets[0];
		pPoints[i].y -= offsets[1];
	}
}

int GetFaceVertexRecordCount(const CPolygonMesh& mesh)
{
	return mesh.m_FaceVertexData.GetElementCount();
}

StaticOverlayLayer_t::StaticOverlayLayer_t()
{
	ConstructOverlayLayer(*this);
}

// Also returns a layer already in use to its defaults, dropping its parts and ids.
StaticOverlayLayer_t& ConstructOverlayLayer(StaticOverlayLayer_t& layer)
{
	layer.m_nKind = 0;
	layer.m_flValue = 0.0f;
	layer.m_nValue = 0;
	layer.m_nByte = 0;
	layer.m_flAngle = 90.0f;
	layer.m_nByte2 = 0;
	layer.m_nByte3 = 0;
	for (uint8& c : layer.m_Color)
		c = 255;
	layer.m_MaterialName.Purge();
	layer.m_NodeIds.Purge();
	layer.m_NodeIds.SetMinBuckets(32);
	layer.m_NodeIds.SetGrowthLocked(false);
	layer.m_Parts.RemoveAll();
	layer.m_vExtent = Vector(FLT_MAX, FLT_MAX, FLT_MAX);
	layer.m_Name.Purge();
	return layer;
}

// Returns where the first new part landed: position 9 in a list of 4 becomes 4. With nothing to
// insert, the position comes back unclamped.
int InsertOverlayParts(CUtlVector<StaticOverlayPart_t>& parts, int nPosition, int nCount)
{
	if (nCount <= 0)
		return nPosition;
	if (nPosition < 0)
		nPosition = 0;
	if (nPosition > parts.Count())
		nPosition = parts.Count();
	parts.InsertMultipleBefore(nPosition, nCount);
	return nPosition;
}

void SetOverlayPartCount(StaticOverlayLayer_t& layer, int nCount)
{
	layer.m_Parts.SetCount(nCount < 0 ? 0 : nCount);
}

void SetOverlayPartVertices(StaticOverlayLayer_t& layer, int nPart, int nVertexCount, const Vector* pPositions,
	const Vector2D* pTexCoords, const Vector4D* pValues, const Vector4D* pSecondValues)
{
	if (nPart < 0 || nPart >= layer.m_Parts.Count() || !pPositions || !pTexCoords || nVertexCount < 0)
		return;
	StaticOverlayPart_t& part = layer.m_Parts[nPart];
	part.m_Positions.CopyArray(pPositions, nVertexCount);
	part.m_TexCoords.CopyArray(pTexCoords, nVertexCount);
	// An omitted optional array empties the old one, so no values from a previous vertex count
	// linger.
	if (pValues)
		part.m_Values.CopyArray(pValues, nVertexCount);
	else
		part.m_Values.RemoveAll();
	if (pSecondValues)
		part.m_SecondValues.CopyArray(pSecondValues, nVertexCount);
	else
		part.m_SecondValues.RemoveAll();
}

void SetOverlayNodeIds(StaticOverlayLayer_t& layer, const int32* pIds, int nCount)
{
	// Purged before the kind check, so a layer of another kind ends up with no ids.
	layer.m_NodeIds.Purge();
	if (layer.m_nKind != OVERLAY_LAYER_KIND_NODE_LIST || !pIds || nCount <= 0)
		return;
	layer.m_NodeIds.EnsureStorage(nCount);
	for (int i = 0; i < nCount; ++i)
	{
		const int32 id = pIds[i];
		const uint32 hash = HashEdgeKey(uint64(uint32(id)));
		// Repeated ids are stored once: 5, 5, 8 leaves two entries.
		if (layer.m_NodeIds.Find(hash, [id](int32 other) { return other == id; }) < 0)
			layer.m_NodeIds.InsertNew(hash, id);
	}
}
