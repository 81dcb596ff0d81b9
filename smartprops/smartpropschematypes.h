// The schema types of the smart-prop members (the *schema.cpp files only): evaluated attributes and the math and
// colour values are opaque to the schema system and known by name; the enum attributes are classes of the module;
// everything else is what the registry deduces.
#pragma once

#include "smartpropschema.h"

#include <mathlib/colorgradient.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartpropdefinitionheader.h>
#include <smartprops/smartpropenumattributes.h>

// The opaque type of that name (declared on first use, with its editor metadata when it has any).
const CSchemaType* SmartPropOpaqueType(const char* name, int32 size, int32 alignment);
// The binding of an enum attribute class of the module, by name (built on first use).
const SchemaClassBinding* SmartPropEnumAttributeClass(const char* name);
// The binding of a record class of the Pulse runtime, by name (the cells hold the runtime's outflow records).
const SchemaClassBinding* SmartPropPulseRecordClass(const char* name);

// Records of the Pulse runtime that smart-prop cells hold as members; the runtime registers them by name.
template <class T>
struct SmartPropPulseRecordName
{
	static constexpr const char* k_pszName = nullptr;
};
#define SMARTPROP_PULSE_RECORD_NAME(T)                                                                                 \
	struct T;                                                                                                          \
	template <>                                                                                                        \
	struct SmartPropPulseRecordName<T>                                                                                 \
	{                                                                                                                  \
		static constexpr const char* k_pszName = #T;                                                                   \
	};
SMARTPROP_PULSE_RECORD_NAME(PulseSelectorOutflowList_t)
SMARTPROP_PULSE_RECORD_NAME(CPulse_OutflowConnection)
#undef SMARTPROP_PULSE_RECORD_NAME

template <class T>
struct SmartPropSchemaName
{
	static constexpr const char* k_pszOpaque = nullptr;
	static constexpr const char* k_pszEnumAttribute = nullptr;
};
#define SMARTPROP_OPAQUE_NAME(T)                                                                                       \
	template <>                                                                                                        \
	struct SmartPropSchemaName<T>                                                                                      \
	{                                                                                                                  \
		static constexpr const char* k_pszOpaque = #T;                                                                 \
		static constexpr const char* k_pszEnumAttribute = nullptr;                                                     \
	};
#define SMARTPROP_ENUM_ATTRIBUTE_NAME(T)                                                                               \
	template <>                                                                                                        \
	struct SmartPropSchemaName<T>                                                                                      \
	{                                                                                                                  \
		static constexpr const char* k_pszOpaque = nullptr;                                                            \
		static constexpr const char* k_pszEnumAttribute = #T;                                                          \
	};

SMARTPROP_OPAQUE_NAME(Vector)
SMARTPROP_OPAQUE_NAME(Vector2D)
SMARTPROP_OPAQUE_NAME(Vector4D)
SMARTPROP_OPAQUE_NAME(QAngle)
SMARTPROP_OPAQUE_NAME(Color)
SMARTPROP_OPAQUE_NAME(CColorGradient)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeString)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeMaterialGroup)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeSurfaceProperty)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeModelName)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeMaterialName)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeStateName)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeBool)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeInt)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeFloat)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeVector2D)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeVector)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeColor)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeAngles)
SMARTPROP_OPAQUE_NAME(CSmartPropAttributeVariableValue)
SMARTPROP_OPAQUE_NAME(CSmartPropVariableComparison)

SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeCoordinateSpace)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeDirection)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeDistributionMode)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeRadiusPlacementMode)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeChoiceSelectionMode)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeColorSelectionMode)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributePathPositions)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeScaleMode)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributePickMode)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeGridPlacementMode)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeGridOriginMode)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeTraceNoHit)
SMARTPROP_ENUM_ATTRIBUTE_NAME(CSmartPropAttributeApplyColorMode)
#undef SMARTPROP_OPAQUE_NAME
#undef SMARTPROP_ENUM_ATTRIBUTE_NAME

template <class T>
struct SmartPropFieldTypeOf
{
	static const CSchemaType* Get()
	{
		using Names = SmartPropSchemaName<T>;
		if constexpr (Names::k_pszOpaque != nullptr)
			return SmartPropOpaqueType(Names::k_pszOpaque, int32(sizeof(T)), int32(alignof(T)));
		else if constexpr (Names::k_pszEnumAttribute != nullptr)
		{
			static const CSchemaType s_Type = [] {
				CSchemaType t;
				t.m_nCategory = SCHEMA_TYPE_DECLARED_CLASS;
				t.m_nSize = int32(sizeof(T));
				t.m_nAlignment = uint8(alignof(T));
				t.m_pfnClass = [] { return SmartPropEnumAttributeClass(Names::k_pszEnumAttribute); };
				return t;
			}();
			return &s_Type;
		}
		else if constexpr (SmartPropPulseRecordName<T>::k_pszName != nullptr)
		{
			static const CSchemaType s_Type = [] {
				CSchemaType t;
				t.m_nCategory = SCHEMA_TYPE_DECLARED_CLASS;
				t.m_nSize = int32(sizeof(T));
				t.m_nAlignment = uint8(alignof(T));
				t.m_pfnClass = [] { return SmartPropPulseRecordClass(SmartPropPulseRecordName<T>::k_pszName); };
				return t;
			}();
			return &s_Type;
		}
		else
			return SchemaTypeOf<T>();
	}
};

// Vectors of opaque values (evaluated attributes); the registry knows every other vector.
template <class E>
struct SmartPropFieldTypeOf<CUtlVector<E>>
{
	static const CSchemaType* Get()
	{
		if constexpr (SmartPropSchemaName<E>::k_pszOpaque != nullptr)
		{
			static const CSchemaType s_Type = [] {
				CSchemaType t;
				t.m_nCategory = SCHEMA_TYPE_ATOMIC_COLLECTION;
				t.m_nSize = int32(sizeof(CUtlVector<E>));
				t.m_nAlignment = uint8(alignof(CUtlVector<E>));
				t.m_pElementType = SmartPropFieldTypeOf<E>::Get();
				t.m_pfnCollectionOps = &SchemaVectorCollectionOps<E>;
				return t;
			}();
			return &s_Type;
		}
		else
			return SchemaTypeOf<CUtlVector<E>>();
	}
};

template <class T>
const CSchemaType* SmartPropFieldType()
{
	return SmartPropFieldTypeOf<T>::Get();
}

// Resource names and handles whose schema type names the resource they refer to.
const CSchemaType* SmartPropModelNameType();
const CSchemaType* SmartPropMaterialNameType();
const CSchemaType* SmartPropSmartPropNameType();
const CSchemaType* SmartPropPulseGraphHandleType();
const CSchemaType* SmartPropSmartPropHandleType();
