// Per-type memory record of the memory report, and the visited set of element walks.
#pragma once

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

// A hash set of element handles: 1,024 buckets, bucket = handle masked with 1023.
class CDmElementHandleSet
{
public:
	static constexpr int BUCKET_COUNT = 1024;
	// True when the handle was not in the set before.
	bool Insert(DmElementHandle_t handle);
	bool Contains(DmElementHandle_t handle) const;
	int Count() const { return m_nCount; }

private:
	CUtlVector<DmElementHandle_t> m_Buckets[BUCKET_COUNT];
	int m_nCount = 0;
};
