// Writing a polygon mesh into its element form: the topology as record positions, every stream in use as a stream
// element, the subdivision patches one corner after the other. Values that are not finite are stored as zero.
#include "polymeshelements_internal.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/datamodel.h>
#include <meshutils/polygonmesh.h>
#include <movieobjects/dmeelementcast.h>

#include <cmath>
#include <cstring>

using namespace PolyMeshElements;

namespace
{
bool IsFinite(float f)
{
	return std::isfinite(f);
}

// A vector with any component that is not finite becomes the zero vector; ints stay as they are.
template <class T>
void SanitizeValues(CUtlVector<T>& values)
{
	if constexpr (std::is_same_v<T, int>)
		return;
	else
	{
		constexpr int nComponents = static_cast<int>(sizeof(T) / sizeof(float));
		for (T& value : values)
		{
			float* p = reinterpret_cast<float*>(&value);
			bool bFinite = true;
			for (int c = 0; c < nComponents; ++c)
				bFinite = bFinite && IsFinite(p[c]);
			if (!bFinite)
				std::memset(p, 0, sizeof(T));
		}
	}
}

// A float is not finite exactly when its exponent bits are all set; adding one to that exponent then carries into
// the sign bit. The test on the bits is plain integer work: eight floats at a time, in eight lanes of a fixed count,
// which the compiler turns into a few vector operations (a loop of unknown length it would leave one float a step).
template <class T>
bool AllFinite(const T* p, int nCount)
{
	if constexpr (std::is_same_v<T, int>)
		return true;
	else
	{
		constexpr size_t LANES = 8;
		const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(p);
		const size_t nFloats = size_t(nCount) * (sizeof(T) / sizeof(float));
		const auto notFinite = [pBytes](size_t i) {
			uint32 nBits;
			std::memcpy(&nBits, pBytes + i * sizeof(float), sizeof(nBits));
			return (nBits & 0x7F800000u) + 0x00800000u;
		};
		uint32 lanes[LANES] = {};
		size_t i = 0;
		for (; i + LANES <= nFloats; i += LANES)
		{
			for (size_t k = 0; k < LANES; ++k)
				lanes[k] |= notFinite(i + k);
		}
		uint32 nNotFinite = 0;
		for (; i < nFloats; ++i)
			nNotFinite |= notFinite(i);
		for (const uint32 nLane : lanes)
			nNotFinite |= nLane;
		return (nNotFinite & 0x80000000u) == 0;
	}
}

// Values of one data type (count values from p, one T each) into the "data" of a stream element the writer has just
// made, which has no "data" yet. Values that are all finite, as a mesh's nearly always are, go into the attribute in
// one copy; otherwise a copy is cleaned first.
void StoreTypedValues(CDmElement* pStream, int nDataType, const void* p, int nCount)
{
	CDmAttribute* pData = pStream->CreateAttribute(GetDataAttributeSymbol(), DataTypeToArrayType(nDataType));
	if (!pData)
		return;
	auto store = [&](auto tag) {
		using T = decltype(tag);
		const T* pValues = static_cast<const T*>(p);
		if (nCount <= 0 || (pValues && AllFinite(pValues, nCount)))
		{
			CDmArrayRef<T>(pData).CopyArray(pValues, nCount > 0 ? nCount : 0);
			return;
		}
		CUtlVector<T> values;
		values.SetCount(nCount);
		if (pValues)
			std::memcpy(static_cast<void*>(values.Base()), pValues, sizeof(T) * size_t(nCount));
		else
			std::memset(static_cast<void*>(values.Base()), 0, sizeof(T) * size_t(nCount));
		SanitizeValues(values);
		CDmArrayRef<T>(pData).SwapArray(values);
	};
	switch (nDataType)
	{
	case POLYGONMESH_DATA_FLOAT: store(float{}); break;
	case POLYGONMESH_DATA_VEC2: store(Vector2D{}); break;
	case POLYGONMESH_DATA_VEC3: store(Vector{}); break;
	case POLYGONMESH_DATA_VEC4: store(Vector4D{}); break;
	default: store(int{}); break;
	}
}

// The patches of one subdivision stream, one corner after the other, gathered straight into the array that becomes
// the stream's "data" (a corner without storage for this stream gives zeros), then cleaned of values that are not
// finite and handed over without a further copy.
void StorePatchValues(CDmElement* pStream, int nDataType, const CPolygonMeshDataPoolSet& pools, int nSlot,
	const CUtlVector<int>& levels, int64 nTotal)
{
	CDmAttribute* pData = pStream->CreateAttribute(GetDataAttributeSymbol(), DataTypeToArrayType(nDataType));
	if (!pData)
		return;
	auto store = [&](auto tag) {
		using T = decltype(tag);
		CUtlVector<T> values;
		values.SetCount(static_cast<int>(nTotal));
		T* pOut = values.Base();
		T* const pEnd = pOut + values.Count();
		const bool bSlotUsed = pools.m_bUsed[nSlot] != 0;
		const CUtlVector<void*>& blocks = pools.m_Blocks[nSlot];
		for (int e = 0; e < levels.Count(); ++e)
		{
			const int nValues = GetPatchValueCount(levels[e]);
			if (nValues <= 0 || nValues > pEnd - pOut)
				continue;
			const void* pBlock = bSlotUsed && e < blocks.Count() ? blocks[e] : nullptr;
			if (pBlock && CPolygonMeshDataPoolSet::GetBlockLevel(pBlock) == levels[e])
				std::memcpy(static_cast<void*>(pOut), pBlock, sizeof(T) * size_t(nValues));
			else
				std::memset(static_cast<void*>(pOut), 0, sizeof(T) * size_t(nValues));
			pOut += nValues;
		}
		SanitizeValues(values);
		CDmArrayRef<T>(pData).SwapArray(values);
	};
	switch (nDataType)
	{
	case POLYGONMESH_DATA_FLOAT: store(float{}); break;
	case POLYGONMESH_DATA_VEC2: store(Vector2D{}); break;
	case POLYGONMESH_DATA_VEC3: store(Vector{}); break;
	case POLYGONMESH_DATA_VEC4: store(Vector4D{}); break;
	default: store(int{}); break;
	}
}

// For every entry of the table, the first standard attribute whose stream it is, or -1: one pass over the standard
// ids serves every stream of the set.
void StandardsOfEntries(const PolygonMeshStreamTable_t& table, int (&standards)[POLYGONMESH_STREAM_ENTRIES])
{
	for (int& nStandard : standards)
		nStandard = -1;
	for (int k = POLYGONMESH_STANDARD_ATTRIBUTE_COUNT - 1; k >= 0; --k)
	{
		const PolygonMeshStreamId_t id = table.m_StandardIds[k];
		if (id == POLYGONMESH_INVALID_STREAM)
			continue;
		const int nType = GetStreamDataType(id);
		const int nSlot = GetStreamSlot(id);
		if (nType >= 0 && nType < POLYGONMESH_DATA_TYPE_COUNT && nSlot >= 0 && nSlot < POLYGONMESH_STREAM_SLOTS &&
			MakePolygonMeshStreamId(nType, nSlot) == id)
			standards[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)] = k;
	}
}

// The descriptor of a new stream element. Its attributes start at their defaults, and a write of an equal value
// changes nothing (the attribute stays unwritten), so only other values are set.
void SetStreamNames(CDmePolygonMeshDataStream* pStream, CUtlSymbolLarge standardName, CUtlSymbolLarge semanticName,
	int nSemanticIndex)
{
	if (standardName.IsValid())
		pStream->m_StandardAttributeName.Set(standardName);
	if (semanticName.IsValid())
		pStream->m_SemanticName.Set(semanticName);
	if (nSemanticIndex != 0)
		pStream->m_nSemanticIndex.Set(nSemanticIndex);
}

template <class E>
E* EnsureChild(CDmElement* pOwner, CDmElementVar<E>& child)
{
	if (!child.GetElement())
		child.Set(g_pDataModel->CreateElement(E::GetStaticTypeSymbol(), CUtlSymbolLarge(), pOwner->GetFileId(), nullptr));
	return child.GetElement();
}

bool IsSlotInUse(const PolygonMeshStreamTable_t& table, int nType, int nSlot)
{
	return table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)].m_bInUse != 0;
}
} // namespace

void CDmePolygonMeshDataArray::CopyFrom(const CPolygonMeshComponentData& data)
{
	m_Streams.RemoveAll();
	m_nSize.Set(data.GetElementCount());
	const PolygonMeshStreamTable_t& table = data.GetStreamTable();
	int standards[POLYGONMESH_STREAM_ENTRIES];
	StandardsOfEntries(table, standards);
	// The list is set once at the end: each insertion into an element array is a change of its own. A set holds at
	// most one stream per slot of each type, so the list fits on the stack.
	DmElementHandle_t streams[POLYGONMESH_STREAM_ENTRIES];
	int nStreams = 0;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(nType, nSlot);
			void* pValues = nullptr;
			if (!IsSlotInUse(table, nType, nSlot) || !data.GetStreamData(&pValues, nullptr, id))
				continue;
			const PolygonMeshStreamInfo_t& info = table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)];
			const StreamNameSymbols_t names = GetStreamNameSymbols(table.GetName(id), info.m_nSemanticIndex);
			CDmePolygonMeshDataStream* pStream = DmeCast<CDmePolygonMeshDataStream>(CreateStreamElement(this, names));
			if (!pStream)
				continue;
			streams[nStreams++] = pStream->GetHandle();
			SetStreamNames(pStream, GetStandardAttributeNameSymbol(standards[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)]), names.m_SemanticName,
				info.m_nSemanticIndex);
			if (info.m_nVertexBufferLocation != 0)
				pStream->m_nVertexBufferLocation.Set(info.m_nVertexBufferLocation);
			if (info.m_nDataStateFlags != 0)
				pStream->m_nDataStateFlags.Set(info.m_nDataStateFlags);
			const bool bNoBinding = info.m_nSubdivisionBindingKind == 0 && info.m_nBindingTargetDataType == 0xFF &&
				info.m_nBindingTargetSlot == 0xFF;
			if (!bNoBinding)
			{
				const DmElementHandle_t hBinding = g_pDataModel->CreateElement(
					CDmePolygonMeshSubdivisiondataBinding::GetStaticTypeSymbol(), GetSubdivisionBindingNameSymbol(),
					GetFileId(), nullptr);
				pStream->m_SubdivisionBinding.Set(hBinding);
				if (CDmePolygonMeshSubdivisiondataBinding* pBinding = pStream->m_SubdivisionBinding.GetElement())
				{
					pBinding->m_nTargetDataType.Set(info.m_nBindingTargetDataType);
					pBinding->m_nTargetStreamIndex.Set(info.m_nBindingTargetSlot);
					pBinding->m_nStreamSourceType.Set(info.m_nSubdivisionBindingKind);
				}
			}
			StoreTypedValues(pStream, nType, pValues, data.GetElementCount());
		}
	}
	if (nStreams > 0)
		m_Streams.CopyArray(streams, nStreams);
}

void CDmePolygonMeshSubdivisionData::CopyFrom(const CPolygonMeshComponentData& faceVertexData)
{
	const int nCorners = faceVertexData.GetElementCount();
	CUtlVector<int> levels;
	levels.SetCount(nCorners);
	int64 nTotal = 0;
	for (int e = 0; e < nCorners; ++e)
	{
		levels[e] = faceVertexData.GetSubdivisionLevel(e);
		nTotal += GetPatchValueCount(levels[e]);
	}
	m_SubdivisionLevels.SwapArray(levels);

	// The subdivision streams are appended to what the element holds: the writers of map files give each write a
	// fresh element, whose list starts empty. The list is part of the written form even when it stays empty.
	if (CDmAttribute* pStreams = m_Streams.GetAttribute())
		pStreams->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
	const PolygonMeshStreamTable_t& table = faceVertexData.m_SubdivisionTable;
	for (int nType = 0; nType < POLYGONMESH_DATA_TYPE_COUNT; ++nType)
	{
		const CPolygonMeshDataPoolSet* pPools = faceVertexData.GetPoolSet(nType);
		for (int nSlot = 0; nSlot < POLYGONMESH_STREAM_SLOTS; ++nSlot)
		{
			if (!pPools || !IsSlotInUse(table, nType, nSlot))
				continue;
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(nType, nSlot);
			const PolygonMeshStreamInfo_t& info = table.m_Info[PolygonMeshStreamTable_t::EntryIndex(nType, nSlot)];
			const StreamNameSymbols_t names = GetStreamNameSymbols(table.GetName(id), info.m_nSemanticIndex);
			CDmePolygonMeshDataStream* pStream = DmeCast<CDmePolygonMeshDataStream>(CreateStreamElement(this, names));
			if (!pStream)
				continue;
			m_Streams.AddToTail(pStream);
			int nStandard = -1;
			for (int k = 0; k < SUBDIVISION_STANDARD_ATTRIBUTE_COUNT; ++k)
			{
				if (table.m_StandardIds[k] == id)
					nStandard = k;
			}
			SetStreamNames(pStream, GetSubdivisionStandardNameSymbol(nStandard), names.m_SemanticName, info.m_nSemanticIndex);

			StorePatchValues(pStream, nType, *pPools, nSlot, m_SubdivisionLevels.Get(), nTotal);
		}
	}
}

void CDmePolygonMesh::CopyFromPolygonMesh(const CPolygonMesh* pMesh)
{
	if (!pMesh)
		return;
	CUtlVector<int> arrays[10];
	pMesh->ExportTopologyArrays(&arrays[0], &arrays[1], &arrays[2], &arrays[3], &arrays[4], &arrays[5], &arrays[6],
		&arrays[7], &arrays[8], &arrays[9]);
	CDmArrayVar<int>* targets[10] = {&m_VertexEdgeIndices, &m_VertexDataIndices, &m_EdgeVertexIndices,
		&m_EdgeOppositeIndices, &m_EdgeNextIndices, &m_EdgeFaceIndices, &m_EdgeDataIndices, &m_EdgeVertexDataIndices,
		&m_FaceEdgeIndices, &m_FaceDataIndices};
	for (int i = 0; i < 10; ++i)
		targets[i]->SwapArray(arrays[i]);

	CUtlVector<CUtlSymbolLarge> materials;
	materials.SetCount(pMesh->GetMaterialCount());
	for (int i = 0; i < materials.Count(); ++i)
	{
		const char* pszName = pMesh->GetMaterialName(i);
		materials[i] = GetMaterialNameSymbol(pszName ? pszName : "");
	}
	m_Materials.SwapArray(materials);

	EnsureChild(this, m_VertexData)->CopyFrom(pMesh->GetVertexData());
	EnsureChild(this, m_FaceVertexData)->CopyFrom(pMesh->GetFaceVertexData());
	EnsureChild(this, m_EdgeData)->CopyFrom(pMesh->GetEdgeData());
	EnsureChild(this, m_FaceData)->CopyFrom(pMesh->GetFaceData());
	EnsureChild(this, m_SubdivisionData)->CopyFrom(pMesh->GetFaceVertexData());
}
