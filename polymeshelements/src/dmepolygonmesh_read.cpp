// Reading the element form back into a polygon mesh. The element comes from a map file, so every count is checked
// before it is used: topology arrays of one kind must agree in length, every stream must hold exactly one value per
// element, subdivision levels must lie in 0..5 and each patch stream must hold exactly the patch total. What does
// not fit is left out; a mesh whose data sets do not match its topology is left empty.
#include "polymeshelements_internal.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/datamodel.h>
#include <meshutils/polygonmesh.h>
#include <movieobjects/dmeelementcast.h>
#include <plinth0/logging.h>

#include <cstring>
#include <strings.h>

using namespace PolyMeshElements;

namespace
{
// Components of one kind the mesh's 22-bit handle index can name.
constexpr int MAX_COMPONENTS = 0x3FFFFF;

// The standard attribute a stream element names, or -1: by its standard name, else by semantic name and index.
// Names written by this library match a table text exactly, which a compare of interned texts finds; only other
// spellings go through the compare that ignores case.
int FindStandardAttribute(const CDmePolygonMeshDataStream& stream)
{
	const char* pszStandard = stream.m_StandardAttributeName.GetString();
	const char* pszSemantic = stream.m_SemanticName.GetString();
	if (*pszStandard)
	{
		const int nExact = FindStandardAttributeBySymbol(stream.m_StandardAttributeName.Get(), false, 0);
		if (nExact >= 0)
			return nExact;
	}
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT && *pszStandard; ++k)
	{
		if (!strcasecmp(pszStandard, GetPolygonMeshStandardAttribute(k)->m_pszStandardName))
			return k;
	}
	const int nExact = FindStandardAttributeBySymbol(stream.m_SemanticName.Get(), true, stream.m_nSemanticIndex.Get());
	if (nExact >= 0)
		return nExact;
	for (int k = 0; k < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++k)
	{
		const PolygonMeshStandardAttributeInfo_t* pInfo = GetPolygonMeshStandardAttribute(k);
		if (pInfo->m_nSemanticIndex == stream.m_nSemanticIndex.Get() && !strcasecmp(pszSemantic, pInfo->m_pszStreamName))
			return k;
	}
	return -1;
}

// The stream's value array when "data" is an array of the data type, else null.
template <class T>
const CUtlVector<T>* GetDataArray(const CDmAttribute* pData)
{
	if (!pData || pData->GetType() != CDmAttributeInfo<T>::ARRAY_TYPE)
		return nullptr;
	return &CDmArrayRef<T>(const_cast<CDmAttribute*>(pData)).Get();
}

int GetDataCount(const CDmAttribute* pData)
{
	return pData ? pData->GetArrayCount() : 0;
}

// Raw bytes of an array attribute of one of the five stream types (null otherwise).
const uint8* GetRawData(const CDmAttribute* pData, int nDataType)
{
	switch (nDataType)
	{
	case POLYGONMESH_DATA_FLOAT: return reinterpret_cast<const uint8*>(GetDataArray<float>(pData)->Base());
	case POLYGONMESH_DATA_VEC2: return reinterpret_cast<const uint8*>(GetDataArray<Vector2D>(pData)->Base());
	case POLYGONMESH_DATA_VEC3: return reinterpret_cast<const uint8*>(GetDataArray<Vector>(pData)->Base());
	case POLYGONMESH_DATA_VEC4: return reinterpret_cast<const uint8*>(GetDataArray<Vector4D>(pData)->Base());
	case POLYGONMESH_DATA_INT: return reinterpret_cast<const uint8*>(GetDataArray<int>(pData)->Base());
	default: return nullptr;
	}
}

bool ArraysAgree(std::initializer_list<const CDmArrayVar<int>*> arrays)
{
	const int n = (*arrays.begin())->Count();
	for (const CDmArrayVar<int>* pArray : arrays)
	{
		if (pArray->Count() != n)
			return false;
	}
	return n <= MAX_COMPONENTS;
}
} // namespace

namespace
{
// The streams of a data array declared and filled; the interleaved layout is left to the caller, which lays it out
// once after the last declaration (the mesh's load does so as it finishes each set).
void FillStreams(const CDmePolygonMeshDataArray& array, CPolygonMeshComponentData& data)
{
	const int n = array.m_nSize.Get() > 0 ? array.m_nSize.Get() : 0;
	data.SetRecordCount(n);
	const CUtlSymbolLarge dataSymbol = GetDataAttributeSymbol();
	PolygonMeshStreamTable_t& table = data.GetStreamTable();
	for (int i = 0; i < array.m_Streams.Count(); ++i)
	{
		const CDmePolygonMeshDataStream* pStream = array.m_Streams[i];
		const CDmAttribute* pData = pStream ? pStream->FindAttribute(dataSymbol) : nullptr;
		if (!pData)
			continue;
		if (pData->GetType() == AT_COLOR_ARRAY)
		{
			Warning("Color data not supported, attribute stream '%s' will be discarded\n", pStream->GetName());
			continue;
		}
		const int nType = ArrayTypeToDataType(pData->GetType());
		if (nType < 0 || GetDataCount(pData) != n)
			continue;

		const int nStandard = FindStandardAttribute(*pStream);
		const int nFlags =
			nStandard >= 0 ? GetPolygonMeshStandardAttribute(nStandard)->m_nDataStateFlags : pStream->m_nDataStateFlags.Get();
		const PolygonMeshStreamId_t id = table.AddStreamKeepingOffsets(nType, pStream->m_SemanticName.GetString(),
			pStream->m_nSemanticIndex.Get(), pStream->m_nVertexBufferLocation.Get(), nFlags, nullptr, nStandard);
		// The slot is filled from the stored values as it is put in use (the count was checked above).
		if (id == POLYGONMESH_INVALID_STREAM || !data.SetStreamUsedWithValues(id, n > 0 ? GetRawData(pData, nType) : nullptr))
			continue;
		data.BumpChangeCounters(nFlags);

		if (const CDmePolygonMeshSubdivisiondataBinding* pBinding = pStream->m_SubdivisionBinding.GetElement())
		{
			// The target names one of six slots of five data types; anything else names none.
			const int nTargetType = pBinding->m_nTargetDataType.Get() & 0xFF;
			const int nTargetSlot = pBinding->m_nTargetStreamIndex.Get() & 0xFF;
			const bool bTargetValid = nTargetType < POLYGONMESH_DATA_TYPE_COUNT && nTargetSlot < POLYGONMESH_STREAM_SLOTS;
			PolygonMeshStreamInfo_t& info = table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, GetStreamSlot(id))];
			info.m_nSubdivisionBindingKind = pBinding->m_nStreamSourceType.Get();
			info.m_nBindingTargetDataType = static_cast<uint8>(bTargetValid ? nTargetType : 0xFF);
			info.m_nBindingTargetSlot = static_cast<uint8>(bTargetValid ? nTargetSlot : 0xFF);
		}
	}
}
} // namespace

void CDmePolygonMeshDataArray::CopyTo(CPolygonMeshComponentData& data) const
{
	FillStreams(*this, data);
	data.GetStreamTable().UpdateInterleavedOffsets();
}

void CDmePolygonMeshSubdivisionData::CopyTo(CPolygonMeshComponentData& faceVertexData) const
{
	const int nCorners = faceVertexData.GetElementCount();
	if (m_SubdivisionLevels.Count() != nCorners || !faceVertexData.IsFaceVertexData())
		return;
	// Every level must be one the mesh knows, and the patch total must be countable.
	int64 nTotal = 0;
	for (int e = 0; e < nCorners; ++e)
	{
		const int nValues = GetPatchValueCount(m_SubdivisionLevels[e]);
		if (nValues < 0)
			return;
		nTotal += nValues;
	}
	if (nTotal > INT32_MAX)
		return;

	PolygonMeshStreamTable_t& table = faceVertexData.m_SubdivisionTable;
	const CUtlSymbolLarge dataSymbol = GetDataAttributeSymbol();
	// The stream each element fills: the one it declared, else (a refused repeat) the one its name and index find.
	CUtlVector<PolygonMeshStreamId_t> targets;
	targets.SetCount(m_Streams.Count());
	CUtlVector<PolygonMeshStreamId_t> declared; // the streams this read added, in declaration order
	for (int i = 0; i < m_Streams.Count(); ++i)
	{
		targets[i] = POLYGONMESH_INVALID_STREAM;
		const CDmePolygonMeshDataStream* pStream = m_Streams[i];
		const CDmAttribute* pData = pStream ? pStream->FindAttribute(dataSymbol) : nullptr;
		if (!pData)
			continue;
		int nType = ArrayTypeToDataType(pData->GetType());
		if (pData->GetType() == AT_COLOR_ARRAY)
			nType = POLYGONMESH_DATA_VEC4;
		if (nType < 0)
			continue;
		int nStandard = -1;
		int nFlags = pStream->m_nDataStateFlags.Get();
		for (int k = 0; k < SUBDIVISION_STANDARD_ATTRIBUTE_COUNT; ++k)
		{
			if (!strcasecmp(pStream->m_StandardAttributeName.GetString(), GetSubdivisionStandardAttribute(k).m_pszName))
			{
				nStandard = k;
				nFlags = GetSubdivisionStandardAttribute(k).m_nDataStateFlags;
				break;
			}
		}
		const PolygonMeshStreamId_t id = table.AddStreamKeepingOffsets(nType, pStream->m_SemanticName.GetString(),
			pStream->m_nSemanticIndex.Get(), 0, nFlags, nullptr, nStandard);
		if (id == POLYGONMESH_INVALID_STREAM)
		{
			targets[i] = table.FindStream(pStream->m_SemanticName.GetString(), pStream->m_nSemanticIndex.Get());
			continue;
		}
		targets[i] = id;
		declared.AddToTail(id);
	}
	table.UpdateInterleavedOffsets();

	// Only values of the stream's type and of the patch total's length are walked; color data declares its stream
	// but fills nothing.
	const auto fills = [&](int i) {
		const PolygonMeshStreamId_t id = targets[i];
		if (id == POLYGONMESH_INVALID_STREAM)
			return false;
		const CDmAttribute* pData = m_Streams[i]->FindAttribute(dataSymbol);
		const int nType = ArrayTypeToDataType(pData->GetType());
		return nType >= 0 && GetStreamDataType(id) == nType && GetDataCount(pData) == nTotal;
	};
	// A declared stream that no element fills stays in use without blocks (the mesh reads a missing block as zero
	// samples and writes it as zeros): its storage would otherwise come from the levels alone, which a damaged file
	// can ask for at a few KB a corner without holding a value. It is put in use after the levels are set, so that
	// setting a level allocates nothing for it.
	bool filled[POLYGONMESH_DATA_TYPE_COUNT][POLYGONMESH_STREAM_SLOTS] = {};
	for (int i = 0; i < m_Streams.Count(); ++i)
	{
		if (fills(i))
			filled[GetStreamDataType(targets[i])][GetStreamSlot(targets[i])] = true;
	}
	CUtlVector<PolygonMeshStreamId_t> unfilled;
	for (const PolygonMeshStreamId_t id : declared)
	{
		if (filled[GetStreamDataType(id)][GetStreamSlot(id)])
			faceVertexData.GetPoolSet(GetStreamDataType(id))->SetSlotUsed(GetStreamSlot(id), true);
		else
			unfilled.AddToTail(id);
	}

	for (int e = 0; e < nCorners; ++e)
	{
		const int nLevel = m_SubdivisionLevels[e];
		faceVertexData.SetSubdivisionLevel(e, nLevel);
		if (nLevel > 0)
		{
			for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
				faceVertexData.GetPoolSet(t)->SetElementLevel(e, nLevel);
		}
	}
	for (const PolygonMeshStreamId_t id : unfilled)
		faceVertexData.GetPoolSet(GetStreamDataType(id))->SetSlotUsed(GetStreamSlot(id), true);

	// Elements fill their streams in list order, so of repeats of a name and index the last one that fits wins.
	for (int i = 0; i < m_Streams.Count(); ++i)
	{
		if (!fills(i))
			continue;
		const PolygonMeshStreamId_t id = targets[i];
		const CDmAttribute* pData = m_Streams[i]->FindAttribute(dataSymbol);
		const int nType = GetStreamDataType(id);
		CPolygonMeshDataPoolSet& pools = *faceVertexData.GetPoolSet(nType);
		const int nSlot = GetStreamSlot(id);
		const int nValueSize = pools.GetValueSize();
		const uint8* pSource = GetRawData(pData, nType);
		int64 nOffset = 0;
		for (int e = 0; e < nCorners; ++e)
		{
			const int nValues = GetPatchValueCount(m_SubdivisionLevels[e]);
			void* pBlock = pools.m_bUsed[nSlot] ? pools.m_Blocks[nSlot][e] : nullptr;
			if (pBlock && nValues > 0 && pSource)
				std::memcpy(pBlock, pSource + nOffset * nValueSize, size_t(nValues) * size_t(nValueSize));
			nOffset += nValues;
		}
		pools.m_bChanged[nSlot] = 1;
		const PolygonMeshStreamInfo_t* pInfo = table.GetEntry(id);
		faceVertexData.BumpChangeCounters(pInfo ? pInfo->m_nDataStateFlags : 0);
	}
}

void CDmePolygonMesh::CopyToPolygonMesh(CPolygonMesh* pMesh) const
{
	if (!pMesh)
		return;
	pMesh->Clear();

	const bool bTopologyAgrees = ArraysAgree({&m_VertexEdgeIndices, &m_VertexDataIndices}) &&
		ArraysAgree({&m_EdgeVertexIndices, &m_EdgeOppositeIndices, &m_EdgeNextIndices, &m_EdgeFaceIndices,
			&m_EdgeDataIndices, &m_EdgeVertexDataIndices}) &&
		ArraysAgree({&m_FaceEdgeIndices, &m_FaceDataIndices});
	if (bTopologyAgrees)
	{
		pMesh->SetTopologyFromIndexArrays(m_VertexEdgeIndices.Get(), m_VertexDataIndices.Get(), m_EdgeVertexIndices.Get(),
			m_EdgeOppositeIndices.Get(), m_EdgeNextIndices.Get(), m_EdgeFaceIndices.Get(), m_EdgeDataIndices.Get(),
			m_EdgeVertexDataIndices.Get(), m_FaceEdgeIndices.Get(), m_FaceDataIndices.Get());
	}

	// A data array whose size cannot match the topology fails the install below whatever it holds; it is not read,
	// so a huge stored size allocates nothing.
	const int nHalfEdges = pMesh->GetHalfEdgeCount();
	const CDmePolygonMeshDataArray* arrays[4] = {
		m_VertexData.GetElement(), m_FaceVertexData.GetElement(), m_EdgeData.GetElement(), m_FaceData.GetElement()};
	const int expected[4] = {pMesh->GetVertexCount(), nHalfEdges, nHalfEdges / 2, pMesh->GetFaceCount()};
	bool bSizesMatch = true;
	for (int k = 0; k < 4; ++k)
	{
		const int nSize = arrays[k] ? arrays[k]->m_nSize.Get() : 0;
		bSizesMatch = bSizesMatch && (nSize > 0 ? nSize : 0) == expected[k];
	}

	if (bSizesMatch)
	{
		// The mesh's own sets are filled as new sets would be and then handed over, without sets made for the
		// load alone. Their counts match the topology (the sizes were checked above), so the hand-over only claims
		// the data indices.
		CPolygonMeshComponentData* sets[4] = {
			&pMesh->GetVertexData(), &pMesh->GetFaceVertexData(), &pMesh->GetEdgeData(), &pMesh->GetFaceData()};
		uint64 counters[4][4];
		for (int k = 0; k < 4; ++k)
		{
			for (int i = 0; i < 4; ++i)
				counters[k][i] = sets[k]->GetChangeCounter(i);
			sets[k]->BeginLoadInPlace();
			if (arrays[k])
				FillStreams(*arrays[k], *sets[k]);
			else
				sets[k]->SetRecordCount(0);
		}
		if (const CDmePolygonMeshSubdivisionData* pSubdivision = m_SubdivisionData.GetElement())
			pSubdivision->CopyTo(*sets[1]);
		for (int k = 0; k < 4; ++k)
			sets[k]->FinishLoadInPlace(counters[k]);
		if (!pMesh->TakeDataArraysFromLoaded(*sets[0], *sets[1], *sets[2], *sets[3]))
			pMesh->Clear();
	}
	else
	{
		pMesh->Clear();
	}

	CUtlVector<const char*> names;
	names.SetCount(m_Materials.Count());
	for (int i = 0; i < m_Materials.Count(); ++i)
	{
		const CUtlSymbolLarge name = m_Materials[i];
		names[i] = name.IsValid() ? name.String() : "";
	}
	pMesh->FindOrAddMaterials(names.Base(), names.Count(), nullptr);
}
