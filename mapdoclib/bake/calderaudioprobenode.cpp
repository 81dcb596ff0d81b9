// The acoustic probe node: its "Radius" element attribute, its sphere helper and the marker radius the helper shows.
#include <mapdoclib/bake/calderaudioprobenode.h>

#include "bakenodepanel.h"

#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/bake/calderaudiodrawing.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>

#include <cstdio>

// Publishes the acoustic probe as a map node class whose radius lives in an element attribute
// bound to a member. Setters write the attribute, and the sphere helper takes its size from there.
// The size shown depends on selection as well, so selection changes and helper rebuilds end in
// RefreshHelperRadius, which formats the radius as text and pushes it to the helpers. Attribute
// change events reach the node through a dispatcher registration that lasts from OnConstruction to
// OnDestruction.
IMPLEMENT_ELEMENT_FACTORY_LIST(CCalderAudioProbeNode, CCalderAudioProbeNode, CMapNode, 0)

namespace
{
constexpr const char* kProbeClass = "CCalderAudioProbeNode";

// Reads the radius for the property panel. A node of another class or a null buffer gives false
// and leaves the buffer unwritten.
bool GetRadiusField(CMapNode* node, void* out)
{
	auto* probe = bakenodepanel::AsNodeOfClass<CCalderAudioProbeNode>(node, kProbeClass);
	if (!probe || !out)
		return false;
	*static_cast<float*>(out) = probe->GetRadius();
	return true;
}

bool SetRadiusField(CMapNode* node, const void* value)
{
	auto* probe = bakenodepanel::AsNodeOfClass<CCalderAudioProbeNode>(node, kProbeClass);
	if (!probe || !value)
		return false;
	// Goes through SetRadius, so a panel edit takes the same path through the attribute as any
	// other write.
	probe->SetRadius(*static_cast<const float*>(value));
	return true;
}

// The first slot's value; a variable without a value slot reads its default.
bool ProbesAlwaysRender()
{
	const void* value = snd_calderaudio_dravik_probes_always_render.GetValuePtr(-1);
	return value ? *static_cast<const bool*>(value) : true;
}
} // namespace

const CMapClassInfo& CCalderAudioProbeNode::GetClassInfo()
{
	static CMapClassInfo s_Info(kProbeClass, "CMapNode", &CreateMapNodeOfType<CCalderAudioProbeNode>);
	// The comma expression sets the display name and yields true; as a static initializer it runs
	// once, on the first call.
	static const bool s_bNamed = (s_Info.SetDisplayName("Audio Probe"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_CalderAudioProbeRegistration(&CCalderAudioProbeNode::GetClassInfo);

bool CCalderAudioProbeNode::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, kProbeClass) == 0;
}

void CCalderAudioProbeNode::OnConstruction()
{
	CMapNode::OnConstruction();
	m_flRadius = 0.0f;
	m_pRadiusAttribute = AddExternalAttribute("Radius", AT_FLOAT, &m_flRadius);
	// Must follow AddExternalAttribute: SetRadius does nothing while the attribute pointer is
	// null, which would leave the radius at 0.
	SetRadius(kDefaultRadius);
	// Attached last, so the handler is not yet listening while the default is written.
	m_Registration.Register(this, &OnAttributeValueChanged, &GetGlobalToolEventDispatcher()->m_Dispatcher);
}

void CCalderAudioProbeNode::OnDestruction()
{
	// Unregister before the base teardown, so no event reaches a node that is half taken down.
	m_Registration.UnregisterAll();
	CMapNode::OnDestruction();
}

void CCalderAudioProbeNode::SetRadius(float radius)
{
	if (m_pRadiusAttribute)
		m_pRadiusAttribute->SetValue<float>(radius);
}

void CCalderAudioProbeNode::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	// Another kind of node yields null here, and this probe keeps its own radius.
	if (auto* probe = bakenodepanel::AsNodeOfClass<CCalderAudioProbeNode>(other, kProbeClass))
		SetRadius(probe->GetRadius());
}

void CCalderAudioProbeNode::OnSelectionStateChanged(int32 /*state*/)
{
	RefreshHelperRadius();
}

const MapNodeExtraAttributeList_t* CCalderAudioProbeNode::GetExtraAttributeList() const
{
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		bakenodepanel::MakeField("Radius", bakenodepanel::FIELD_NUMBER, "12", &GetRadiusField, &SetRadiusField),
	};
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 1, nullptr};
	return &s_List;
}

void CCalderAudioProbeNode::RebuildHelpers(bool flags)
{
	CGameDataHelper helper;
	helper.m_Name = "sphere";
	helper.m_bKV3Parameters = true;
	helper.m_ParametersKV3.SetToEmptyTable();
	// The helper reads its radius from the node attribute named here.
	helper.m_ParametersKV3.FindOrCreateMember("radius")->SetString("Radius");
	helper.m_ParametersKV3.FindOrCreateMember("color")->SetColor(Color(255, 0, 0, 255));
	helper.m_ParametersKV3.FindOrCreateMember("unselectedcolor")->SetColor(Color(255, 255, 0, 255));
	helper.m_ParametersKV3.FindOrCreateMember("alwaysRender")->SetBool(ProbesAlwaysRender());
	CreateHelperByName(&helper, flags ? 1 : 0);
	// Needs the helper created just above, because the refresh reaches only helpers that already
	// exist.
	RefreshHelperRadius();
}

void CCalderAudioProbeNode::RefreshHelperRadius()
{
	const CMapNode* parent = GetParent();
	// True only for a selected probe whose parent exists and is not selected; a selected probe
	// under a selected volume, or with no parent, gives false.
	const bool selectedAlone = IsSelected() && parent && !parent->IsSelected();
	char text[64];
	// Even the largest float printed with %f takes 46 characters, so 64 bytes hold any radius.
	std::snprintf(text, sizeof(text), "%f", double(CalderAudioProbeDisplayRadius(m_flRadius, selectedAlone)));
	for (CBaseHelper* helper : GetHelpers())
		helper->OnKeyValueChanged("Radius", text);
	MarkRenderDirty(1);
}

void CCalderAudioProbeNode::OnAttributeValueChanged(void* self, const EventMapNodeAttributeValueChanged_t* event)
{
	auto* probe = static_cast<CCalderAudioProbeNode*>(self);
	// The handler is called for changes on other nodes too, so the event must name this one.
	if (bakenodepanel::EventNamesNode(event, probe))
		bakenodepanel::ApplyPanelValuesToHelpers(probe);
}
