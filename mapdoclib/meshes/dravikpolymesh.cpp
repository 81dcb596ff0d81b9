// The editor mesh's life cycle, the standard streams every editor mesh carries and its whole-mesh queries.
#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include "meshfaceboundsindex.h"

#include <mathlib/matrix3x4.h>
#include <meshutils/polymeshraytracedata.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolmaterials.h>

#include <cstring>

namespace
{
// Subdivision bindings: kind 0 takes the values of a subdivision stream, kinds 1-3 evaluate the subdivided surface.
constexpr int32 SUBDIVISION_BINDING_FROM_STREAM = 0;
constexpr int32 SUBDIVISION_BINDING_POSITION = 1;
constexpr int32 SUBDIVISION_BINDING_NORMAL = 2;
constexpr int32 SUBDIVISION_BINDING_TANGENT = 3;

constexpr float EMPTY_BOX_EXTENT = 3.4028235e38f;

void SetBinding(CPolygonMeshComponentData& data, PolygonMeshStreamId_t id, int32 nKind, PolygonMeshStreamId_t bound)
{
	if (id == POLYGONMESH_INVALID_STREAM || !data.IsStreamUsed(id))
		return;
	PolygonMeshStreamInfo_t& info =
	    data.m_Table.m_Info[PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(id), GetStreamSlot(id))];
	info.m_nSubdivisionBindingKind = nKind;
	info.m_nBindingTargetDataType = bound == POLYGONMESH_INVALID_STREAM ? 0xFF : uint8(GetStreamDataType(bound));
	info.m_nBindingTargetSlot = bound == POLYGONMESH_INVALID_STREAM ? 0xFF : uint8(GetStreamSlot(bound));
}

void GrowBox(const Vector& p, Vector& mins, Vector& maxs)
{
	for (int i = 0; i < 3; ++i)
	{
		mins[i] = p[i] < mins[i] ? p[i] : mins[i];
		maxs[i] = p[i] > maxs[i] ? p[i] : maxs[i];
	}
}

bool IsValidBox(const Vector& mins, const Vector& maxs)
{
	return mins.x <= maxs.x && mins.y <= maxs.y && mins.z <= maxs.z;
}

// The ASCII case-blind equality of the table's own name search.
bool NamesEqualIgnoringCase(const char* pa, const char* pb)
{
	for (;; ++pa, ++pb)
	{
		const char ca = Z_ToLowerAscii(*pa);
		if (ca != Z_ToLowerAscii(*pb))
			return false;
		if (!ca)
			return true;
	}
}

// Calls fn(nEntry) for each entry in use, in entry order. A data type without streams, most of them in a new mesh, is
// passed over as a whole.
template <class Fn>
void ForEachEntryInUse(const PolygonMeshStreamTable_t& table, Fn&& fn)
{
	static_assert(POLYGONMESH_STREAM_SLOTS == 6);
	for (int nFirst = 0; nFirst < POLYGONMESH_STREAM_ENTRIES; nFirst += POLYGONMESH_STREAM_SLOTS)
	{
		const PolygonMeshStreamInfo_t* pInfo = &table.m_Info[nFirst];
		if ((pInfo[0].m_bInUse | pInfo[1].m_bInUse | pInfo[2].m_bInUse | pInfo[3].m_bInUse | pInfo[4].m_bInUse |
		     pInfo[5].m_bInUse) == 0)
			continue;
		for (int nEntry = nFirst; nEntry < nFirst + POLYGONMESH_STREAM_SLOTS; ++nEntry)
		{
			if (table.m_Info[nEntry].m_bInUse)
				fn(nEntry);
		}
	}
}

// Declares a standard stream in the first free slot of its type, as the table's own declaration does once the name is
// known to be free (no default, location 0, the attribute's flags); none when the type's six slots are taken.
PolygonMeshStreamId_t DeclareStandardStream(PolygonMeshStreamTable_t& table, int nDataType,
                                            const PolygonMeshStandardAttributeInfo_t& attribute)
{
	int nSlot = 0;
	while (nSlot < POLYGONMESH_STREAM_SLOTS && table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nDataType, nSlot)].m_bInUse)
		++nSlot;
	if (nSlot == POLYGONMESH_STREAM_SLOTS)
		return POLYGONMESH_INVALID_STREAM;
	const int nEntry = PolygonMeshStreamTable_t::EntryIndex(nDataType, nSlot);
	PolygonMeshStreamInfo_t& info = table.m_Info[nEntry];
	info = PolygonMeshStreamInfo_t{};
	info.m_bInUse = 1;
	info.m_nSemanticIndex = static_cast<uint8>(attribute.m_nSemanticIndex);
	info.m_nDataStateFlags = attribute.m_nDataStateFlags;
	table.m_Names[nEntry].Set(attribute.m_pszStreamName);
	++table.m_nRevision;
	return MakePolygonMeshStreamId(nDataType, nSlot);
}

struct StandardStream_t
{
	int m_nDataType;
	int m_nStandardAttribute;
};
constexpr int MAX_STANDARD_STREAM_RUN = 8;

// EnsureStandardStream for each stream of a run in turn: the same declarations, slots, ids, revisions and values. A
// stream of the attribute's name (ignoring case) and semantic index that the table holds already keeps the
// declaration out, as it keeps out AddStream's. The run's names differ from one another, so only the entries held
// before the run can be such a stream: one search of the table stands for one per declaration, and the interleaved
// layout is made once after the last.
void EnsureStandardStreamRun(CPolygonMeshComponentData& data, const StandardStream_t* pStreams, int nCount)
{
	PolygonMeshStreamTable_t& table = data.m_Table;
	const PolygonMeshStandardAttributeInfo_t* pAttributes[MAX_STANDARD_STREAM_RUN] = {};
	bool bToDeclare[MAX_STANDARD_STREAM_RUN] = {};
	bool bAnyToDeclare = false;
	for (int i = 0; i < nCount; ++i)
	{
		const int nStandard = pStreams[i].m_nStandardAttribute;
		pAttributes[i] = GetPolygonMeshStandardAttribute(nStandard);
		bToDeclare[i] = pAttributes[i] && table.m_StandardIds[nStandard] == POLYGONMESH_INVALID_STREAM;
		bAnyToDeclare = bAnyToDeclare || bToDeclare[i];
	}
	if (bAnyToDeclare)
	{
		ForEachEntryInUse(table, [&](int nEntry) {
			const uint8 nSemantic = table.m_Info[nEntry].m_nSemanticIndex;
			const char* pszName = table.m_Names[nEntry].Get();
			for (int i = 0; i < nCount; ++i)
			{
				if (bToDeclare[i] && nSemantic == pAttributes[i]->m_nSemanticIndex &&
				    NamesEqualIgnoringCase(pszName, pAttributes[i]->m_pszStreamName))
					bToDeclare[i] = false;
			}
		});
	}

	bool bDeclared = false;
	for (int i = 0; i < nCount; ++i)
	{
		if (!pAttributes[i])
			continue;
		const int nStandard = pStreams[i].m_nStandardAttribute;
		PolygonMeshStreamId_t id = table.m_StandardIds[nStandard];
		if (bToDeclare[i] && id == POLYGONMESH_INVALID_STREAM)
		{
			id = DeclareStandardStream(table, pStreams[i].m_nDataType, *pAttributes[i]);
			table.m_StandardIds[nStandard] = id;
			bDeclared = bDeclared || id != POLYGONMESH_INVALID_STREAM;
		}
		if (id != POLYGONMESH_INVALID_STREAM && !data.IsStreamUsed(id))
			data.SetStreamUsed(id, true);
	}
	if (bDeclared)
		table.UpdateInterleavedOffsets();
}

// Gives the extra attributes' streams their own location and flags. One pass over the table's entries stands for a
// name search per row: each row still takes the first entry in use of its name and semantic index.
void ResetExtraAttributeStreamInfo(PolygonMeshStreamTable_t& table)
{
	const DravikExtraAttribute_t* pRows[DRAVIK_EXTRA_ATTRIBUTE_COUNT];
	char cRowFirst[DRAVIK_EXTRA_ATTRIBUTE_COUNT];
	for (int nRow = 0; nRow < DRAVIK_EXTRA_ATTRIBUTE_COUNT; ++nRow)
	{
		pRows[nRow] = GetDravikExtraAttribute(nRow);
		cRowFirst[nRow] = Z_ToLowerAscii(pRows[nRow]->m_pszName[0]);
	}
	bool bFound[DRAVIK_EXTRA_ATTRIBUTE_COUNT] = {};
	ForEachEntryInUse(table, [&](int nEntry) {
		PolygonMeshStreamInfo_t& info = table.m_Info[nEntry];
		const char* pszName = table.m_Names[nEntry].Get();
		// The standard streams' names share no first letter with the rows': most entries stop here.
		const char cFirst = Z_ToLowerAscii(*pszName);
		for (int nRow = 0; nRow < DRAVIK_EXTRA_ATTRIBUTE_COUNT; ++nRow)
		{
			const DravikExtraAttribute_t* pRow = pRows[nRow];
			if (bFound[nRow] || cFirst != cRowFirst[nRow] || info.m_nSemanticIndex != pRow->m_nSemanticIndex ||
			    !NamesEqualIgnoringCase(pszName, pRow->m_pszName))
				continue;
			bFound[nRow] = true;
			info.m_nVertexBufferLocation = pRow->m_nVertexBufferLocation;
			info.m_nDataStateFlags = pRow->m_nDataStateFlags;
		}
	});
}
} // namespace

CDravikPolyMesh::CDravikPolyMesh() : m_pFaceBoundsCache(new CMeshFaceBoundsCache) {}

CDravikPolyMesh::~CDravikPolyMesh()
{
	delete m_pFaceBoundsCache;
	m_pFaceBoundsCache = nullptr;
	delete m_pRayTraceData;
	m_pRayTraceData = nullptr;
	// The handles give their references back to the resource system as they go.
	m_MaterialHandles.Purge();
}

void CDravikPolyMesh::CopyFrom(const CDravikPolyMesh& other)
{
	if (&other == this)
		return;
	RunDeferredRefresh();
	other.RunDeferredRefresh();
	CPolygonMesh::CopyFrom(other);
	m_vSubdivisionMins = other.m_vSubdivisionMins;
	m_vSubdivisionMaxs = other.m_vSubdivisionMaxs;
	m_OverrideMaterialName.Set(other.m_OverrideMaterialName.Get() ? other.m_OverrideMaterialName.Get() : "");
	m_bTextureAxisFitPending = other.m_bTextureAxisFitPending;
	RefreshMaterials(m_bLoadMaterials);
}

void CDravikPolyMesh::EnsureStandardStreams()
{
	static constexpr StandardStream_t s_PositionStream[] = {{POLYGONMESH_DATA_VEC3, PMSA_POSITION}};
	EnsureStandardStreamRun(m_VertexData, s_PositionStream, 1);

	static constexpr StandardStream_t s_CornerStreams[] = {
	    {POLYGONMESH_DATA_VEC3, PMSA_NORMAL}, {POLYGONMESH_DATA_VEC4, PMSA_TANGENT}, {POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD}};
	EnsureStandardStreamRun(m_FaceVertexData, s_CornerStreams, 3);

	static constexpr StandardStream_t s_EdgeStreams[] = {{POLYGONMESH_DATA_INT, PMSA_FLAGS}};
	EnsureStandardStreamRun(m_EdgeData, s_EdgeStreams, 1);

	// The lightmap bias is declared after the subdivision streams. A mesh without subdivision data has none to add, so
	// there it joins the face run: one layout pass for the whole face table.
	static constexpr StandardStream_t s_FaceStreams[] = {
	    {POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX}, {POLYGONMESH_DATA_VEC4, PMSA_TEXTUREAXISU},
	    {POLYGONMESH_DATA_VEC4, PMSA_TEXTUREAXISV}, {POLYGONMESH_DATA_VEC2, PMSA_TEXTURESCALE},
	    {POLYGONMESH_DATA_INT, PMSA_FLAGS},         {POLYGONMESH_DATA_INT, PMSA_LIGHTMAPSCALEBIAS}};
	static constexpr int nFaceStreams = int(sizeof(s_FaceStreams) / sizeof(s_FaceStreams[0]));
	static_assert(nFaceStreams <= MAX_STANDARD_STREAM_RUN);
	const bool bSubdivided = HasSubdivisionData();
	EnsureStandardStreamRun(m_FaceData, s_FaceStreams, bSubdivided ? nFaceStreams - 1 : nFaceStreams);
	// Only the material index stream's own descriptor takes these flags: the declarations around it see nothing.
	const PolygonMeshStreamId_t materialId = m_FaceData.m_Table.GetStandardStream(PMSA_MATERIALINDEX);
	if (materialId != POLYGONMESH_INVALID_STREAM)
		m_FaceData.m_Table
		    .m_Info[PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(materialId), GetStreamSlot(materialId))]
		    .m_nDataStateFlags = 8;

	// Streams read from files may carry other locations and flags than the editor's own.
	ResetExtraAttributeStreamInfo(m_FaceVertexData.m_Table);

	if (bSubdivided)
	{
		EnsureSubdivisionStreams();
		EnsureStandardStreamRun(m_FaceData, &s_FaceStreams[nFaceStreams - 1], 1);
	}

	const PolygonMeshStreamId_t lightmapId = m_FaceData.m_Table.GetStandardStream(PMSA_LIGHTMAPSCALEBIAS);
	if (lightmapId != POLYGONMESH_INVALID_STREAM)
	{
		const int nSlot = GetStreamSlot(lightmapId);
		std::memset(
		    m_FaceData.m_Table.m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_INT, nSlot)].m_DefaultValue,
		    0, sizeof(PolygonMeshStreamInfo_t::m_DefaultValue));
		if (GetStreamDataType(lightmapId) == POLYGONMESH_DATA_INT)
			m_FaceData.m_Ints.m_Default[nSlot] = 0;
	}
}

void CDravikPolyMesh::EnsureSubdivisionStreams()
{
	CPolygonMeshComponentData& data = m_FaceVertexData;
	if (data.m_SubdivisionTable.FindStream("displacement", 0) == POLYGONMESH_INVALID_STREAM)
	{
		PolygonMeshStreamId_t id = POLYGONMESH_INVALID_STREAM;
		AddSubdivisionStream(data, &id, POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 3, nullptr, 0);
		if (id != POLYGONMESH_INVALID_STREAM)
			EnableSubdivisionSamples(data, id, true);
	}
	if (data.m_SubdivisionTable.FindStream("texcoord", 0) == POLYGONMESH_INVALID_STREAM)
	{
		PolygonMeshStreamId_t id = POLYGONMESH_INVALID_STREAM;
		AddSubdivisionStream(data, &id, POLYGONMESH_DATA_VEC2, "texcoord", 0, 0, 1, nullptr, 1);
		if (id != POLYGONMESH_INVALID_STREAM)
		{
			EnableSubdivisionSamples(data, id, true);
			PolygonMeshHandleList_t faces;
			faces.EnsureCapacity(m_FaceData.GetElementCount());
			for (const ComponentHandleWithListPointer_t& hFace : m_FaceData.m_Owners)
			{
				if (m_Topology.IsFaceHandleValid(hFace))
					faces.AddToTail(hFace);
			}
			ComputeSubdivisionTextureCoordinates(faces.Base(), faces.Count());
		}
	}
	SetUpSubdivisionBindings();
	for (int nRow = 0; nRow < DRAVIK_EXTRA_ATTRIBUTE_COUNT; ++nRow)
	{
		const DravikExtraAttribute_t* pRow = GetDravikExtraAttribute(nRow);
		if (data.FindStream(pRow->m_pszName, 0) != POLYGONMESH_INVALID_STREAM)
			AddExtraAttributeStream(nullptr, nRow, true);
	}
}

void CDravikPolyMesh::SetUpSubdivisionBindings()
{
	const PolygonMeshStreamTable_t& subdivision = m_FaceVertexData.m_SubdivisionTable;
	if (subdivision.FindStream("displacement", 0) == POLYGONMESH_INVALID_STREAM)
		return;
	SetBinding(m_VertexData, m_VertexData.m_Table.GetStandardStream(PMSA_POSITION), SUBDIVISION_BINDING_POSITION,
	           POLYGONMESH_INVALID_STREAM);
	SetBinding(m_FaceVertexData, m_FaceVertexData.m_Table.GetStandardStream(PMSA_NORMAL), SUBDIVISION_BINDING_NORMAL,
	           POLYGONMESH_INVALID_STREAM);
	SetBinding(m_FaceVertexData, m_FaceVertexData.m_Table.GetStandardStream(PMSA_TANGENT), SUBDIVISION_BINDING_TANGENT,
	           POLYGONMESH_INVALID_STREAM);
	const PolygonMeshStreamId_t subdivisionTexcoord = subdivision.FindStream("texcoord", 0);
	if (subdivisionTexcoord != POLYGONMESH_INVALID_STREAM)
		SetBinding(m_FaceVertexData, m_FaceVertexData.FindStream("texcoord", 0), SUBDIVISION_BINDING_FROM_STREAM,
		           subdivisionTexcoord);
}

void CDravikPolyMesh::GetBounds(Vector* pMins, Vector* pMaxs, Vector* pTransformedMins, Vector* pTransformedMaxs,
                                const matrix3x4_t* pTransform) const
{
	const Vector* pPositions =
	    m_VertexData.GetStreamValues<Vector>(m_VertexData.m_Table.GetStandardStream(PMSA_POSITION));
	const int nPositions = m_VertexData.GetElementCount();
	if (!pPositions || nPositions < 1)
	{
		for (Vector* pOut : {pMins, pMaxs, pTransformedMins, pTransformedMaxs})
		{
			if (pOut)
				*pOut = Vector(0.0f, 0.0f, 0.0f);
		}
		return;
	}

	Vector mins, maxs;
	GetSubdivisionBounds(mins, maxs);
	Vector transformedMins(EMPTY_BOX_EXTENT, EMPTY_BOX_EXTENT, EMPTY_BOX_EXTENT);
	Vector transformedMaxs(-EMPTY_BOX_EXTENT, -EMPTY_BOX_EXTENT, -EMPTY_BOX_EXTENT);
	if (pTransform)
	{
		if (IsValidBox(mins, maxs))
		{
			TransformAABB(*pTransform, mins, maxs, transformedMins, transformedMaxs);
		}
		else
		{
			transformedMins = transformedMaxs = Matrix3x4TransformPoint(*pTransform, pPositions[0]);
		}
	}
	for (int i = 0; i < nPositions; ++i)
	{
		GrowBox(pPositions[i], mins, maxs);
		if (pTransform)
			GrowBox(Matrix3x4TransformPoint(*pTransform, pPositions[i]), transformedMins, transformedMaxs);
	}
	if (!pTransform)
	{
		transformedMins = mins;
		transformedMaxs = maxs;
	}
	if (pMins)
		*pMins = mins;
	if (pMaxs)
		*pMaxs = maxs;
	if (pTransformedMins)
		*pTransformedMins = transformedMins;
	if (pTransformedMaxs)
		*pTransformedMaxs = transformedMaxs;
}

bool CDravikPolyMesh::GetFaceCenter(const FaceHandle_t& hFace, const matrix3x4_t& transform, Vector& center) const
{
	const Vector* pPositions =
	    m_VertexData.GetStreamValues<Vector>(m_VertexData.m_Table.GetStandardStream(PMSA_POSITION));
	if (!pPositions || !m_Topology.IsFaceHandleValid(hFace))
		return false;
	const HalfEdgeHandle_t hFirst = m_Topology.GetFaceHalfEdge(hFace);
	Vector sum(0.0f, 0.0f, 0.0f);
	int nCount = 0;
	HalfEdgeHandle_t h = hFirst;
	// A damaged loop never takes more steps than there are half-edges.
	for (int nSteps = 0; m_Topology.IsHalfEdgeValid(h) && nSteps <= m_Topology.GetHalfEdgeCount(); ++nSteps)
	{
		const int nData = GetVertexDataIndex(m_Topology.GetHalfEdgeVertex(h));
		if (nData >= 0)
		{
			sum += pPositions[nData];
			++nCount;
		}
		h = m_Topology.GetHalfEdgeNext(h);
		if (h == hFirst)
			break;
	}
	if (nCount == 0)
		return false;
	center = Matrix3x4TransformPoint(transform, sum / float(nCount));
	return true;
}

int CDravikPolyMesh::GetSubdivisionSampleTotal() const
{
	PolygonMeshHandleList_t halfEdges;
	m_Topology.GetAllHalfEdges(halfEdges);
	int nTotal = 0;
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		const int nRecord = GetFaceVertexDataIndex(h);
		const int nLevel = nRecord >= 0 ? m_FaceVertexData.GetSubdivisionLevel(nRecord) : 0;
		nTotal += nLevel > 0 ? GetSubdivisionBlockValueCount(nLevel) : 1;
	}
	return nTotal;
}
