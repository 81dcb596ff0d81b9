// The probe generation and exclusion volumes: their element attributes, panel fields and box helpers.
#include <mapdoclib/bake/calderaudioprobevolumes.h>

#include "bakenodepanel.h"

#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/bake/calderaudioprobenode.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>

#include <type_traits>

// Two box-shaped map nodes share one scheme: element attributes bound to members hold the values,
// setters write through those attributes, and a table of panel fields maps each attribute name to
// a getter and setter. Function templates turn the member functions into the untyped callbacks the
// panel needs, so one pair serves both classes and all value types. OnConstruction has to add the
// attributes before writing defaults and registers for change events last. From then on, an event
// naming the node makes the panel values flow to its box helper. The generation volume also
// refreshes the radius shown by its probe children when its selection changes.
IMPLEMENT_ELEMENT_FACTORY_LIST(CCalderAudioProbeGenerationVolume, CCalderAudioProbeGenerationVolume, CMapNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CCalderAudioProbeExclusionVolume, CCalderAudioProbeExclusionVolume, CMapNode, 0)

namespace
{
// Used by both volumes at construction. The "64 64 64" defaults in their field tables repeat this
// value as text, so the two have to change together.
const Vector kDefaultVolumeSize(64.0f, 64.0f, 64.0f);

// A panel getter over a getter of the volume class: a vector as three floats, other values as themselves.
template <class T, auto Getter>
bool GetVolumeField(CMapNode* node, void* out)
{
	// The node is checked against the class before the member call; a node of another class gives
	// null and the field reports false.
	T* volume = bakenodepanel::AsNodeOfClass<T>(node, T::StaticMapClassName());
	if (!volume || !out)
		return false;
	// Taken by value, so the copy below works on a local whether the getter returns a reference or
	// a value.
	const auto value = (volume->*Getter)();
	// Chosen at compile time: GetSize takes the vector branch and needs room for three floats,
	// while GetSpacing writes one float and GetUseForReverb one bool.
	if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Vector>)
	{
		float* components = static_cast<float*>(out);
		components[0] = value.x;
		components[1] = value.y;
		components[2] = value.z;
	}
	else
		*static_cast<std::decay_t<decltype(value)>*>(out) = value;
	return true;
}

// The counterpart of GetVolumeField. V is the setter's exact parameter type and has to be spelled
// out, const Vector& for SetSize but plain float or bool for the others; decay strips the
// reference and const to find the type stored behind the value pointer.
template <class T, class V, void (T::*Setter)(V)>
bool SetVolumeField(CMapNode* node, const void* value)
{
	T* volume = bakenodepanel::AsNodeOfClass<T>(node, T::StaticMapClassName());
	if (!volume || !value)
		return false;
	using Value_t = std::decay_t<V>;
	if constexpr (std::is_same_v<Value_t, Vector>)
	{
		// The panel passes a vector as three consecutive floats, so it is rebuilt as a Vector; the
		// temporary lives until the setter returns.
		const float* components = static_cast<const float*>(value);
		(volume->*Setter)(Vector(components[0], components[1], components[2]));
	}
	else
		(volume->*Setter)(*static_cast<const Value_t*>(value));
	return true;
}

// Writes a member by way of the attribute bound to it. T is deduced from the value and so has to
// fit the type the attribute was added with, such as float for AT_FLOAT. A null attribute makes
// the write a silent no-op.
template <typename T>
void SetThroughAttribute(CDmAttribute* attribute, const T& value)
{
	if (attribute)
		attribute->SetValue<T>(value);
}

// Shared by both volumes, which works because each of them adds its size attribute under the same
// name, "Size". Renaming that attribute in one class would cut its box off from the size.
void BuildBoxHelper(CMapNode* volume, bool flags)
{
	CGameDataHelper helper;
	helper.m_Name = "centered_box_oriented";
	helper.m_bKV3Parameters = true;
	helper.m_ParametersKV3.SetToEmptyTable();
	// The helper reads the box size from the node attribute named here.
	helper.m_ParametersKV3.FindOrCreateMember("box_size")->SetString("Size");
	// The descriptor is a local that ends with this function, so it only has to last for the call.
	volume->CreateHelperByName(&helper, flags ? 1 : 0);
}

using Generation_t = CCalderAudioProbeGenerationVolume;
using Exclusion_t = CCalderAudioProbeExclusionVolume;
} // namespace

// Generation volume ---------------------------------------------------------------------------------------------------

const CMapClassInfo& CCalderAudioProbeGenerationVolume::GetClassInfo()
{
	static CMapClassInfo s_Info("CCalderAudioProbeGenerationVolume", "CMapNode", &CreateMapNodeOfType<Generation_t>);
	// The name is set inside a static initializer, so repeated calls return the same info without
	// setting it again.
	static const bool s_bNamed = (s_Info.SetDisplayName("Calder Audio Probe Generation Volume"), true);
	(void)s_bNamed;
	return s_Info;
}

// Takes the address of the function rather than the info object, which is built when GetClassInfo
// is first called.
static CMapClassRegistration s_CalderAudioGenerationRegistration(&CCalderAudioProbeGenerationVolume::GetClassInfo);

// Compares with this class name alone, ignoring case. The base name "CMapNode" gives false, as
// does null.
bool CCalderAudioProbeGenerationVolume::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CCalderAudioProbeGenerationVolume") == 0;
}

void CCalderAudioProbeGenerationVolume::OnConstruction()
{
	CMapNode::OnConstruction();
	// Each call binds an attribute to a member and keeps the pointer its setter needs. The
	// attribute names are repeated in the field table of GetExtraAttributeList and have to stay
	// the same in both places.
	m_pSizeAttribute = AddExternalAttribute("Size", AT_VECTOR3, &m_vSize);
	m_pSpacingAttribute = AddExternalAttribute("Spacing", AT_FLOAT, &m_flSpacing);
	m_pHeightAttribute = AddExternalAttribute("Height", AT_FLOAT, &m_flHeight);
	m_pUseForReverbAttribute = AddExternalAttribute("Use For Reverb", AT_BOOL, &m_bUseForReverb);
	m_pUseForPathingAttribute = AddExternalAttribute("Use For Pathing", AT_BOOL, &m_bUseForPathing);
	m_pUseForCustomBakeAttribute = AddExternalAttribute("Use For Custom Bake", AT_BOOL, &m_bUseForCustomBake);
	m_pFilterUsingExclusionVolumesAttribute =
		AddExternalAttribute("Filter Using Exclusion Volumes", AT_BOOL, &m_bFilterUsingExclusionVolumes);
	m_pFilterUsingNavMeshAttribute = AddExternalAttribute("Filter Using NavMesh", AT_BOOL, &m_bFilterUsingNavMesh);
	// The defaults go through the setters, so attribute and member start out equal. Moved above
	// the AddExternalAttribute calls, these lines would lose their values if the pointers were
	// still null.
	SetSize(kDefaultVolumeSize);
	SetSpacing(3.0f);
	SetHeight(1.5f);
	SetUseForReverb(true);
	SetUseForPathing(true);
	SetUseForCustomBake(true);
	SetFilterUsingExclusionVolumes(true);
	SetFilterUsingNavMesh(false);
	// Registered after the defaults, so the handler is not attached while the eight values are
	// being written.
	m_Registration.Register(this, &OnAttributeValueChanged, &GetGlobalToolEventDispatcher()->m_Dispatcher);
}

void CCalderAudioProbeGenerationVolume::OnDestruction()
{
	// Ends the event registration first; the dispatcher holds a raw pointer to this node, which
	// must not be called back during the base teardown.
	m_Registration.UnregisterAll();
	CMapNode::OnDestruction();
}

void CCalderAudioProbeGenerationVolume::SetSize(const Vector& size)
{
	SetThroughAttribute(m_pSizeAttribute, size);
}

void CCalderAudioProbeGenerationVolume::SetSpacing(float spacing)
{
	SetThroughAttribute(m_pSpacingAttribute, spacing);
}

void CCalderAudioProbeGenerationVolume::SetHeight(float height)
{
	SetThroughAttribute(m_pHeightAttribute, height);
}

void CCalderAudioProbeGenerationVolume::SetUseForReverb(bool use)
{
	SetThroughAttribute(m_pUseForReverbAttribute, use);
}

void CCalderAudioProbeGenerationVolume::SetUseForPathing(bool use)
{
	SetThroughAttribute(m_pUseForPathingAttribute, use);
}

void CCalderAudioProbeGenerationVolume::SetUseForCustomBake(bool use)
{
	SetThroughAttribute(m_pUseForCustomBakeAttribute, use);
}

void CCalderAudioProbeGenerationVolume::SetFilterUsingExclusionVolumes(bool filter)
{
	SetThroughAttribute(m_pFilterUsingExclusionVolumesAttribute, filter);
}

void CCalderAudioProbeGenerationVolume::SetFilterUsingNavMesh(bool filter)
{
	SetThroughAttribute(m_pFilterUsingNavMeshAttribute, filter);
}

void CCalderAudioProbeGenerationVolume::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	// The base copy above runs for any source, but the volume's own values are taken only from
	// another generation volume. An exclusion volume as source leaves all eight as they were, its
	// size included.
	auto* from = bakenodepanel::AsNodeOfClass<Generation_t>(other, StaticMapClassName());
	if (!from)
		return;
	// Each value is written through its setter, so the attributes of this node change along with
	// the members. A newly added attribute needs a line here too, or copies will keep their
	// default for it.
	SetSize(from->GetSize());
	SetSpacing(from->GetSpacing());
	SetHeight(from->GetHeight());
	SetUseForReverb(from->GetUseForReverb());
	SetUseForPathing(from->GetUseForPathing());
	SetUseForCustomBake(from->GetUseForCustomBake());
	SetFilterUsingExclusionVolumes(from->GetFilterUsingExclusionVolumes());
	SetFilterUsingNavMesh(from->GetFilterUsingNavMesh());
}

void CCalderAudioProbeGenerationVolume::RebuildHelpers(bool flags)
{
	BuildBoxHelper(this, flags);
}

const MapNodeExtraAttributeList_t* CCalderAudioProbeGenerationVolume::GetExtraAttributeList() const
{
	using namespace bakenodepanel;
	// The text defaults mirror the values written in OnConstruction: spacing 3.0, height 1.5,
	// every flag true except the NavMesh filter. Change both together, or the panel's default will
	// differ from what a new volume holds. The table is static because the list below keeps a
	// pointer to it.
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		MakeField("Size", FIELD_VECTOR, "64 64 64", &GetVolumeField<Generation_t, &Generation_t::GetSize>,
			&SetVolumeField<Generation_t, const Vector&, &Generation_t::SetSize>),
		MakeField("Spacing", FIELD_NUMBER, "3.0", &GetVolumeField<Generation_t, &Generation_t::GetSpacing>,
			&SetVolumeField<Generation_t, float, &Generation_t::SetSpacing>),
		MakeField("Height", FIELD_NUMBER, "1.5", &GetVolumeField<Generation_t, &Generation_t::GetHeight>,
			&SetVolumeField<Generation_t, float, &Generation_t::SetHeight>),
		MakeField("Use For Reverb", FIELD_BOOL, "true", &GetVolumeField<Generation_t, &Generation_t::GetUseForReverb>,
			&SetVolumeField<Generation_t, bool, &Generation_t::SetUseForReverb>),
		MakeField("Use For Pathing", FIELD_BOOL, "true",
			&GetVolumeField<Generation_t, &Generation_t::GetUseForPathing>,
			&SetVolumeField<Generation_t, bool, &Generation_t::SetUseForPathing>),
		MakeField("Use For Custom Bake", FIELD_BOOL, "true",
			&GetVolumeField<Generation_t, &Generation_t::GetUseForCustomBake>,
			&SetVolumeField<Generation_t, bool, &Generation_t::SetUseForCustomBake>),
		MakeField("Filter Using Exclusion Volumes", FIELD_BOOL, "true",
			&GetVolumeField<Generation_t, &Generation_t::GetFilterUsingExclusionVolumes>,
			&SetVolumeField<Generation_t, bool, &Generation_t::SetFilterUsingExclusionVolumes>),
		MakeField("Filter Using NavMesh", FIELD_BOOL, "false",
			&GetVolumeField<Generation_t, &Generation_t::GetFilterUsingNavMesh>,
			&SetVolumeField<Generation_t, bool, &Generation_t::SetFilterUsingNavMesh>),
	};
	// The count is written by hand and has to match the entries above; a ninth field would need 9
	// here.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 8, nullptr};
	return &s_List;
}

void CCalderAudioProbeGenerationVolume::OnSelectionStateChanged(int32 state)
{
	if (state == 0)
		return;
	// A probe's shown radius depends on whether its parent is selected, so a change on the volume
	// has to be passed down. Only direct children are visited, not deeper descendants.
	for (int i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		// Both the element type and the map class are tested before the static_cast, which checks
		// nothing itself; null and other kinds of children are skipped.
		if (child && child->IsA(CCalderAudioProbeNode::GetStaticTypeSymbol()) &&
			child->IsKindOfMapClass(CCalderAudioProbeNode::StaticMapClassName()))
			static_cast<CCalderAudioProbeNode*>(child)->RefreshHelperRadius();
	}
	MarkRenderDirty(1);
}

void CCalderAudioProbeGenerationVolume::OnAttributeValueChanged(void* self,
	const EventMapNodeAttributeValueChanged_t* event)
{
	auto* volume = static_cast<Generation_t*>(self);
	// Events for other nodes arrive here as well and are dropped, so an edit elsewhere does not
	// touch this volume's helpers.
	if (bakenodepanel::EventNamesNode(event, volume))
		bakenodepanel::ApplyPanelValuesToHelpers(volume);
}

// Exclusion volume ----------------------------------------------------------------------------------------------------

const CMapClassInfo& CCalderAudioProbeExclusionVolume::GetClassInfo()
{
	static CMapClassInfo s_Info("CCalderAudioProbeExclusionVolume", "CMapNode", &CreateMapNodeOfType<Exclusion_t>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Calder Audio Probe Exclusion Volume"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_CalderAudioExclusionRegistration(&CCalderAudioProbeExclusionVolume::GetClassInfo);

// Like the generation volume's test, this accepts its own class name in any case and rejects null
// and the base name.
bool CCalderAudioProbeExclusionVolume::IsKindOfMapClassByName(const char* className) const
{
	return className && Z_stricmp_fast(className, "CCalderAudioProbeExclusionVolume") == 0;
}

void CCalderAudioProbeExclusionVolume::OnConstruction()
{
	CMapNode::OnConstruction();
	// The attribute comes first, then the default through it, then the registration; SetSize
	// relies on the pointer stored here.
	m_pSizeAttribute = AddExternalAttribute("Size", AT_VECTOR3, &m_vSize);
	SetSize(kDefaultVolumeSize);
	m_Registration.Register(this, &OnAttributeValueChanged, &GetGlobalToolEventDispatcher()->m_Dispatcher);
}

void CCalderAudioProbeExclusionVolume::OnDestruction()
{
	// The registration goes before the base teardown, while the node is still whole.
	m_Registration.UnregisterAll();
	CMapNode::OnDestruction();
}

void CCalderAudioProbeExclusionVolume::SetSize(const Vector& size)
{
	SetThroughAttribute(m_pSizeAttribute, size);
}

void CCalderAudioProbeExclusionVolume::CopyFrom(CMapNode* other, int32 flags)
{
	CMapNode::CopyFrom(other, flags);
	// Only another exclusion volume supplies a size; copying from a generation volume changes
	// nothing beyond the base data.
	if (auto* from = bakenodepanel::AsNodeOfClass<Exclusion_t>(other, StaticMapClassName()))
		SetSize(from->GetSize());
}

void CCalderAudioProbeExclusionVolume::RebuildHelpers(bool flags)
{
	BuildBoxHelper(this, flags);
}

const MapNodeExtraAttributeList_t* CCalderAudioProbeExclusionVolume::GetExtraAttributeList() const
{
	using namespace bakenodepanel;
	// Size is the only field of this class, and its default text matches kDefaultVolumeSize.
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		MakeField("Size", FIELD_VECTOR, "64 64 64", &GetVolumeField<Exclusion_t, &Exclusion_t::GetSize>,
			&SetVolumeField<Exclusion_t, const Vector&, &Exclusion_t::SetSize>),
	};
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 1, nullptr};
	return &s_List;
}

void CCalderAudioProbeExclusionVolume::OnAttributeValueChanged(void* self,
	const EventMapNodeAttributeValueChanged_t* event)
{
	// Valid because OnConstruction registered this very object as the handler's context.
	auto* volume = static_cast<Exclusion_t*>(self);
	if (bakenodepanel::EventNamesNode(event, volume))
		bakenodepanel::ApplyPanelValuesToHelpers(volume);
}
