// The first test of CDmElement::MarkChanged, for the attribute and element code that calls it for every attribute and
// value a read makes: while a read fills an element that is marked changed already, the call would return at once,
// so the caller skips it.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

inline bool IsChangeHeldByRead(uint8 elementState)
{
	return (elementState & (CDmElement::STATE_CHANGED | CDmElement::STATE_LOADED)) == CDmElement::STATE_CHANGED &&
		g_pDataModel && g_pDataModel->IsUnserializing();
}

// Out of line: most changes find the element listed already, and the append would cost every caller the registers it
// needs.
[[gnu::noinline]] inline void ListChangedElement(DmElementHandle_t handle)
{
	g_pDmElementFramework->AddChangedElement(handle);
}
