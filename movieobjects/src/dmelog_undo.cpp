// Undo records of the log's layer stack.
#include "dmelog_undo.h"

#include <datamodel/datamodel.h>

#include <cstdio>

namespace
{
// Handed over as a function, not a value: CDmeLogUndoHandle calls it in Assign, so the type symbol
// is looked up when a handle is checked, not when the record is built.
CUtlSymbolLarge LogTypeSymbol()
{
	return CDmeLog::GetStaticTypeSymbol();
}
// Lets a field hold an element of whatever type, as long as its handle resolves; ResolveLayer and
// CUndoLayerAdded::Redo test the type when the handle is used.
CUtlSymbolLarge AnyElementTypeSymbol()
{
	return CDmElement::GetStaticTypeSymbol();
}

// The element of a handle when it is a layer, else null.
CDmeLogLayer* ResolveLayer(DmElementHandle_t handle)
{
	CDmElement* pElement = g_pDataModel ? g_pDataModel->GetElement(handle) : nullptr;
	return pElement && pElement->IsA(CDmeLogLayer::GetStaticTypeSymbol()) ? static_cast<CDmeLogLayer*>(pElement)
																		  : nullptr;
}

CDmeLog* ResolveLog(DmElementHandle_t handle)
{
	CDmElement* pElement = g_pDataModel ? g_pDataModel->GetElement(handle) : nullptr;
	return pElement && pElement->IsA(CDmeLog::GetStaticTypeSymbol()) ? static_cast<CDmeLog*>(pElement) : nullptr;
}
} // namespace

// --- Handle fields ---------------------------------------------------------------------------------------------------

void CDmeLogUndoHandle::Assign(DmElementHandle_t handle)
{
	// Assigning the held handle again keeps the one reference already taken, as when a layer is
	// undone, redone and undone again.
	if (handle == m_hElement)
		return;
	Release();
	CDmElement* pElement = g_pDataModel->GetElement(handle);
	m_hElement = pElement && pElement->IsA(m_pType()) ? handle : DMELEMENT_HANDLE_INVALID;
	if (m_hElement != DMELEMENT_HANDLE_INVALID)
		AddElementReference(m_hElement, m_nKind);
}

void CDmeLogUndoHandle::Release()
{
	// The data model may be gone before the last record is. Resetting the handle below makes a
	// second Release, such as the destructor's, do nothing.
	if (m_hElement != DMELEMENT_HANDLE_INVALID && g_pDataModel)
		RemoveElementReference(m_hElement, m_nKind);
	m_hElement = DMELEMENT_HANDLE_INVALID;
}

// --- Adding a layer --------------------------------------------------------------------------------------------------

template <typename T>
CUndoLayerAdded<T>::CUndoLayerAdded(const char* pDesc, CDmeLog* pLog)
	: CUndoElement(pDesc), m_hLog(0, LogTypeSymbol), m_hLayer(2, AnyElementTypeSymbol)
{
	// Only the log is known here, since the layer does not exist yet; m_hLayer stays invalid until
	// the first Undo.
	m_hLog.Assign(pLog ? pLog->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

template <typename T>
CUndoLayerAdded<T>::~CUndoLayerAdded()
{
	// The record owns the layer it took off: the handle must resolve again for the destruction to find it.
	if (m_bUndone && g_pDataModel && m_hLayer.Get() != DMELEMENT_HANDLE_INVALID)
	{
		// Copied because Release resets the field. The record's own reference goes before the
		// element is deleted.
		const DmElementHandle_t hLayer = m_hLayer.Get();
		g_pDataModel->MarkHandleValid(hLayer);
		m_hLayer.Release();
		if (g_pDataModel->GetElement(hLayer))
			g_pDataModel->DeleteElement(hLayer, 0);
	}
}

template <typename T>
void CUndoLayerAdded<T>::Undo()
{
	m_bUndone = true;
	CDmeLog* pLog = ResolveLog(m_hLog.Get());
	if (!pLog)
		return;
	// Read before the removal, after which the top index would name the layer below.
	CDmeLogLayer* pTop = pLog->GetNumLayers() > 0 ? pLog->GetLayer(pLog->GetTopLayerIndex()) : nullptr;
	pLog->RemoveTopLayer();
	m_hLayer.Assign(pTop ? pTop->GetHandle() : DMELEMENT_HANDLE_INVALID);
	// Comes after Assign, which has to resolve the handle to check and reference it.
	if (m_hLayer.Get() != DMELEMENT_HANDLE_INVALID)
		g_pDataModel->MarkHandleInvalid(m_hLayer.Get());
}

template <typename T>
void CUndoLayerAdded<T>::Redo()
{
	m_bUndone = false;
	// Undo marked the handle invalid, so it must be made valid before GetElement below can find
	// the layer.
	if (m_hLayer.Get() != DMELEMENT_HANDLE_INVALID)
		g_pDataModel->MarkHandleValid(m_hLayer.Get());
	CDmeLog* pLog = ResolveLog(m_hLog.Get());
	if (!pLog)
		return;
	CDmElement* pElement = g_pDataModel->GetElement(m_hLayer.Get());
	const bool bOfType = pElement && pElement->IsA(CDmeTypedLogLayer<T>::GetStaticTypeSymbol());
	pLog->AddLayer(bOfType ? static_cast<CDmeLogLayer*>(pElement) : nullptr);
}

template <typename T>
const char* CUndoLayerAdded<T>::GetDebugDesc()
{
	// One buffer per layer type, overwritten by the next call. The layer printed is the log's
	// current top, not the one held by the record.
	static char s_Text[512];
	CDmeLog* pLog = ResolveLog(m_hLog.Get());
	const int count = pLog ? pLog->GetNumLayers() : 0;
	if (count >= 1)
		snprintf(s_Text, sizeof(s_Text), "addlayer: log %p lc[%d], layer %p", static_cast<void*>(pLog), count,
			static_cast<void*>(pLog->GetLayer(count - 1)));
	else
		snprintf(s_Text, sizeof(s_Text), "addlayer: log %p lc[%d], layer NULL", static_cast<void*>(pLog), count);
	return s_Text;
}

// --- Flattening ------------------------------------------------------------------------------------------------------

CUndoFlattenLayers::CUndoFlattenLayers(const char* pDesc, CDmeLog* pLog, float threshold, int flags, int baseLayer)
	: CUndoElement(pDesc), m_hLog(0, LogTypeSymbol), m_flThreshold(threshold), m_nFlags(flags),
	  m_nBaseLayer(baseLayer), m_nLayerCount(pLog ? pLog->GetNumLayers() : 0)
{
	m_hLog.Assign(pLog ? pLog->GetHandle() : DMELEMENT_HANDLE_INVALID);
	// Needs m_hLog and the layer count in place, and has to run while the layers are still
	// separate.
	Save();
}

CUndoFlattenLayers::~CUndoFlattenLayers()
{
	delete m_pSnapshot;
	ReleaseSavedLayers();
}

void CUndoFlattenLayers::ReleaseSavedLayers()
{
	// Deleting a handle object also drops its reference on the layer.
	for (int i = m_SavedLayers.Count() - 1; i >= 0; --i)
		delete m_SavedLayers[i];
	m_SavedLayers.RemoveAll();
}

// Appends to m_SavedLayers without clearing it, so the list must be empty on entry, as it is in
// the constructor and after Undo. With 4 layers and base 1 it snapshots layer 1 and holds layers 2
// and 3.
void CUndoFlattenLayers::Save()
{
	const bool bUndo = g_pDataModel->IsUndoEnabled();
	g_pDataModel->SetUndoEnabled(false);
	CDmeLog* pLog = ResolveLog(m_hLog.Get());
	if (pLog && m_nBaseLayer < m_nLayerCount)
	{
		// A negative base has no snapshot; with -1 the loop below then holds the layers from 0 up.
		if (CDmeLogLayer* pBase = m_nBaseLayer >= 0 ? pLog->GetLayer(m_nBaseLayer) : nullptr)
		{
			delete m_pSnapshot;
			m_pSnapshot = pBase->CreateSampleData();
			m_bBaseLeftInfinite = pBase->IsLeftInfinite();
			m_bBaseRightInfinite = pBase->IsRightInfinite();
			const CDmAttribute* pBlock = pBase->FindAttribute("compressed");
			// An empty block stands for a base that was not compressed; Undo tests its length.
			m_BaseBlock = pBlock && pBlock->GetType() == AT_VOID ? pBlock->GetValue<CUtlBinaryBlock>() : CUtlBinaryBlock();
		}
		for (int i = m_nBaseLayer + 1; i < m_nLayerCount; ++i)
		{
			CDmeLogLayer* pLayer = pLog->GetLayer(i);
			auto* pHandle = new CDmeLogUndoHandle(2, AnyElementTypeSymbol);
			// A missing layer still takes a slot, so the count that Undo compares stays right.
			pHandle->Assign(pLayer ? pLayer->GetHandle() : DMELEMENT_HANDLE_INVALID);
			m_SavedLayers.AddToTail(pHandle);
		}
	}
	g_pDataModel->SetUndoEnabled(bUndo);
}

void CUndoFlattenLayers::Redo()
{
	// Undo gave away the snapshot and dropped the handles, so both are taken afresh before
	// flattening again.
	Save();
	if (CDmeLog* pLog = ResolveLog(m_hLog.Get()))
		pLog->FlattenLayers(m_flThreshold, m_nFlags, m_nBaseLayer);
}

void CUndoFlattenLayers::Undo()
{
	CDmeLog* pLog = ResolveLog(m_hLog.Get());
	const int count = pLog ? pLog->GetNumLayers() : 0;
	// The held layers plus those now in the log must add up to the original count: with 4 layers
	// and base 1, 2 held + 2 left = 4. If the stack has changed otherwise, nothing is put back.
	if (pLog && m_SavedLayers.Count() + count == m_nLayerCount && m_nBaseLayer < count)
	{
		if (CDmeLogLayer* pBase = m_nBaseLayer >= 0 ? pLog->GetLayer(m_nBaseLayer) : nullptr)
		{
			// Remembered now because AdoptSampleData gets the pointer's address and may change it
			// before the second test.
			const bool bSnapshot = m_pSnapshot != nullptr;
			if (bSnapshot)
				pBase->SetInfinite(m_bBaseLeftInfinite, m_bBaseRightInfinite);
			pBase->AdoptSampleData(&m_pSnapshot, true);
			// The snapshot holds a compressed base's keys decoded; its stored form was the block, with no values.
			CDmAttribute* pValues = pBase->FindAttribute("values");
			CDmAttribute* pBlock = pBase->FindAttribute("compressed");
			if (bSnapshot && m_BaseBlock.Length() > 0 && pValues && pBlock)
			{
				pValues->SetToDefaultValue();
				pBlock->SetValue(m_BaseBlock);
			}
		}
		// Saved from the bottom up, so adding them in list order restores the stacking order.
		for (const CDmeLogUndoHandle* pHandle : m_SavedLayers)
			pLog->AddLayer(ResolveLayer(pHandle->Get()));
	}
	ReleaseSavedLayers();
}

const char* CUndoFlattenLayers::GetDebugDesc()
{
	static char s_Text[512];
	// The layers held plus the base: 3 for base 1 of 4 layers, and 1 once Undo has emptied the
	// list.
	snprintf(s_Text, sizeof(s_Text), "flatten log %p lc[%d]", static_cast<void*>(ResolveLog(m_hLog.Get())),
		m_SavedLayers.Count() + 1);
	return s_Text;
}

// The template's members are defined in this source file, so a layer type used elsewhere has to be
// in this list to link.
#define INSTANTIATE(T) template class CUndoLayerAdded<T>;
DME_LOG_FOR_EACH_TYPE(INSTANTIATE)
#undef INSTANTIATE
