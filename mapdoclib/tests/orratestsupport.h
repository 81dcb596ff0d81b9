// Helpers of the layered tile grid's tests.
#pragma once

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/tiles/maptilesetelements.h>

#include <string>
#include <vector>

namespace orratest
{
// A tile-set material set element in the document's file naming the materials in order.
inline CTileSetMaterialSet* NewMaterialSet(CMapDoc* doc, const char* name, const std::vector<std::string>& materials)
{
	auto* set = g_pDataModel->GetElement<CTileSetMaterialSet>(
		g_pDataModel->CreateElement(CTileSetMaterialSet::GetStaticTypeSymbol(), name, doc->GetFileId()));
	std::vector<const char*> names;
	for (const std::string& m : materials)
		names.push_back(m.c_str());
	if (set)
		set->SetMaterialNames(names.data(), int(names.size()));
	return set;
}
} // namespace orratest
