// Descriptions of the smart-prop graph cells for the graph editor.
#include <pulse_gamedata/smartpropcelldescs.h>

#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <pulse_gamedata/pulsegamedatadesc.h>

#include <mutex>

namespace
{
// Describes the smart-prop graph cells and links their records into the shared class-description
// list. Placement, line fitting, grouping and the smart-prop reference are flow cells of the
// "SmartPropEval" domain, while the two selection cells are requirements that the line-fitting
// cell allows. Two small helpers build the common description, and each populate function adds
// what is particular to its cell. The records become reachable by name once
// LinkSmartPropCellDescriptions has run.
const char* const kSmartPropDomain[] = {"SmartPropEval"};
const char* const kGroupRequirements[] = {"CPulseCell_IsRequirementValid"};
// The length of this list is passed by hand as 3 in PopulateSmartPropFitOnLine, so an added name
// also needs a new count there.
const char* const kLineRequirements[] = {"CPulseCell_IsRequirementValid", "CSmartPropPulse_SelectionLinearLength",
                                         "CSmartPropPulse_SelectionEndCap"};
constexpr const char* kSelectorCanvas = "{ className=\"IsControlFlowNode AllOutflowsInSpecialSection IsSelectorNode\" "
                                        "create_special_outflows_section=true }";

PulseCellDescription_t SmartPropCell(const char* friendlyName, const char* description, const char* baseClass)
{
	// Fills in the shared fields for the smart-prop domain; callers change the returned copy
	// before passing it on, as the requirement cells do with the domain list.
	PulseCellDescription_t d;
	d.m_pszFriendlyName = friendlyName;
	d.m_pszDescription = description;
	d.m_pszBaseClass = baseClass;
	d.m_ppszSupportedDomains = kSmartPropDomain;
	d.m_nSupportedDomainCount = 1;
	return d;
}

// The selector look of the cells that run a list of guarded outflows.
void DescribeOutflowListCell(CGameDataClass* c, const char* friendlyName, const char* description,
                             const char* const* requirements, int32 requirementCount)
{
	// Requirements and the default-outflow setting have to be in the description before
	// DescribePulseCell reads it. The icon, canvas text and attribute go straight into the class
	// afterwards.
	PulseCellDescription_t d = SmartPropCell(friendlyName, description, "CPulseCell_BaseFlow");
	d.m_ppszAllowedRequirements = requirements;
	d.m_nAllowedRequirementCount = requirementCount;
	d.m_bExpectDefaultOutflow = false;
	DescribePulseCell(c, d);
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/requirements.png");
	SetPulseMetaKV3Text(c, "editor_canvas_item_spec", kSelectorCanvas);
	// This call also sets is_selector on the class, in addition to adding the attribute for the
	// field.
	AddSelectorOutflowListAttribute(c, "m_OutflowList", "Outflow List", "");
}

// The list links these objects themselves and does not copy them, so they need static storage and
// must not be const: linking writes each record's m_pNext.
PulseClassDescRegistration_t s_Records[] = {
    {nullptr, "CSmartPropPulse_PlaceInSphere", &PopulateSmartPropPlaceInSphere},
    {nullptr, "CSmartPropPulse_FitOnLine", &PopulateSmartPropFitOnLine},
    {nullptr, "CSmartPropPulse_SelectionEndCap", &PopulateSmartPropSelectionEndCap},
    {nullptr, "CSmartPropPulse_SelectionLinearLength", &PopulateSmartPropSelectionLinearLength},
    {nullptr, "CSmartPropPulse_Group", &PopulateSmartPropGroup},
    {nullptr, "CSmartPropPulse_SmartProp", &PopulateSmartPropReference},
};
} // namespace

void PopulateSmartPropPlaceInSphere(CGameDataClass* c)
{
	DescribePulseCell(c,
	                  SmartPropCell("Place In Radius",
	                                "An element which places multiple instances of its child elements within a radius.",
	                                "CPulseCell_BaseFlow"));
	AddPulseOutflow(c, "m_Place", "Place", "", false, false, nullptr);
}

void PopulateSmartPropFitOnLine(CGameDataClass* c)
{
	// 3 is the number of names in kLineRequirements: the general validity check plus the length
	// and end-cap cells.
	DescribeOutflowListCell(c, "Fit on Line",
	                        "An element which fits one or more instances of a set of choices on to a line.",
	                        kLineRequirements, 3);
}

void PopulateSmartPropSelectionEndCap(CGameDataClass* c)
{
	PulseCellDescription_t d =
	    SmartPropCell("End Cap Settings",
	                  "Specifies that this is a special part that should be used at the start or end of the line.",
	                  "CPulseCell_BaseRequirement");
	// Swaps the domain list but keeps the count of 1 set by SmartPropCell, so the replacement is
	// read as a one-entry list. The cell is thereby offered under the base domain and not under
	// "SmartPropEval".
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	DescribePulseCell(c, d);
}

void PopulateSmartPropSelectionLinearLength(CGameDataClass* c)
{
	PulseCellDescription_t d = SmartPropCell(
	    "Linear Length", "Specifies the length of this element, used when fitting an element on to a line.",
	    "CPulseCell_BaseRequirement");
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	DescribePulseCell(c, d);
}

void PopulateSmartPropGroup(CGameDataClass* c)
{
	// Allows just the general validity check, so the line-only length and end-cap requirements are
	// not on offer here.
	DescribeOutflowListCell(c, "Group", "", kGroupRequirements, 1);
}

void PopulateSmartPropReference(CGameDataClass* c)
{
	DescribePulseCell(c, SmartPropCell("Smart Prop Reference", "", "CPulseCell_BaseFlow"));
	CGameDataVariable* variable =
	    AddPulseCellVariable(c, "m_hSmartProp", "Smart Prop", GDVT_RESOURCE, FindPulseCellClassDefaults(c->GetName()),
	                         "Name of the target smart prop resource (.zsmart) to evaluate.");
	// The resource type alone does not say which kind of resource is meant; the full type narrows
	// it to "zsmart". Without a variable there is nothing to narrow.
	if (variable)
	{
		GameDataFullType full;
		full.m_eType = GDVT_RESOURCE;
		full.m_Data = "zsmart";
		variable->SetFullType(full);
	}
}

void LinkSmartPropCellDescriptions()
{
	// Repeated calls do nothing, which matters because linking a record a second time would
	// corrupt its next pointer. FindOrAddPulseGameDataClass links only the runtime's own records,
	// so this function must run before smart-prop classes are looked up; otherwise they are added
	// without a description.
	static std::once_flag s_Once;
	std::call_once(s_Once,
	               []
	               {
		               // Run first so that the runtime's records are already in the list. With
		               // head insertion the smart-prop records then sit in front of them and would
		               // be found first if a name occurred twice.
		               LinkPulseGameDataDescriptions();
		               for (PulseClassDescRegistration_t& record : s_Records)
			               LinkPulseClassDescRegistration(&record);
	               });
}
