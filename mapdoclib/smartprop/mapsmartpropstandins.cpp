// Weak stand-ins for the node operations the core calls but that belong to the parameter, shape, locator, resource
// item and vertex-preview code of the node. Each is replaced at link time by the strong definition in the file that
// owns the operation; until then each answers "nothing".
#include <mapdoclib/smartprop/mapsmartprop.h>

#include <toolattributes/concretetoolattrs.h>

#define MAPSMARTPROP_STANDIN __attribute__((weak))

// Node operations owned elsewhere -------------------------------------------------------------------------------------

MAPSMARTPROP_STANDIN void CMapSmartProp::RebuildShapeInputs() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::UpdateShapePath(int /*index*/, CMapNode* /*target*/) {}
MAPSMARTPROP_STANDIN void CMapSmartProp::RebuildParameters() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::DestroyParametersAndShapes() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::UpdateLocatorNodes(bool /*updateOnly*/) {}
MAPSMARTPROP_STANDIN void CMapSmartProp::OnLocatorNodeChanged(CMapNode* /*locator*/) {}
MAPSMARTPROP_STANDIN void CMapSmartProp::SyncModelVertexPreviews() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::ClearVertexDataOverrides() {}
MAPSMARTPROP_STANDIN void CMapSmartProp::ClearResourceItemCache() {}
MAPSMARTPROP_STANDIN SmartPropResourceItemCache_t* NewSmartPropResourceItemCache()
{
	return nullptr;
}
MAPSMARTPROP_STANDIN void DeleteSmartPropResourceItemCache(SmartPropResourceItemCache_t* /*cache*/) {}

// Until the node's full attribute table is linked in, the two attributes the map file must carry for the node to mean
// anything: the definition file and the evaluation lock.
MAPSMARTPROP_STANDIN void CMapSmartProp::GetAttributeTable_CMapSmartProp(CUtlVector<IBaseToolAttr*>* out)
{
	using Self = CMapSmartProp;
	static CConcreteToolAttrGetSet<CUtlString, Self> s_Filename(
		"smartPropFilename", [](Self* n) { return n->GetSmartPropFilename(); },
		[](Self* n, const char* v) { n->SetSmartPropFilename(v); });
	static CConcreteToolAttrGetSet<bool, Self> s_Locked(
		"evaluationLocked", [](Self* n) { return n->IsEvaluationLocked(); },
		[](Self* n, bool v) { n->SetEvaluationLocked(v); });
	static const bool s_bNamed = [] {
		s_Filename.SetNames(s_Filename.m_Name.Get(), "CMapSmartProp", "dravik_embedded_properties");
		s_Locked.SetNames(s_Locked.m_Name.Get(), "CMapSmartProp", "dravik_embedded_properties");
		return true;
	}();
	(void)s_bNamed;
	out->AddToTail(&s_Filename);
	out->AddToTail(&s_Locked);
}
