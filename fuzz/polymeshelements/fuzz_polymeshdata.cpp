// A keyvalues2 "meshData" tree read into a polygon mesh, its topology checked, repaired as the mesh node's load
// repairs it, written back into a new element and read a second time: the second mesh must equal the first (values
// that are not finite are stored as zero). Unrepaired, a stored topology whose links disagree keeps half-edges that
// own no edge element, and no written form of that state reads back.
#include "../dmx/dmxfuzzmodel.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <meshutils/polygonmesh.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Turns a failed check into an abort, which the fuzzer records as a crash; unlike assert, it also
// works in builds that define NDEBUG.
void Require(bool bCondition)
{
	if (!bCondition)
		std::abort();
}

// Equal as the writer stores them: a value with a component that is not finite reads back as zero.
bool ValuesEqual(const float* a, const float* b, int nComponents, bool bInt)
{
	// Integer streams arrive through float pointers too, so they are compared as raw bits: -1 is
	// 0xFFFFFFFF, which read as a float is a NaN and would wrongly be expected back as zero.
	if (bInt)
		return std::memcmp(a, b, sizeof(float) * size_t(nComponents)) == 0;
	// One bad component zeroes the whole value, so all of them are looked at before any is
	// compared: (1, NaN, 3) must read back as (0, 0, 0).
	bool bFinite = true;
	for (int c = 0; c < nComponents; ++c)
		bFinite = bFinite && std::isfinite(a[c]);
	for (int c = 0; c < nComponents; ++c)
	{
		const float expected = bFinite ? a[c] : 0.0f;
		if (std::memcmp(&expected, &b[c], sizeof(float)) != 0)
			return false;
	}
	return true;
}

// Names and semantic indices are compared only for entries in use, so leftovers in a free entry
// cannot fail the check. nStandard says how many leading standard ids to compare, as the
// subdivision table is checked for just two.
void RequireTablesEqual(const PolygonMeshStreamTable_t& a, const PolygonMeshStreamTable_t& b, int nStandard)
{
	for (int e = 0; e < POLYGONMESH_STREAM_ENTRIES; ++e)
	{
		Require(a.m_Info[e].m_bInUse == b.m_Info[e].m_bInUse);
		if (!a.m_Info[e].m_bInUse)
			continue;
		Require(!std::strcmp(a.m_Names[e].Get(), b.m_Names[e].Get()));
		Require(a.m_Info[e].m_nSemanticIndex == b.m_Info[e].m_nSemanticIndex);
	}
	for (int k = 0; k < nStandard; ++k)
		Require(a.m_StandardIds[k] == b.m_StandardIds[k]);
}

void RequireDataEqual(const CPolygonMeshComponentData& a, const CPolygonMeshComponentData& b)
{
	// Equal counts come first because the loops below take their bound from a alone and index both
	// sides with it.
	Require(a.GetElementCount() == b.GetElementCount());
	RequireTablesEqual(a.GetStreamTable(), b.GetStreamTable(), POLYGONMESH_STANDARD_ATTRIBUTE_COUNT);
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
	{
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
		{
			const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(t, s);
			void* pA = nullptr;
			void* pB = nullptr;
			int nComponents = 0;
			const bool bA = a.GetStreamData(&pA, &nComponents, id);
			// Both sides must agree on whether the stream exists; after that bA alone decides
			// whether the two pointers are read.
			Require(bA == b.GetStreamData(&pB, nullptr, id));
			for (int i = 0; bA && i < a.GetElementCount(); ++i)
			{
				// Values are packed by component, so element 2 of a three-component stream starts
				// at float 6.
				Require(ValuesEqual(static_cast<const float*>(pA) + i * nComponents, static_cast<const float*>(pB) + i * nComponents,
					nComponents, t == POLYGONMESH_DATA_INT));
			}
		}
	}
	if (!a.IsFaceVertexData())
		return;
	RequireTablesEqual(a.m_SubdivisionTable, b.m_SubdivisionTable, 2);
	for (int e = 0; e < a.GetElementCount(); ++e)
	{
		const int nLevel = a.GetSubdivisionLevel(e);
		Require(nLevel == b.GetSubdivisionLevel(e));
		// An element at level 0 skips the pool sets altogether.
		for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT && nLevel > 0; ++t)
		{
			const CPolygonMeshDataPoolSet* pA = a.GetPoolSet(t);
			const CPolygonMeshDataPoolSet* pB = b.GetPoolSet(t);
			// The value size is in bytes and a component takes four, so 12 bytes give 3
			// components.
			const int nComponents = pA->GetValueSize() / 4;
			for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			{
				Require(pA->m_bUsed[s] == pB->m_bUsed[s]);
				if (!pA->m_bUsed[s] || !pA->m_Blocks[s][e])
					continue;
				const float* pBlockA = static_cast<const float*>(pA->m_Blocks[s][e]);
				const float* pBlockB = static_cast<const float*>(pB->m_Blocks[s][e]);
				Require(pBlockB != nullptr);
				for (int j = 0; j < GetSubdivisionBlockValueCount(nLevel); ++j)
					Require(ValuesEqual(pBlockA + j * nComponents, pBlockB + j * nComponents, nComponents, t == POLYGONMESH_DATA_INT));
			}
		}
	}
}

// Topology is compared as exported index arrays, so a second mesh of the same shape with its
// components in another order fails.
void RequireMeshesEqual(const CPolygonMesh& a, const CPolygonMesh& b)
{
	CUtlVector<int> x[10];
	CUtlVector<int> y[10];
	a.ExportTopologyArrays(&x[0], &x[1], &x[2], &x[3], &x[4], &x[5], &x[6], &x[7], &x[8], &x[9]);
	b.ExportTopologyArrays(&y[0], &y[1], &y[2], &y[3], &y[4], &y[5], &y[6], &y[7], &y[8], &y[9]);
	for (int i = 0; i < 10; ++i)
	{
		Require(x[i].Count() == y[i].Count());
		// The count test keeps memcmp away from the base pointer of an empty vector, which may be
		// null.
		Require(x[i].Count() == 0 || std::memcmp(x[i].Base(), y[i].Base(), sizeof(int) * size_t(x[i].Count())) == 0);
	}
	Require(a.GetMaterialCount() == b.GetMaterialCount());
	for (int i = 0; i < a.GetMaterialCount(); ++i)
		Require(!std::strcmp(a.GetMaterialName(i), b.GetMaterialName(i)));
	RequireDataEqual(a.GetVertexData(), b.GetVertexData());
	RequireDataEqual(a.GetFaceVertexData(), b.GetFaceVertexData());
	RequireDataEqual(a.GetEdgeData(), b.GetEdgeData());
	RequireDataEqual(a.GetFaceData(), b.GetFaceData());
}

// The topology's own checks, run over everything the read produced (the answers depend on the input).
int CountValidComponents(const CPolygonMesh& mesh)
{
	int nValid = 0;
	PolygonMeshHandleList_t handles;
	mesh.m_Topology.GetAllFaces(handles);
	for (const FaceHandle_t& h : handles)
		nValid += mesh.m_Topology.IsFaceValid(h) ? 1 : 0;
	mesh.m_Topology.GetAllHalfEdges(handles);
	for (const HalfEdgeHandle_t& h : handles)
		nValid += mesh.m_Topology.IsEdgeValid(h) ? 1 : 0;
	return nValid;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	CFuzzDataModel model;
	CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
	buf.PutString("<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n");
	buf.Put(data, static_cast<int>(size));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr, CR_DELETE_NEW, &hRoot, DMX_READ_AS_IS))
		return 0;
	const CDmePolygonMesh* pStored = g_pDataModel->GetElement<CDmePolygonMesh>(hRoot);
	if (!pStored)
		return 0;

	CPolygonMesh first;
	pStored->CopyToPolygonMesh(&first);
	const int nValid = CountValidComponents(first);
	// Each face and half-edge adds at most one, so 2 faces and 6 half-edges can give no more than
	// 8. The count is taken before the repair so that the checks also meet damaged links.
	Require(nValid <= first.GetFaceCount() + first.GetHalfEdgeCount());
	first.RemoveInvalidComponents();

	CDmePolygonMesh* pWritten =
		g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
	// Input that does not parse or has another root type ends quietly above, but this element is
	// made by the harness itself, so a null here is a failure.
	Require(pWritten != nullptr);
	pWritten->CopyFromPolygonMesh(&first);
	CPolygonMesh second;
	pWritten->CopyToPolygonMesh(&second);
	// The order matters: ValuesEqual looks for values that are not finite in its first argument
	// only, so the mesh that was written goes first and the one read back second.
	RequireMeshesEqual(first, second);
	return 0;
}
