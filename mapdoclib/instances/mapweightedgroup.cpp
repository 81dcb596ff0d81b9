// The weighted group: a group with the selection probability by which tile sets choose among alternatives, edited as
// a whole-number "Selection Weight"; old files kept the weight as an integer "selectionWeight".
#include <mapdoclib/instances/mapgroup.h>

#include <mapdoclib/nodes/mapnodefactory.h>

#include <datamodel/dmelementfactory.h>
#include <plinth0/strtools_text.h>

#include <limits>

// Keeps one float, the probability, and shows it to the editor as an int32 through a property
// descriptor whose getter and setter are plain functions on a CMapNode. Edits pass from the setter
// to SetProbability, which writes the "probability" attribute that OnConstruction ties to the
// member. Resolve moves the old integer attribute into the same place, and CopyFrom carries the
// value between weighted groups.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapWeightedGroup, CMapWeightedGroup, CMapGroup, 0)

namespace
{
CMapWeightedGroup* AsWeightedGroup(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapWeightedGroup") ? static_cast<CMapWeightedGroup*>(node) : nullptr;
}

bool GetSelectionWeight(CMapNode* node, void* out)
{
	CMapWeightedGroup* group = AsWeightedGroup(node);
	if (!group || !out)
		return false;
	// The probability comes from the file as any float: beyond the int32 range, and for no number, the plain cast
	// is undefined, so the weight saturates and a NaN reads as 0.
	const float probability = group->GetProbability();
	int32 weight = 0;
	// The int32 maximum has no exact float, so the test is against the next float up: 3e9 gives
	// 2147483647, while 2.7 falls through to the cast and gives 2.
	if (probability >= 2147483648.0f)
		weight = std::numeric_limits<int32>::max();
	else if (probability < -2147483648.0f)
		weight = std::numeric_limits<int32>::min();
	else if (probability == probability)
		weight = static_cast<int32>(probability);
	*static_cast<int32*>(out) = weight;
	return true;
}

bool SetSelectionWeight(CMapNode* node, const void* value)
{
	CMapWeightedGroup* group = AsWeightedGroup(node);
	if (!group || !value)
		return false;
	// Going through SetProbability applies its lower bound: an entered -3 is stored as 0.
	group->SetProbability(static_cast<float>(*static_cast<const int32*>(value)));
	return true;
}

const MapNodeExtraAttributeList_t& SelectionWeightList()
{
	static const MapNodePropertyDescriptor_t s_Fields[] = {[] {
		MapNodePropertyDescriptor_t d;
		d.m_pszName = "Selection Weight";
		d.m_EditorInfo.m_nVariableType = 4;
		d.m_EditorInfo.m_DisplayName = "Selection Weight";
		d.m_pszDefault = "1";
		d.m_pfnGet = &GetSelectionWeight;
		d.m_pfnSet = &SetSelectionWeight;
		return d;
	}()};
	// The count is written by hand: a second descriptor in s_Fields needs 2 here.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 1, nullptr};
	return s_List;
}
} // namespace

const CMapClassInfo& CMapWeightedGroup::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapWeightedGroup", "CMapGroup", &CreateMapNodeOfType<CMapWeightedGroup>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Weighted Group"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapWeightedGroupRegistration(&CMapWeightedGroup::GetClassInfo);

bool CMapWeightedGroup::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapWeightedGroup") == 0 || Z_stricmp_fast(className, "CMapGroup") == 0);
}

CMapWeightedGroup* CreateMapWeightedGroup(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	// A null or an element of another class from the factory comes back as null.
	return dynamic_cast<CMapWeightedGroup*>(
		CreateMapNodeElement(CMapWeightedGroup::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

void CMapWeightedGroup::OnConstruction()
{
	ConstructGroup();
	m_flProbability = 1.0f;
	AddExternalAttribute("probability", AT_FLOAT, &m_flProbability);
}

void CMapWeightedGroup::Resolve()
{
	// The base resolves first; only then is the old weight looked up.
	CMapGroup::Resolve();
	const CDmAttribute* old = CDmElement::FindAttribute("selectionWeight");
	if (!old || old->GetType() != AT_INT)
		return;
	SetValue<float>("probability", static_cast<float>(old->GetValue<int>()));
	// The value is read before the removal, since old points at the attribute being removed. With
	// it gone, a second Resolve cannot overwrite a probability edited since.
	RemoveAttribute("selectionWeight");
}

void CMapWeightedGroup::CopyFrom(CMapNode* other, int32 flags)
{
	// A source of another class, or null, leaves this probability as it was.
	if (CMapWeightedGroup* source = AsWeightedGroup(other))
		SetValue<float>("probability", source->GetProbability());
	CMapGroup::CopyFrom(other, flags);
}

const MapNodeExtraAttributeList_t* CMapWeightedGroup::GetExtraAttributeList() const
{
	return &SelectionWeightList();
}

void CMapWeightedGroup::SetProbability(float probability)
{
	SetValue<float>("probability", probability < 0.0f ? 0.0f : probability);
}
