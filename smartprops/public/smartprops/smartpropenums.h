// The enumerations of smart-prop data, each a schema enum (enumerator names, values, display names, descriptions)
// that transfer writes by name.
#pragma once

#include <schemasystem/schemaregistration.h>

// Gives the choices that smart-prop elements, modifiers and traces switch on fixed int32 values,
// and pairs each schema enum with the declaration that makes its binding available. The
// enumerators carry explicit values, so code can hold a mode as a plain int32 and compare it
// directly, as the context's space conversions and tint call do. The comparison operators at the
// end stand apart: they have no schema declaration and are described by a table of names and
// symbols instead.
enum SmartPropDeformableAttachMode_t : int32
{
	SMARTPROP_ATTACH_RELATIVE = 0,
	SMARTPROP_ATTACH_SNAP = 1,
	SMARTPROP_ATTACH_STIFFEN = 2,
};
DECLARE_SCHEMA_ENUM(SmartPropDeformableAttachMode_t);

enum SmartPropDeformableOrientMode_t : int32
{
	SMARTPROP_ORIENT_NONE = 0,
	SMARTPROP_ORIENT_FORWARD_NORMAL = 1,
	SMARTPROP_ORIENT_UP_NORMAL = 2,
	SMARTPROP_ORIENT_BACKWARD_NORMAL = 3,
	SMARTPROP_ORIENT_MAINTAIN_OFFSET = 4,
};
DECLARE_SCHEMA_ENUM(SmartPropDeformableOrientMode_t);

enum SmartPropSpace_t : int32
{
	// Zero means world space, while fit-on-line starts its spaces at SMARTPROP_SPACE_ELEMENT, so a
	// zeroed value is not the same as that default.
	SMARTPROP_SPACE_WORLD = 0,
	SMARTPROP_SPACE_OBJECT = 1,
	SMARTPROP_SPACE_ELEMENT = 2,
};
DECLARE_SCHEMA_ENUM(SmartPropSpace_t);

enum SmartPropDirection_t : int32
{
	SMARTPROP_DIRECTION_FORWARD = 0,
	SMARTPROP_DIRECTION_LEFT = 1,
	SMARTPROP_DIRECTION_UP = 2,
};
DECLARE_SCHEMA_ENUM(SmartPropDirection_t);

enum SmartPropDistributionMode_t : int32
{
	SMARTPROP_DISTRIBUTION_RANDOM = 0,
	SMARTPROP_DISTRIBUTION_REGULAR = 1,
};
DECLARE_SCHEMA_ENUM(SmartPropDistributionMode_t);

enum SmartPropRadiusPlacementMode_t : int32
{
	SMARTPROP_RADIUS_SPHERE = 0,
	SMARTPROP_RADIUS_CIRCLE = 1,
};
DECLARE_SCHEMA_ENUM(SmartPropRadiusPlacementMode_t);

enum SmartPropChoiceSelectionMode_t : int32
{
	SMARTPROP_CHOICE_RANDOM = 0,
	SMARTPROP_CHOICE_FIRST = 1,
	SMARTPROP_CHOICE_SPECIFIC = 2,
};
DECLARE_SCHEMA_ENUM(SmartPropChoiceSelectionMode_t);

enum SmartPropColorSelectionMode_t : int32
{
	SMARTPROP_COLOR_SPECIFIC_COLOR = 0,
	SMARTPROP_COLOR_GRADIENT_RANDOM = 1,
	SMARTPROP_COLOR_GRADIENT_RANDOM_STOP = 2,
	SMARTPROP_COLOR_GRADIENT_LOCATION = 3,
};
DECLARE_SCHEMA_ENUM(SmartPropColorSelectionMode_t);

enum SmartPropDetailFadeLevel_t : int32
{
	SMARTPROP_FADE_NONE = 0,
	// From 1 to 5 a higher number is less aggressive, but NONE at 0 lies outside that scale, so an
	// ordering test has to handle 0 first.
	SMARTPROP_FADE_MOST_AGGRESSIVE = 1,
	SMARTPROP_FADE_MORE_AGGRESSIVE = 2,
	SMARTPROP_FADE_NORMAL = 3,
	SMARTPROP_FADE_LESS_AGGRESSIVE = 4,
	SMARTPROP_FADE_LEAST_AGGRESSIVE = 5,
};
DECLARE_SCHEMA_ENUM(SmartPropDetailFadeLevel_t);

enum ConfigurationHandleShape_t : int32
{
	CONFIG_HANDLE_NONE = 0,
	// A choice handle keeps its shape in a uint8 that starts at 1, the value of this enumerator,
	// so shape values have to fit in 0 to 255.
	CONFIG_HANDLE_SQUARE = 1,
	CONFIG_HANDLE_CIRCLE = 2,
	CONFIG_HANDLE_DIAMOND = 3,
};
DECLARE_SCHEMA_ENUM(ConfigurationHandleShape_t);

enum SmartPropPathPositions_t : int32
{
	SMARTPROP_PATH_ALL = 0,
	SMARTPROP_PATH_NTH = 1,
	SMARTPROP_PATH_START_AND_END = 2,
	SMARTPROP_PATH_CONTROL_POINTS = 3,
};
DECLARE_SCHEMA_ENUM(SmartPropPathPositions_t);

enum ScaleMode_t : int32
{
	SCALE_MODE_NONE = 0,
	SCALE_MODE_SCALE_END_TO_FIT = 1,
	SCALE_MODE_SCALE_EQUALLY = 2,
	SCALE_MODE_SCALE_MAXIMIZE = 3,
};
DECLARE_SCHEMA_ENUM(ScaleMode_t);

enum PickMode_t : int32
{
	PICK_MODE_LARGEST_FIRST = 0,
	PICK_MODE_RANDOM = 1,
	PICK_MODE_ALL_IN_ORDER = 2,
};
DECLARE_SCHEMA_ENUM(PickMode_t);

enum SmartPropGridPlacementMode_t : int32
{
	SMARTPROP_GRID_SEGMENT = 0,
	SMARTPROP_GRID_FILL = 1,
};
DECLARE_SCHEMA_ENUM(SmartPropGridPlacementMode_t);

enum SmartPropGridOriginBasis_t : int32
{
	SMARTPROP_GRID_ORIGIN_CENTER = 0,
	SMARTPROP_GRID_ORIGIN_CORNER = 1,
};
DECLARE_SCHEMA_ENUM(SmartPropGridOriginBasis_t);

enum TraceNoHitResult_t : int32
{
	TRACE_NOHIT_NOTHING = 0,
	TRACE_NOHIT_DISCARD = 1,
	TRACE_NOHIT_MOVE_TO_START = 2,
	TRACE_NOHIT_MOVE_TO_END = 3,
};
DECLARE_SCHEMA_ENUM(TraceNoHitResult_t);

enum ApplyColorMode_t : int32
{
	APPLY_COLOR_MULTIPLY_OBJECT = 0,
	APPLY_COLOR_MULTIPLY_CURRENT = 1,
	// ApplyTintColor sets the colour outright for this mode; any value other than this and
	// MULTIPLY_OBJECT multiplies the current tint.
	APPLY_COLOR_REPLACE = 2,
};
DECLARE_SCHEMA_ENUM(ApplyColorMode_t);

// Variable comparison operators, with their symbols (a table of their own, not a schema enum of the module).
enum SmartPropComparison_t : int32
{
	// SmartPropCompareValues answers false for a value outside 0 to 5, so an operator added here
	// never keeps anything until that function handles it.
	SMARTPROP_COMPARE_EQUAL = 0,
	SMARTPROP_COMPARE_NOT_EQUAL = 1,
	SMARTPROP_COMPARE_LESS = 2,
	SMARTPROP_COMPARE_LESS_OR_EQUAL = 3,
	SMARTPROP_COMPARE_GREATER = 4,
	SMARTPROP_COMPARE_GREATER_OR_EQUAL = 5,
};

struct SmartPropComparisonInfo_t
{
	// Wider than the int32 enum it holds. With rows in value order from 0, the value is also the
	// row's position: row 3 is LESS_OR_EQUAL.
	int64 m_nValue;
	const char* m_pszName;
	const char* m_pszSymbol;
	const char* m_pszDescription;
};
// The six rows in value order.
const SmartPropComparisonInfo_t* GetSmartPropComparisonTable(int* count);

// The 17 schema enums of the module, in the order of its enum table.
int GetSmartPropSchemaEnumCount();
// With 17 enums the indexes run from 0 to 16. The comparison operators are not among them, so they
// are reached only through their own table.
const SchemaEnumBinding* GetSmartPropSchemaEnum(int index);
