// DMX bytes read with the animation log classes installed, then every log put to work: values at times across and
// beyond its keys, every key value, decompression, redundant-key removal, and a flattening that is undone and redone.
#include "../dmx/dmxfuzzmodel.h"

#include <movieobjects/dmelog.h>

namespace
{
const DmeTime_t kTimes[] = {DMETIME_MINTIME, DmeTime_t(-1), DmeTime_t(0), DmeTime_t(1), DmeTime_t(150),
	DmeTime_t(10000), DmeTime_t(1 << 24), DMETIME_MAXTIME, DMETIME_INVALID};

template <typename T>
void ExerciseLog(CDmeTypedLog<T>* pLog, int flattenFlags)
{
	for (DmeTime_t t : kTimes)
		pLog->GetValue(t);
	for (int i = 0; i < pLog->GetNumLayers() && i < 64; ++i)
	{
		CDmeTypedLogLayer<T>* pLayer = pLog->GetTypedLayer(i);
		if (!pLayer)
			continue;
		for (int k = 0; k < pLayer->GetKeyCount() && k < 4096; ++k)
			pLayer->GetKeyValueAt(k);
		for (DmeTime_t t : kTimes)
			pLayer->GetValue(t);
		pLayer->HasSingleValue();
	}
	if (CDmeTypedLogLayer<T>* pTop = pLog->GetTypedTopLayer())
		pTop->Decompress();
	pLog->RemoveRedundantKeys(0.01f, (flattenFlags & 4) != 0);

	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("flatten", "flatten");
	pLog->FlattenLayers(0.0f, flattenFlags & FLATTEN_NO_HELPER_KEYS, 0);
	g_pDataModel->PopUndo();
	g_pDataModel->Undo();
	g_pDataModel->Redo();
	g_pDataModel->Undo();
	g_pDataModel->SetUndoEnabled(false);
	for (DmeTime_t t : kTimes)
		pLog->GetValue(t);
}

// Runs ExerciseLog for the log's value type; false when the element is no log.
template <typename T>
bool TryLog(CDmElement* pElement, int flags)
{
	if (!pElement->IsA(CDmeTypedLog<T>::GetStaticTypeSymbol()))
		return false;
	ExerciseLog(static_cast<CDmeTypedLog<T>*>(pElement), flags);
	return true;
}

void Exercise(CDmElement* pElement, int flags)
{
#define DME_FUZZ_TRY_LOG(T)                                                                                            \
	if (TryLog<T>(pElement, flags))                                                                                    \
		return;
	DME_LOG_FOR_EACH_TYPE(DME_FUZZ_TRY_LOG)
#undef DME_FUZZ_TRY_LOG
}
} // namespace

// First byte: bit 0 binary instead of text, bits 1-2 the id conflict mode, bits 3-5 the flattening flags (bit 3 no
// helper keys, bit 5 keeps end runs). The rest is the body after the header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1 || size > (1 << 18))
		return 0;
	CFuzzDataModel model;
	const bool bText = (data[0] & 1) == 0;
	CUtlBuffer buf(0, 0, bText ? CUtlBuffer::TEXT_BUFFER : 0);
	buf.PutString(bText ? "<!-- dmx encoding keyvalues2 4 format dmx 22 -->\n"
						: "<!-- dmx encoding binary 9 format dmx 22 -->\n");
	if (!bText)
		buf.PutChar(0);
	buf.Put(data + 1, static_cast<int>(size - 1));
	DmElementHandle_t hRoot = DMELEMENT_HANDLE_INVALID;
	if (!g_pDmxFileIO->Unserialize(buf, nullptr, "dmx", nullptr, nullptr,
			static_cast<DmIdConflictMode_t>((data[0] >> 1) & 3), &hRoot, DMX_READ_AS_IS))
		return 0;
	CUtlVector<DmElementHandle_t> handles;
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
		handles.AddToTail(h);
	const int flags = (data[0] >> 3) & 7;
	for (DmElementHandle_t h : handles)
	{
		if (CDmElement* pElement = g_pDataModel->GetElement(h))
			Exercise(pElement, flags);
	}
	g_pDataModel->ClearUndo();
	return 0;
}
