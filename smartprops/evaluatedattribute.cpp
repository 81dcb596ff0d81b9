/*
 * Holds a value that is either a constant, the name of a variable, an expression, or a list of
 * components that each choose among those three, and turns it into a plain value on demand. The
 * base class keeps one component per number of its data type and does the loading, saving and
 * per-component evaluation; the typed classes fix the data type and return C++ values. Loading
 * settles the mode and each component's form, and evaluation then asks the caller's context for
 * variables and expressions. Constants never touch the context. At least one component has to
 * exist, because most methods index component 0 without a check.
 */
#include <smartprops/evaluatedattribute.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcename.h>
#include <schemasystem/schemabinding.h>

#include <cmath>
#include <strings.h>

namespace
{
// One row per data type, found by using the type's number as the index.
struct DataTypeRow_t
{
	const char* m_pszName;
	const char* m_pszDisplayName;
	int m_nComponents;
};
// Rows must stay in the order of the data type numbers. A missing row would still compile but
// leave a null name at the end, which the strcasecmp in SmartPropDataTypeFromName cannot take.
constexpr DataTypeRow_t kDataTypes[SMARTPROP_DATATYPE_COUNT] = {
	{"INVALID", "Invalid", 0}, {"STRING", "String", 1}, {"BOOL", "Bool", 1},	 {"INTEGER", "Int", 1},	  {"FLOAT", "Float", 1},
	{"VECTOR2", "Vec2", 2},	   {"VECTOR3", "Vec3", 3},	{"VECTOR4", "Vec4", 4}, {"COLOR", "Color", 4}, {"ANGLES", "Angles", 3},
};

// Subtypes of the typed float arrays of the vector-like types.
KV3SubType_t FloatArraySubType(int32 type)
{
	// The default stands for angles, so callers must first check IsFloatArrayType; otherwise a
	// type that is no float array would be labelled as angles.
	switch (type)
	{
	case SMARTPROP_DATATYPE_VECTOR2:
		return KV3_SUBTYPE_VECTOR2D;
	case SMARTPROP_DATATYPE_VECTOR3:
		return KV3_SUBTYPE_VECTOR;
	case SMARTPROP_DATATYPE_VECTOR4:
		return KV3_SUBTYPE_VECTOR4D;
	default:
		return KV3_SUBTYPE_QANGLE;
	}
}

// Color is left out although it has four components: its components are integers and it is stored
// as a color value, not as a float array.
bool IsFloatArrayType(int32 type)
{
	return type == SMARTPROP_DATATYPE_VECTOR2 || type == SMARTPROP_DATATYPE_VECTOR3 || type == SMARTPROP_DATATYPE_VECTOR4 ||
		   type == SMARTPROP_DATATYPE_ANGLES;
}

// These member names are the stored format. Loading and saving share them, so changing one makes
// existing data unreadable under the old name.
const KV3MemberName_t kSourceName("m_SourceName");
const KV3MemberName_t kExpression("m_Expression");
const KV3MemberName_t kComponents("m_Components");
const KV3MemberName_t kTargetName("m_TargetName");
const KV3MemberName_t kDataType("m_DataType");
const KV3MemberName_t kValue("m_Value");

const KeyValues3* FindMember(const KeyValues3& table, const KV3MemberName_t& name)
{
	// Anything but a table has no members, so callers may pass any value and treat null as absent.
	if (!table.IsTable())
		return nullptr;
	return const_cast<KeyValues3&>(table).FindMemberNoHint(name);
}

// Text of a string value, "" for anything else.
const char* StringOf(const KeyValues3& value) { return value.IsString() ? value.GetString("") : ""; }

// Each number keeps only its low eight bits and is not clamped: 300 becomes 44 and -1 becomes 255.
Color ColorFromBytes(int32 r, int32 g, int32 b, int32 a) { return Color(uint8(r), uint8(g), uint8(b), uint8(a)); }
} // namespace

// Gives null outside the table, so callers that write the name must supply a fallback.
const char* SmartPropDataTypeName(int32 type) { return type >= 0 && type < SMARTPROP_DATATYPE_COUNT ? kDataTypes[type].m_pszName : nullptr; }

const char* SmartPropDataTypeDisplayName(int32 type)
{
	return type >= 0 && type < SMARTPROP_DATATYPE_COUNT ? kDataTypes[type].m_pszDisplayName : nullptr;
}

// Matches the stored names without regard to case, not the display names: "vector3" gives 6, while
// "Vec3" gives -1. The -1 for null or unknown text differs from 0, which is the answer for the
// name "INVALID".
int32 SmartPropDataTypeFromName(const char* name)
{
	if (!name)
		return -1;
	for (int32 i = 0; i < SMARTPROP_DATATYPE_COUNT; ++i)
	{
		if (strcasecmp(name, kDataTypes[i].m_pszName) == 0)
			return i;
	}
	return -1;
}

// Gives 0 both for the invalid type and for numbers outside the table.
int SmartPropDataTypeComponentCount(int32 type) { return type >= 0 && type < SMARTPROP_DATATYPE_COUNT ? kDataTypes[type].m_nComponents : 0; }

// Stores a variable name or expression text together with the form that says how to read it. The
// old value is cleared before the text is read, so the text must not point into this component's
// own value.
void SmartPropAttributeComponent_t::SetForm(uint8 form, const char* text)
{
	m_Value.SetToNull();
	m_nForm = form;
	m_Value.SetString(text ? text : "", KV3_SUBTYPE_STRING);
}

// ---------------------------------------------------------------------------------------------------------------

CEvaluatedAttribute::CEvaluatedAttribute(bool hasTargetName, int32 dataType, uint64 resourceType, uint8 mode)
	: m_bHasTargetName(hasTargetName), m_nDataType(dataType), m_nResourceType(resourceType), m_nMode(mode)
{
	// Gives the components their count before any derived constructor body runs; those bodies
	// write to them by index.
	ResizeComponents();
}

void CEvaluatedAttribute::ResizeComponents()
{
	// The invalid type has zero components in the table but still gets one here, which holds its
	// raw value and keeps component 0 valid.
	const int n = std::max(1, SmartPropDataTypeComponentCount(m_nDataType));
	// Shrinking drops components from the tail, so the leading ones keep their contents. Going
	// from VECTOR3 to VECTOR2 keeps x and y.
	if (m_Components.Count() > n)
		m_Components.RemoveMultipleFromTail(m_Components.Count() - n);
	while (m_Components.Count() < n)
		m_Components.AddToTail();
}

// Copies the mode and components, but neither the target name nor the resource type. Attributes of
// different data types are left alone, since the component count and the meaning of the values
// would not match.
void CEvaluatedAttribute::CopyValueFrom(const CEvaluatedAttribute& other)
{
	if (m_nDataType != other.m_nDataType)
		return;
	m_nMode = other.m_nMode;
	if (&other == this)
		return;
	m_Components.SetCount(other.m_Components.Count());
	for (int i = 0; i < other.m_Components.Count(); ++i)
	{
		m_Components[i].m_Value = other.m_Components[i].m_Value;
		m_Components[i].m_nForm = other.m_Components[i].m_nForm;
	}
}

// Leaves no components at all. They must be put back, as CopyValueFrom does with its SetCount,
// before any method that indexes component 0 is called.
void CEvaluatedAttribute::Purge()
{
	m_Components.Purge();
	m_TargetName.Purge();
}

// The name stands for the whole value, even for a vector, so only component 0 carries it. The
// other components keep what they had and are not read while the mode is variable.
void CEvaluatedAttribute::SetVariableReference(const char* name)
{
	m_nMode = SMARTPROP_VALUE_VARIABLE;
	m_Components[0].SetForm(SMARTPROP_VALUE_VARIABLE, name);
}

void CEvaluatedAttribute::SetExpression(const char* text)
{
	m_nMode = SMARTPROP_VALUE_EXPRESSION;
	m_Components[0].SetForm(SMARTPROP_VALUE_EXPRESSION, text);
}

// Checks the component's form as well, because the mode and the form are stored separately and
// text of another form must not be taken for a variable name. The answer is then "" and not null.
const char* CEvaluatedAttribute::WholeVariableName() const
{
	const SmartPropAttributeComponent_t& c = m_Components[0];
	return c.m_nForm == SMARTPROP_VALUE_VARIABLE ? StringOf(c.m_Value) : "";
}

// Depends on the mode too: in component mode the first component may name a variable, but that
// name covers only one number and not the whole value.
const char* CEvaluatedAttribute::GetVariableName() const { return m_nMode == SMARTPROP_VALUE_VARIABLE ? WholeVariableName() : ""; }

// Answers 0 for a variable or expression, whose stored text is not a number to be used here.
int32 CEvaluatedAttribute::GetComponentConstantInt(int component) const
{
	const SmartPropAttributeComponent_t& c = m_Components[component];
	return c.m_nForm == SMARTPROP_VALUE_CONSTANT ? c.m_Value.GetInt32() : 0;
}

// Chooses by the component's own form and not by the attribute's mode. That lets expression mode
// and component mode share this path, as in the int, float and string versions below.
bool CEvaluatedAttribute::EvaluateComponentBool(int component, IAttributeEvaluationContext& ctx) const
{
	const SmartPropAttributeComponent_t& c = m_Components[component];
	switch (c.m_nForm)
	{
	case SMARTPROP_VALUE_CONSTANT:
		return c.m_Value.GetBool();
	case SMARTPROP_VALUE_VARIABLE:
		return ctx.GetBoolVariable(StringOf(c.m_Value));
	case SMARTPROP_VALUE_EXPRESSION:
		return ctx.EvaluateBoolExpression(StringOf(c.m_Value));
	default:
		return false;
	}
}

int32 CEvaluatedAttribute::EvaluateComponentInt(int component, IAttributeEvaluationContext& ctx) const
{
	const SmartPropAttributeComponent_t& c = m_Components[component];
	switch (c.m_nForm)
	{
	case SMARTPROP_VALUE_CONSTANT:
		return GetComponentConstantInt(component);
	case SMARTPROP_VALUE_VARIABLE:
		return ctx.GetIntVariable(StringOf(c.m_Value));
	case SMARTPROP_VALUE_EXPRESSION:
	{
		// Expressions are evaluated as floats and cut toward zero: 2.9 gives 2 and -2.9 gives -2.
		const float f = std::trunc(ctx.EvaluateFloatExpression(StringOf(c.m_Value)));
		// Converting a float outside the int32 range is undefined in C++, so such results are
		// clamped: 3e9 gives 2147483647. The test is written as a negation so that NaN fails it
		// too; NaN is not greater than 0 and ends as the minimum. The upper bound is exclusive
		// because 2147483648 is itself a float, while 2147483647 is not.
		if (!(f >= -2147483648.0f && f < 2147483648.0f))
			return f > 0 ? 2147483647 : int32(-2147483647 - 1);
		return int32(f);
	}
	default:
		return 0;
	}
}

float CEvaluatedAttribute::EvaluateComponentFloat(int component, IAttributeEvaluationContext& ctx) const
{
	const SmartPropAttributeComponent_t& c = m_Components[component];
	switch (c.m_nForm)
	{
	case SMARTPROP_VALUE_CONSTANT:
		return c.m_Value.GetFloat();
	case SMARTPROP_VALUE_VARIABLE:
		return ctx.GetFloatVariable(StringOf(c.m_Value));
	case SMARTPROP_VALUE_EXPRESSION:
		return ctx.EvaluateFloatExpression(StringOf(c.m_Value));
	default:
		return 0.0f;
	}
}

const char* CEvaluatedAttribute::EvaluateComponentString(int component, IAttributeEvaluationContext& ctx) const
{
	const SmartPropAttributeComponent_t& c = m_Components[component];
	switch (c.m_nForm)
	{
	case SMARTPROP_VALUE_CONSTANT:
		return StringOf(c.m_Value);
	case SMARTPROP_VALUE_VARIABLE:
		return ctx.GetStringVariable(StringOf(c.m_Value));
	// Expressions have no string result here, so the expression form gives empty text like an
	// unknown form.
	default:
		return "";
	}
}

// ---------------------------------------------------------------------------------------------------------------
// Short forms

void CEvaluatedAttribute::SaveToKV3Value(KeyValues3& out) const
{
	// Writes the short form, a bare value without a table around it. Only constants can be
	// expressed that way, so a component that holds a variable or expression is written as zero,
	// false or empty text.
	const SmartPropAttributeComponent_t& c0 = m_Components[0];
	const bool constant0 = c0.m_nForm == SMARTPROP_VALUE_CONSTANT;
	switch (m_nDataType)
	{
	// An attribute without a usable type keeps whatever value it was given and writes it back
	// unchanged.
	case SMARTPROP_DATATYPE_INVALID:
		out = c0.m_Value;
		break;
	case SMARTPROP_DATATYPE_STRING:
		// A nonzero resource type marks the text as a resource name, so that readers can tell it
		// from ordinary text.
		out.SetString(constant0 ? StringOf(c0.m_Value) : "", m_nResourceType ? KV3_SUBTYPE_RESOURCE_NAME : KV3_SUBTYPE_STRING);
		break;
	case SMARTPROP_DATATYPE_BOOL:
		out.SetBool(constant0 && c0.m_Value.GetBool());
		break;
	case SMARTPROP_DATATYPE_INTEGER:
		out.SetInt(GetComponentConstantInt(0), KV3_SUBTYPE_INT32);
		break;
	case SMARTPROP_DATATYPE_FLOAT:
		out.SetDouble(double(constant0 ? c0.m_Value.GetFloat() : 0.0f), KV3_SUBTYPE_FLOAT32);
		break;
	case SMARTPROP_DATATYPE_COLOR:
		out.SetColor(ColorFromBytes(GetComponentConstantInt(0), GetComponentConstantInt(1), GetComponentConstantInt(2),
			GetComponentConstantInt(3)));
		break;
	default:
		if (IsFloatArrayType(m_nDataType))
		{
			// Sized for the largest type, VECTOR4. Only the first n numbers are written out.
			float values[4] = {};
			const int n = SmartPropDataTypeComponentCount(m_nDataType);
			for (int i = 0; i < n; ++i)
			{
				const SmartPropAttributeComponent_t& c = m_Components[i];
				values[i] = c.m_nForm == SMARTPROP_VALUE_CONSTANT ? c.m_Value.GetFloat() : 0.0f;
			}
			out.SetFloatArray(n, values, FloatArraySubType(m_nDataType));
		}
		break;
	}
}

void CEvaluatedAttribute::LoadFromKV3Value(const KeyValues3& in)
{
	// A bare value is a constant by definition, so any earlier variable or expression mode ends
	// here.
	m_nMode = SMARTPROP_VALUE_CONSTANT;
	KeyValues3& value = const_cast<KeyValues3&>(in);
	// Prepares one component to receive a constant by dropping its old value and form, then
	// returns the value to be filled in.
	auto setConstant = [this](int i) -> KeyValues3& {
		SmartPropAttributeComponent_t& c = m_Components[i];
		c.m_Value.SetToNull();
		c.m_nForm = SMARTPROP_VALUE_CONSTANT;
		return c.m_Value;
	};
	switch (m_nDataType)
	{
	case SMARTPROP_DATATYPE_INVALID:
	{
		// Taken before setConstant clears component 0, so the result does not depend on whether
		// the input is that same value.
		KeyValues3 copy(in);
		setConstant(0) = copy;
		break;
	}
	case SMARTPROP_DATATYPE_STRING:
	{
		CUtlString text(StringOf(in));
		setConstant(0).SetString(text.Get(), m_nResourceType ? KV3_SUBTYPE_RESOURCE_NAME : KV3_SUBTYPE_STRING);
		break;
	}
	case SMARTPROP_DATATYPE_BOOL:
		setConstant(0).SetBool(in.GetBool());
		break;
	case SMARTPROP_DATATYPE_INTEGER:
	{
		const int32 number = in.GetInt32();
		setConstant(0).SetInt(number, KV3_SUBTYPE_INT32);
		break;
	}
	case SMARTPROP_DATATYPE_FLOAT:
		setConstant(0).SetDouble(double(in.GetFloat()), KV3_SUBTYPE_FLOAT32);
		break;
	case SMARTPROP_DATATYPE_COLOR:
	{
		// A value that cannot be read as a color becomes opaque black.
		const Color c = value.GetColor(Color(0, 0, 0, 255));
		// Split into four integers so that a single channel can later be replaced by a variable or
		// expression in component mode.
		const int32 bytes[4] = {c.r(), c.g(), c.b(), c.a()};
		for (int i = 0; i < 4; ++i)
			setConstant(i).SetInt(bytes[i], KV3_SUBTYPE_INT32);
		break;
	}
	default:
		if (IsFloatArrayType(m_nDataType))
		{
			const int n = SmartPropDataTypeComponentCount(m_nDataType);
			float values[4] = {};
			// On failure all four numbers are reset, so a read that stopped halfway cannot leave a
			// mix of loaded and zero components.
			if (!value.GetFloatArray(n, values))
				values[0] = values[1] = values[2] = values[3] = 0.0f;
			for (int i = 0; i < n; ++i)
				setConstant(i).SetDouble(double(values[i]), KV3_SUBTYPE_FLOAT32);
		}
		break;
	}
}

// ---------------------------------------------------------------------------------------------------------------
// Full forms

void CEvaluatedAttribute::LoadComponent(int index, const KeyValues3& element)
{
	// Reads one entry of the components array. A bare value is a constant; in a table a source
	// name wins over an expression, and a table with neither becomes a constant null.
	SmartPropAttributeComponent_t& c = m_Components[index];
	c.m_Value.SetToNull();
	if (!element.IsTable())
	{
		c.m_nForm = SMARTPROP_VALUE_CONSTANT;
		c.m_Value = element;
	}
	else if (const KeyValues3* name = FindMember(element, kSourceName))
		c.SetForm(SMARTPROP_VALUE_VARIABLE, StringOf(*name));
	else if (const KeyValues3* text = FindMember(element, kExpression))
		c.SetForm(SMARTPROP_VALUE_EXPRESSION, StringOf(*text));
	else
		c.m_nForm = SMARTPROP_VALUE_CONSTANT;
}

void CEvaluatedAttribute::LoadKV3(const KeyValues3& in)
{
	// Reads both the bare value and the table forms, and is the counterpart of SaveKV3. The mode
	// starts as constant and changes only when a table names another form.
	m_nMode = SMARTPROP_VALUE_CONSTANT;
	const KeyValues3* value = &in;
	// With a target name the value is wrapped in an outer table that also names the data type, so
	// the type comes from the data and replaces the one given to the constructor.
	if (m_bHasTargetName)
	{
		const KeyValues3* target = FindMember(in, kTargetName);
		m_TargetName.Set(target ? StringOf(*target) : "");
		const KeyValues3* type = FindMember(in, kDataType);
		const int32 parsed = type ? SmartPropDataTypeFromName(StringOf(*type)) : -1;
		// A missing or unknown type name makes the attribute invalid, which still keeps a bare
		// value as it is.
		m_nDataType = parsed < 0 ? SMARTPROP_DATATYPE_INVALID : parsed;
		// Must follow the type change and come before the value is read, because the loading code
		// below indexes as many components as the new type has.
		ResizeComponents();
		const KeyValues3* member = FindMember(in, kValue);
		// A missing value member loads like a null value, so the components are overwritten
		// instead of keeping earlier contents.
		value = member ? member : &KV3SharedNullValue();
	}
	if (!value->IsTable())
	{
		LoadFromKV3Value(*value);
		return;
	}
	// The member names are tried in a fixed order: components, then source name, then expression.
	// If a table holds several, the first found wins; if it holds none, the components stay as
	// they were.
	if (const KeyValues3* components = FindMember(*value, kComponents))
	{
		m_nMode = SMARTPROP_VALUE_COMPONENTS;
		KeyValues3& array = const_cast<KeyValues3&>(*components);
		// Takes no more entries than the type has components. For a VECTOR3, a fifth entry is
		// ignored, while an array of two fills x and y and leaves z as it was.
		const int n = std::min(array.IsArray() ? array.GetArrayElementCount() : 0, m_Components.Count());
		for (int i = 0; i < n; ++i)
			LoadComponent(i, *array.GetArrayElement(i));
	}
	else if (const KeyValues3* name = FindMember(*value, kSourceName))
	{
		m_nMode = SMARTPROP_VALUE_VARIABLE;
		m_Components[0].SetForm(SMARTPROP_VALUE_VARIABLE, StringOf(*name));
	}
	else if (const KeyValues3* text = FindMember(*value, kExpression))
	{
		m_nMode = SMARTPROP_VALUE_EXPRESSION;
		m_Components[0].SetForm(SMARTPROP_VALUE_EXPRESSION, StringOf(*text));
	}
}

void CEvaluatedAttribute::SaveKV3(KeyValues3& out) const
{
	// Points at the place where the value itself goes: the output directly, or its value member
	// when the attribute has a target name.
	KeyValues3* value = &out;
	if (m_bHasTargetName)
	{
		out.SetMemberString(kTargetName, m_TargetName.Get() ? m_TargetName.Get() : "", KV3_SUBTYPE_STRING);
		// The name is null for a number outside the type table, and empty text is written then.
		// Loading reads that back as the invalid type.
		const char* typeName = SmartPropDataTypeName(m_nDataType);
		out.SetMemberString(kDataType, typeName ? typeName : "", KV3_SUBTYPE_STRING);
		value = out.FindOrCreateMember(kValue);
	}
	const SmartPropAttributeComponent_t& c0 = m_Components[0];
	switch (m_nMode)
	{
	case SMARTPROP_VALUE_CONSTANT:
		SaveToKV3Value(*value);
		break;
	case SMARTPROP_VALUE_VARIABLE:
		// Writes empty text when component 0 does not hold a variable, so text of another form is
		// never saved under this member name. The expression case does the same.
		value->SetMemberString(kSourceName, c0.m_nForm == SMARTPROP_VALUE_VARIABLE ? StringOf(c0.m_Value) : "", KV3_SUBTYPE_STRING);
		break;
	case SMARTPROP_VALUE_EXPRESSION:
		value->SetMemberString(kExpression, c0.m_nForm == SMARTPROP_VALUE_EXPRESSION ? StringOf(c0.m_Value) : "", KV3_SUBTYPE_STRING);
		break;
	case SMARTPROP_VALUE_COMPONENTS:
	{
		KeyValues3* array = value->SetMemberNull(kComponents);
		// Every component gets an entry, constants included, because an entry's position is what
		// tells which component it belongs to.
		array->SetArrayElementCount(m_Components.Count());
		for (int i = 0; i < m_Components.Count(); ++i)
		{
			const SmartPropAttributeComponent_t& c = m_Components[i];
			KeyValues3* element = array->GetArrayElement(i);
			// Uses the same shapes that LoadComponent reads: a table for a variable or expression,
			// and the bare value for a constant.
			if (c.m_nForm == SMARTPROP_VALUE_VARIABLE)
				element->SetMemberString(kSourceName, StringOf(c.m_Value), KV3_SUBTYPE_STRING);
			else if (c.m_nForm == SMARTPROP_VALUE_EXPRESSION)
				element->SetMemberString(kExpression, StringOf(c.m_Value), KV3_SUBTYPE_STRING);
			else
				*element = c.m_Value;
		}
		break;
	}
	default:
		break;
	}
}

void CEvaluatedAttribute::Load(CKV3TransferLoadContext& context)
{
	// With no current value the attribute loads as if it were given null, so earlier contents do
	// not survive.
	const KeyValues3* current = context.GetCurrentValue();
	LoadKV3(current ? *current : KV3SharedNullValue());
}

void CEvaluatedAttribute::Save(CKV3TransferSaveContext& context) const
{
	// Without a current value there is nowhere to write, and nothing happens.
	if (KeyValues3* current = context.GetCurrentValue())
		SaveKV3(*current);
}

// Resolves the attribute into a bare value of its data type. For the invalid type in a mode other
// than constant no branch applies, and the output is left untouched.
void CEvaluatedAttribute::EvaluateToKV3(IAttributeEvaluationContext& ctx, KeyValues3& out) const
{
	if (m_nMode == SMARTPROP_VALUE_CONSTANT)
	{
		SaveToKV3Value(out);
		return;
	}
	// Only variable mode looks up the whole value at once. Expression and component modes both go
	// component by component, where each one's form decides.
	const bool whole = m_nMode == SMARTPROP_VALUE_VARIABLE;
	const char* name = whole ? WholeVariableName() : "";
	switch (m_nDataType)
	{
	case SMARTPROP_DATATYPE_STRING:
	{
		CUtlString text(whole ? ctx.GetStringVariable(name) : EvaluateComponentString(0, ctx));
		out.SetString(text.Get() ? text.Get() : "", KV3_SUBTYPE_STRING);
		break;
	}
	case SMARTPROP_DATATYPE_BOOL:
		out.SetBool(whole ? ctx.GetBoolVariable(name) : EvaluateComponentBool(0, ctx));
		break;
	case SMARTPROP_DATATYPE_INTEGER:
		out.SetInt(whole ? ctx.GetIntVariable(name) : EvaluateComponentInt(0, ctx), KV3_SUBTYPE_INT32);
		break;
	case SMARTPROP_DATATYPE_FLOAT:
		out.SetDouble(double(whole ? ctx.GetFloatVariable(name) : EvaluateComponentFloat(0, ctx)), KV3_SUBTYPE_FLOAT32);
		break;
	case SMARTPROP_DATATYPE_COLOR:
	{
		Color c;
		if (whole)
			ctx.GetColorVariable(c, name);
		else
			c = ColorFromBytes(EvaluateComponentInt(0, ctx), EvaluateComponentInt(1, ctx), EvaluateComponentInt(2, ctx),
				EvaluateComponentInt(3, ctx));
		out.SetColor(c);
		break;
	}
	default:
		if (IsFloatArrayType(m_nDataType))
		{
			// Starts at zero, so numbers that no branch fills are defined.
			float values[4] = {};
			const int n = SmartPropDataTypeComponentCount(m_nDataType);
			if (whole)
			{
				// Asks for the variable once, in its own type, because the name refers to a
				// complete vector and not to a single number.
				switch (m_nDataType)
				{
				case SMARTPROP_DATATYPE_VECTOR2:
				{
					Vector2D v;
					ctx.GetVector2DVariable(v, name);
					values[0] = v.x;
					values[1] = v.y;
					break;
				}
				case SMARTPROP_DATATYPE_VECTOR3:
				{
					Vector v;
					ctx.GetVectorVariable(v, name);
					values[0] = v.x;
					values[1] = v.y;
					values[2] = v.z;
					break;
				}
				case SMARTPROP_DATATYPE_VECTOR4:
				{
					Vector4D v;
					ctx.GetVector4DVariable(v, name);
					values[0] = v.x;
					values[1] = v.y;
					values[2] = v.z;
					values[3] = v.w;
					break;
				}
				// Only angles are left here, since IsFloatArrayType has already limited the types
				// to four.
				default:
				{
					QAngle a;
					ctx.GetAnglesVariable(a, name);
					values[0] = a.x;
					values[1] = a.y;
					values[2] = a.z;
					break;
				}
				}
			}
			else
			{
				for (int i = 0; i < n; ++i)
					values[i] = EvaluateComponentFloat(i, ctx);
			}
			out.SetFloatArray(n, values, FloatArraySubType(m_nDataType));
		}
		break;
	}
}

// ---------------------------------------------------------------------------------------------------------------
// Typed classes

CEvaluatedAttributeBool::CEvaluatedAttributeBool(bool value) : CEvaluatedAttribute(false, SMARTPROP_DATATYPE_BOOL, 0, SMARTPROP_VALUE_CONSTANT)
{
	// Component 0 already exists, because the base constructor sized the list for the data type
	// passed to it. The other typed constructors rely on this as well.
	m_Components[0].m_Value.SetBool(value);
}
// Variable mode asks the context for the whole value; each other mode goes through component 0,
// whose form tells a constant from an expression. The other single-value classes work the same
// way.
bool CEvaluatedAttributeBool::Evaluate(IAttributeEvaluationContext& ctx) const
{
	return m_nMode == SMARTPROP_VALUE_VARIABLE ? ctx.GetBoolVariable(WholeVariableName()) : EvaluateComponentBool(0, ctx);
}

CEvaluatedAttributeInt::CEvaluatedAttributeInt(int32 value) : CEvaluatedAttribute(false, SMARTPROP_DATATYPE_INTEGER, 0, SMARTPROP_VALUE_CONSTANT)
{
	m_Components[0].m_Value.SetInt(value, KV3_SUBTYPE_INT32);
}
int32 CEvaluatedAttributeInt::Evaluate(IAttributeEvaluationContext& ctx) const
{
	return m_nMode == SMARTPROP_VALUE_VARIABLE ? ctx.GetIntVariable(WholeVariableName()) : EvaluateComponentInt(0, ctx);
}

CEvaluatedAttributeFloat::CEvaluatedAttributeFloat(float value) : CEvaluatedAttribute(false, SMARTPROP_DATATYPE_FLOAT, 0, SMARTPROP_VALUE_CONSTANT)
{
	m_Components[0].m_Value.SetDouble(double(value), KV3_SUBTYPE_FLOAT32);
}
float CEvaluatedAttributeFloat::Evaluate(IAttributeEvaluationContext& ctx) const
{
	return m_nMode == SMARTPROP_VALUE_VARIABLE ? ctx.GetFloatVariable(WholeVariableName()) : EvaluateComponentFloat(0, ctx);
}

CEvaluatedAttributeString::CEvaluatedAttributeString(const char* value)
	: CEvaluatedAttribute(false, SMARTPROP_DATATYPE_STRING, 0, SMARTPROP_VALUE_CONSTANT)
{
	m_Components[0].m_Value.SetString(value ? value : "", KV3_SUBTYPE_STRING);
}
const char* CEvaluatedAttributeString::Evaluate(IAttributeEvaluationContext& ctx) const
{
	return m_nMode == SMARTPROP_VALUE_VARIABLE ? ctx.GetStringVariable(WholeVariableName()) : EvaluateComponentString(0, ctx);
}

CEvaluatedAttributeResourceName::CEvaluatedAttributeResourceName(uint64 resourceType)
	: CEvaluatedAttribute(false, SMARTPROP_DATATYPE_STRING, resourceType, SMARTPROP_VALUE_CONSTANT)
{
}
// Writes into the caller's object instead of returning it, and resolves the name just as the
// string class does.
void CEvaluatedAttributeResourceName::Evaluate(IAttributeEvaluationContext& ctx, CResourceNameTyped& out) const
{
	const char* text = m_nMode == SMARTPROP_VALUE_VARIABLE ? ctx.GetStringVariable(WholeVariableName()) : EvaluateComponentString(0, ctx);
	out.SetName(text);
}

CEvaluatedAttributeVector2D::CEvaluatedAttributeVector2D(const Vector2D& value)
	: CEvaluatedAttribute(false, SMARTPROP_DATATYPE_VECTOR2, 0, SMARTPROP_VALUE_CONSTANT)
{
	m_Components[0].m_Value.SetDouble(double(value.x), KV3_SUBTYPE_FLOAT32);
	m_Components[1].m_Value.SetDouble(double(value.y), KV3_SUBTYPE_FLOAT32);
}
Vector2D CEvaluatedAttributeVector2D::Evaluate(IAttributeEvaluationContext& ctx) const
{
	// Starts at zero, so a context that leaves its output alone for an unknown variable yields a
	// zero vector.
	Vector2D v{0.0f, 0.0f};
	if (m_nMode == SMARTPROP_VALUE_VARIABLE)
		ctx.GetVector2DVariable(v, WholeVariableName());
	else
		v = Vector2D{EvaluateComponentFloat(0, ctx), EvaluateComponentFloat(1, ctx)};
	return v;
}

CEvaluatedAttributeVector::CEvaluatedAttributeVector(const Vector& value)
	: CEvaluatedAttribute(false, SMARTPROP_DATATYPE_VECTOR3, 0, SMARTPROP_VALUE_CONSTANT)
{
	m_Components[0].m_Value.SetDouble(double(value.x), KV3_SUBTYPE_FLOAT32);
	m_Components[1].m_Value.SetDouble(double(value.y), KV3_SUBTYPE_FLOAT32);
	m_Components[2].m_Value.SetDouble(double(value.z), KV3_SUBTYPE_FLOAT32);
}
Vector CEvaluatedAttributeVector::Evaluate(IAttributeEvaluationContext& ctx) const
{
	Vector v{0.0f, 0.0f, 0.0f};
	if (m_nMode == SMARTPROP_VALUE_VARIABLE)
		ctx.GetVectorVariable(v, WholeVariableName());
	else
		v = Vector{EvaluateComponentFloat(0, ctx), EvaluateComponentFloat(1, ctx), EvaluateComponentFloat(2, ctx)};
	return v;
}

CEvaluatedAttributeColor::CEvaluatedAttributeColor(Color value) : CEvaluatedAttribute(false, SMARTPROP_DATATYPE_COLOR, 0, SMARTPROP_VALUE_CONSTANT)
{
	// Channels are stored as separate integers in the order r, g, b, a, the order in which
	// Evaluate and SaveToKV3Value put them together again.
	const int32 bytes[4] = {value.r(), value.g(), value.b(), value.a()};
	for (int i = 0; i < 4; ++i)
		m_Components[i].m_Value.SetInt(bytes[i], KV3_SUBTYPE_INT32);
}
Color CEvaluatedAttributeColor::Evaluate(IAttributeEvaluationContext& ctx) const
{
	// Opaque black is what remains if the context does not set the variable's color, the same
	// fallback that loading uses.
	Color c(0, 0, 0, 255);
	if (m_nMode == SMARTPROP_VALUE_VARIABLE)
		ctx.GetColorVariable(c, WholeVariableName());
	else
		c = ColorFromBytes(EvaluateComponentInt(0, ctx), EvaluateComponentInt(1, ctx), EvaluateComponentInt(2, ctx), EvaluateComponentInt(3, ctx));
	return c;
}

CEvaluatedAttributeAngles::CEvaluatedAttributeAngles(const QAngle& value)
	: CEvaluatedAttribute(false, SMARTPROP_DATATYPE_ANGLES, 0, SMARTPROP_VALUE_CONSTANT)
{
	m_Components[0].m_Value.SetDouble(double(value.x), KV3_SUBTYPE_FLOAT32);
	m_Components[1].m_Value.SetDouble(double(value.y), KV3_SUBTYPE_FLOAT32);
	m_Components[2].m_Value.SetDouble(double(value.z), KV3_SUBTYPE_FLOAT32);
}
QAngle CEvaluatedAttributeAngles::Evaluate(IAttributeEvaluationContext& ctx) const
{
	QAngle a;
	if (m_nMode == SMARTPROP_VALUE_VARIABLE)
		ctx.GetAnglesVariable(a, WholeVariableName());
	else
		a = QAngle(EvaluateComponentFloat(0, ctx), EvaluateComponentFloat(1, ctx), EvaluateComponentFloat(2, ctx));
	return a;
}

// ---------------------------------------------------------------------------------------------------------------
// Enums

CEvaluatedAttributeEnum::CEvaluatedAttributeEnum(int32 defaultValue) : CEvaluatedAttribute(false, SMARTPROP_DATATYPE_STRING, 0, SMARTPROP_VALUE_CONSTANT)
{
	// An enum is declared as a string type, yet its constant is kept as a number. Names appear
	// only at the borders: loading turns a name into the number, and saving turns it back.
	m_Components[0].m_Value.SetInt(defaultValue, KV3_SUBTYPE_INT32);
}

void CEvaluatedAttributeEnum::SaveToKV3Value(KeyValues3& out) const
{
	// A number that no enumerator has is saved as empty text, so the number itself is not kept in
	// the output.
	const char* name = ValueToName(GetComponentConstantInt(0));
	out.SetString(name ? name : "", KV3_SUBTYPE_STRING);
}

void CEvaluatedAttributeEnum::LoadFromKV3Value(const KeyValues3& in)
{
	m_nMode = SMARTPROP_VALUE_CONSTANT;
	// Only text is accepted. A number in the data is not taken as an enumerator value but gives 0.
	const int32 value = in.IsString() ? NameToValue(in.GetString("")) : 0;
	SmartPropAttributeComponent_t& c = m_Components[0];
	c.m_Value.SetToNull();
	c.m_nForm = SMARTPROP_VALUE_CONSTANT;
	c.m_Value.SetInt(value, KV3_SUBTYPE_INT32);
}

// A variable is expected to hold the enumerator's name, which is looked up here. An expression
// gives a number, which is truncated and used directly as the value without checking that an
// enumerator has it.
int32 CEvaluatedAttributeEnum::EvaluateValue(IAttributeEvaluationContext& ctx) const
{
	if (m_nMode == SMARTPROP_VALUE_VARIABLE)
		return NameToValue(ctx.GetStringVariable(WholeVariableName()));
	return EvaluateComponentInt(0, ctx);
}

// Gives 0 for a missing binding, a null name or an unknown one, so the caller cannot tell these
// from an enumerator whose value is 0.
int32 CEvaluatedAttributeSchemaEnumBase::NameToValue(const char* name) const
{
	const SchemaEnumBinding* binding = GetEnumBinding();
	if (!binding || !name)
		return 0;
	const SchemaEnumeratorInfoData_t* e = binding->FindEnumeratorByName(name);
	return e ? int32(e->m_nValue) : 0;
}

// Null means that the value has no name or that there is no binding; SaveToKV3Value turns it into
// empty text.
const char* CEvaluatedAttributeSchemaEnumBase::ValueToName(int32 value) const
{
	const SchemaEnumBinding* binding = GetEnumBinding();
	if (!binding)
		return nullptr;
	const SchemaEnumeratorInfoData_t* e = binding->FindEnumeratorByValue(value);
	return e ? e->m_pszName : nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Member transfer

void LoadMemberEvaluatedAttributeWithDefault(CKV3TransferLoadContext& context, const char* name, CEvaluatedAttribute& attribute,
	const KV3TransferScope* defaults)
{
	const KV3MemberName_t member(name);
	bool pushedName = false;
	// Picks the value to load, with the defaults passed along for the lookup. The flag it fills in
	// has to reach EndMember unchanged, so that the two calls stay paired.
	const KeyValues3* value = context.BeginMember(member, defaults, &pushedName);
	context.PushValue(const_cast<KeyValues3*>(value));
	// When the depth check fails the attribute is skipped, but the pop and EndMember below still
	// run, so that the context stays balanced for the next member.
	if (context.CheckDepth())
		attribute.Load(context);
	context.PopValue();
	context.EndMember(pushedName);
}

void SaveMemberEvaluatedAttribute(CKV3TransferSaveContext& context, const char* name, const CEvaluatedAttribute* attribute)
{
	// Created before the attribute is checked, so a null attribute still leaves the member in the
	// output.
	KeyValues3* member = context.CreateMember(KV3MemberName_t(name));
	if (!member || !attribute)
		return;
	context.PushValue(member);
	if (context.CheckDepth())
		attribute->Save(context);
	context.PopValue();
	// After an error the member is set to null, so that a half-written value is not left behind.
	if (!context.IsOk())
		member->SetToNull();
}
