// The node's parameter attributes: rebuilt as a whole from the loaded definition, listed as dynamic attributes.
#include <mapdoclib/smartprop/mapsmartprop.h>

#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/smartprop/mapsmartpropparameter.h>
#include <mapdoclib/smartprop/mapsmartpropshape.h>
#include <plinth0/strtools_text.h>
#include <smartprops/smartpropreferences.h>
#include <smartprops/smartproptypes.h>

namespace
{
template <typename T>
void DeleteAllLastToFirst(CUtlVector<T*>& objects)
{
	for (int i = objects.Count() - 1; i >= 0; --i)
		delete objects[i];
	objects.Purge();
}
} // namespace

void CMapSmartProp::DestroyParametersAndShapes()
{
	DeleteAllLastToFirst(m_Parameters);
	DeleteAllLastToFirst(m_ShapePaths);
	// A reference that goes reports its lost target to the node; on the way out that is no change to evaluate.
	m_bReleasingShapeReferences = true;
	m_ShapeReferences.Purge();
}

void CMapSmartProp::RebuildParameters()
{
	DeleteAllLastToFirst(m_Parameters);

	// Without a definition the stored values stay: they belong to the configuration, which outlives the definition.
	if (const SmartPropDefinitionResource_t* definition = GetLoadedDefinition())
	{
		CUtlVector<SmartPropParameterDesc_t> descs;
		DescribeDefinitionParameters(definition, descs);
		m_Configuration.SyncParameterValues(descs);
		m_Parameters.EnsureCapacity(descs.Count());
		for (const SmartPropParameterDesc_t& desc : descs)
		{
			CMapSmartPropParameter* parameter = new CMapSmartPropParameter;
			parameter->InitializeParameter(desc);
			m_Parameters.AddToTail(parameter);
		}
	}

	// Pointers to the old attributes are gone: property views rebuild their lists.
	CMapNode* self = this;
	EventMapNodeAttributeListChanged_t listChanged;
	listChanged.m_pNodes = &self;
	listChanged.m_nCount = 1;
	DispatchNodeEvent(listChanged);
}

void CMapSmartProp::GetDynamicAttributes(CUtlVector<IBaseToolAttr*>* out)
{
	out->EnsureCapacity(out->Count() + m_Parameters.Count());
	for (CMapSmartPropParameter* parameter : m_Parameters)
		out->AddToTail(parameter);
}

IBaseToolAttr* CMapSmartProp::FindDynamicAttribute(const char* name)
{
	if (!name)
		return nullptr;
	for (CMapSmartPropParameter* parameter : m_Parameters)
	{
		if (Z_stricmp_fast(parameter->GetName(), name) == 0)
			return parameter;
	}
	return nullptr;
}
