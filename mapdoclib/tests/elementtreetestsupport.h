// The elements a tree of element attributes reaches, for tests that check what a save or load leaves alive.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelement.h>

#include <algorithm>
#include <vector>

// The element and everything its element attributes reach, each once, in the order they are first met.
inline std::vector<DmElementHandle_t> ReachableElementHandles(DmElementHandle_t hRoot)
{
	std::vector<DmElementHandle_t> handles{hRoot};
	for (size_t i = 0; i < handles.size(); ++i)
	{
		const CDmElement* pElement = g_pDataModel->GetElement(handles[i]);
		if (!pElement)
			continue;
		pElement->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t h) {
			if (g_pDataModel->GetElement(h) && std::find(handles.begin(), handles.end(), h) == handles.end())
				handles.push_back(h);
		});
	}
	return handles;
}
