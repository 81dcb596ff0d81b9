// Helpers of the layered tile grid's tests.
#pragma once

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <plinth0/interface.h>

#include <string>
#include <utility>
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

// Grass parameters in the document's file growing grass type grassType at weight on the blend layers of layerMask
// (bit l for layer l), all through one enabled per-layer record.
inline CTileSetGrassParameters* NewGrassParameters(CMapDoc* doc, int grassType, int layerMask, float weight)
{
	auto make = [&](const char* type) { return g_pDataModel->CreateElement(type, "grass", doc->GetFileId()); };
	auto* params = g_pDataModel->GetElement<CTileSetGrassParameters>(make("CTileSetGrassParameters"));
	auto* slot = g_pDataModel->GetElement<CGrassMaterialSlot>(make("CGrassMaterialSlot"));
	auto* layer = g_pDataModel->GetElement<CPerLayerGrassData>(make("CPerLayerGrassData"));
	if (!params || !slot || !layer)
		return nullptr;
	layer->SetValue("enabled", true);
	layer->SetValue("weight", weight);
	const char* const layerNames[4] = {"layerData0", "layerData1", "layerData2", "layerData3"};
	for (int l = 0; l < 4; ++l)
	{
		if (layerMask & (1 << l))
			slot->SetValue<DmElementHandle_t>(layerNames[l], layer->GetHandle());
	}
	const std::string slotName = "grassMaterialSlot" + std::to_string(grassType);
	params->SetValue<DmElementHandle_t>(slotName.c_str(), slot->GetHandle());
	return params;
}

// Sets console variables of the library for the life of the object, in a store of its own, and sets them back.
class CConVarScope
{
public:
	CConVarScope()
	{
		m_pStore = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
		m_pPrevious = g_pCVar;
		g_pCVar = m_pStore;
		if (!dravik_orra_path_width.IsValid())
			GetConVarRegistrar().Register(0);
	}
	~CConVarScope()
	{
		for (const auto& [name, text] : m_Restore)
			m_pStore->SetConVarValueFromText(m_pStore->FindConVar(name.c_str()), text.c_str());
		g_pCVar = m_pPrevious;
	}
	bool Set(const char* name, const char* value, const char* restore)
	{
		m_Restore.emplace_back(name, restore);
		return m_pStore && m_pStore->SetConVarValueFromText(m_pStore->FindConVar(name), value);
	}

private:
	ICvar* m_pStore = nullptr;
	ICvar* m_pPrevious = nullptr;
	std::vector<std::pair<std::string, std::string>> m_Restore;
};
} // namespace orratest
