// DMX bytes read with every movie element class installed, then put to work: an evaluation pass over every
// operator read, world placements of every scene node, operator gathering, clip queries and time bakes, mesh
// queries, and a save.
#include "../dmx/dmxfuzzmodel.h"

#include <movieobjects/dmeclip.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmefaceset.h>
#include <movieobjects/dmemesh.h>
#include <movieobjects/dmeoperator.h>
#include <movieobjects/dmevertexdata.h>

#include <mathlib/matrix3x4.h>

#include <cstdio>

namespace
{
// A checked downcast that uses the element system's own type symbols: the static_cast runs only
// once IsA has accepted T. A null element and an element of another type both give null, so
// callers need only test the result.
template <class T>
T* As(CDmElement* pElement)
{
	const CUtlSymbolLarge type = T::GetStaticTypeSymbol();
	return pElement && pElement->IsA(type) ? static_cast<T*>(pElement) : nullptr;
}

// Takes handles, not pointers, and looks each one up again in both passes. The operator pass comes
// first, so the queries below see the elements as that evaluation left them.
void Exercise(const CUtlVector<DmElementHandle_t>& handles)
{
	CUtlVector<IDmeOperator*> operators;
	for (DmElementHandle_t h : handles)
	{
		if (CDmeOperator* pOperator = CDmeOperator::FromElement(g_pDataModel->GetElement(h)))
			operators.AddToTail(pOperator);
	}
	g_pDmElementFramework->SetOperators(operators);
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	// The framework keeps its operator list between calls, so an empty one is set to leave it no
	// operators of this input.
	g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());

	for (DmElementHandle_t h : handles)
	{
		CDmElement* pElement = g_pDataModel->GetElement(h);
		if (!pElement)
			continue;
		// The type tests below are independent ifs, not an else chain, so an element goes through
		// every block whose class it matches.
		if (CDmeDag* pDag = As<CDmeDag>(pElement))
		{
			matrix3x4_t world;
			pDag->GetWorldMatrix(world);
			CUtlVector<CDmeOperator*> gathered;
			pDag->GatherOperators(gathered);
		}
		if (CDmeOperator* pOperator = CDmeOperator::FromElement(pElement))
		{
			CUtlVector<CDmeOperator*> inputs;
			pOperator->GatherInputOperators(inputs);
		}
		CUtlVector<CDmeOperator*> forElement;
		GatherOperatorsForElement(pElement, forElement);
		if (CDmeClip* pClip = As<CDmeClip>(pElement))
		{
			CUtlVector<CDmeClip*> clips;
			pClip->FindClipsAtTime(DMECLIP_ANY, DmeTime_t(0), 0, clips);
			pClip->FindClipsIntersectingTime(DMECLIP_ANY, DmeTime_t(-100000), DmeTime_t(100000), 0, clips);
			pClip->FindClipsWithinTime(DMECLIP_ANY, DmeTime_t(-100000), DmeTime_t(100000), 0, clips);
			// The bakes change the clip, so they follow this clip's queries. The offset is set to
			// 20 first, which gives the second bake a nonzero offset to work on.
			pClip->BakeTimeScale(true);
			pClip->SetTimeOffset(DmeTime_t(20));
			pClip->BakeTimeOffset(true);
		}
		if (CDmeMesh* pMesh = As<CDmeMesh>(pElement))
		{
			Vec3D<float> a, b;
			float radius = 0.0f;
			pMesh->GetBoundingBox(a, b);
			pMesh->GetBoundingSphere(a, radius);
			pMesh->FindDeltaStateIndex("a_b", true);
			for (int f = 0; f < pMesh->FaceSetCount(); ++f)
			{
				const CDmeFaceSet* pFaces = pMesh->GetFaceSet(f);
				if (!pFaces)
					continue;
				CUtlVector<int> triangles;
				// Here first is the index where a polygon starts. With 4 vertices at 0 the next
				// start is 0 + 4 + 1 = 5, the extra 1 stepping over the entry that ends the
				// polygon; it also keeps the loop moving when the count is 0.
				for (int first = 0; first < pFaces->NumIndices() && first < 4096;)
				{
					pMesh->TriangulateFaceSetPolygon(pMesh->GetCurrentBaseState(), pFaces, first, triangles);
					first += pFaces->GetNextPolygonVertexCount(first) + 1;
				}
			}
		}
		if (CDmeVertexDataBase* pData = As<CDmeVertexDataBase>(pElement))
		{
			for (int f = 0; f < pData->FieldCount() && f < 64; ++f)
				pData->FindVertexIndicesFromDataIndex(f, 0);
			for (int i = 0; i < pData->FormatCount() && i < 64; ++i)
			{
				char name[64];
				pData->GetSemanticName(i, name, sizeof(name));
				pData->GetSemanticIndex(i);
			}
			pData->HasSkinningData();
		}
	}
}
} // namespace

// First byte: bit 0 text or binary, bits 1-2 the id conflict mode. The rest is the body after the header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The first byte is read as options and size - 1 is the body length, so an empty input has to
	// stop here.
	if (size < 1 || size > (1 << 18))
		return 0;
	CFuzzDataModel model;
	const bool bText = (data[0] & 1) == 0;
	CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
	buf.PutString(bText ? "<!-- dmx encoding keyvalues2 4 format model 22 -->\n"
						: "<!-- dmx encoding binary 9 format model 22 -->\n");
	if (!bText)
		buf.PutChar(0);
	buf.Put(data + 1, static_cast<int>(size - 1));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	// For example, a first byte of 5 has bit 0 set, so the body is read as binary, and (5 >> 1) &
	// 3 gives conflict mode 2.
	if (!g_pDmxFileIO->Unserialize(buf, nullptr, "model", nullptr, nullptr,
			static_cast<DmIdConflictMode_t>((data[0] >> 1) & 3), &hRoot, DMX_READ_AS_IS))
		return 0;
	// The handles are copied out before any work starts, so the walk over allocated elements is
	// finished by the time operators and bakes run.
	CUtlVector<DmElementHandle_t> handles;
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
		handles.AddToTail(h);
	Exercise(handles);
	// The root is looked up again because the work above came between; the save is keyvalues2 text
	// whichever encoding was read.
	if (g_pDataModel->GetElement(hRoot))
	{
		CUtlBuffer out(0, 0, CUtlBuffer::TEXT_BUFFER);
		g_pDmxFileIO->Serialize(out, "keyvalues2", "model", hRoot);
	}
	return 0;
}
