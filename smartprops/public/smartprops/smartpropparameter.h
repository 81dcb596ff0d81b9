// Variables and the parameter base they share with choices: named, typed values a definition declares; exposed
// variables become editable parameters of the node that places the definition.
#pragma once

#include <keyvalues3/resourcename.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproptypes.h>

// Declares the class hierarchy for named variables, in which the base supplies identity,
// serialization and description, and each leaf adds a typed default. A leaf's Save and Load go
// through the KV3 transfer contexts, with LoadBase and SaveBase there for the part that variables
// share. Readers holding a base pointer learn the type from GetParameterKind, GetDataType and
// GetTypeDetail, and take the default as KV3 from WriteDefaultValue. Macros stamp out the leaves
// that differ only in value type or enum, while those with extra fields are written by hand.
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct KV3TransferScope;

class CSmartPropParameter
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropParameter);

	// Virtual so that deleting a variable through a CSmartPropParameter pointer also destroys the
	// strings held by the derived class.
	virtual ~CSmartPropParameter() = default;
	virtual const SchemaClassBinding* GetSchemaBinding() const = 0;
	virtual void Save(CKV3TransferSaveContext* context) const = 0;
	virtual void Load(CKV3TransferLoadContext* context) = 0;
	virtual const char* GetClassNameText() const = 0;
	virtual void DescribeParameter(SmartPropParameterDesc_t* desc) const = 0;

	// A new object holds -1. LoadBase counts this among its six members, although the other five
	// are declared in CSmartPropVariable.
	int32 m_nElementID = -1;
};

// Still abstract, because WriteDefaultValue, GetParameterKind and GetDataType stay pure. Save,
// Load, GetSchemaBinding and GetClassNameText do have versions here, so a leaf that forgets to
// override them still compiles but reports this class's binding and name.
class CSmartPropVariable : public CSmartPropParameter
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CSmartPropVariable);

	// Schema_StaticBinding is looked up in the class being compiled, so this override has to be
	// repeated in each derived class for a base pointer to yield the real type's binding.
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CSmartPropVariable"; }
	void DescribeParameter(SmartPropParameterDesc_t* desc) const override;

	// The default in the KV3 form the node stores and the variable table starts from.
	virtual void WriteDefaultValue(KeyValues3* out) const = 0;
	// Read this together with GetDataType, as neither is enough alone: String, Material and Model
	// all return data type 1 and differ only by kind, while Bool and Color share
	// SMARTPROP_PARAM_VALUE and differ by data type 2 and 8.
	virtual int32 GetParameterKind() const = 0;
	virtual int32 GetDataType() const = 0;
	// Empty text, not null, stands for no detail. The material group and enum variables override
	// it.
	virtual const char* GetTypeDetail() const { return ""; }

	CUtlString m_VariableName;
	bool m_bExposeAsParameter = false;
	CUtlString m_DisplayName;
	CUtlString m_HideExpression;
	CUtlString m_ReadOnlyExpression;

protected:
	// The six base members, each from the table, else from defaults, else the empty value.
	void LoadBase(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	// Not virtual, and a leaf's Save replaces the base version, so the leaf has to write the
	// shared members itself. A new base member needs handling both here and in LoadBase to survive
	// a save and load.
	void SaveBase(CKV3TransferSaveContext* context) const;
};

// Slots 0-3 of a final variable class.
#define DECLARE_SMARTPROP_VARIABLE(ClassName)                                                                        \
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(ClassName);                                                                     \
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }                 \
	void Save(CKV3TransferSaveContext* context) const override;                                                      \
	void Load(CKV3TransferLoadContext* context) override;                                                            \
	const char* GetClassNameText() const override { return #ClassName; }

// One row yields a whole class: the Bool row gives a bool m_DefaultValue of false, kind
// SMARTPROP_PARAM_VALUE and data type 2. DescribeParameter is not overridden, so these classes use
// the one in CSmartPropVariable. Save, Load and WriteDefaultValue are only declared, so a new row
// also needs those three defined in a source file or the link fails.
#define SMARTPROP_SIMPLE_VARIABLE(ClassName, ValueType, Default, Kind, DataType)                                     \
	class ClassName : public CSmartPropVariable                                                                      \
	{                                                                                                                \
	public:                                                                                                          \
		DECLARE_SMARTPROP_VARIABLE(ClassName)                                                                        \
		void WriteDefaultValue(KeyValues3* out) const override;                                                      \
		int32 GetParameterKind() const override { return Kind; }                                                     \
		int32 GetDataType() const override { return DataType; }                                                      \
		ValueType m_DefaultValue = Default;                                                                          \
	};

// Defaults containing commas sit in parentheses because the preprocessor does not treat braces as
// grouping; without them Vector2D{0.0f, 0.0f} would split into two macro arguments. A plain {} has
// no comma and needs none.
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_String, CUtlString, {}, SMARTPROP_PARAM_VALUE, 1)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_Bool, bool, false, SMARTPROP_PARAM_VALUE, 2)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_Vector2D, Vector2D, (Vector2D{0.0f, 0.0f}), SMARTPROP_PARAM_VALUE, 5)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_Vector3D, Vector, (Vector{0.0f, 0.0f, 0.0f}), SMARTPROP_PARAM_VALUE, 6)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_Vector4D, Vector4D, (Vector4D{0.0f, 0.0f, 0.0f, 0.0f}), SMARTPROP_PARAM_VALUE, 7)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_Color, Color, (Color(0, 0, 0, 0)), SMARTPROP_PARAM_VALUE, 8)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_Angles, QAngle, (QAngle(0.0f, 0.0f, 0.0f)), SMARTPROP_PARAM_VALUE, 9)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_Material, CResourceNameTyped, {}, SMARTPROP_PARAM_MATERIAL, 1)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_Model, CResourceNameTyped, {}, SMARTPROP_PARAM_MODEL, 1)
SMARTPROP_SIMPLE_VARIABLE(CSmartPropVariable_SurfaceProperty, CUtlString, {}, SMARTPROP_PARAM_SURFACE_PROPERTY, 1)
#undef SMARTPROP_SIMPLE_VARIABLE

class CSmartPropVariable_Int : public CSmartPropVariable
{
public:
	DECLARE_SMARTPROP_VARIABLE(CSmartPropVariable_Int)
	void DescribeParameter(SmartPropParameterDesc_t* desc) const override;
	void WriteDefaultValue(KeyValues3* out) const override;
	int32 GetParameterKind() const override { return SMARTPROP_PARAM_VALUE; }
	// Int's 3 and Float's 4 fill the gap that the macro rows leave between 2 and 5.
	int32 GetDataType() const override { return 3; }

	int32 m_DefaultValue = 0;
	// A new variable spans 0 to 1, so a default of 5 lies inside the range only once the maximum
	// is raised too.
	int32 m_nParamaterMinValue = 0;
	int32 m_nParamaterMaxValue = 1;
};

class CSmartPropVariable_Float : public CSmartPropVariable
{
public:
	DECLARE_SMARTPROP_VARIABLE(CSmartPropVariable_Float)
	void DescribeParameter(SmartPropParameterDesc_t* desc) const override;
	void WriteDefaultValue(KeyValues3* out) const override;
	int32 GetParameterKind() const override { return SMARTPROP_PARAM_VALUE; }
	int32 GetDataType() const override { return 4; }

	float m_DefaultValue = 0.0f;
	float m_flParamaterMinValue = 0.0f;
	float m_flParamaterMaxValue = 1.0f;
};

class CSmartPropVariable_MaterialGroup : public CSmartPropVariable
{
public:
	DECLARE_SMARTPROP_VARIABLE(CSmartPropVariable_MaterialGroup)
	void DescribeParameter(SmartPropParameterDesc_t* desc) const override;
	void WriteDefaultValue(KeyValues3* out) const override;
	int32 GetParameterKind() const override { return SMARTPROP_PARAM_MATERIAL_GROUP; }
	int32 GetDataType() const override { return 1; }
	// Passes on the model whose material groups apply, since the group name in m_DefaultValue
	// means little without it. The text comes from m_sModelName, so the caller does not own it.
	const char* GetTypeDetail() const override { return m_sModelName.GetName(); }

	CResourceNameTyped m_sModelName;
	CUtlString m_DefaultValue;
};

// Variables whose value is an enumerator of a schema enum; slots 4 and 6-10 are answered here once.
template <class E>
class CSmartPropVariable_Enum : public CSmartPropVariable
{
public:
	void DescribeParameter(SmartPropParameterDesc_t* desc) const override;
	void WriteDefaultValue(KeyValues3* out) const override;
	int32 GetParameterKind() const override { return SMARTPROP_PARAM_CHOICE; }
	// The same code the CUtlString variables return, although the member below is an int32;
	// SMARTPROP_PARAM_CHOICE is what sets enum variables apart from them.
	int32 GetDataType() const override { return 1; }
	const char* GetTypeDetail() const override;
	virtual int32 GetEnumValue() const { return m_DefaultValue; }

	// Kept as int32 whatever E is, so GetEnumValue has one signature across all instantiations. It
	// starts at 0 without regard to which enumerators E defines.
	int32 m_DefaultValue = 0;

protected:
	// Protected and not virtual: it is meant to be called from the Load that each concrete enum
	// class declares for itself.
	void LoadEnum(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	void SaveEnum(CKV3TransferSaveContext* context) const;
};

// The body adds only the overrides tied to the class name, since #ClassName must give each enum
// its own text. The template's members are defined outside this header, so a new enum type needs
// them instantiated where those definitions are visible, besides its own Save and Load.
#define SMARTPROP_ENUM_VARIABLE(ClassName, EnumType)                                                                 \
	class ClassName : public CSmartPropVariable_Enum<EnumType>                                                       \
	{                                                                                                                \
	public:                                                                                                          \
		DECLARE_SMARTPROP_VARIABLE(ClassName)                                                                        \
	};

// The class name does not always follow the enum's: CSmartPropVariable_GridOriginMode, for
// example, holds a SmartPropGridOriginBasis_t. Take the type from the second argument.
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_CoordinateSpace, SmartPropSpace_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_DirectionVector, SmartPropDirection_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_DistributionMode, SmartPropDistributionMode_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_RadiusPlacementMode, SmartPropRadiusPlacementMode_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_ChoiceSelectionMode, SmartPropChoiceSelectionMode_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_ColorSelectionMode, SmartPropColorSelectionMode_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_PathPositions, SmartPropPathPositions_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_ScaleMode, ScaleMode_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_PickMode, PickMode_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_GridPlacementMode, SmartPropGridPlacementMode_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_GridOriginMode, SmartPropGridOriginBasis_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_TraceNoHit, TraceNoHitResult_t)
SMARTPROP_ENUM_VARIABLE(CSmartPropVariable_ApplyColorMode, ApplyColorMode_t)
#undef SMARTPROP_ENUM_VARIABLE
