// Stream values over subdivided corner patches: the layout of wanted streams and their bindings, the corner
// values of a patch, the per-sample providers (subdivision samples, displaced positions, normals, tangents), the
// evaluated values of whole faces, the gathering of one corner stream, and the first samples of a face that
// becomes subdivided.
//
// Int components are carried as their raw 32-bit words in the float buffers and never blended: a subdivided
// corner's int value is its own corner value unless a provider gives one per sample.
#include "polygonmesh_internal.h"

#include <meshutils/polygonmeshsubdivvalues.h>

#include <cstring>

using namespace PolygonMeshInternal;

namespace
{
using PolygonMeshInternal::MAX_PATCH_SAMPLES;
// Stands in for a missing record or provider. A record read from it takes one float per component,
// so it must be at least as wide as the widest stream. It is also recognised by address: the int
// paths compare a component pointer with it to learn that no provider was found, so a second zero
// array in its place would be taken for provided data.
const float s_flZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};

using PolygonMeshInternal::SegmentsOfLevel;

// Row 0 of q holds the value at u = v = 0, row 1 at u = 1, row 2 at v = 1 and row 3 where both are
// 1. The two edges are blended along v first, then u runs between them: rows of 0, 1, 2, 3 at u =
// 0.5, v = 0.25 give a = 0.5, b = 1.5 and a result of 1.
float Bilinear(const float (*q)[CPolygonMeshStreamValues::MAX_COMPONENTS], int c, float u, float v)
{
	const float a = q[0][c] + (q[2][c] - q[0][c]) * v;
	const float b = q[1][c] + (q[3][c] - q[1][c]) * v;
	return a + (b - a) * u;
}
} // namespace

// Appends one stream, or returns false with the layout unchanged when the id is out of range, the
// slot is unused or a limit would be passed. Components of successive streams lie back to back, so
// a stream of three followed by one of two takes places 0 to 2 and 3 to 4. The layout keeps a
// pointer to the slot's values, not a copy, and must not be used once they move.
bool CPolygonMeshStreamValues::AddStream(const CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
{
	const int nType = GetStreamDataType(id);
	const int nSlot = GetStreamSlot(id);
	if (nType >= POLYGONMESH_DATA_TYPE_COUNT || nSlot >= POLYGONMESH_STREAM_SLOTS || !IsSlotUsed(data, nType, nSlot))
		return false;
	const int nComponents = GetPolygonMeshDataTypeComponents(nType);
	if (m_nStreamCount >= MAX_STREAMS || m_nComponentCount + nComponents > MAX_COMPONENTS)
		return false;
	const PolygonMeshStreamInfo_t& info = data.GetStreamInfo(id);
	Stream_t& stream = m_Streams[m_nStreamCount++];
	stream.m_nId = id;
	stream.m_pData = GetSlotValues(data, nType, nSlot);
	// Only one of the two strides is set. EvaluateSubdivisionPoint goes by which one it is to
	// index the stream with the vertex record or with the corner record.
	stream.m_nVertexStride = data.IsFaceVertexData() ? 0 : nComponents;
	stream.m_nFaceVertexStride = data.IsFaceVertexData() ? nComponents : 0;
	stream.m_nComponents = nComponents;
	stream.m_bInt = nType == POLYGONMESH_DATA_INT;
	// A slot whose descriptor is not in use reads as bound to no subdivision stream.
	stream.m_nBindingKind = info.m_bInUse ? info.m_nSubdivisionBindingKind : SUBDIVISION_BINDING_SAMPLES;
	// A stream id has the data type in its low byte and the slot above it, so type 2 in slot 3
	// gives 0x0302.
	stream.m_nBoundStream = info.m_bInUse
		? static_cast<PolygonMeshStreamId_t>(info.m_nBindingTargetDataType | (info.m_nBindingTargetSlot << 8))
		: POLYGONMESH_INVALID_STREAM;
	m_nComponentCount += nComponents;
	return true;
}

// The order, by type and then by slot, fixes where each component sits in an evaluated sample.
// Whoever reads the output of the whole-face evaluations has to walk the streams in the same
// order.
void CPolygonMeshStreamValues::AddAllStreams(const CPolygonMeshComponentData& data)
{
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			if (IsSlotUsed(data, nType, nSlot))
				AddStream(data, MakePolygonMeshStreamId(nType, nSlot));
		}
	}
}

// Spreads the binding of each stream over its components, so that the evaluation can work
// component by component. It reads the list of streams as it stands, so it must run after the last
// AddStream and before any evaluation.
void CPolygonMeshStreamValues::Init()
{
	int c = 0;
	for (int e = 0; e < m_nStreamCount; ++e)
	{
		const Stream_t& stream = m_Streams[e];
		int nStride = 0;
		switch (stream.m_nBindingKind)
		{
		case SUBDIVISION_BINDING_SAMPLES:
			nStride = stream.m_nBoundStream == POLYGONMESH_INVALID_STREAM ? 0
																		   : GetPolygonMeshDataTypeComponents(GetStreamDataType(stream.m_nBoundStream));
			break;
		case SUBDIVISION_BINDING_POSITIONS:
		case SUBDIVISION_BINDING_NORMALS:
			nStride = 3;
			break;
		case SUBDIVISION_BINDING_TANGENTS:
			nStride = 4;
			break;
		default:
			break;
		}
		for (int k = 0; k < stream.m_nComponents && c < MAX_COMPONENTS; ++k, ++c)
		{
			Binding_t& binding = m_Bindings[c];
			binding.m_nKind = stream.m_nBindingKind;
			binding.m_nSubdivisionStream = stream.m_nBoundStream;
			// An evaluated float is blend * weight + provided, so weight 1 keeps the blended
			// corner value and weight 0 hands the component to its provider. The choice rests on
			// the binding alone, not on whether samples exist: a bound float component whose
			// samples turn out to be missing evaluates to 0, not to the blend.
			binding.m_flWeight = nStride == 0 ? 1.0f : 0.0f;
			binding.m_nStride = nStride;
		}
	}
}

// Fills the four rows that Bilinear reads for the patch of one corner: the corner itself, the
// middle of the edge to the next corner, the middle of the edge to the previous corner, and the
// mean of the whole face. For a quad with values 0, 2, 6, 4 from hCorner onwards the rows become
// 0, 1, 2 and 3. An invalid corner leaves all rows zero.
void CPolygonMesh::EvaluateSubdivisionPoint(const HalfEdgeHandle_t& hCorner, const CPolygonMeshStreamValues& layout,
	float (*pCornerValues)[240]) const
{
	const int nTotal = layout.m_nComponentCount;
	for (int r = 0; r < 4; ++r)
		memset(pCornerValues[r], 0, sizeof(float) * CPolygonMeshStreamValues::MAX_COMPONENTS);
	const FaceHandle_t hFace = GetHalfEdgeFace(hCorner);
	const int n = GetFaceVertexCount(hFace);
	if (n <= 0 || !m_Topology.IsHalfEdgeValid(hCorner))
		return;
	const int nVertexRecords = m_VertexData.GetElementCount();
	const int nCornerRecords = m_FaceVertexData.GetElementCount();
	const float flShare = 1.0f / static_cast<float>(n);
	float values[CPolygonMeshStreamValues::MAX_COMPONENTS];
	HalfEdgeHandle_t h = hCorner;
	for (int i = 0; i < n; ++i, h = GetHalfEdgeNext(h))
	{
		const int g = GetVertexDataIndex(GetHalfEdgeVertex(h));
		const int f = GetFaceVertexDataIndex(h);
		int c = 0;
		for (int e = 0; e < layout.m_nStreamCount; ++e)
		{
			const CPolygonMeshStreamValues::Stream_t& stream = layout.m_Streams[e];
			const bool bVertex = stream.m_nVertexStride > 0;
			const int nRecord = bVertex ? g : f;
			// A corner without a valid record still takes part, with zeros, so the component
			// positions and the share of each corner in the mean stay the same.
			const bool bValid = stream.m_pData && nRecord >= 0 && nRecord < (bVertex ? nVertexRecords : nCornerRecords);
			const float* pSource = bValid ? static_cast<const float*>(stream.m_pData) +
					size_t(nRecord) * size_t(bVertex ? stream.m_nVertexStride : stream.m_nFaceVertexStride)
										  : s_flZero;
			// Copied as raw bytes because an int word may not survive being loaded as a float.
			for (int k = 0; k < stream.m_nComponents; ++k, ++c)
				memcpy(&values[c], &pSource[k], sizeof(float));
		}
		// Row 2 is overwritten by every corner from the third on, so after the loop it holds the
		// last one, which is the corner before hCorner in the ring.
		float* pRow = pCornerValues[i == 0 ? 0 : i == 1 ? 1 : 2];
		memcpy(pRow, values, sizeof(float) * size_t(nTotal));
		for (int c2 = 0; c2 < nTotal; ++c2)
			pCornerValues[3][c2] += values[c2] * flShare;
	}
	// Row 0 has to stay untouched, as both midpoints start from it. Int words are summed and
	// blended here like the rest, which gives meaningless numbers in rows 1 to 3; the int paths
	// therefore read row 0 only.
	LerpFloatArray(nTotal, 0.5f, pCornerValues[0], pCornerValues[1], pCornerValues[1]);
	LerpFloatArray(nTotal, 0.5f, pCornerValues[0], pCornerValues[2], pCornerValues[2]);
}

// Sets, for each component, a pointer to its first provided sample and the step in floats to the
// next, so sample s is at pointer + s * stride. The pointers lead into scratch or into the sample
// blocks, so they hold only until scratch is reused or freed or the blocks change.
void CPolygonMesh::EvaluateSubdivisionStreamBindings(const HalfEdgeHandle_t& hCorner, const CPolygonMeshStreamValues& layout,
	SubdivisionPatchScratch_t& scratch, SubdivisionCornerCache_t* pCache, const float** ppComponents, int* pStrides) const
{
	const int nTotal = layout.m_nComponentCount;
	bool bPositions = false, bNormals = false, bTangents = false;
	for (int c = 0; c < nTotal; ++c)
	{
		const int nKind = layout.m_Bindings[c].m_nKind;
		// Normals and tangents are built along with the positions, so any of the three kinds asks
		// for them. The range test relies on the three enum values being consecutive, from
		// positions to tangents.
		bPositions |= nKind >= SUBDIVISION_BINDING_POSITIONS && nKind <= SUBDIVISION_BINDING_TANGENTS;
		bNormals |= nKind == SUBDIVISION_BINDING_NORMALS || nKind == SUBDIVISION_BINDING_TANGENTS;
		bTangents |= nKind == SUBDIVISION_BINDING_TANGENTS;
	}
	int nSamples = 0;
	if (bPositions)
	{
		Vector2D uvs[MAX_PATCH_SAMPLES];
		nSamples = GetPatchPositions(hCorner, pCache, nullptr, scratch.m_Positions, bNormals ? scratch.m_Normals : nullptr,
			bTangents ? uvs : nullptr, MAX_PATCH_SAMPLES);
		if (bTangents && nSamples > 0)
		{
			// Without a tangent stream nothing is computed: the tangents read as zero.
			memset(static_cast<void*>(scratch.m_Tangents), 0, sizeof(Vector4D) * size_t(nSamples));
			// Tangents are worked out from the normals and texture coordinates of the same patch,
			// which is why a tangent binding also turns on bNormals and requests uvs above.
			ComputePatchTangents(hCorner, scratch.m_Normals, uvs, scratch.m_Tangents, nSamples);
		}
	}

	const int nRecord = GetFaceVertexDataIndex(hCorner);
	const int nLevel = m_FaceVertexData.GetSubdivisionLevel(nRecord);
	int c = 0;
	for (int e = 0; e < layout.m_nStreamCount; ++e)
	{
		for (int k = 0; k < layout.m_Streams[e].m_nComponents && c < nTotal; ++k, ++c)
		{
			const CPolygonMeshStreamValues::Binding_t& binding = layout.m_Bindings[c];
			const float* p = nullptr;
			int nStride = 0;
			switch (binding.m_nKind)
			{
			case SUBDIVISION_BINDING_POSITIONS:
				if (nSamples > 0 && k < 3)
					p = &scratch.m_Positions[0].x + k, nStride = 3;
				break;
			case SUBDIVISION_BINDING_NORMALS:
				if (nSamples > 0 && k < 3)
					p = &scratch.m_Normals[0].x + k, nStride = 3;
				break;
			case SUBDIVISION_BINDING_TANGENTS:
				if (nSamples > 0 && k < 4)
					p = &scratch.m_Tangents[0].x + k, nStride = 4;
				break;
			case SUBDIVISION_BINDING_SAMPLES:
			{
				const PolygonMeshStreamId_t id = binding.m_nSubdivisionStream;
				const int nType = GetStreamDataType(id);
				const int nSlot = GetStreamSlot(id);
				const CPolygonMeshDataPoolSet* pPools =
					nType < POLYGONMESH_DATA_TYPE_COUNT && nSlot < POLYGONMESH_STREAM_SLOTS ? m_FaceVertexData.GetPoolSet(nType) : nullptr;
				const int nComponents = GetPolygonMeshDataTypeComponents(nType);
				if (pPools && pPools->m_bUsed[nSlot] && pPools->m_Blocks[nSlot].IsValidIndex(nRecord) && k < nComponents)
				{
					const void* pBlock = pPools->m_Blocks[nSlot][nRecord];
					// A block of another level holds a different number of samples, and stepping
					// through it with this level's sample index would read the wrong values or run
					// past its end.
					if (pBlock && nLevel > 0 && CPolygonMeshDataPoolSet::GetBlockLevel(pBlock) == nLevel)
						p = static_cast<const float*>(pBlock) + k, nStride = nComponents;
				}
				break;
			}
			default:
				break;
			}
			// Stride 0 makes every sample index land on the same zero, so callers need no null
			// test.
			ppComponents[c] = p ? p : s_flZero;
			pStrides[c] = p ? nStride : 0;
		}
	}
}

namespace
{
// Every sample of one corner patch, all components of a sample together.
void EvaluateCornerSamples(const CPolygonMesh& mesh, const HalfEdgeHandle_t& hCorner, const CPolygonMeshStreamValues& layout, int k,
	SubdivisionPatchScratch_t& scratch, SubdivisionCornerCache_t* pCache, float* pOut)
{
	float corner[4][CPolygonMeshStreamValues::MAX_COMPONENTS];
	const float* pComponents[CPolygonMeshStreamValues::MAX_COMPONENTS];
	int strides[CPolygonMeshStreamValues::MAX_COMPONENTS];
	// The corner rows and the provided samples are fetched once per patch; the loops below only
	// combine them.
	mesh.EvaluateSubdivisionPoint(hCorner, layout, corner);
	mesh.EvaluateSubdivisionStreamBindings(hCorner, layout, scratch, pCache, pComponents, strides);
	const int nTotal = layout.m_nComponentCount;
	bool bInt[CPolygonMeshStreamValues::MAX_COMPONENTS];
	for (int e = 0, c = 0; e < layout.m_nStreamCount; ++e)
	{
		for (int m = 0; m < layout.m_Streams[e].m_nComponents && c < nTotal; ++m)
			bInt[c++] = layout.m_Streams[e].m_bInt;
	}
	for (int i = 0; i <= k; ++i)
	{
		for (int j = 0; j <= k; ++j)
		{
			// Samples run row by row with u fastest. With k = 4, i = 1 and j = 2 the sample number
			// is 7, at u = 0.5 and v = 0.25. The callers have ruled out k = 0, which would divide
			// by zero here.
			const int s = i * (k + 1) + j;
			const float u = float(j) / float(k), v = float(i) / float(k);
			float* pSample = pOut + size_t(s) * size_t(nTotal);
			for (int c = 0; c < nTotal; ++c)
			{
				const float* pProvided = pComponents[c] + size_t(s) * size_t(strides[c]);
				if (bInt[c])
				{
					// The provided word when a provider is bound, else the corner's own value.
					const bool bProvided = layout.m_Bindings[c].m_flWeight == 0.0f && pComponents[c] != s_flZero;
					memcpy(&pSample[c], bProvided ? pProvided : &corner[0][c], sizeof(float));
					continue;
				}
				pSample[c] = Bilinear(corner, c, u, v) * layout.m_Bindings[c].m_flWeight + *pProvided;
			}
		}
	}
}

// Writes the samples of all corners of a face, in ring order starting at its first half-edge, and
// returns the number of components per sample. Component m of sample s of corner c is at (c *
// nSamples + s) * nTotal + m. A return of 0 comes with an empty list, for instance for a face that
// is not subdivided.
int EvaluateFaceSubdivision(const CPolygonMesh& mesh, const CPolygonMeshComponentData& data, const FaceHandle_t& hFace, CUtlVector<float>& out)
{
	out.RemoveAll();
	const int k = SegmentsOfLevel(mesh.GetFaceSubdivisionLevel(hFace));
	const int n = mesh.GetFaceVertexCount(hFace);
	if (k == 0 || n <= 0)
		return 0;
	CPolygonMeshStreamValues layout;
	layout.AddAllStreams(data);
	layout.Init();
	const int nTotal = layout.m_nComponentCount;
	const int nSamples = (k + 1) * (k + 1);
	// A face whose samples no int can number (a damaged face of a great many corners) gives none, rather than a list
	// sized by a wrapped product.
	if (nTotal == 0 || int64(n) * nSamples * nTotal > 0x7FFFFFFF)
		return 0;
	out.SetCount(n * nSamples * nTotal);
	// One scratch serves all corners, since the samples of a corner are written to out before the
	// next corner overwrites it.
	SubdivisionPatchScratch_t* pScratch = new SubdivisionPatchScratch_t;
	HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(hFace);
	for (int c = 0; c < n; ++c, h = mesh.GetHalfEdgeNext(h))
		EvaluateCornerSamples(mesh, h, layout, k, *pScratch, nullptr, out.Base() + size_t(c) * size_t(nSamples) * size_t(nTotal));
	delete pScratch;
	return nTotal;
}
} // namespace

int CPolygonMesh::EvaluateFaceSubdivisionVertexData(const FaceHandle_t& hFace, CUtlVector<float>& out) const
{
	return EvaluateFaceSubdivision(*this, m_VertexData, hFace, out);
}

int CPolygonMesh::EvaluateFaceSubdivisionFaceVertexData(const FaceHandle_t& hFace, CUtlVector<float>& out) const
{
	return EvaluateFaceSubdivision(*this, m_FaceVertexData, hFace, out);
}

// Evaluates a single corner stream and returns the number of samples, or 0 with pOut untouched.
// Each sample takes four floats whatever the stream's width, and nCapacity counts samples, not
// floats. Lanes the stream does not fill are not written, so the caller clears them beforehand.
int CPolygonMesh::EvaluateSubdividedCornerStream(const HalfEdgeHandle_t& hCorner, PolygonMeshStreamId_t id, bool bApplyBindings, float* pOut,
	int nCapacity) const
{
	const int nRecord = GetFaceVertexDataIndex(hCorner);
	const int k = SegmentsOfLevel(m_FaceVertexData.GetSubdivisionLevel(nRecord));
	const int nSamples = (k + 1) * (k + 1);
	if (k == 0 || nSamples > nCapacity || !pOut || !m_Topology.IsFaceHandleValid(GetHalfEdgeFace(hCorner)))
		return 0;
	CPolygonMeshStreamValues layout;
	if (!layout.AddStream(m_FaceVertexData, id))
		return 0;
	layout.Init();
	const int nComponents = layout.m_nComponentCount < 4 ? layout.m_nComponentCount : 4;
	float corner[4][CPolygonMeshStreamValues::MAX_COMPONENTS];
	EvaluateSubdivisionPoint(hCorner, layout, corner);
	const float* pComponents[CPolygonMeshStreamValues::MAX_COMPONENTS];
	int strides[CPolygonMeshStreamValues::MAX_COMPONENTS];
	SubdivisionPatchScratch_t* pScratch = nullptr;
	// Without bindings, pComponents and strides stay unset; pProvided is null in that case and
	// must be tested before either is read.
	if (bApplyBindings)
	{
		pScratch = new SubdivisionPatchScratch_t;
		EvaluateSubdivisionStreamBindings(hCorner, layout, *pScratch, nullptr, pComponents, strides);
	}
	const bool bInt = layout.m_Streams[0].m_bInt;
	for (int i = 0; i <= k; ++i)
	{
		for (int j = 0; j <= k; ++j)
		{
			const int s = i * (k + 1) + j;
			float* pSample = pOut + size_t(s) * 4;
			for (int c = 0; c < nComponents; ++c)
			{
				const float* pProvided = bApplyBindings ? pComponents[c] + size_t(s) * size_t(strides[c]) : nullptr;
				if (bInt)
				{
					const bool bProvided = pProvided && layout.m_Bindings[c].m_flWeight == 0.0f && pComponents[c] != s_flZero;
					memcpy(&pSample[c], bProvided ? pProvided : &corner[0][c], sizeof(float));
					continue;
				}
				float flValue = Bilinear(corner, c, float(j) / float(k), float(i) / float(k));
				if (pProvided)
					flValue = flValue * layout.m_Bindings[c].m_flWeight + *pProvided;
				pSample[c] = flValue;
			}
		}
	}
	delete pScratch;
	return nSamples;
}

// Gives one entry for a plain corner and one per sample for a subdivided one, packed in the order
// of pCorners. Corners with 0, 25 and 0 samples give 27 entries, with the third corner at entry
// 26.
bool CPolygonMesh::GatherFaceVertexStreamValues(const HalfEdgeHandle_t* pCorners, int nCount, PolygonMeshStreamId_t id, bool bApplyBindings,
	CUtlVector<Vector4D>& out) const
{
	out.RemoveAll();
	void* pData = nullptr;
	int nComponents = 0;
	if (!m_FaceVertexData.GetStreamData(&pData, &nComponents, id) || !pData)
		return false;
	const int nRecords = m_FaceVertexData.GetElementCount();
	int nTotal = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const int nSamples = GetSubdivisionBlockValueCount(m_FaceVertexData.GetSubdivisionLevel(GetFaceVertexDataIndex(pCorners[i])));
		nTotal += nSamples > 0 ? nSamples : 1;
	}
	out.SetCount(nTotal);
	memset(static_cast<void*>(out.Base()), 0, sizeof(Vector4D) * size_t(nTotal));
	const int nCopy = nComponents < 4 ? nComponents : 4;
	int nCursor = 0;
	for (int i = 0; i < nCount; ++i)
	{
		const int nRecord = GetFaceVertexDataIndex(pCorners[i]);
		const int nSamples = GetSubdivisionBlockValueCount(m_FaceVertexData.GetSubdivisionLevel(nRecord));
		if (nSamples == 0)
		{
			if (nRecord >= 0 && nRecord < nRecords)
				memcpy(&out[nCursor].x, static_cast<const float*>(pData) + size_t(nRecord) * size_t(nComponents), sizeof(float) * size_t(nCopy));
			++nCursor;
			continue;
		}
		// The result is not needed: a corner that cannot be evaluated keeps the zeros set above,
		// and the cursor still moves by its full sample count so that later corners stay in place.
		EvaluateSubdividedCornerStream(pCorners[i], id, bApplyBindings, &out[nCursor].x, nTotal - nCursor);
		nCursor += nSamples;
	}
	return true;
}

// Without subdivision data, entry r belongs to record r. With it, the entries follow m_Owners and
// a subdivided corner takes several, so a record index can no longer be used as an index into out.
bool CPolygonMesh::GetFaceVertexStreamValues(PolygonMeshStreamId_t id, bool bApplyBindings, CUtlVector<Vector4D>& out) const
{
	if (HasSubdivisionData())
		return GatherFaceVertexStreamValues(m_FaceVertexData.m_Owners.Base(), m_FaceVertexData.m_Owners.Count(), id, bApplyBindings, out);
	out.RemoveAll();
	void* pData = nullptr;
	int nComponents = 0;
	if (!m_FaceVertexData.GetStreamData(&pData, &nComponents, id) || !pData)
		return false;
	const int nRecords = m_FaceVertexData.GetElementCount();
	out.SetCount(nRecords);
	memset(static_cast<void*>(out.Base()), 0, sizeof(Vector4D) * size_t(nRecords));
	const int nCopy = nComponents < 4 ? nComponents : 4;
	for (int r = 0; r < nRecords; ++r)
		memcpy(&out[r].x, static_cast<const float*>(pData) + size_t(r) * size_t(nComponents), sizeof(float) * size_t(nCopy));
	return true;
}

// The face's level must already be set, as the number of values per corner is taken from it.
void CPolygonMesh::InitFaceSubdivisionSamples(const FaceHandle_t& hFace)
{
	PolygonMeshHandleList_t corners;
	if (!GetFaceHalfEdges(hFace, corners) || corners.Count() == 0)
		return;
	CUtlVector<Vector4D> values;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(nType, nSlot);
			// Only a stream bound to a subdivision stream has samples to start; the others keep their values.
			if (!IsSlotUsed(m_FaceVertexData, nType, nSlot) || m_FaceVertexData.GetBoundSubdivisionStream(id) == POLYGONMESH_INVALID_STREAM)
				continue;
			// The word travels in the x lane with its bits unchanged.
			if (nType == POLYGONMESH_DATA_INT)
			{
				// Ints are not blended: every sample of a subdivided corner starts as the corner's value.
				const int* pInts = m_FaceVertexData.GetStreamValues<int>(id);
				values.RemoveAll();
				for (const HalfEdgeHandle_t& h : corners)
				{
					const int nRecord = GetFaceVertexDataIndex(h);
					int nValue = nRecord >= 0 && nRecord < m_FaceVertexData.GetElementCount() ? pInts[nRecord] : 0;
					Vector4D word(0, 0, 0, 0);
					memcpy(&word.x, &nValue, sizeof(int));
					const int nSamples = GetSubdivisionBlockValueCount(m_FaceVertexData.GetSubdivisionLevel(nRecord));
					for (int s = 0; s < (nSamples > 0 ? nSamples : 1); ++s)
						values.AddToTail(word);
				}
			}
			else if (!GatherFaceVertexStreamValues(corners.Base(), corners.Count(), id, false, values))
				continue;
			// Float values were gathered with bindings off, because the bound samples are what is
			// being filled here: with bindings on, their present content would be read back
			// instead of the blended corner values. The corner list is the same one the values
			// were gathered from, so both agree in order and count.
			SetFaceVertexStreamDataForCorners(corners.Base(), corners.Count(), id, values.Count(), values.Base(), 4);
		}
	}
}
