// Per-type memory record of the memory report, and the visited set of element walks.
#pragma once

#include <datamodel/dmfilerecord.h>
#include <datamodel/dmhandles.h>
#include <plinth0/utlvector.h>

struct DmMemoryInfo_t
{
	int32 m_nCount = 0;
	int32 m_nTotalSize = 0;
	int32 m_nOuter = 0;
	int32 m_nInner = 0;
	int32 m_nDataModel = 0;
	int32 m_nRefs = 0;
	int32 m_nTree = 0;
	int32 m_nAttributes = 0;
	int32 m_nData = 0;
	int32 m_nAttributeCount = 0;
};

// The set of elements a walk has seen. Open addressing that grows with what it holds: a walk of one element costs no
// table of fixed size, and one of millions no bucket searches that lengthen with the count.
class CDmElementHandleSet
{
public:
	// True when the handle was not in the set before (never for the invalid handle).
	bool Insert(DmElementHandle_t handle) { return m_Handles.Insert(handle); }
	bool Contains(DmElementHandle_t handle) const { return m_Handles.Contains(handle); }
	int Count() const { return m_Handles.Count(); }

private:
	CDmElementHandleHashSet m_Handles;
};
