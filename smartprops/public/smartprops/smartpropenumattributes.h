// Evaluated attributes whose constant is an enumerator of a smart-prop enum (stored by enumerator name).
#pragma once

#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropenums.h>

// Gives each listed smart-prop enum its own evaluated-attribute class, and lets generic code reach
// an enum's schema binding from the type alone. The generated classes add no members, so their
// behaviour comes entirely from the CEvaluatedAttributeSchemaEnum base. Being real classes and not
// aliases, they stay distinct types that can be overloaded on.
template <class E>
const SchemaEnumBinding* GetSmartPropEnumBinding()
{
	// The pointer is null because only its static type matters here: with E as ScaleMode_t the
	// argument is a ScaleMode_t*, which selects that enum's binding.
	return Schema_EnumBinding(static_cast<E*>(nullptr));
}

// The using line inherits the base constructors; without it a member could not be initialised with
// a starting enumerator.
#define SMARTPROP_ENUM_ATTRIBUTE(ClassName, EnumType)                                                                \
	class ClassName : public CEvaluatedAttributeSchemaEnum<EnumType>                                                \
	{                                                                                                                \
	public:                                                                                                          \
		using CEvaluatedAttributeSchemaEnum<EnumType>::CEvaluatedAttributeSchemaEnum;                                \
	};

// Entries take no semicolon, since the macro ends with one. New entries must stay above the
// #undef.
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeCoordinateSpace, SmartPropSpace_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeDirection, SmartPropDirection_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeDistributionMode, SmartPropDistributionMode_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeRadiusPlacementMode, SmartPropRadiusPlacementMode_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeChoiceSelectionMode, SmartPropChoiceSelectionMode_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeColorSelectionMode, SmartPropColorSelectionMode_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributePathPositions, SmartPropPathPositions_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeScaleMode, ScaleMode_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributePickMode, PickMode_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeGridPlacementMode, SmartPropGridPlacementMode_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeGridOriginMode, SmartPropGridOriginBasis_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeTraceNoHit, TraceNoHitResult_t)
SMARTPROP_ENUM_ATTRIBUTE(CSmartPropAttributeApplyColorMode, ApplyColorMode_t)
#undef SMARTPROP_ENUM_ATTRIBUTE
