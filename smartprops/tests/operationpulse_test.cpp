// Pulse forms of the operations: each converts into the cells, bound properties, static attributes and outputs
// of an expected call log; operations without a form report so and create nothing.
#include "operationtesthelpers.h"
#include "smartproptesthelpers.h"

#include <smartprops/smartpropoperations.h>

#include <memory>

using namespace smartproptest;
using operationtest::CLoggingConverter;

namespace
{
// One conversion to check: the object is created, filled from the stored text and converted, then
// the converter's log and the number of appended cells are compared with the row. A class may have
// several rows, one for each path through its conversion.
struct PulseCase_t
{
	// Used only as a label on failures, never to create the object, so it can carry a suffix such
	// as "(keeping)" to tell rows of one class apart.
	const char* m_pszClass;
	// The caller owns the new object.
	CSmartPropModifier* (*m_pfnCreate)();
	// Must load without a report. An empty table "{}" converts the class defaults, which then show
	// up in the log, as in flScale = 1.0 for the scale.
	const char* m_pszStored; // loaded into the object first
	// The complete log, with a newline after each call. An empty string means that the conversion
	// makes no call that is logged.
	const char* m_pszLog;
	// Can be lower than the number of cells in the log, because creating a cell does not append
	// it: the bound clear of the material override creates two cells and appends none.
	int m_nCells; // appended to the created list
};

// The lambda captures nothing and so converts to the function pointer in the row; the cast gives
// each class the same return type.
#define MAKE(T) [] { return static_cast<CSmartPropModifier*>(new T); }
// Cells are numbered from 1 in order of creation, and later lines refer to them by number. In the
// random tint row, cell 1 is the gradient value, its input t is random from 0 to 1, and cell 2
// takes its colorValue from the retval of cell 1; both are appended. "report 1" marks a class
// without a form, "report 2" a class whose form cannot express the stored values, such as a bound
// selection mode. Neither creates a cell. The sizer lists its outputs without a variable too, with
// the empty name ''.
const PulseCase_t k_Cases[] = {
	{"CSmartPropOperation_Translate", MAKE(CSmartPropOperation_Translate), "{ m_vPosition = [ 1.0, 2.0, 3.0 ] }",
		"cell 1 CSmartPropOperationAPI::Translate\n"
		"bind 1.vPosition = [ 1.0, 2.0, 3.0 ]\n"
		"bind 1.nCoordinateSpace = \"ELEMENT\"\n",
		1},
	{"CSmartPropOperation_Rotate", MAKE(CSmartPropOperation_Rotate), "{ m_vRotation = { m_SourceName = \"Turn\" } }",
		"cell 1 CSmartPropOperationAPI::Rotate\n"
		"bind 1.vRotation = { m_SourceName = \"Turn\" }\n",
		1},
	{"CSmartPropOperation_Scale", MAKE(CSmartPropOperation_Scale), "{}",
		"cell 1 CSmartPropOperationAPI::Scale\nbind 1.flScale = 1.0\n", 1},
	{"CSmartPropOperation_SetPosition", MAKE(CSmartPropOperation_SetPosition), "{}",
		"cell 1 CSmartPropOperationAPI::SetPosition\n"
		"bind 1.vPosition = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.nCoordinateSpace = \"WORLD\"\n",
		1},
	{"CSmartPropOperation_ResetScale", MAKE(CSmartPropOperation_ResetScale), "{ m_bIgnoreObjectScale = true }",
		"cell 1 CSmartPropOperationAPI::ResetScale\nbind 1.bIgnoreObjectScale = true\n", 1},
	{"CSmartPropOperation_SetOrientation", MAKE(CSmartPropOperation_SetOrientation), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_SetOrientation)\n", 0},
	{"CSmartPropOperation_ResetRotation", MAKE(CSmartPropOperation_ResetRotation), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_ResetRotation)\n", 0},
	{"CSmartPropOperation_RotateTowards", MAKE(CSmartPropOperation_RotateTowards), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_RotateTowards)\n", 0},
	{"CSmartPropOperation_RigidDeformation", MAKE(CSmartPropOperation_RigidDeformation), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_RigidDeformation)\n", 0},
	{"CSmartPropOperation_TraceInDirection", MAKE(CSmartPropOperation_TraceInDirection), "{ m_nNoHitResult = \"DISCARD\" }",
		"cell 1 CSmartPropOperationAPI::TraceInDirection\n"
		"bind 1.vOrigin = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.nOriginSpace = \"ELEMENT\"\n"
		"bind 1.flOriginOffset = 0.0\n"
		"bind 1.flSurfaceUpInfluence = 0.0\n"
		"bind 1.nNoHitResult = \"DISCARD\"\n"
		"bind 1.bIgnoreToolMaterials = true\n"
		"bind 1.bIgnoreSky = true\n"
		"bind 1.bIgnoreNoDraw = true\n"
		"bind 1.bIgnoreTranslucent = false\n"
		"bind 1.bIgnoreModels = false\n"
		"bind 1.bIgnoreEntities = true\n"
		"bind 1.bIgnoreCables = false\n"
		"bind 1.vTraceDirection = [ 0.0, 0.0, -1.0 ]\n"
		"bind 1.nDirectionSpace = \"WORLD\"\n"
		"bind 1.flTraceLength = 1000.0\n",
		1},
	{"CSmartPropOperation_TraceToPoint", MAKE(CSmartPropOperation_TraceToPoint), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_TraceToPoint)\n", 0},
	{"CSmartPropOperation_TraceToLine", MAKE(CSmartPropOperation_TraceToLine), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_TraceToLine)\n", 0},
	{"CSmartPropOperation_SaveState", MAKE(CSmartPropOperation_SaveState), "{ m_StateName = \"Base\" }",
		"cell 1 save state Base\n", 1},
	{"CSmartPropOperation_RestoreState (discarding)", MAKE(CSmartPropOperation_RestoreState),
		"{ m_StateName = \"Base\" m_bDiscardIfUknown = true }", "cell 1 restore state Base\n", 1},
	{"CSmartPropOperation_RestoreState (keeping)", MAKE(CSmartPropOperation_RestoreState), "{ m_StateName = \"Base\" }",
		"report 2 CSmartPropOperation_RestoreState - m_bDiscardIfUknown false values not currently supported\n", 0},
	{"CSmartPropOperation_RestoreState (bound discard)", MAKE(CSmartPropOperation_RestoreState),
		"{ m_bDiscardIfUknown = { m_SourceName = \"Flag\" } }",
		"report 2 CSmartPropOperation_RestoreState - m_bDiscardIfUknown nonliteral not currently supported\n", 0},
	{"CSmartPropOperation_RestoreState (bound name)", MAKE(CSmartPropOperation_RestoreState),
		"{ m_StateName = { m_SourceName = \"Which\" } m_bDiscardIfUknown = true }",
		"report 2 CSmartPropOperation_RestoreState - non literal selection mode not currently supported\n", 0},
	{"CSmartPropOperation_SavePosition", MAKE(CSmartPropOperation_SavePosition), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_SavePosition)\n", 0},
	{"CSmartPropOperation_SaveColor", MAKE(CSmartPropOperation_SaveColor), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_SaveColor)\n", 0},
	{"CSmartPropOperation_SetVariable", MAKE(CSmartPropOperation_SetVariable),
		"{ m_VariableValue = { m_TargetName = \"Height\" m_DataType = \"FLOAT\" m_Value = 4.0 } }",
		"cell 1 set variable Height = { m_TargetName = \"Height\" m_DataType = \"FLOAT\" m_Value = 4.0 }\n", 1},
	{"CSmartPropOperation_ComputeDotProduct3D", MAKE(CSmartPropOperation_ComputeDotProduct3D), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_ComputeDotProduct3D)\n", 0},
	{"CSmartPropOperation_CreateLocator", MAKE(CSmartPropOperation_CreateLocator), "{ m_LocatorName = \"Handle\" }",
		"cell 1 CSmartPropPulse_CreateLocator\n"
		"static 1.m_LocatorName = \"Handle\"\n"
		"bind 1.vOffset = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.flDisplayScale = 1.0\n"
		"bind 1.bConfigurable = true\n"
		"bind 1.bAllowTranslation = true\n"
		"bind 1.bAllowRotation = true\n"
		"bind 1.bAllowScale = false\n",
		1},
	{"CSmartPropOperation_CreateRotator", MAKE(CSmartPropOperation_CreateRotator),
		"{ m_Name = \"Spin\" m_OutputVariable = \"Angle\" }",
		"cell 1 CSmartPropPulse_CreateRotator\n"
		"static 1.m_Name = \"Spin\"\n"
		"bind 1.vOffset = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.vRotationAxis = [ 0.0, 0.0, 1.0 ]\n"
		"bind 1.nCoordinateSpace = \"ELEMENT\"\n"
		"bind 1.flDisplayRadius = 16.0\n"
		"bind 1.displayColor = [ 170, 170, 110 ]\n"
		"bind 1.bApplyToCurrentTransform = true\n"
		"bind 1.flSnappingIncrement = 0.0\n"
		"bind 1.flInitialAngle = 0.0\n"
		"bind 1.bEnforceLimits = false\n"
		"bind 1.flMinAngle = 0.0\n"
		"bind 1.flMaxAngle = 0.0\n"
		"cell 2 output 1.retval to Angle\n",
		2},
	{"CSmartPropOperation_CreateSizer", MAKE(CSmartPropOperation_CreateSizer), "{ m_Name = \"Size\" m_OutputVariableMaxX = \"Width\" }",
		"cell 1 CSmartPropPulse_CreateSizer\n"
		"static 1.m_Name = \"Size\"\n"
		"bind 1.bDisplayModel = false\n"
		"bind 1.flInitialMinX = 0.0\n"
		"bind 1.flInitialMaxX = 0.0\n"
		"bind 1.flConstraintMinX = 0.0\n"
		"bind 1.flConstraintMaxX = 0.0\n"
		"bind 1.flInitialMinY = 0.0\n"
		"bind 1.flInitialMaxY = 0.0\n"
		"bind 1.flConstraintMinY = 0.0\n"
		"bind 1.flConstraintMaxY = 0.0\n"
		"bind 1.flInitialMinZ = 0.0\n"
		"bind 1.flInitialMaxZ = 0.0\n"
		"bind 1.flConstraintMinZ = 0.0\n"
		"bind 1.flConstraintMaxZ = 0.0\n"
		"result 1.ResultMinX via m_bHACK_ProvideResultMinX to ''\n"
		"result 1.ResultMaxX via m_bHACK_ProvideResultMaxX to 'Width'\n"
		"result 1.ResultMinY via m_bHACK_ProvideResultMinY to ''\n"
		"result 1.ResultMaxY via m_bHACK_ProvideResultMaxY to ''\n"
		"result 1.ResultMinZ via m_bHACK_ProvideResultMinZ to ''\n"
		"result 1.ResultMaxZ via m_bHACK_ProvideResultMaxZ to ''\n",
		1},
	{"CSmartPropOperation_MaterialOverride", MAKE(CSmartPropOperation_MaterialOverride),
		"{ m_bClearCurrentOverrides = true m_MaterialReplacements = [ { m_OriginalMaterial = \"materials/a.zmat\" "
		"m_ReplacementMaterial = \"materials/b.zmat\" } ] }",
		"cell 1 CSmartPropOperation_MaterialReplacementAPI::ClearMaterialOverrides\n"
		"cell 2 CSmartPropOperation_MaterialReplacementAPI::AddMaterialOverride\n"
		"bind 2.originalMaterial = resource_name:\"materials/a.zmat\"\n"
		"bind 2.replacementMaterial = resource_name:\"materials/b.zmat\"\n",
		2},
	{"CSmartPropOperation_MaterialOverride (bound clear)", MAKE(CSmartPropOperation_MaterialOverride),
		"{ m_bClearCurrentOverrides = { m_SourceName = \"Clear\" } }",
		"cell 1 CSmartPropOperation_MaterialReplacementAPI::ClearMaterialOverrides\n"
		"cell 2 requirement Requirement_ExternalPort on 1\n"
		"bind 2.RequirementPort = { m_SourceName = \"Clear\" }\n",
		0},
	{"CSmartPropOperation_MaterialOverride (no clear)", MAKE(CSmartPropOperation_MaterialOverride), "{}", "", 0},
	{"CSmartPropOperation_MaterialTint", MAKE(CSmartPropOperation_MaterialTint), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_MaterialTint)\n", 0},
	{"CSmartPropOperation_SetTintColor", MAKE(CSmartPropOperation_SetTintColor),
		"{ m_Mode = \"REPLACE\" m_ColorChoices = [ { m_Color = [ 255, 0, 0 ] } ] }",
		"cell 1 CSmartPropOperationAPI::SetTintColor\n"
		"bind 1.colorValue = [ 255, 0, 0 ]\n"
		"static 1.nApplyMode = \"REPLACE\"\n",
		1},
	{"CSmartPropOperation_SetTintColor (two choices)", MAKE(CSmartPropOperation_SetTintColor),
		"{ m_ColorChoices = [ {}, {} ] }", "report 2 Not yet supporting SetTintColor with multiple choices\n", 0},
	{"CSmartPropOperation_RandomColorTintColor (random)", MAKE(CSmartPropOperation_RandomColorTintColor),
		"{ m_Mode = \"MULTIPLY_CURRENT\" }",
		"cell 1 value CPulseCell_Value_Gradient\n"
		"static 1.m_Gradient = { m_Stops = [] }\n"
		"random 1.t 0.000000 1.000000\n"
		"cell 2 CSmartPropOperationAPI::SetTintColor\n"
		"connect 2.colorValue <- 1.retval\n"
		"static 2.nApplyMode = \"MULTIPLY_CURRENT\"\n",
		2},
	{"CSmartPropOperation_RandomColorTintColor (first)", MAKE(CSmartPropOperation_RandomColorTintColor),
		"{ m_SelectionMode = \"FIRST\" m_Mode = 9 }",
		"cell 1 value CPulseCell_Value_Gradient\n"
		"static 1.m_Gradient = { m_Stops = [] }\n"
		"constant 1.t 0.000000\n"
		"cell 2 CSmartPropOperationAPI::SetTintColor\n"
		"connect 2.colorValue <- 1.retval\n"
		"static 2.nApplyMode = 9\n",
		2},
	{"CSmartPropOperation_RandomColorTintColor (specific)", MAKE(CSmartPropOperation_RandomColorTintColor),
		"{ m_SelectionMode = \"SPECIFIC\" m_ColorPosition = 0.5 }",
		"cell 1 value CPulseCell_Value_Gradient\n"
		"static 1.m_Gradient = { m_Stops = [] }\n"
		"bind 1.t = 0.5\n"
		"cell 2 CSmartPropOperationAPI::SetTintColor\n"
		"connect 2.colorValue <- 1.retval\n"
		"static 2.nApplyMode = \"MULTIPLY_OBJECT\"\n",
		2},
	{"CSmartPropOperation_RandomColorTintColor (bound mode)", MAKE(CSmartPropOperation_RandomColorTintColor),
		"{ m_SelectionMode = { m_SourceName = \"Mode\" } }",
		"report 2 CSmartPropAttributeChoiceSelectionMode - non literal selection mode not currently supported\n", 0},
	{"CSmartPropOperation_SetMateraialGroupChoice", MAKE(CSmartPropOperation_SetMateraialGroupChoice), "{}",
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropOperation_SetMateraialGroupChoice)\n", 0},
	{"CSmartPropOperation_RandomOffset", MAKE(CSmartPropOperation_RandomOffset), "{ m_vRandomPositionMax = [ 0.0, 0.0, 100.0 ] }",
		"cell 1 CSmartPropOperationAPI::RandomOffset\n"
		"bind 1.vRandomPositionMin = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.vRandomPositionMax = [ 0.0, 0.0, 100.0 ]\n"
		"bind 1.vSnapIncrement = [ 0.0, 0.0, 0.0 ]\n",
		1},
	{"CSmartPropOperation_RandomRotation", MAKE(CSmartPropOperation_RandomRotation), "{}",
		"cell 1 CSmartPropOperationAPI::RandomRotation\n"
		"bind 1.angRandomRotationMin = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.angRandomRotationMax = [ 0.0, 0.0, 0.0 ]\n"
		"bind 1.angSnapIncrement = [ 0.0, 0.0, 0.0 ]\n",
		1},
	{"CSmartPropOperation_RandomScale", MAKE(CSmartPropOperation_RandomScale), "{ m_flSnapIncrement = 0.25 }",
		"cell 1 CSmartPropOperationAPI::RandomScale\n"
		"bind 1.flRandomScaleMin = 1.0\n"
		"bind 1.flRandomScaleMax = 1.0\n"
		"bind 1.flSnapIncrement = 0.25\n",
		1},
};
#undef MAKE
} // namespace

TEST(SmartPropOperationPulse, FormsMatchTheirCallLogs)
{
	// Rows do not share state: object, converter and cell list are made anew in each pass.
	for (const PulseCase_t& c : k_Cases)
	{
		// A new object for each row keeps values stored by one row out of the next row of the same
		// class.
		std::unique_ptr<CSmartPropModifier> operation(c.m_pfnCreate());
		// Fatal, because after a failed load the log would describe other values than the row
		// does. It ends the whole test, so rows after it are not run.
		ASSERT_EQ(LoadFromText(*operation, c.m_pszStored), "") << c.m_pszClass;
		// A new converter starts counting at zero, so the first cell of each row is number 1, as
		// the expected logs assume.
		CLoggingConverter converter;
		// The entries are numbers cast to pointers by the converter. They may be counted and
		// compared but never dereferenced or deleted.
		CUtlVector<SmartPropPulseCell_t*> cells;
		operation->ConvertSelfToPulse_Modifier(converter, cells);
		// The whole text is compared, so an extra call, a missing call or a changed order fails,
		// not just a wrong value.
		EXPECT_EQ(converter.m_Log, c.m_pszLog) << c.m_pszClass;
		// Checked apart from the log, because the log shows which cells were created but not which
		// of them the operation put into the list.
		EXPECT_EQ(cells.Count(), c.m_nCells) << c.m_pszClass;
	}
}

// Runs the same rows against a converter that refuses each cell, to show that the conversions cope
// with null from a create call. Rows that create no cell in the first place pass here too.
TEST(SmartPropOperationPulse, ARefusedNodeEndsTheForm)
{
	// Without a node nothing is bound and nothing appended.
	for (const PulseCase_t& c : k_Cases)
	{
		std::unique_ptr<CSmartPropModifier> operation(c.m_pfnCreate());
		// The report is not looked at here; FormsMatchTheirCallLogs already requires the same text
		// to load without one.
		LoadFromText(*operation, c.m_pszStored);
		CLoggingConverter converter;
		// Has to be set before the conversion. From then on a request for a cell is logged as
		// "refuse" and returns null, without using up a number.
		converter.m_bFail = true;
		CUtlVector<SmartPropPulseCell_t*> cells;
		operation->ConvertSelfToPulse_Modifier(converter, cells);
		// A null cell must not be appended either: the list has to stay empty, not hold a null
		// entry.
		EXPECT_EQ(cells.Count(), 0) << c.m_pszClass;
		// A plain substring search over the log. It works because neither the refused cell names
		// nor the report texts of these rows contain "bind" or "static". A hit would mean a
		// property was set on a null cell.
		EXPECT_EQ(converter.m_Log.find("bind"), std::string::npos) << c.m_pszClass << "\n" << converter.m_Log;
		EXPECT_EQ(converter.m_Log.find("static"), std::string::npos) << c.m_pszClass << "\n" << converter.m_Log;
	}
}

// Converts a whole element with two modifiers. The translation makes cell 1, the tint makes cells
// 2 and 3, and each cell has to receive the enabled state of the operation it came from.
TEST(SmartPropOperationPulse, ConvertedChildTiesEachCellToTheOperationsEnabledState)
{
	CSmartPropElement_ModifyState element;
	CSmartPropOperation_Translate translate;
	CSmartPropOperation_RandomColorTintColor tint;
	// Switched off, yet still converted: its cells are created and carry the value false instead
	// of being left out.
	LoadFromText(tint, "{ m_bEnabled = false }");
	// The list gets the addresses of local objects, so it does not own them here; see the
	// RemoveAll at the end.
	element.m_Modifiers.AddToTail(&translate);
	element.m_Modifiers.AddToTail(&tint);
	CLoggingConverter converter;
	// Returns the cell where the converted child begins, here the first one created, since the
	// translation comes first in the list.
	SmartPropPulseCell_t* entry = ConvertChildToPulse(converter, element);
	EXPECT_EQ(CLoggingConverter::Id(entry), 1);
	// The translation has no stored value, so this true is the default of m_bEnabled.
	EXPECT_NE(converter.m_Log.find("enabled 1 true\n"), std::string::npos) << converter.m_Log;
	// Both lines are searched as one string, so they must follow each other directly: the two
	// cells of the tint are handled together, with no other call between them.
	EXPECT_NE(converter.m_Log.find("enabled 2 false\nenabled 3 false\n"), std::string::npos) << converter.m_Log;
	// Locals are destroyed in reverse order, so the two operations go before the element does.
	// Emptying the list first keeps the element's destructor from meeting pointers to dead
	// objects; RemoveAll drops the pointers without deleting what they point to.
	element.m_Modifiers.RemoveAll();
}
