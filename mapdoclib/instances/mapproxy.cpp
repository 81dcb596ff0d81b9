// The proxy node's class and its link to the instance that previews it.
#include <mapdoclib/instances/mapproxy.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>

// Defines the proxy node, which holds a handle to the proxy instance that previews it. The handle
// is bound to an element attribute, and CMapProxyInstance::IsValid finds its proxy by walking the
// attribute references to itself. Changes to the link therefore belong in SetRootPreviewInstance.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapProxy, CMapProxy, CMapNode, 0)

const CMapClassInfo& CMapProxy::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapProxy", "CMapNode", &CreateMapNodeOfType<CMapProxy>);
	// The static initializer sets the display name once, on the first call.
	static const bool s_bNamed = (s_Info.SetDisplayName("Proxy"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapProxyRegistration(&CMapProxy::GetClassInfo);

bool CMapProxy::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CMapProxy") == 0;
}

void CMapProxy::OnConstruction()
{
	CMapNode::OnConstruction();
	m_pRootPreviewAttribute = AddExternalAttribute("rootPreviewInstance", AT_ELEMENT, &m_hRootPreviewInstance);
	if (m_pRootPreviewAttribute)
	{
		m_pRootPreviewAttribute->SetElementTypeSymbol(CMapProxyInstance::GetStaticTypeSymbol());
		m_pRootPreviewAttribute->AddFlag(FATTRIB_NEVERCOPY);
	}
	m_hRootPreviewInstance = DMELEMENT_HANDLE_INVALID;
}

CMapProxyInstance* CMapProxy::GetRootPreviewInstance() const
{
	// An unset link is answered without asking the data model.
	return m_hRootPreviewInstance == DMELEMENT_HANDLE_INVALID
		? nullptr
		: g_pDataModel->GetElement<CMapProxyInstance>(m_hRootPreviewInstance);
}

void CMapProxy::SetRootPreviewInstance(CMapProxyInstance* instance)
{
	const DmElementHandle_t handle = instance ? instance->GetHandle() : DMELEMENT_HANDLE_INVALID;
	// Writing through the attribute lets the data model see the new reference; the bare member is
	// only the fallback when the attribute could not be added.
	if (m_pRootPreviewAttribute)
		m_pRootPreviewAttribute->SetValue(handle);
	else
		m_hRootPreviewInstance = handle;
}
