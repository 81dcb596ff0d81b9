// The proxy instance: its source proxy, validity as a proxy's preview, children that move with it, and the
// "sourceProxy" attribute that exists only while a map is saved or just loaded.
#include <mapdoclib/instances/mapproxyinstance.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/instances/mapproxy.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>

// Previews a proxy and remembers that proxy through a weak reference held in a member.
// SetSourceProxyHandle is the one place that changes the member, which keeps the reference count
// in step. Around a save the handle is copied into a temporary attribute and removed again, and
// loading turns that attribute back into the member. The opposite link, from proxy to preview,
// belongs to the proxy and decides whether a top-level instance is valid.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapProxyInstance, CMapProxyInstance, CMapInstance, 0)

namespace
{
constexpr const char kSourceProxyAttribute[] = "sourceProxy";
}

const CMapClassInfo& CMapProxyInstance::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapProxyInstance", "CMapInstance", &CreateMapNodeOfType<CMapProxyInstance>);
	return s_Info;
}

static CMapClassRegistration s_MapProxyInstanceRegistration(&CMapProxyInstance::GetClassInfo);

bool CMapProxyInstance::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapProxyInstance") == 0 || Z_stricmp_fast(className, "CMapInstance") == 0 ||
			Z_stricmp_fast(className, "CMapEntityIONode") == 0);
}

CMapProxyInstance::~CMapProxyInstance()
{
	// The data model may already be gone at shutdown, and then there is no reference left to
	// release.
	if (g_pDataModel)
		SetSourceProxyHandle(DMELEMENT_HANDLE_INVALID);
}

void CMapProxyInstance::OnConstruction()
{
	CMapInstance::OnConstruction();
	SetSourceProxyHandle(DMELEMENT_HANDLE_INVALID);
}

void CMapProxyInstance::SetSourceProxyHandle(DmElementHandle_t handle)
{
	// A handle that is already set must not be counted twice: the member stands for exactly one
	// weak reference, released when it is replaced.
	if (handle == m_hSourceProxy)
		return;
	if (m_hSourceProxy != DMELEMENT_HANDLE_INVALID)
		RemoveElementReference(m_hSourceProxy, DM_REFERENCE_WEAK);
	m_hSourceProxy = handle;
	if (handle != DMELEMENT_HANDLE_INVALID)
		AddElementReference(handle, DM_REFERENCE_WEAK);
}

void CMapProxyInstance::SetSourceProxy(CMapProxy* proxy)
{
	// Null, or an element of another type, clears the source instead of storing it.
	const bool isProxy = proxy && proxy->IsA(CMapProxy::GetStaticTypeSymbol());
	SetSourceProxyHandle(isProxy ? proxy->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

CMapProxy* CMapProxyInstance::GetSourceProxy() const
{
	return m_hSourceProxy == DMELEMENT_HANDLE_INVALID ? nullptr
													  : g_pDataModel->GetElement<CMapProxy>(m_hSourceProxy);
}

void CMapProxyInstance::DoTransform(const VMatrix& m, int32 flags)
{
	CMapInstance::DoTransform(m, flags);
	// Unlike an ordinary instance, the proxy instance keeps its children and carries them along.
	CUtlVector<CMapNode*> children;
	GetChildren(&children);
	for (CMapNode* child : children)
	{
		if (child)
			child->TransformAndPostUpdate(m, flags);
	}
}

bool CMapProxyInstance::IsValid() const
{
	CMapNode* parent = GetParent();
	// An instance nested in something other than a world needs no proxy and is judged by the base
	// class alone.
	if (!parent || !parent->IsWorld())
		return CMapInstance::IsValid();
	// A top-level proxy instance lives only as the preview of a proxy of its file.
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		CDmElement* owner = attribute ? attribute->GetOwner() : nullptr;
		// Being referenced is not enough: the owner must be a proxy of the same file, and its root
		// preview must be this very instance. A proxy in another file does not keep it valid.
		if (owner && owner->GetFileId() == GetFileId() && owner->IsA(CMapProxy::GetStaticTypeSymbol()) &&
			static_cast<CMapProxy*>(owner)->GetRootPreviewInstanceHandle() == GetHandle())
			return CMapInstance::IsValid();
	}
	return false;
}

bool CMapProxyInstance::IsSelectableInViewport() const
{
	CMapProxy* proxy = GetSourceProxy();
	return proxy && proxy->IsPreviewSelectable();
}

CMapNode* CMapProxyInstance::GetSelectionOwner(int32 mode)
{
	// Nested proxy instances are climbed past until another kind of ancestor answers. With a group
	// holding proxy instance A, which holds proxy instance B, a query on B goes to the group.
	// Without such an ancestor the instance owns its own selection.
	for (CMapNode* p = GetParent(); p; p = p->GetParent())
	{
		if (!p->IsKindOfMapClass("CMapProxyInstance"))
			return p->GetSelectionOwner(mode);
	}
	return this;
}

void CMapProxyInstance::CopyFrom(CMapNode* other, int32 flags)
{
	// The source is a member, not a lasting attribute, so it is carried over here; the copy takes
	// its own weak reference.
	if (other && other->IsKindOfMapClass("CMapProxyInstance"))
		SetSourceProxy(static_cast<CMapProxyInstance*>(other)->GetSourceProxy());
	CMapInstance::CopyFrom(other, flags);
}

void CMapProxyInstance::PreSaveToFile()
{
	CMapInstance::PreSaveToFile();
	CDmAttribute* attribute = CDmElement::FindAttribute(kSourceProxyAttribute);
	if (!attribute)
		attribute = CreateAttribute(kSourceProxyAttribute, AT_ELEMENT);
	// An attribute of that name and another type is someone else's: it stays as it is.
	if (attribute && attribute->GetType() == AT_ELEMENT)
		attribute->SetValue(m_hSourceProxy);
}

void CMapProxyInstance::PostSaveToFile()
{
	CMapInstance::PostSaveToFile();
	RemoveAttribute(kSourceProxyAttribute);
}

void CMapProxyInstance::PostLoadFromFile()
{
	CMapInstance::PostLoadFromFile();
	CMapProxy* proxy = nullptr;
	if (CDmAttribute* attribute = CDmElement::FindAttribute(kSourceProxyAttribute))
	{
		if (attribute->GetType() == AT_ELEMENT)
		{
			// The element is taken before the attribute that names it is removed. If it is missing
			// or no proxy, the source ends up cleared.
			CDmElement* element = attribute->GetValueElement();
			if (element && element->IsA(CMapProxy::GetStaticTypeSymbol()))
				proxy = static_cast<CMapProxy*>(element);
		}
		RemoveAttribute(kSourceProxyAttribute);
	}
	SetSourceProxy(proxy);
}

void CMapProxyInstance::RebuildHelpers(bool)
{
	CGameDataHelper helper;
	helper.m_Name = "proxySelectionHelper";
	CreateHelperByName(&helper, 0);
}

void CMapProxyInstance::BeginTransform(int32 mode, uint32 flags)
{
	// Beginning again in the mode already active is ignored, so the base does not start over in
	// the middle of a transform.
	if (GetTransformMode() == mode)
		return;
	CMapInstance::BeginTransform(mode, flags);
}
