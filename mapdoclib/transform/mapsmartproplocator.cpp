// The smart-prop locator: identity and kind given by its smart prop, the edited values with their tool attributes,
// what the flags allow in the viewport, and the box or rotator helper that sizers and rotators ask for.
#include <mapdoclib/transform/mapsmartproplocator.h>

#include <datamodel/dmelementfactory.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapSmartPropLocator, CMapSmartPropLocator, CMapLocator, 0)

namespace
{
constexpr const char kHelpContext[] = "dravik_embedded_properties";
constexpr const char kOwner[] = "CMapSmartPropLocator";

bool NoSizerHandles(CMapSmartPropLocator* locator)
{
	// True means hidden: the extents show in the property list only while the sizer bit is set.
	return (locator->GetLocatorFlags() & SMARTPROPLOCATOR_FLAG_SIZER_HANDLES) == 0;
}
bool ValueNotShown(CMapSmartPropLocator* locator)
{
	return (locator->GetLocatorFlags() & SMARTPROPLOCATOR_FLAG_SHOW_VALUE) == 0;
}

template <typename T>
using LocatorAttr_t = CConcreteToolAttrGetSet<T, CMapSmartPropLocator>;

template <typename T>
void Describe(LocatorAttr_t<T>& attribute, const char* displayName, bool (*hidden)(CMapSmartPropLocator*))
{
	// Completes an attribute built with just a name and accessors. A predicate ties hiding to the
	// flags of the locator being asked; without one the attribute is hidden by default for every
	// locator. A null display name leaves the attribute's own setting alone.
	attribute.SetNames(attribute.m_Name.Get(), kOwner, kHelpContext);
	if (displayName)
		attribute.m_DisplayName = displayName;
	if (hidden)
		attribute.m_pfnIsHiddenByDefault = hidden;
	else
		attribute.m_bHiddenByDefault = true;
}

// The box settings of a sizer: each handle switch with the flag bit behind it, in the order they are written.
struct SizerHandleSetting_t
{
	const char* m_pszName;
	uint32 m_nFlag;
};
const SizerHandleSetting_t s_SizerHandles[] = {
	{"enable_handle_min_x", SMARTPROPLOCATOR_FLAG_HANDLE_MIN_X},
	{"enable_handle_max_x", SMARTPROPLOCATOR_FLAG_HANDLE_MAX_X},
	{"enable_handle_min_y", SMARTPROPLOCATOR_FLAG_HANDLE_MIN_Y},
	{"enable_handle_max_y", SMARTPROPLOCATOR_FLAG_HANDLE_MAX_Y},
	{"enable_handle_min_z", SMARTPROPLOCATOR_FLAG_HANDLE_MIN_Z},
	{"enable_handle_max_z", SMARTPROPLOCATOR_FLAG_HANDLE_MAX_Z},
};
} // namespace

const CMapClassInfo& CMapSmartPropLocator::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapSmartPropLocator", "CMapLocator", &CMapSmartPropLocator::CreateNode);
	static const bool s_bNamed = (s_Info.SetDisplayName("Smart Prop Locator"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_SmartPropLocatorRegistration(&CMapSmartPropLocator::GetClassInfo);

CMapNode* CMapSmartPropLocator::CreateNode(DmFileHandle_t file, const char* name, const char* fileName, int line)
{
	return CreateMapNodeElement(GetStaticTypeSymbol(), name, file, fileName, line);
}

bool CMapSmartPropLocator::IsKindOfMapClassByName(const char* name) const
{
	// The accepted kinds are spelled out here instead of asking the base class, so a new class
	// between this one and CMapTransform must be added to the list by hand.
	if (!name)
		return false;
	for (const char* kind : {"CMapSmartPropLocator", "CMapLocator", "CMapTransform"})
	{
		if (Z_stricmp_fast(name, kind) == 0)
			return true;
	}
	return false;
}

void CMapSmartPropLocator::OnConstruction()
{
	// Calls CMapNode directly; the step of CMapTransform in between does nothing but forward to
	// it.
	CMapNode::OnConstruction();
	// Mode 1 keeps the three scales equal, with x deciding: a request for (2, 3, 4) is stored as
	// (2, 2, 2).
	SetScaleMode(1);
}

void CMapSmartPropLocator::OnDestruction()
{
	CMapNode::OnDestruction();
}

// Attributes ------------------------------------------------------------------------------------------------------------

void CMapSmartPropLocator::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// The node's attributes come first and the locator's own follow; both calls append to the same
	// list.
	GetAttributeTable_CMapNode(out);
	GetAttributeTable_CMapSmartPropLocator(out);
}

void CMapSmartPropLocator::GetAttributeTable_CMapSmartPropLocator(CUtlVector<IBaseToolAttr*>* out)
{
	using Self = CMapSmartPropLocator;
	// The attribute objects are static and shared by all locators, with the node passed to the
	// accessors. The list therefore receives pointers it must not delete. Writes go through the
	// public setters, so an edit by attribute gets the same notifications as one by code.
	static LocatorAttr_t<Vector> s_ExtentsMin(
		"extentsMin", [](Self* n) { return n->GetExtentsMin(); }, [](Self* n, const Vector& v) { n->SetExtentsMin(v); });
	static LocatorAttr_t<Vector> s_ExtentsMax(
		"extentsMax", [](Self* n) { return n->GetExtentsMax(); }, [](Self* n, const Vector& v) { n->SetExtentsMax(v); });
	static LocatorAttr_t<float> s_EditValue(
		"editValue", [](Self* n) { return n->GetEditValue(); }, [](Self* n, float v) { n->SetEditValue(v); });
	static LocatorAttr_t<float> s_DisplayScale(
		"displayScale", [](Self* n) { return n->GetDisplayScaleValue(); }, [](Self* n, float v) { n->SetDisplayScale(v); });
	static LocatorAttr_t<Color> s_DisplayColor(
		"displayColor", [](Self* n) { return n->GetDisplayColorValue(); },
		[](Self* n, const Color& v) { n->SetDisplayColor(v); });
	static LocatorAttr_t<float> s_SnapAngle(
		"snapangle", [](Self* n) { return n->GetSnappingIncrement(); },
		[](Self* n, float v) { n->SetSnappingIncrement(v); });
	static LocatorAttr_t<float> s_LimitMin(
		"limitMin", [](Self* n) { return n->GetLimitMin(); }, [](Self* n, float v) { n->SetLimitMin(v); });
	static LocatorAttr_t<float> s_LimitMax(
		"limitMax", [](Self* n) { return n->GetLimitMax(); }, [](Self* n, float v) { n->SetLimitMax(v); });
	// The initialiser of a static runs once, so the names and hiding rules are set on the first
	// call and later calls just append the pointers.
	static const bool s_bSetUp = [] {
		Describe(s_ExtentsMin, "Minimum", &NoSizerHandles);
		Describe(s_ExtentsMax, "Maximum", &NoSizerHandles);
		Describe(s_EditValue, "Value", &ValueNotShown);
		Describe(s_DisplayScale, nullptr, nullptr);
		Describe(s_DisplayColor, nullptr, nullptr);
		Describe(s_SnapAngle, nullptr, nullptr);
		Describe(s_LimitMin, nullptr, nullptr);
		Describe(s_LimitMax, nullptr, nullptr);
		return true;
	}();
	(void)s_bSetUp;
	// This order is the order in which the attributes enter the list.
	IBaseToolAttr* all[] = {&s_ExtentsMin, &s_ExtentsMax, &s_EditValue, &s_DisplayScale, &s_DisplayColor, &s_SnapAngle,
		&s_LimitMin, &s_LimitMax};
	for (IBaseToolAttr* attribute : all)
		out->AddToTail(attribute);
}

// Values ----------------------------------------------------------------------------------------------------------------

template <typename T>
void CMapSmartPropLocator::SetValue(T& member, const T& value, const char* attributeName, bool redraw)
{
	// An equal value ends here with no notification, no redraw and no update.
	if (member == value)
		return;
	// The name must match the one given in the attribute table. If nothing is found the value is
	// still stored, but without the begin and end calls.
	IBaseToolAttr* attribute = FindToolAttribute(attributeName);
	// While saved attributes are applied after a load, the node takes values without notifying.
	const bool notify = attribute && GetLoadPhase() != 1;
	const HToolAttrTableInstance instance = GetToolAttrTableInstance();
	if (notify)
		instance.BeginValueChange(attribute, 0);
	// The store has to sit between the two calls: at the begin call the member still holds the old
	// value, at the end call the new one.
	member = value;
	if (redraw)
		MarkRenderDirty(1);
	if (notify)
		instance.EndValueChange(attribute, 0);
	// This lies outside the notify test, so it is posted for each real change, also during the
	// load phase or when no attribute was found.
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
}

void CMapSmartPropLocator::SetExtentsMin(const Vector& value)
{
	// The extents and the edit value play no part in the helper model's matrix, so their setters
	// ask for no redraw.
	SetValue(m_vExtentsMin, value, "extentsMin", false);
}

void CMapSmartPropLocator::SetExtentsMax(const Vector& value)
{
	SetValue(m_vExtentsMax, value, "extentsMax", false);
}

void CMapSmartPropLocator::SetEditValue(float value)
{
	SetValue(m_flEditValue, value, "editValue", false);
}

void CMapSmartPropLocator::SetDisplayScale(float value)
{
	// The value feeds GetDisplayScale and through it the drawing matrix, hence the redraw.
	SetValue(m_flDisplayScale, value, "displayScale", true);
}

void CMapSmartPropLocator::SetDisplayColor(const Color& value)
{
	SetValue(m_DisplayColor, value, "displayColor", true);
}

void CMapSmartPropLocator::SetSnappingIncrement(float value)
{
	SetValue(m_flSnappingIncrement, value, "snapangle", true);
}

void CMapSmartPropLocator::SetLimitMin(float value)
{
	SetValue(m_flLimitMin, value, "limitMin", true);
}

void CMapSmartPropLocator::SetLimitMax(float value)
{
	SetValue(m_flLimitMax, value, "limitMax", true);
}

void CMapSmartPropLocator::SetIdentity(const SmartPropLocatorIdentity_t& identity)
{
	// Posts no update. GetDescription reads the name afresh at its next call.
	m_Identity.m_ElementPath = identity.m_ElementPath;
	m_Identity.m_Name = identity.m_Name;
}

void CMapSmartPropLocator::SetKind(int32 type, uint32 flags, float snappingIncrement)
{
	// All three values must match to skip the work, since a change in any one of them calls for
	// the refresh below.
	if (type == m_nType && flags == m_nFlags && snappingIncrement == m_flSnappingIncrement)
		return;
	m_nType = type;
	m_nFlags = flags;
	// Stored directly and not through SetSnappingIncrement, so no attribute notification goes out
	// for it.
	m_flSnappingIncrement = snappingIncrement;
	// Must follow the store of the flags: GetHelperModel reads the show-model bit, and with old
	// flags the wrong model state would be kept.
	RefreshHelperModel();
	// Registered again with its document: helpers follow the new kind.
	if (CMapDoc* doc = GetMapDoc())
		RegisterRenderables(doc);
}

// Node answers ----------------------------------------------------------------------------------------------------------

int32 CMapSmartPropLocator::GetTransformCapabilities(bool all) const
{
	// Bits 1, 2 and 4 stand for move, rotate and scale. With "all" set and moving allowed, the
	// base mask is returned before the rotate and scale flags are looked at. Otherwise each
	// missing flag clears its bit: a base mask of 7 with just the move flag goes to 5, then to 1.
	int32 mask = CMapLocator::GetTransformCapabilities(all);
	if (!(m_nFlags & SMARTPROPLOCATOR_FLAG_MOVE))
		mask &= ~1;
	else if (all)
		return mask;
	if (!(m_nFlags & SMARTPROPLOCATOR_FLAG_ROTATE))
		mask &= ~2;
	if (!(m_nFlags & SMARTPROPLOCATOR_FLAG_SCALE))
		mask &= ~4;
	return mask;
}

void CMapSmartPropLocator::SetSmartPropState(int32 state, void* /*argument*/)
{
	CMapNode* parent = GetParent();
	// Only state 0 is passed on, and only to a smart prop directly above. The locator hands itself
	// over as the argument, so the parent can tell which one it came from.
	if (state == 0 && parent && parent->IsKindOfMapClass("CMapSmartProp"))
		parent->SetSmartPropState(0, this);
}

const char* CMapSmartPropLocator::GetDescription() const
{
	static const char* const s_Prefixes[] = {nullptr, "Locator: ", "Sizer: ", "Rotator: "};
	// The type indexes the prefix table, so its order must follow the type values. Entry 0 is a
	// filler that this range test keeps away from Format, as it does for values past the end.
	if (m_nType < SMARTPROPLOCATOR_TYPE_LOCATOR || m_nType > SMARTPROPLOCATOR_TYPE_ROTATOR)
		return "Invalid locator type";
	// The text lives in a member that the next call rewrites; a caller that keeps it longer must
	// copy it. A missing name prints as nothing after the prefix.
	m_Description.Format("%s%s", s_Prefixes[m_nType], m_Identity.m_Name.Get() ? m_Identity.m_Name.Get() : "");
	return m_Description.Get();
}

bool CMapSmartPropLocator::BuildHelperRecord(CGameDataHelper* out) const
{
	KeyValues3& settings = out->m_ParametersKV3;
	// The record is emptied before the type is looked at, so one used before keeps no old
	// settings, even when the result is false.
	out->m_Parameters.RemoveAll();
	out->m_bKV3Parameters = true;
	settings.SetToEmptyTable();
	if (m_nType == SMARTPROPLOCATOR_TYPE_SIZER)
	{
		out->m_Name = "box_oriented";
		// These strings are names of attributes, not values. They have to match the names in the
		// attribute table exactly, so renaming an attribute means changing it here too.
		settings.SetMemberString("box_min", "extentsMin");
		settings.SetMemberString("box_max", "extentsMax");
		settings.SetMemberBool("auto_center", false);
		settings.SetMemberBool("constrain_to_origin", false);
		settings.SetMemberBool("draw_unselected_box", false);
		settings.SetMemberBool("toggle_faces_with_selection_overlay", true);
		// Each switch is written out as true or false, so a cleared flag is stated and not left to
		// a default.
		for (const SizerHandleSetting_t& handle : s_SizerHandles)
			settings.SetMemberBool(handle.m_pszName, (m_nFlags & handle.m_nFlag) != 0);
		return true;
	}
	if (m_nType == SMARTPROPLOCATOR_TYPE_ROTATOR)
	{
		out->m_Name = "axisrotator";
		settings.SetMemberString("angle_key", "editValue");
		settings.SetMemberString("radius_key", "displayScale");
		settings.SetMemberString("color_key", "displayColor");
		settings.SetMemberString("snapangle_key", "snapangle");
		// Without the flag the limit keys are left out entirely, although limitMin and limitMax
		// still hold values.
		if (m_nFlags & SMARTPROPLOCATOR_FLAG_HAS_LIMITS)
		{
			settings.SetMemberBool("hasLimits", true);
			settings.SetMemberString("limit_min_key", "limitMin");
			settings.SetMemberString("limit_max_key", "limitMax");
		}
		return true;
	}
	// A plain locator has no box or rotator, and false tells RebuildHelpers to create none.
	return false;
}

void CMapSmartPropLocator::RebuildHelpers(bool flags)
{
	// Without a document, or on the clipboard, the node gets no helpers.
	if (IsOnClipboard() || !GetMapDoc())
		return;
	CGameDataHelper helper;
	if (BuildHelperRecord(&helper))
		CreateHelperByName(&helper, flags ? 1 : 0);
}

// Locator answers -------------------------------------------------------------------------------------------------------

bool CMapSmartPropLocator::GetHelperModel(CResourceNameTyped* out) const
{
	// False makes RefreshHelperModel release a model shown so far, so clearing the bit takes the
	// model away at the next refresh.
	if (!(m_nFlags & SMARTPROPLOCATOR_FLAG_SHOW_MODEL))
		return false;
	return CMapLocator::GetHelperModel(out);
}

void CMapSmartPropLocator::GetDisplayScale(Vector* out) const
{
	*out = Vector(m_flDisplayScale, m_flDisplayScale, m_flDisplayScale);
}
