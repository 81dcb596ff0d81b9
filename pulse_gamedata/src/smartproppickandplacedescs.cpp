// Descriptions of the smart-prop cells that pick, publish handles and place along paths.
#include <pulse_gamedata/smartproppickandplacedescs.h>

#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <pulse_gamedata/pulsegamedatadesc.h>

#include <mutex>

namespace
{
// The description stores a pointer to this array and a separate count, so the array has static
// lifetime and its one entry has to agree with the count of 1 set in SmartPropCell.
const char* const kSmartPropEvalOnly[] = {"SmartPropEval"};
// Both requirement lists hold exactly two names because DescribeSelector writes a fixed count of
// 2. A third name added here would not be counted until that number changes too.
const char* const kChoiceRequirements[] = {"CPulseCell_IsRequirementValid", "CSmartPropPulse_SelectionChoiceWeight"};
const char* const kPathRequirements[] = {"CPulseCell_IsRequirementValid", "CSmartPropPulse_CriteriaPathPosition"};

// Starts from the default PulseCellDescription_t and fills only what differs. It returns by value,
// so a caller can still adjust fields such as m_bHiddenInTool before handing the result to
// DescribePulseCell. The text pointers are stored as given, and the callers here pass string
// literals.
PulseCellDescription_t SmartPropCell(const char* friendlyName, const char* description, const char* baseClass)
{
	PulseCellDescription_t d;
	d.m_pszFriendlyName = friendlyName;
	d.m_pszDescription = description;
	d.m_pszBaseClass = baseClass;
	d.m_ppszSupportedDomains = kSmartPropEvalOnly;
	d.m_nSupportedDomainCount = 1;
	return d;
}

// Requirement cells differ from SmartPropCell in two ways: the base class is fixed, and the domain
// list is the shared base-domain one instead of SmartPropEval.
PulseCellDescription_t RequirementCell(const char* friendlyName, const char* description)
{
	PulseCellDescription_t d;
	d.m_pszFriendlyName = friendlyName;
	d.m_pszDescription = description;
	d.m_pszBaseClass = "CPulseCell_BaseRequirement";
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	d.m_nSupportedDomainCount = 1;
	return d;
}

// A selector over an outflow list: no default outflow, the requirements icon and the special outflow section.
void DescribeSelector(CGameDataClass* c, PulseCellDescription_t d, const char* const* requirements)
{
	// The description came in by value, so these changes stay local. They have to precede
	// DescribePulseCell, which is what turns the description into class metadata.
	d.m_ppszAllowedRequirements = requirements;
	d.m_nAllowedRequirementCount = 2;
	d.m_bExpectDefaultOutflow = false;
	DescribePulseCell(c, d);
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/requirements.png");
	// The adjacent literals join into one KV3 table, so the blank before each closing quote
	// matters: it separates className from create_special_outflows_section.
	SetPulseMetaKV3Text(c, "editor_canvas_item_spec",
		"{ className=\"IsControlFlowNode AllOutflowsInSpecialSection IsSelectorNode\" "
		"create_special_outflows_section=true }");
	// Besides recording the field as a custom attribute, this call sets "is_selector" on the
	// class, so no separate flag is written here.
	AddSelectorOutflowListAttribute(c, "m_OutflowList", "Outflow List", "");
}

// Shared by the locator, rotator and sizer cells so that the three carry the same group text.
void SetManipulatorGroup(CGameDataClass* c)
{
	c->GetMetaData().SetMemberString("MZDataClassGroup", "Manipulators");
}

// Each record is a node of an intrusive list: the leading nullptr is its next link. The array is
// therefore neither const nor local, because the list keeps pointing at these elements after
// linking.
PulseClassDescRegistration_t s_Records[] = {
	{nullptr, "CSmartPropPulse_BaseQueryableFlow", &PopulateSmartPropBaseQueryableFlow},
	{nullptr, "CSmartPropPulse_PickOneSelector", &PopulateSmartPropPickOneSelector},
	{nullptr, "CSmartPropPulse_SelectionChoiceWeight", &PopulateSmartPropSelectionChoiceWeight},
	{nullptr, "CSmartPropPulse_CreateLocator", &PopulateSmartPropCreateLocator},
	{nullptr, "CSmartPropPulse_CreateRotator", &PopulateSmartPropCreateRotator},
	{nullptr, "CSmartPropPulse_CreateSizer", &PopulateSmartPropCreateSizer},
	{nullptr, "CSmartPropPulse_PlaceOnPath", &PopulateSmartPropPlaceOnPath},
	{nullptr, "CSmartPropPulse_CriteriaPathPosition", &PopulateSmartPropCriteriaPathPosition},
};
} // namespace

// A hidden base: CSmartPropPulse_CreateLocator and CSmartPropPulse_PlaceOnPath name this class as
// their base, so renaming it means changing their base strings as well.
void PopulateSmartPropBaseQueryableFlow(CGameDataClass* c)
{
	PulseCellDescription_t d = SmartPropCell("", "", "CPulseCell_BaseFlow");
	d.m_bHiddenInTool = true;
	DescribePulseCell(c, d);
}

void PopulateSmartPropPickOneSelector(CGameDataClass* c)
{
	DescribeSelector(c,
		SmartPropCell("Select Single Child", "An element which selects a single choice from its set of child choices.",
			"CPulseCell_BaseFlow"),
		kChoiceRequirements);
	CGameDataVariable* shape = AddPulseCellVariable(c, "m_HandleShape", "Handle Shape", GDVT_CHOICES,
		FindPulseCellClassDefaults(c->GetName()), "Shape of the configuration handle to display.");
	// The choices and metadata below need a variable to attach to, so a null result ends the
	// function with the selector itself already described.
	if (!shape)
		return;
	SetPulseVariableChoicesFromEnum(shape, "ConfigurationHandleShape_t");
	shape->GetMetadata().SetMemberString("group", "Handle Settings");
	// Stored as plain text and not evaluated here, so a misspelt name in the expression would not
	// stop the build.
	shape->GetMetadata().SetMemberString("readonly_expr", "bConfigurable == false");
}

void PopulateSmartPropSelectionChoiceWeight(CGameDataClass* c)
{
	DescribePulseCell(c, RequirementCell("Choice Weight",
		"Specifies a weighting value which affects that likelyhood of selecting this element which picking a choice."));
}

// Derives from the queryable flow base, unlike the rotator and the sizer, which sit directly on
// CPulseCell_BaseFlow.
void PopulateSmartPropCreateLocator(CGameDataClass* c)
{
	DescribePulseCell(c, SmartPropCell("Create Locator",
		"Create a locator with the current transform. The locator may optionally be configurable, so that its transform "
		"can be modified in Dravik.",
		"CSmartPropPulse_BaseQueryableFlow"));
	SetManipulatorGroup(c);
	AddPulseCellVariable(c, "m_LocatorName", "Name", GDVT_STRING, FindPulseCellClassDefaults(c->GetName()),
		"Name of the locator. This can be used to reference the locator in this element or its children. If the "
		"locator is configurable, the locator will be identified by this name in Dravik.");
}

void PopulateSmartPropCreateRotator(CGameDataClass* c)
{
	DescribePulseCell(c, SmartPropCell("Create Rotator",
		"Create a rotator that will be displayed at the current location, allowing the user to manipulate a rotation "
		"around an axis. The rotation value can be applied to the current transform as well as saved to a variable.",
		"CPulseCell_BaseFlow"));
	SetManipulatorGroup(c);
	AddPulseCellVariable(c, "m_Name", "Name", GDVT_STRING, FindPulseCellClassDefaults(c->GetName()),
		"Name used to identify the rotator. Must be unique within the parent element.");
}

void PopulateSmartPropCreateSizer(CGameDataClass* c)
{
	DescribePulseCell(c, SmartPropCell("Create Sizer",
		"Create a sizer that will be displayed at the current location, allowing the user to manipulate the specified "
		"set of size values.",
		"CPulseCell_BaseFlow"));
	SetManipulatorGroup(c);
	// Looked up once by class name and reused for the name variable and the six flags below.
	const KeyValues3* defaults = FindPulseCellClassDefaults(c->GetName());
	AddPulseCellVariable(c, "m_Name", "Name", GDVT_STRING, defaults,
		"Name used to identify the sizer. Must be unique within the paraent element.");
	// Each row pairs the variable name with its label, and the loop passes them on in that order.
	static const char* const kFlags[][2] = {
		{"m_bHACK_ProvideResultMinX", "HAC K  Provide Result Min X"},
		{"m_bHACK_ProvideResultMaxX", "HAC K  Provide Result Max X"},
		{"m_bHACK_ProvideResultMinY", "HAC K  Provide Result Min Y"},
		{"m_bHACK_ProvideResultMaxY", "HAC K  Provide Result Max Y"},
		{"m_bHACK_ProvideResultMinZ", "HAC K  Provide Result Min Z"},
		{"m_bHACK_ProvideResultMaxZ", "HAC K  Provide Result Max Z"},
	};
	for (const auto& flag : kFlags)
		AddPulseCellVariable(c, flag[0], flag[1], GDVT_BOOLEAN, defaults);
}

// Uses the same selector setup as CSmartPropPulse_PickOneSelector, but accepts path-position
// criteria in place of choice weights.
void PopulateSmartPropPlaceOnPath(CGameDataClass* c)
{
	DescribeSelector(c, SmartPropCell("Place On Path", "", "CSmartPropPulse_BaseQueryableFlow"), kPathRequirements);
	AddPulseCellVariable(c, "m_PathName", "Path Name", GDVT_STRING, FindPulseCellClassDefaults(c->GetName()),
		"Name of the path to use. This path name will show up in the property editor when selecting a placement of "
		"this smart prop in Dravik, allowing selection of a path object in the map to use.");
}

// Reaches CSmartPropPulse_PlaceOnPath through kPathRequirements, which holds this class name as a
// string.
void PopulateSmartPropCriteriaPathPosition(CGameDataClass* c)
{
	DescribePulseCell(c, RequirementCell("Valid Path Positions", ""));
}

// May be called repeatedly and from several threads: call_once lets one caller link the records
// while concurrent callers wait, and later calls do nothing.
void LinkSmartPropPickAndPlaceDescriptions()
{
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		// The base descriptions are linked before the smart-prop records, whose base class strings
		// refer to CPulseCell classes.
		LinkPulseGameDataDescriptions();
		for (PulseClassDescRegistration_t& record : s_Records)
			LinkPulseClassDescRegistration(&record);
	});
}
