// Evaluated attributes: typed values of smart-prop classes stored as a constant, a variable reference or an
// expression (per component for multi-component types), turned into concrete values at each evaluation.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class CResourceNameTyped;
struct KV3TransferScope;
struct SchemaEnumBinding;
struct SchemaClassBinding;

enum SmartPropDataType_t : int32
{
	SMARTPROP_DATATYPE_INVALID = 0,
	SMARTPROP_DATATYPE_STRING = 1,
	SMARTPROP_DATATYPE_BOOL = 2,
	SMARTPROP_DATATYPE_INTEGER = 3,
	SMARTPROP_DATATYPE_FLOAT = 4,
	SMARTPROP_DATATYPE_VECTOR2 = 5,
	SMARTPROP_DATATYPE_VECTOR3 = 6,
	SMARTPROP_DATATYPE_VECTOR4 = 7,
	SMARTPROP_DATATYPE_COLOR = 8,
	SMARTPROP_DATATYPE_ANGLES = 9,
	SMARTPROP_DATATYPE_COUNT = 10,
};

// "INVALID", "STRING", ... for 0-9; null outside.
const char* SmartPropDataTypeName(int32 type);
// "Invalid", "String", "Bool", "Int", "Float", "Vec2", "Vec3", "Vec4", "Color", "Angles"; null outside.
const char* SmartPropDataTypeDisplayName(int32 type);
// Case-insensitive lookup of a data-type name; -1 when unknown.
int32 SmartPropDataTypeFromName(const char* name);
// Number of value components of a type (INVALID 0; unknown codes 0).
int SmartPropDataTypeComponentCount(int32 type);

enum SmartPropValueForm_t : uint8
{
	SMARTPROP_VALUE_CONSTANT = 0,
	SMARTPROP_VALUE_VARIABLE = 1,
	SMARTPROP_VALUE_EXPRESSION = 2,
	SMARTPROP_VALUE_COMPONENTS = 3, // attribute level only
};

// What attributes are evaluated against: variables by name and expression texts.
class IAttributeEvaluationContext
{
public:
	virtual const char* GetStringVariable(const char* name) = 0;
	virtual bool GetBoolVariable(const char* name) = 0;
	virtual int32 GetIntVariable(const char* name) = 0;
	virtual float GetFloatVariable(const char* name) = 0;
	virtual void GetVector2DVariable(Vector2D& out, const char* name) = 0;
	virtual void GetVectorVariable(Vector& out, const char* name) = 0;
	virtual void GetVector4DVariable(Vector4D& out, const char* name) = 0;
	virtual void GetColorVariable(Color& out, const char* name) = 0;
	virtual void GetAnglesVariable(QAngle& out, const char* name) = 0;
	virtual float EvaluateFloatExpression(const char* text) = 0;
	virtual bool EvaluateBoolExpression(const char* text) = 0;

protected:
	~IAttributeEvaluationContext() = default;
};

struct SmartPropAttributeComponent_t
{
	KeyValues3 m_Value;
	uint8 m_nForm = SMARTPROP_VALUE_CONSTANT;

	// Resets the value to null first, so an old name or text is freed.
	void SetForm(uint8 form, const char* text);
};

// Owners embed attributes by value and call Purge from their destructors.
class CEvaluatedAttribute
{
public:
	CEvaluatedAttribute(bool hasTargetName, int32 dataType, uint64 resourceType, uint8 mode);
	CEvaluatedAttribute(const CEvaluatedAttribute&) = default;
	CEvaluatedAttribute& operator=(const CEvaluatedAttribute&) = default;
	virtual ~CEvaluatedAttribute() = default;

	virtual void SaveToKV3Value(KeyValues3& out) const;
	virtual void LoadFromKV3Value(const KeyValues3& in);

	void CopyValueFrom(const CEvaluatedAttribute& other);
	void Purge();

	void LoadKV3(const KeyValues3& in);
	void SaveKV3(KeyValues3& out) const;
	void Load(CKV3TransferLoadContext& context);
	void Save(CKV3TransferSaveContext& context) const;

	// The variable name when the whole attribute is a variable reference, else "".
	const char* GetVariableName() const;
	void EvaluateToKV3(IAttributeEvaluationContext& ctx, KeyValues3& out) const;

	bool EvaluateComponentBool(int component, IAttributeEvaluationContext& ctx) const;
	int32 EvaluateComponentInt(int component, IAttributeEvaluationContext& ctx) const;
	float EvaluateComponentFloat(int component, IAttributeEvaluationContext& ctx) const;
	const char* EvaluateComponentString(int component, IAttributeEvaluationContext& ctx) const;
	int32 GetComponentConstantInt(int component) const;

	// Resizes to max(1, component count of the data type): new null constants appended, surplus destroyed.
	void ResizeComponents();
	void SetDataType(int32 type)
	{
		m_nDataType = type;
		ResizeComponents();
	}
	// Turns the attribute into a whole-variable reference or an expression (component 0 carries the text).
	void SetVariableReference(const char* name);
	void SetExpression(const char* text);

	bool m_bHasTargetName = false;
	int32 m_nDataType = SMARTPROP_DATATYPE_INVALID;
	uint64 m_nResourceType = 0;
	uint8 m_nMode = SMARTPROP_VALUE_CONSTANT;
	CUtlString m_TargetName;
	// One component inline: most attributes have one, and evaluation then reads the owner's own memory.
	CUtlVectorFixedGrowable<SmartPropAttributeComponent_t, 1> m_Components;

protected:
	// The name a whole-variable attribute reads ("" when component 0 is no variable reference).
	const char* WholeVariableName() const;
	void LoadComponent(int index, const KeyValues3& element);
};

class CEvaluatedAttributeBool : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeBool(bool value = false);
	bool Evaluate(IAttributeEvaluationContext& ctx) const;
};

class CEvaluatedAttributeInt : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeInt(int32 value = 0);
	int32 Evaluate(IAttributeEvaluationContext& ctx) const;
};

class CEvaluatedAttributeFloat : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeFloat(float value = 0.0f);
	float Evaluate(IAttributeEvaluationContext& ctx) const;
};

class CEvaluatedAttributeString : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeString(const char* value = "");
	const char* Evaluate(IAttributeEvaluationContext& ctx) const;
};

class CEvaluatedAttributeResourceName : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeResourceName(uint64 resourceType);
	void Evaluate(IAttributeEvaluationContext& ctx, CResourceNameTyped& out) const;
};

class CEvaluatedAttributeVector2D : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeVector2D(const Vector2D& value = Vector2D{0.0f, 0.0f});
	Vector2D Evaluate(IAttributeEvaluationContext& ctx) const;
};

class CEvaluatedAttributeVector : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeVector(const Vector& value = Vector{0.0f, 0.0f, 0.0f});
	Vector Evaluate(IAttributeEvaluationContext& ctx) const;
};

class CEvaluatedAttributeColor : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeColor(Color value = Color(0, 0, 0, 255));
	Color Evaluate(IAttributeEvaluationContext& ctx) const;
};

class CEvaluatedAttributeAngles : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeAngles(const QAngle& value = QAngle());
	QAngle Evaluate(IAttributeEvaluationContext& ctx) const;
};

// Enum attributes keep the enumerator value as an int32 constant and store it by enumerator name.
class CEvaluatedAttributeEnum : public CEvaluatedAttribute
{
public:
	explicit CEvaluatedAttributeEnum(int32 defaultValue);

	void SaveToKV3Value(KeyValues3& out) const override;
	void LoadFromKV3Value(const KeyValues3& in) override;
	// Exact, case-sensitive enumerator name; 0 when unknown.
	virtual int32 NameToValue(const char* name) const = 0;
	// Null when the value has no enumerator.
	virtual const char* ValueToName(int32 value) const = 0;

	int32 EvaluateValue(IAttributeEvaluationContext& ctx) const;
};

// Looks the enumerators up in a schema enum binding.
class CEvaluatedAttributeSchemaEnumBase : public CEvaluatedAttributeEnum
{
public:
	using CEvaluatedAttributeEnum::CEvaluatedAttributeEnum;
	int32 NameToValue(const char* name) const override;
	const char* ValueToName(int32 value) const override;
	virtual const SchemaEnumBinding* GetEnumBinding() const = 0;
};

// The schema enum binding of a smart-prop enum; each enum's registration defines its own.
template <class E>
const SchemaEnumBinding* GetSmartPropEnumBinding();

template <class E>
class CEvaluatedAttributeSchemaEnum : public CEvaluatedAttributeSchemaEnumBase
{
public:
	explicit CEvaluatedAttributeSchemaEnum(E defaultValue = E(0)) : CEvaluatedAttributeSchemaEnumBase(int32(defaultValue)) {}
	const SchemaEnumBinding* GetEnumBinding() const override { return GetSmartPropEnumBinding<E>(); }
	E Evaluate(IAttributeEvaluationContext& ctx) const { return E(EvaluateValue(ctx)); }
};

// Variable assignment: a target variable, a data type and a value of any form (data type from the file).
class CSmartPropAttributeVariableValue : public CEvaluatedAttribute
{
public:
	CSmartPropAttributeVariableValue() : CEvaluatedAttribute(true, SMARTPROP_DATATYPE_INVALID, 0, SMARTPROP_VALUE_CONSTANT) {}
};

// Leaf types the smart-prop classes declare their members with: identity only.
#define SMARTPROP_ATTRIBUTE_LEAF(Leaf, Base)                                                                          \
	class Leaf : public Base                                                                                         \
	{                                                                                                                \
	public:                                                                                                          \
		using Base::Base;                                                                                            \
	};
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeBool, CEvaluatedAttributeBool)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeInt, CEvaluatedAttributeInt)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeFloat, CEvaluatedAttributeFloat)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeVector, CEvaluatedAttributeVector)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeVector2D, CEvaluatedAttributeVector2D)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeAngles, CEvaluatedAttributeAngles)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeColor, CEvaluatedAttributeColor)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeString, CEvaluatedAttributeString)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeStateName, CSmartPropAttributeString)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeMaterialGroup, CEvaluatedAttributeString)
SMARTPROP_ATTRIBUTE_LEAF(CSmartPropAttributeSurfaceProperty, CEvaluatedAttributeString)
#undef SMARTPROP_ATTRIBUTE_LEAF

// Resource type codes of the resource-name attributes ("zmdl", "zmat" packed little-endian).
constexpr uint64 SMARTPROP_RESOURCE_TYPE_ZMDL = 0x6C646D7Aull;
constexpr uint64 SMARTPROP_RESOURCE_TYPE_ZMAT = 0x74616D7Aull;
constexpr uint64 SMARTPROP_RESOURCE_TYPE_ZSMART = 0x7472616D737Aull;

class CSmartPropAttributeModelName : public CEvaluatedAttributeResourceName
{
public:
	CSmartPropAttributeModelName() : CEvaluatedAttributeResourceName(SMARTPROP_RESOURCE_TYPE_ZMDL) {}
};
class CSmartPropAttributeMaterialName : public CEvaluatedAttributeResourceName
{
public:
	CSmartPropAttributeMaterialName() : CEvaluatedAttributeResourceName(SMARTPROP_RESOURCE_TYPE_ZMAT) {}
};

// Member transfer used by every generated smart-prop class routine.
void LoadMemberEvaluatedAttributeWithDefault(CKV3TransferLoadContext& context, const char* name, CEvaluatedAttribute& attribute,
	const KV3TransferScope* defaults);
void SaveMemberEvaluatedAttribute(CKV3TransferSaveContext& context, const char* name, const CEvaluatedAttribute* attribute);
