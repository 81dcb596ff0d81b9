// Per-draw-call vertex streams: updates and grouping by draw call.
#include <mapdoclib/smartprop/smartpropvertexstreams.h>

#include <plinth0/strtools_text.h>

// Stores vertex streams keyed by mesh, draw call and case-insensitive name, and gathers them by
// draw call. An update replaces the whole data of its stream and raises the change count even if
// the values are equal, which readers use to notice new data. Both functions hand out references
// or pointers into the list, so adding to the list may invalidate them.
SmartPropMeshVertexStream_t& AddOrUpdateVertexStream(SmartPropVertexStreamList_t& list, const char* name,
	int32 meshIndex, int32 drawCall, const Vector4D* values, int32 count)
{
	const char* wanted = name ? name : "";
	int found = -1;
	for (int i = 0; i < list.Count() && found < 0; ++i)
	{
		const SmartPropMeshVertexStream_t& record = list[i];
		if (record.m_nMeshIndex == meshIndex && record.m_nDrawCall == drawCall &&
			Z_stricmp_fast(record.m_Name.Get() ? record.m_Name.Get() : "", wanted) == 0)
			found = i;
	}
	if (found < 0)
	{
		found = list.AddToTail();
		list[found].m_Name = wanted;
		list[found].m_nMeshIndex = meshIndex;
		list[found].m_nDrawCall = drawCall;
	}
	SmartPropMeshVertexStream_t& record = list[found];
	// A null array or a count of zero or less empties the stream, and that still counts as a
	// change.
	const int n = count > 0 && values ? count : 0;
	record.m_Data.SetCount(n);
	for (int i = 0; i < n; ++i)
		record.m_Data[i] = values[i];
	++record.m_nChangeCount;
	return record;
}

void GroupVertexStreamsByDrawCall(const SmartPropVertexStreamList_t& list,
	CUtlVector<CUtlVector<const SmartPropMeshVertexStream_t*>>& groups)
{
	for (const SmartPropMeshVertexStream_t& record : list)
	{
		int group = -1;
		for (int g = 0; g < groups.Count() && group < 0; ++g)
		{
			// Reads the first member, so no group may be empty; groups made here get their first
			// record at once. Streams for draw calls 0, 1, 0 of one mesh give two groups, the
			// first holding two records.
			const SmartPropMeshVertexStream_t* first = groups[g][0];
			if (first->m_nMeshIndex == record.m_nMeshIndex && first->m_nDrawCall == record.m_nDrawCall)
				group = g;
		}
		if (group < 0)
			group = groups.AddToTail();
		groups[group].AddToTail(&record);
	}
}
