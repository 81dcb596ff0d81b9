// The fields of the smart-prop Pulse cells, with the names and texts the Pulse editor shows for them, in the order
// the cells store their members (the runtime's cell bases add theirs first), and the names under which each cell's
// class defaults are found. The requirement cells and the queryable-flow base store nothing of their own, and the
// graph instance only names itself.
#include "classdefaultsbuilder.h"
#include "smartpropschemalists.h"
#include "smartpropschematypes.h"

#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulseoutflow.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproppulsefitonlinecell.h>
#include <smartprops/smartproppulsegroupcells.h>
#include <smartprops/smartproppulseinstance.h>
#include <smartprops/smartproppulsemanipulators.h>
#include <smartprops/smartproppulsepickone.h>
#include <smartprops/smartproppulseplaceinspherecell.h>
#include <smartprops/smartproppulseplaceonpath.h>
#include <smartprops/smartproppulsequeryableflow.h>

namespace
{
// Used through SMARTPROP_OUTFLOW_LIST_FIELD by the Group, FitOnLine, PickOneSelector and
// PlaceOnPath tables, so a change of this text renames the field in all four at once.
// PlaceInSphere stays outside that macro: its child branch is the single field m_Place, with a
// name of its own.
const char k_OutflowList[] = "Outflow List";
const char k_Empty[] = "";

// Rows are read by position. SP_META, SP_NAME and SP_DESC ahead of the first field describe the
// cell; after a field row they describe that field until the next one starts. In
// CSmartPropPulse_PickOneSelector, "Select Single Child" therefore names the cell, while "Handle
// Shape", its group and its read-only condition belong to m_HandleShape. Moving a field means
// moving its trailing rows with it. SMARTPROP_SIZER_FLAG pastes its arguments into the member
// name, so (Min, X) gives m_bHACK_ProvideResultMinX. A new cell with defaults needs a table here,
// an entry in k_PulseTables and a SMARTPROP_PULSE_CELL_DEFAULTS line below.
SCHEMA_ROWS_BEGIN

// The selector cells: each child branch is one guarded outflow of the list.
#define SMARTPROP_OUTFLOW_LIST_FIELD SP_FIELD(m_OutflowList), SP_NAME(k_OutflowList), SP_DESC(k_Empty)

SMARTPROP_TABLE(CSmartPropPulse_Group)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_Group::GetKV3ClassDefaults"),
	SP_NAME("Group"), SP_DESC(k_Empty),
	SMARTPROP_OUTFLOW_LIST_FIELD,
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_SmartProp)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_SmartProp::GetKV3ClassDefaults"),
	SP_NAME("Smart Prop Reference"), SP_DESC(k_Empty),
	SP_FIELD_AS(m_hSmartProp, &SmartPropSmartPropHandleType), SP_NAME("Smart Prop"),
		SP_DESC("Name of the target smart prop resource (.zsmart) to evaluate."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_FitOnLine)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_FitOnLine::GetKV3ClassDefaults"),
	SP_NAME("Fit on Line"), SP_DESC("An element which fits one or more instances of a set of choices on to a line."),
	SMARTPROP_OUTFLOW_LIST_FIELD,
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_PickOneSelector)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_PickOneSelector::GetKV3ClassDefaults"),
	SP_NAME("Select Single Child"), SP_DESC("An element which selects a single choice from its set of child choices."),
	SP_ENUM_FIELD(m_HandleShape, ConfigurationHandleShape_t), SP_NAME("Handle Shape"),
		SP_DESC("Shape of the configuration handle to display."), SP_GROUP("Handle Settings"),
		SP_READONLY("bConfigurable == false"),
	SMARTPROP_OUTFLOW_LIST_FIELD,
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_PlaceInSphere)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_PlaceInSphere::GetKV3ClassDefaults"),
	SP_NAME("Place In Radius"), SP_DESC("An element which places multiple instances of its child elements within a radius."),
	SP_FIELD(m_Place), SP_NAME("Place"), SP_DESC(k_Empty),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_PlaceOnPath)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_PlaceOnPath::GetKV3ClassDefaults"),
	SP_NAME("Place On Path"), SP_DESC(k_Empty),
	SMARTPROP_OUTFLOW_LIST_FIELD,
	SP_FIELD(m_PathName), SP_NAME("Path Name"),
		SP_DESC("Name of the path to use. This path name will show up in the property editor when selecting a placement "
				"of this smart prop in Dravik, allowing selection of a path object in the map to use."),
SMARTPROP_END_TABLE
#undef SMARTPROP_OUTFLOW_LIST_FIELD

// ---- manipulators ----

SMARTPROP_TABLE(CSmartPropPulse_CreateLocator)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_CreateLocator::GetKV3ClassDefaults"),
	SP_NAME("Create Locator"),
	SP_DESC("Create a locator with the current transform. The locator may optionally be configurable, so that its "
			"transform can be modified in Dravik."),
	SP_META("MZDataClassGroup", "Manipulators"),
	SP_FIELD(m_LocatorName), SP_NAME("Name"),
		SP_DESC("Name of the locator. This can be used to reference the locator in this element or its children. If the "
				"locator is configurable, the locator will be identified by this name in Dravik."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_CreateRotator)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_CreateRotator::GetKV3ClassDefaults"),
	SP_NAME("Create Rotator"),
	SP_DESC("Create a rotator that will be displayed at the current location, allowing the user to manipulate a rotation "
			"around an axis. The rotation value can be applied to the current transform as well as saved to a variable."),
	SP_META("MZDataClassGroup", "Manipulators"),
	SP_FIELD(m_Name), SP_NAME("Name"), SP_DESC("Name used to identify the rotator. Must be unique within the parent element."),
SMARTPROP_END_TABLE

#define SMARTPROP_SIZER_FLAG(MinMax, axis)                                                                             \
	SP_FIELD(m_bHACK_ProvideResult##MinMax##axis), SP_NAME("HAC K  Provide Result " #MinMax " " #axis), SP_DESC(k_Empty)

SMARTPROP_TABLE(CSmartPropPulse_CreateSizer)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_CreateSizer::GetKV3ClassDefaults"),
	SP_NAME("Create Sizer"),
	SP_DESC("Create a sizer that will be displayed at the current location, allowing the user to manipulate the specified "
			"set of size values."),
	SP_META("MZDataClassGroup", "Manipulators"),
	SP_FIELD(m_Name), SP_NAME("Name"), SP_DESC("Name used to identify the sizer. Must be unique within the paraent element."),
	SMARTPROP_SIZER_FLAG(Min, X), SMARTPROP_SIZER_FLAG(Max, X),
	SMARTPROP_SIZER_FLAG(Min, Y), SMARTPROP_SIZER_FLAG(Max, Y),
	SMARTPROP_SIZER_FLAG(Min, Z), SMARTPROP_SIZER_FLAG(Max, Z),
SMARTPROP_END_TABLE
#undef SMARTPROP_SIZER_FLAG

// The base of the cells a graph can be asked about without running it: nothing of its own to store or show.
SMARTPROP_TABLE(CSmartPropPulse_BaseQueryableFlow)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_BaseQueryableFlow::GetKV3ClassDefaults"),
	SP_NAME(k_Empty), SP_DESC(k_Empty),
SMARTPROP_END_TABLE

// The domain's graph instance: its names only. It has no class defaults, and its two pointers (the evaluation it
// serves and where models go) are set by the host for one run and never stored.
SMARTPROP_TABLE(CPulseGraphInstance_SmartPropEval)
	SP_NAME("Smart Prop"), SP_DESC("Experimental - please ignore"),
SMARTPROP_END_TABLE

// ---- requirement cells: names only, their values travel in their criteria records ----

SMARTPROP_TABLE(CSmartPropPulse_SelectionLinearLength)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_SelectionLinearLength::GetKV3ClassDefaults"),
	SP_NAME("Linear Length"), SP_DESC("Specifies the length of this element, used when fitting an element on to a line."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_SelectionEndCap)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_SelectionEndCap::GetKV3ClassDefaults"),
	SP_NAME("End Cap Settings"),
	SP_DESC("Specifies that this is a special part that should be used at the start or end of the line."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_SelectionChoiceWeight)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_SelectionChoiceWeight::GetKV3ClassDefaults"),
	SP_NAME("Choice Weight"),
	SP_DESC("Specifies a weighting value which affects that likelyhood of selecting this element which picking a choice."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropPulse_CriteriaPathPosition)
	SP_META("MGetKV3ClassDefaults", "CSmartPropPulse_CriteriaPathPosition::GetKV3ClassDefaults"),
	SP_NAME("Valid Path Positions"), SP_DESC(k_Empty),
SMARTPROP_END_TABLE

SCHEMA_ROWS_END

const SmartPropSchemaTable_t k_PulseTables[] = {
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_Group),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_SmartProp),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_FitOnLine),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_PickOneSelector),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_PlaceInSphere),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_PlaceOnPath),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_CreateLocator),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_CreateRotator),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_CreateSizer),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_BaseQueryableFlow),
	SMARTPROP_TABLE_ENTRY(CPulseGraphInstance_SmartPropEval),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_SelectionLinearLength),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_SelectionEndCap),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_SelectionChoiceWeight),
	SMARTPROP_TABLE_ENTRY(CSmartPropPulse_CriteriaPathPosition),
};
} // namespace

namespace
{
// The game-data reader finds a cell's defaults only by the text of its "MGetKV3ClassDefaults"; under that text it gets
// the same table the cell's own load falls back to.
template <class T>
void CopyPulseCellClassDefaults(KeyValues3& out)
{
	// T enters solely through its static schema binding, so one template body serves every cell
	// and no cell object has to be built to ask for its defaults. The lookup runs on each call and
	// not at registration, when the binding might not be ready for use yet.
	const KeyValues3* table = GetPulseCellClassDefaults(T::Schema_StaticBinding());
	// Both a missing result and a value that is not a table leave out exactly as the caller passed
	// it, and nothing is reported. A caller that must tell "no defaults" from "defaults copied"
	// has to look at what out held before the call. When there is a table, its content is copied
	// into the caller's object, so the looked-up table itself is only read.
	if (table && table->IsTable())
		out.CopyFrom(*table);
}

// Registration happens as a side effect of initialising a namespace-scope constant, so it runs
// during static initialisation without anyone calling it; the bool exists to give the call a place
// to stand. #T is joined to the literal after it: CSmartPropPulse_Group yields
// "CSmartPropPulse_Group::GetKV3ClassDefaults", which has to equal the SP_META text in that cell's
// table character for character. Renaming a class means changing both. ##T makes each constant's
// name unique, so listing a class twice fails to compile. The macro brings its own semicolon,
// which is why the uses below have none.
#define SMARTPROP_PULSE_CELL_DEFAULTS(T)                                                                               \
	const bool s_bPulseCellDefaultsNamed_##T =                                                                       \
		NameSmartPropClassDefaults(#T "::GetKV3ClassDefaults", &CopyPulseCellClassDefaults<T>);

// Fourteen lines for the fifteen entries of k_PulseTables: CPulseGraphInstance_SmartPropEval is
// left out because its table carries no "MGetKV3ClassDefaults" row. Every other table has that row
// and needs its line here, including cells without fields of their own, such as the requirement
// cells. Leaving a line out still compiles, but the text in that cell's table would then not be
// registered by this list.
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_Group)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_SmartProp)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_FitOnLine)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_PickOneSelector)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_PlaceInSphere)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_PlaceOnPath)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_CreateLocator)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_CreateRotator)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_CreateSizer)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_BaseQueryableFlow)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_SelectionLinearLength)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_SelectionEndCap)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_SelectionChoiceWeight)
SMARTPROP_PULSE_CELL_DEFAULTS(CSmartPropPulse_CriteriaPathPosition)
#undef SMARTPROP_PULSE_CELL_DEFAULTS
} // namespace

// The tables, their list and the registrations above sit in unnamed namespaces, so this function
// is the one way for other code to reach the tables. A table that is written but not entered in
// k_PulseTables is not handed out here. The returned list follows the order of k_PulseTables,
// which is the order of the tables above.
SchemaFieldTableList_t GetSmartPropPulseSchemaTables()
{
	// The array and the tables it names have static storage duration, so whatever the returned
	// list refers to outlives this call and the caller has nothing to free.
	return SCHEMA_FIELD_TABLE_LIST(k_PulseTables);
}
