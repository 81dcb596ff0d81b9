// Pack and unpack operators. A colour's bytes map to floats in [0, 1] by 1/255.999 and back by 255.999 with
// truncation, so that every byte survives a round trip exactly; the other compounds copy floats as they are.
#include <movieobjects/dmepackoperators.h>

#include "dmereferrers.h"

#include <datamodel/dmelementfactory.h>
#include <mathlib/quaternion.h>
#include <mathlib/vmatrix.h>

#include <cstring>

namespace
{
// The position of a name in these lists is the component index used for storage, so reordering
// them would bind attributes to the wrong components. The shorter vectors and the angles use only
// the first names of s_XYZW.
constexpr const char* s_ColorNames[] = {"red", "green", "blue", "alpha"};
constexpr const char* s_XYZW[] = {"x", "y", "z", "w"};
constexpr const char* s_MatrixNames[] = {"m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13", "m20", "m21", "m22",
	"m23", "m30", "m31", "m32", "m33"};

// The factor lies just under 256 so that truncation spreads [0, 1] over the bytes: 1.0 gives
// 255.999 and so 255, and 0.5 gives 127.9995 and so 127. In the other direction byte 255 unpacks
// to about 0.9961, not to 1.0.
constexpr float s_ByteToFloat = static_cast<float>(1.0 / 255.999);
constexpr float s_FloatToByte = 255.999f;
} // namespace

// A layout holds the compound attribute's name and type, the number of components and their names.
// CDmeCompoundOperator does its work from this alone, in both directions. The count bounds each
// loop over the components, so it must match both the compound type and the length of the name
// list.
const DmeCompoundLayout_t g_DmeColorLayout = {"color", AT_COLOR, 4, s_ColorNames};
const DmeCompoundLayout_t g_DmeVector2Layout = {"vector", AT_VECTOR2, 2, s_XYZW};
const DmeCompoundLayout_t g_DmeVector3Layout = {"vector", AT_VECTOR3, 3, s_XYZW};
const DmeCompoundLayout_t g_DmeVector4Layout = {"vector", AT_VECTOR4, 4, s_XYZW};
const DmeCompoundLayout_t g_DmeQAngleLayout = {"qangle", AT_QANGLE, 3, s_XYZW};
const DmeCompoundLayout_t g_DmeQuaternionLayout = {"quaternion", AT_QUATERNION, 4, s_XYZW};
const DmeCompoundLayout_t g_DmeVMatrixLayout = {"vmatrix", AT_VMATRIX, 16, s_MatrixNames};

// Gives a concrete operator class its factory and the definition of its static type symbol. The
// macro brings its own final semicolon, so its uses have none.
#define DME_REGISTER_COMPOUND(typeName, className)                                                                     \
	IMPLEMENT_ELEMENT_FACTORY_LIST(typeName, className, CDmeOperator, 1)                                               \
	CUtlSymbolLarge className::s_TypeSymbol;

DME_REGISTER_COMPOUND(DmePackColorOperator, CDmePackColorOperator)
DME_REGISTER_COMPOUND(DmeUnpackColorOperator, CDmeUnpackColorOperator)
DME_REGISTER_COMPOUND(DmePackVector2Operator, CDmePackVector2Operator)
DME_REGISTER_COMPOUND(DmeUnpackVector2Operator, CDmeUnpackVector2Operator)
DME_REGISTER_COMPOUND(DmePackVector3Operator, CDmePackVector3Operator)
DME_REGISTER_COMPOUND(DmeUnpackVector3Operator, CDmeUnpackVector3Operator)
DME_REGISTER_COMPOUND(DmePackVector4Operator, CDmePackVector4Operator)
DME_REGISTER_COMPOUND(DmeUnpackVector4Operator, CDmeUnpackVector4Operator)
DME_REGISTER_COMPOUND(DmePackQAngleOperator, CDmePackQAngleOperator)
DME_REGISTER_COMPOUND(DmeUnpackQAngleOperator, CDmeUnpackQAngleOperator)
DME_REGISTER_COMPOUND(DmePackQuaternionOperator, CDmePackQuaternionOperator)
DME_REGISTER_COMPOUND(DmeUnpackQuaternionOperator, CDmeUnpackQuaternionOperator)
DME_REGISTER_COMPOUND(DmePackVMatrixOperator, CDmePackVMatrixOperator)
DME_REGISTER_COMPOUND(DmeUnpackVMatrixOperator, CDmeUnpackVMatrixOperator)

CDmeCompoundOperator::CDmeCompoundOperator(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id,
	const char* name, DmFileHandle_t file, const DmeCompoundLayout_t& layout, bool bPack)
	: CDmeOperator(handle, typeName, id, name, file), m_Layout(layout), m_bPack(bPack)
{
	// Defaults: an opaque black colour, the identity quaternion and matrix, zeros elsewhere; a pack colour
	// operator starts fully opaque on its float side too.
	switch (layout.m_nCompoundType)
	{
	case AT_COLOR: *reinterpret_cast<Color*>(m_CompoundValue) = Color(0, 0, 0, 255); break;
	case AT_QUATERNION: *reinterpret_cast<Quaternion*>(m_CompoundValue) = Quaternion(); break;
	case AT_VMATRIX: SetIdentityVMatrix(*reinterpret_cast<VMatrix*>(m_CompoundValue)); break;
	default: break;
	}
	if (bPack && layout.m_nCompoundType == AT_COLOR)
		m_Components[3] = 1.0f;
}

void CDmeCompoundOperator::OnConstruction()
{
	CDmeOperator::OnConstruction();
	// The attributes are bound to m_CompoundValue and m_Components, so the other methods can read
	// those members directly. AddMemberAttribute gives null when a name is already taken, which is
	// why the stored pointers are tested before use.
	m_pCompound = AddMemberAttribute(this, m_Layout.m_pCompoundName, m_Layout.m_nCompoundType, m_CompoundValue);
	for (int k = 0; k < m_Layout.m_nComponentCount; ++k)
		m_pComponents[k] = AddMemberAttribute(this, m_Layout.m_ppComponentNames[k], AT_FLOAT, &m_Components[k]);
}

CDmAttribute* CDmeCompoundOperator::GetComponentAttribute(int k) const
{
	return k >= 0 && k < m_Layout.m_nComponentCount ? m_pComponents[k] : nullptr;
}

bool CDmeCompoundOperator::IsColor() const
{
	return m_Layout.m_nCompoundType == AT_COLOR;
}

float CDmeCompoundOperator::Component(int k) const
{
	// A colour component comes back as its byte value, 0 to 255; scaling to the float range is
	// left to the callers.
	if (IsColor())
		return static_cast<float>((*reinterpret_cast<const Color*>(m_CompoundValue))[k]);
	// Vectors, angles, quaternions and the matrix (row by row) are plain runs of floats.
	return reinterpret_cast<const float*>(m_CompoundValue)[k];
}

bool CDmeCompoundOperator::IsDirty()
{
	// Beyond the base class's dirty state, the two sides are compared by value, so a difference
	// between them is noticed even when no flag was raised.
	if (CDmeOperator::IsDirty())
		return true;
	for (int k = 0; k < m_Layout.m_nComponentCount; ++k)
	{
		const float value = IsColor() ? m_Components[k] * s_FloatToByte : m_Components[k];
		// NaN equals nothing, itself included, so a NaN component counts as dirty.
		if (!(Component(k) == value))
			return true;
	}
	return false;
}

void CDmeCompoundOperator::Operate()
{
	if (!m_pCompound)
		return;
	const int count = m_Layout.m_nComponentCount;
	if (!m_bPack)
	{
		for (int k = 0; k < count; ++k)
			if (m_pComponents[k])
				m_pComponents[k]->SetValue(IsColor() ? Component(k) * s_ByteToFloat : Component(k));
		return;
	}
	// m_CompoundValue is the attribute's own storage, so the new value is built in a copy and
	// handed over whole. The attribute then changes once, not once per component.
	alignas(16) unsigned char value[sizeof(m_CompoundValue)];
	memcpy(value, m_CompoundValue, sizeof(value));
	for (int k = 0; k < count; ++k)
	{
		if (IsColor())
		{
			// Clamped before the conversion, so a float far outside the int range (or NaN) from a file gives 255
			// (or 0) instead of an undefined conversion.
			const float scaled = m_Components[k] * s_FloatToByte;
			// The first test is negated so that NaN, which fails every comparison, lands on 0.
			// Negative input gives 0 too, and 2.0 scales to 511.998 and gives 255.
			const int byte = !(scaled >= 1.0f) ? 0 : scaled >= 256.0f ? 255 : static_cast<int>(scaled);
			(*reinterpret_cast<Color*>(value))[k] = static_cast<uint8>(byte);
		}
		else
			reinterpret_cast<float*>(value)[k] = m_Components[k];
	}
	m_pCompound->SetValueOfType(m_Layout.m_nCompoundType, value);
}

// The mirror image of GetOutputAttributes: packing reads the components and writes the compound,
// unpacking does the reverse. A change to one method needs the matching change in the other.
void CDmeCompoundOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (!m_bPack)
	{
		if (m_pCompound)
			attrs.AddToTail(m_pCompound);
		return;
	}
	for (int k = 0; k < m_Layout.m_nComponentCount; ++k)
		if (m_pComponents[k])
			attrs.AddToTail(m_pComponents[k]);
}

void CDmeCompoundOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (m_bPack)
	{
		if (m_pCompound)
			attrs.AddToTail(m_pCompound);
		return;
	}
	for (int k = 0; k < m_Layout.m_nComponentCount; ++k)
		if (m_pComponents[k])
			attrs.AddToTail(m_pComponents[k]);
}
