// Enumerator tables of the smart-prop enums, kept as data; each binding is built from its table on first use.
#include <smartprops/smartpropenums.h>

namespace
{
// One row per enumerator, held as plain aggregate data so that a table can be brace-initialised.
// The fields are filled by position, so changing their order here means changing every row below.
struct EnumeratorRow_t
{
	// Unique only within its own table: NONE, RANDOM and CIRCLE each turn up in more than one
	// enum.
	const char* m_pszName;
	// Written out in each row and not derived from the row's position, so moving a row does not
	// renumber it. In the tables below the two happen to agree, each counting up from 0.
	int64 m_nValue;
	// Added as metadata without a null test, unlike the description, so each row has to supply
	// one.
	const char* m_pszFriendlyName;
	const char* m_pszDescription; // null: the enumerator has no description
};

// Taking the table by reference to an array lets N be deduced, so the loop covers exactly the rows
// written and no count has to be kept beside the table. Each call runs a new builder, which is why
// the callers below hold on to the result in a static.
template <int N>
const SchemaEnumBinding* BuildEnum(const char* name, const EnumeratorRow_t (&rows)[N])
{
	// All the bindings are built through this one call, so a change to its arguments reaches each
	// enum in the module.
	CSchemaEnumBuilder builder(name, 4);
	for (const EnumeratorRow_t& row : rows)
	{
		// The metadata is a braced list whose length is fixed where it is written, hence two calls
		// instead of one optional item. The test is for null, not for empty text: a row with "" as
		// its description would still get a description entry.
		if (row.m_pszDescription)
			builder.AddEnumerator(row.m_pszName, row.m_nValue,
				{SCHEMA_META("MPropertyFriendlyName", row.m_pszFriendlyName),
					SCHEMA_META("MPropertyDescription", row.m_pszDescription)});
		else
			builder.AddEnumerator(row.m_pszName, row.m_nValue, {SCHEMA_META("MPropertyFriendlyName", row.m_pszFriendlyName)});
	}
	return builder.Finish();
}

// No row here has a description, so each goes through the second branch of BuildEnum: SNAP becomes
// value 1 with the friendly name as its one metadata item.
const EnumeratorRow_t k_SmartPropDeformableAttachMode_t[] = {
	{"RELATIVE", 0, "Relative to Surface", nullptr},
	{"SNAP", 1, "Snap to Surface", nullptr},
	{"STIFFEN", 2, "Stiffen Overlapping Joints", nullptr},
};

const EnumeratorRow_t k_SmartPropDeformableOrientMode_t[] = {
	{"NONE", 0, "None", nullptr},
	{"FORWARD_NORMAL", 1, "Align Forward with Normal", nullptr},
	{"UP_NORMAL", 2, "Align Up With Normal", nullptr},
	{"BACKWARD_NORMAL", 3, "Align Backward with Normal", nullptr},
	{"MAINTAIN_OFFSET", 4, "Maintain Closest Triangle Offset", nullptr},
};

// The numbers are the space codes that TransformPointBetweenSpaces and
// TransformVectorBetweenSpaces compare against as literals: 0 world, 1 object, 2 element.
// Renumbering a row here would not change those comparisons.
const EnumeratorRow_t k_SmartPropSpace_t[] = {
	{"WORLD", 0, "World space", "World space transform, not relative to the specific smart prop object placement."},
	{"OBJECT", 1, "Object space", "Object space transform, relative to the object placement, but does not include the current element transform."},
	{"ELEMENT", 2, "Element space", "Element space transform, includes the transform of the current element, which is also relative to the object."},
};

// The rows follow the positive x, y and z axes, the same forward, left, up order in which
// ComputeOrientationFromDirections hands its axes to AxesToQuaternion.
const EnumeratorRow_t k_SmartPropDirection_t[] = {
	{"FORWARD", 0, "Forward direction (+x)", nullptr},
	{"LEFT", 1, "Left direction (+y)", nullptr},
	{"UP", 2, "Up direction (+z)", nullptr},
};

const EnumeratorRow_t k_SmartPropDistributionMode_t[] = {
	{"RANDOM", 0, "Random", "Distribute the child elements randomly within the specified area or volume"},
	{"REGULAR", 1, "Regular", "Distribute the child element evenly within the specified area of volume"},
};

const EnumeratorRow_t k_SmartPropRadiusPlacementMode_t[] = {
	{"SPHERE", 0, "Place in sphere", "Child elements will be placed within a sphere of the specified radius."},
	{"CIRCLE", 1, "Place in circle", "Child elements will be placed within a circle of the specified radius."},
};

// RANDOM is 0 here and in the distribution table but 1 in k_PickMode_t, so a name can be turned
// into a value only together with its enum.
const EnumeratorRow_t k_SmartPropChoiceSelectionMode_t[] = {
	{"RANDOM", 0, "Random", "Randomly pick a choice. If the choices have weights, the weights will be used to determine the probability of picking a given choice"},
	{"FIRST", 1, "First", "Pick the first valid choice. Selection criteria may be added to a choice to determine if it is valid."},
	{"SPECIFIC", 2, "Specific", "Pick a choice specified by an additional authored value."},
};

const EnumeratorRow_t k_SmartPropColorSelectionMode_t[] = {
	{"SPECIFIC_COLOR", 0, "Specific Color", "Specify a specific color value (may be linked to a variable"},
	{"GRADIENT_RANDOM", 1, "Gradient Random", "Pick a random color from anywhere on the authored color gradient"},
	{"GRADIENT_RANDOM_STOP", 2, "Gradient Random Stop", "Randomly select one of the color stops specified on the gradient. Never picks a value between stops."},
	{"GRADIENT_LOCATION", 3, "Gradient Specific Value", "Use a color value from a specified location on the gradient"},
};

// The numbers do not rank the strength of the fade from end to end: 1 is the strongest and 5 the
// weakest, yet 0 means no fade at all. Code that compares levels has to treat NONE separately.
const EnumeratorRow_t k_SmartPropDetailFadeLevel_t[] = {
	{"NONE", 0, "None", "No fade out. The object will not fade out, but will still be culled when below the minimum size and will pop at that that point."},
	{"MOST_AGGRESSIVE", 1, "Most Aggressive", "Most aggressive fade out. The object will fade out while still quite large on screen."},
	{"MORE_AGGRESSIVE", 2, "More Aggressive", "More aggressive fade out. The object will fade out while larger on screen than normal."},
	{"NORMAL", 3, "Normal", "Normal fade out. The object will fade at when at the standard size on screen."},
	{"LESS_AGGRESSIVE", 4, "Less Aggressive", "Less aggressive fade out. The object will not fade out until it is smaller on screen than normal."},
	{"LEAST_AGGRESSIVE", 5, "Least Aggressive", "Least aggressive fade out. The object will be quite small before fading out. Fade out will only complete at the size cull limit."},
};

const EnumeratorRow_t k_ConfigurationHandleShape_t[] = {
	{"NONE", 0, "None", nullptr},
	{"SQUARE", 1, "Square", nullptr},
	{"CIRCLE", 2, "Circle", nullptr},
	{"DIAMOND", 3, "Diamond", nullptr},
};

const EnumeratorRow_t k_SmartPropPathPositions_t[] = {
	{"ALL", 0, "All positions", "Place at all positions along the path"},
	{"NTH", 1, "Every N positions", "Place at every Nth position along the path, skipping over the other positions"},
	{"START_AND_END", 2, "Only at start and end", "Only place at the start or end of the path"},
	{"CONTROL_POINTS", 3, "Path control points", "Place at path control points instead of every point along the path, when this is selected the path spacing no longer applies"},
};

// The two fitting modes differ in where the scale goes: SCALE_END_TO_FIT starts at the last
// element and moves on only when its range is used up, while SCALE_EQUALLY spreads it over all of
// them.
const EnumeratorRow_t k_ScaleMode_t[] = {
	{"NONE", 0, "No scaling", "Do not allow selected elements to be scaled, the parts may not fit the line exactly"},
	{"SCALE_END_TO_FIT", 1, "Scale last", "Apply scale to the last element in order to fit the line. Only proceed to scale additional elements if the scale range of the last element is not sufficient."},
	{"SCALE_EQUALLY", 2, "Scale equally", "Attempt to apply the same amount of scale to all of the elements placed on the line while still respecting their size constraints."},
	{"SCALE_MAXIMIZE", 3, "Maximize scale", "Each element will be scaled to is maximum allowable size that will still fit on the line."},
};

const EnumeratorRow_t k_PickMode_t[] = {
	{"LARGEST_FIRST", 0, "Largest fitting", "Pick the largest child element that will fit in the remaining length of the line, repeat this process until the line is full or no child will fit in the remaining length."},
	{"RANDOM", 1, "Random fitting", "Pick a random choice from the child elements that will fit within the remaining length, repeat this process until the line is full or no child will fit in the remaining length."},
	{"ALL_IN_ORDER", 2, "Place all in order", "Place all of the child elements in the order they are specified even if they do not fit the line or do not fill the line. NOTE: end cap settings are ignored in this mode."},
};

// Name and label differ here: SEGMENT is shown to the user as "Array", so a search for the label
// in code will not lead to the enumerator.
const EnumeratorRow_t k_SmartPropGridPlacementMode_t[] = {
	{"SEGMENT", 0, "Array", "Generate the grid by placing N x N children."},
	{"FILL", 1, "Fill", "Fill the area based on the largest bounds of child elements as specified in their selection criteria."},
};

const EnumeratorRow_t k_SmartPropGridOriginBasis_t[] = {
	{"CENTER", 0, "Center", "Lay out child elements with their origin at the center of each grid cell."},
	{"CORNER", 1, "Corner", "Lay out child elements with their origin at the corner of each grid cell."},
};

// NOTHING and DISCARD both leave the transform as it was. They differ in what follows: after
// DISCARD the remaining modifiers of the element are not evaluated.
const EnumeratorRow_t k_TraceNoHitResult_t[] = {
	{"NOTHING", 0, "Do nothing", "If no surface it hit, don't update the transform at all, act as if the trace was not performed."},
	{"DISCARD", 1, "Stop evaluation", "If no surface is hit stop evaluation of the current element, no following modifiers will be evaluated and the current transform will not be modified."},
	{"MOVE_TO_START", 2, "Move to start", "If no surface is hit move the current transform to the start of the trace."},
	{"MOVE_TO_END", 3, "Move to end", "If no surface is hit move the current transform to the end of the trace."},
};

const EnumeratorRow_t k_ApplyColorMode_t[] = {
	{"MULTIPLY_OBJECT", 0, "Multiply object tint", "Multiply with the object level color tint and replace the current color value."},
	{"MULTIPLY_CURRENT", 1, "Multiply current tint", "Multiply with the current color tint value."},
	{"REPLACE", 2, "Replace tint", "Replace the current color tint value completely, overwriting any object level tint."},
};
} // namespace

// The unnamed pointer parameter serves only to select the overload by type. It is never read, so
// callers pass a typed null.
const SchemaEnumBinding* Schema_EnumBinding(SmartPropDeformableAttachMode_t*)
{
	// A function-local static is initialised once, on the first call, and the language guards that
	// against concurrent first calls. Later calls return the same pointer, so bindings can be
	// compared by address.
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropDeformableAttachMode_t", k_SmartPropDeformableAttachMode_t);
	return s_pBinding;
}
// An overload names its enum three times: in the parameter, in the string and in the table. All
// tables share one row type, so the compiler accepts a mismatched table, and a copied function
// needs all three changed.
const SchemaEnumBinding* Schema_EnumBinding(SmartPropDeformableOrientMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropDeformableOrientMode_t", k_SmartPropDeformableOrientMode_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropSpace_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropSpace_t", k_SmartPropSpace_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropDirection_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropDirection_t", k_SmartPropDirection_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropDistributionMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropDistributionMode_t", k_SmartPropDistributionMode_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropRadiusPlacementMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropRadiusPlacementMode_t", k_SmartPropRadiusPlacementMode_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropChoiceSelectionMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropChoiceSelectionMode_t", k_SmartPropChoiceSelectionMode_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropColorSelectionMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropColorSelectionMode_t", k_SmartPropColorSelectionMode_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropDetailFadeLevel_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropDetailFadeLevel_t", k_SmartPropDetailFadeLevel_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(ConfigurationHandleShape_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("ConfigurationHandleShape_t", k_ConfigurationHandleShape_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropPathPositions_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropPathPositions_t", k_SmartPropPathPositions_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(ScaleMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("ScaleMode_t", k_ScaleMode_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(PickMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("PickMode_t", k_PickMode_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropGridPlacementMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropGridPlacementMode_t", k_SmartPropGridPlacementMode_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(SmartPropGridOriginBasis_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("SmartPropGridOriginBasis_t", k_SmartPropGridOriginBasis_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(TraceNoHitResult_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("TraceNoHitResult_t", k_TraceNoHitResult_t);
	return s_pBinding;
}
const SchemaEnumBinding* Schema_EnumBinding(ApplyColorMode_t*)
{
	static const SchemaEnumBinding* s_pBinding = BuildEnum("ApplyColorMode_t", k_ApplyColorMode_t);
	return s_pBinding;
}

namespace
{
using EnumGetter_t = const SchemaEnumBinding* (*)();
// Gives each overload the same signature without arguments, so that functions for different enums
// can share one array. The template argument picks the overload through the type of the null
// pointer.
template <class E>
const SchemaEnumBinding* GetEnum()
{
	return Schema_EnumBinding(static_cast<E*>(nullptr));
}
// Holds functions instead of bindings, so listing an enum here does not build it. The position is
// the index GetSmartPropSchemaEnum takes, so inserting in the middle shifts the later ones. An
// enum left out can still be reached by type, but not by index.
const EnumGetter_t k_ModuleEnums[] = {
	&GetEnum<SmartPropDeformableAttachMode_t>,
	&GetEnum<SmartPropDeformableOrientMode_t>,
	&GetEnum<SmartPropSpace_t>,
	&GetEnum<SmartPropDirection_t>,
	&GetEnum<SmartPropDistributionMode_t>,
	&GetEnum<SmartPropRadiusPlacementMode_t>,
	&GetEnum<SmartPropChoiceSelectionMode_t>,
	&GetEnum<SmartPropColorSelectionMode_t>,
	&GetEnum<SmartPropDetailFadeLevel_t>,
	&GetEnum<ConfigurationHandleShape_t>,
	&GetEnum<SmartPropPathPositions_t>,
	&GetEnum<ScaleMode_t>,
	&GetEnum<PickMode_t>,
	&GetEnum<SmartPropGridPlacementMode_t>,
	&GetEnum<SmartPropGridOriginBasis_t>,
	&GetEnum<TraceNoHitResult_t>,
	&GetEnum<ApplyColorMode_t>,
};

// The first number of a row equals its position, so row 3 is LESS_OR_EQUAL with value 3. Keep the
// two in step when adding a row, or a lookup by position and one by value will disagree.
const SmartPropComparisonInfo_t k_Comparisons[] = {
	{0, "EQUAL", "=", ""},
	{1, "NOT_EQUAL", "!=", ""},
	{2, "LESS", "<", ""},
	{3, "LESS_OR_EQUAL", "<=", ""},
	{4, "GREATER", ">", ""},
	{5, "GREATER_OR_EQUAL", ">=", ""},
};
} // namespace

// Derived from the array itself, so it follows any row added above. With the present 17 entries
// the valid indices are 0 to 16.
int GetSmartPropSchemaEnumCount()
{
	return int(sizeof(k_ModuleEnums) / sizeof(k_ModuleEnums[0]));
}

// The range is tested before the array is touched: -1 and 17 give null, while 16 calls the last
// getter. The call may build the binding if nothing has asked for that enum before.
const SchemaEnumBinding* GetSmartPropSchemaEnum(int index)
{
	return index >= 0 && index < GetSmartPropSchemaEnumCount() ? k_ModuleEnums[index]() : nullptr;
}

// The count is written without a null test, so the caller must pass a valid pointer. The table has
// static storage: it stays valid for the whole run and is not the caller's to free.
const SmartPropComparisonInfo_t* GetSmartPropComparisonTable(int* count)
{
	*count = int(sizeof(k_Comparisons) / sizeof(k_Comparisons[0]));
	return k_Comparisons;
}
