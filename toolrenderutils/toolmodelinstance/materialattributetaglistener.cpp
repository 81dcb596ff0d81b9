// Animation tags that set render attributes, and the listener's installation when an instance's graph changes.
#include <toolrenderutils/toolmodelinstance/configurationnode.h>

#include <toolrenderutils/reflectedtypename.h>

CToolModelInstance_MaterialAttributeTagListener::~CToolModelInstance_MaterialAttributeTagListener()
{
	// Releasing the registration here means that deleting the listener is all OnAnimGraphChanged
	// has to do to drop it.
	SetRegistration(nullptr);
}

void CToolModelInstance_MaterialAttributeTagListener::SetRegistration(CAnimTagRegistration* registration)
{
	if (m_hRegistration)
		m_hRegistration->Release();
	m_hRegistration = registration;
}

void CToolModelInstance_MaterialAttributeTagListener::OnAnimTag(IAnimTag* tag, const AnimTagEvent_t& event)
{
	if (!tag || !m_pInstance)
		return;
	// Tags that do not offer the material attribute interface give null and are ignored.
	auto* attribute = static_cast<IMaterialAttributeAnimTag*>(
		tag->QueryTagInterface(GetReflectedTypeName<IMaterialAttributeAnimTag>()));
	if (!attribute)
		return;
	CRenderVectorMap& vectors = m_pInstance->m_RenderParameters.Vectors();
	const uint32 token = attribute->GetAttributeToken().GetHashCode();
	// Kind 1 stores the value under the attribute's token and kind 2 removes it; other kinds leave
	// the map as it is.
	if (event.m_nKind == 1)
	{
		const Vector4D value = attribute->GetAttributeValue();
		vectors.Set(token, RenderVectorValue_t::FromFloats(value.x, value.y, value.z, value.w));
	}
	else if (event.m_nKind == 2)
		vectors.Remove(token);
}

void CBaseToolsModelInstance::OnAnimGraphChanged(IAnimGraphInstance* graph)
{
	// The old listener goes first, releasing its registration before one is made with the new
	// graph.
	delete m_pAnimTagListener;
	m_pAnimTagListener = nullptr;
	if (graph)
	{
		auto* listener = new CToolModelInstance_MaterialAttributeTagListener(this);
		// Without a tag manager the listener is still kept, just with no registration.
		if (IAnimTagManager* tags = graph->GetTagManager())
			listener->SetRegistration(
				tags->RegisterTagListener(GetReflectedTypeName<IMaterialAttributeAnimTag>(), listener));
		m_pAnimTagListener = listener;
	}
	m_bGroupConfigDirty = true;
	OnInstanceChanged();
	// The caller's reference is consumed here, last, because the graph is still needed above for
	// its tag manager.
	if (graph)
		graph->Release();
}
