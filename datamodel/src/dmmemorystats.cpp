/*
 * Estimates the memory that elements take and prints it as a table with one row per element type.
 * A single estimate is left to the element's own EstimateMemory; the report first gathers handles,
 * from the whole model or from all that one root reaches, then adds each element's figures to its
 * type's row. The rows are sorted by size before printing, and the closing percentage relies on
 * that order.
 */
#include <datamodel/datamodel.h>

#include <plinth0/logging.h>

#include <algorithm>
#include <vector>

int CDataModel::EstimateElementMemory(DmElementHandle_t handle, TraversalDepth_t depth) const
{
	const CDmElement* pElement = GetElement(handle);
	if (!pElement)
		return 0;
	// Made afresh for each call, so nothing counted by an earlier estimate affects this one.
	CDmElementHandleSet visited;
	return pElement->EstimateMemory(visited, depth, nullptr);
}

void CDataModel::DisplayMemoryStats(DmElementHandle_t handle) const
{
	std::vector<DmElementHandle_t> handles;
	// The invalid handle asks for every allocated element. Any other handle must resolve, or the
	// call ends here without a table.
	if (handle == DMELEMENT_HANDLE_INVALID)
	{
		for (DmElementHandle_t h = FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID; h = NextAllocatedElement(h))
			handles.push_back(h);
	}
	else
	{
		const CDmElement* pRoot = GetElement(handle);
		if (!pRoot)
		{
			Msg("CDataModel::DisplayMemoryStats with invalid handle %u\n", static_cast<unsigned>(handle));
			return;
		}
		// Iterative depth-first walk; each element is collected once.
		std::vector<DmElementHandle_t> stack{handle};
		CDmElementHandleSet visited;
		// Elements are marked when pushed, not when popped, so one that is referenced twice, or
		// that refers back to the root, is stacked once and a cycle ends.
		visited.Insert(handle);
		while (!stack.empty())
		{
			const DmElementHandle_t h = stack.back();
			stack.pop_back();
			handles.push_back(h);
			GetElement(h)->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t child) {
				// Insert comes last so that only a child that is really pushed gets marked.
				// Handles that resolve to nothing are dropped here, which is why the loop can use
				// GetElement(h) without a check.
				const CDmElement* pChild = GetElement(child);
				if (pChild && pChild->IsA(CDmElement::GetStaticTypeSymbol()) && visited.Insert(child))
					stack.push_back(child);
			});
		}
	}

	struct Row_t
	{
		CUtlSymbolLarge m_Type;
		DmMemoryInfo_t m_Info;
	};
	std::vector<Row_t> rows;
	// One set serves the whole report, unlike the set of a single estimate, so it must be declared
	// outside the loop.
	CDmElementHandleSet shared;
	for (DmElementHandle_t h : handles)
	{
		const CDmElement* pElement = GetElement(h);
		if (!pElement)
			continue;
		auto it = std::find_if(rows.begin(), rows.end(), [&](const Row_t& r) { return r.m_Type == pElement->GetType(); });
		if (it == rows.end())
		{
			rows.push_back(Row_t{pElement->GetType(), {}});
			// push_back may move the rows and leave the old iterator dangling.
			it = rows.end() - 1;
		}
		// Count and total size are added here; the remaining columns come from EstimateMemory
		// through the pointer to the row.
		const int size = pElement->EstimateMemory(shared, TD_NONE, &it->m_Info);
		it->m_Info.m_nCount += 1;
		it->m_Info.m_nTotalSize += size;
	}
	// Ascending, so the largest types end up next to the totals. Types of equal size keep the
	// order in which they were first met.
	std::stable_sort(rows.begin(), rows.end(),
		[](const Row_t& a, const Row_t& b) { return a.m_Info.m_nTotalSize < b.m_Info.m_nTotalSize; });

	const Color columnColor(255, 192, 0, 255);
	// The share of the total that is not attribute data: a total of 200 with 50 of data gives 75.
	// A total of 0 would divide by zero and is shown as 100.
	auto wastage = [](const DmMemoryInfo_t& info) {
		return info.m_nTotalSize == 0 ? 100.0 : (1.0 - static_cast<double>(info.m_nData) / info.m_nTotalSize) * 100.0;
	};
	auto printRow = [&](const char* name, const DmMemoryInfo_t& info) {
		Msg("%-40s\t%6d\t%9d\t\t%5.2f", name, info.m_nCount, info.m_nTotalSize, wastage(info));
		// The order must match the heading printed below, as nothing else ties a number to its
		// column.
		const int32 columns[8] = {info.m_nOuter, info.m_nInner, info.m_nDataModel, info.m_nRefs, info.m_nTree,
			info.m_nAttributes, info.m_nData, info.m_nAttributeCount};
		for (int c = 0; c < 8; ++c)
			LoggingSystem_Log(LOG_GENERAL, LS_MESSAGE, columnColor, "\t%8d", columns[c]);
		Msg("\n");
	};
	Msg("Dm Memory usage: type\t\t\t\tcount\ttotalsize\twastage %%\touter\t\tinner\t\tdatamodel\trefs\t\ttree\t\tatts"
		"\t\tdata\t(att count)\n");
	DmMemoryInfo_t totals;
	for (const Row_t& row : rows)
	{
		printRow(row.m_Type.String(), row.m_Info);
		totals.m_nCount += row.m_Info.m_nCount;
		totals.m_nTotalSize += row.m_Info.m_nTotalSize;
		totals.m_nOuter += row.m_Info.m_nOuter;
		totals.m_nInner += row.m_Info.m_nInner;
		totals.m_nDataModel += row.m_Info.m_nDataModel;
		totals.m_nRefs += row.m_Info.m_nRefs;
		totals.m_nTree += row.m_Info.m_nTree;
		totals.m_nAttributes += row.m_Info.m_nAttributes;
		totals.m_nData += row.m_Info.m_nData;
		totals.m_nAttributeCount += row.m_Info.m_nAttributeCount;
	}
	Msg("\n");
	printRow("Totals", totals);
	double lastTwo = 0.0;
	// The test keeps the unsigned subtraction from wrapping when there are fewer than two rows.
	// With sizes 10, 30 and 60, the last two make 90 of 100, so 90 percent.
	for (size_t i = rows.size() >= 2 ? rows.size() - 2 : 0; i < rows.size(); ++i)
		lastTwo += rows[i].m_Info.m_nTotalSize;
	const double percent = totals.m_nTotalSize ? lastTwo / totals.m_nTotalSize * 100.0 : 0.0;
	Msg("Last two rows as percentage of total size %f %%:\n", percent);
	Msg("Symbol table:  %d entries %llu bytes\n", GetDmElementTypeSymbolMap().GetCount(),
		static_cast<unsigned long long>(GetDmElementTypeSymbolMap().GetBytesUsed()));
}
