// The overlay's material adjustment record: its values, the packed word and the tool attributes of its nine values.
#include <mapdoclib/overlays/overlaymaterialadjust.h>

#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <climits>
#include <cmath>
#include <utility>

namespace
{
template <typename T>
using AdjustGetSet_t = CConcreteToolAttrGetSet<T, CMapDocMaterialAdjustStruct>;
using AdjustFloat_t = AdjustGetSet_t<float>;
using AdjustBool_t = AdjustGetSet_t<bool>;

// The float values: name, accessors and bit position in the packed word, in attribute order.
struct AdjustFloatField_t
{
	// Serves as the attribute's name and, through the set-up, as its display name.
	const char* m_pszName;
	float (CMapDocMaterialAdjustStruct::*m_pfnGet)() const;
	void (CMapDocMaterialAdjustStruct::*m_pfnSet)(float);
	// Lowest bit of the value's four-bit field in the packed word.
	int32 m_nShift;
};
// With four bits each, the rows fill bits 0 to 7 and 12 to 31; bits 8 and 9 belong to the switches
// and 10 and 11 stay zero. The row number picks the attribute and the shift picks the bits, so
// reordering rows changes the attribute order but not the word.
const AdjustFloatField_t s_FloatFields[] = {
	{"ColorBrightness", &CMapDocMaterialAdjustStruct::GetColorBrightness,
		&CMapDocMaterialAdjustStruct::SetColorBrightness, 0},
	{"ColorContrast", &CMapDocMaterialAdjustStruct::GetColorContrast, &CMapDocMaterialAdjustStruct::SetColorContrast,
		4},
	{"ColorAlpha", &CMapDocMaterialAdjustStruct::GetColorAlpha, &CMapDocMaterialAdjustStruct::SetColorAlpha, 12},
	{"RoughnessBrightness", &CMapDocMaterialAdjustStruct::GetRoughnessBrightness,
		&CMapDocMaterialAdjustStruct::SetRoughnessBrightness, 16},
	{"RoughnessContrast", &CMapDocMaterialAdjustStruct::GetRoughnessContrast,
		&CMapDocMaterialAdjustStruct::SetRoughnessContrast, 20},
	{"ShadingAlpha", &CMapDocMaterialAdjustStruct::GetShadingAlpha, &CMapDocMaterialAdjustStruct::SetShadingAlpha, 24},
	{"NormalIntensity", &CMapDocMaterialAdjustStruct::GetNormalIntensity,
		&CMapDocMaterialAdjustStruct::SetNormalIntensity, 28},
};
constexpr int kFloatFieldCount = int(sizeof(s_FloatFields) / sizeof(s_FloatFields[0]));

// The same layout for the switches, except that each takes a single bit at its shift.
struct AdjustBoolField_t
{
	const char* m_pszName;
	bool (CMapDocMaterialAdjustStruct::*m_pfnGet)() const;
	void (CMapDocMaterialAdjustStruct::*m_pfnSet)(bool);
	int32 m_nShift;
};
const AdjustBoolField_t s_BoolFields[] = {
	{"RoughnessMetalnessOverride", &CMapDocMaterialAdjustStruct::GetRoughnessMetalnessOverride,
		&CMapDocMaterialAdjustStruct::SetRoughnessMetalnessOverride, 8},
	{"NormalBlendOverride", &CMapDocMaterialAdjustStruct::GetNormalBlendOverride,
		&CMapDocMaterialAdjustStruct::SetNormalBlendOverride, 9},
};
constexpr int kBoolFieldCount = int(sizeof(s_BoolFields) / sizeof(s_BoolFields[0]));

// Accessors by table row: the get/set attribute templates take plain functions, one per row.
template <int Row>
float GetFloatRow(CMapDocMaterialAdjustStruct* s)
{
	return (s->*s_FloatFields[Row].m_pfnGet)();
}
template <int Row>
void SetFloatRow(CMapDocMaterialAdjustStruct* s, float value)
{
	(s->*s_FloatFields[Row].m_pfnSet)(value);
}
template <int Row>
bool GetBoolRow(CMapDocMaterialAdjustStruct* s)
{
	return (s->*s_BoolFields[Row].m_pfnGet)();
}
// Going through the class setter, not the field, is what makes an edit in the property panel reach
// Reproject.
template <int Row>
void SetBoolRow(CMapDocMaterialAdjustStruct* s, bool value)
{
	(s->*s_BoolFields[Row].m_pfnSet)(value);
}

// Each Row instantiates its own function and so its own static. Repeated calls return the same
// object, which lets the set-up and the table work on one attribute.
template <int Row>
AdjustFloat_t& FloatAttribute()
{
	static AdjustFloat_t s_Attribute(s_FloatFields[Row].m_pszName, &GetFloatRow<Row>, &SetFloatRow<Row>);
	return s_Attribute;
}
template <int Row>
AdjustBool_t& BoolAttribute()
{
	static AdjustBool_t s_Attribute(s_BoolFields[Row].m_pszName, &GetBoolRow<Row>, &SetBoolRow<Row>);
	return s_Attribute;
}

// The defaults are a new record's values: a value equal to its default is not written with the map, so it must load
// back as that value. One function per row, so no loop index is carried through the one-time set-up.
template <int Row>
void SetUpFloatAttribute(const CMapDocMaterialAdjustStruct& defaults)
{
	AdjustFloat_t& attribute = FloatAttribute<Row>();
	attribute.m_DisplayName = attribute.m_Name;
	attribute.SetFloatRange(0.0f, 1.0f, 0.0f);
	// Read through the row's getter from a real record, so the defaults are not listed a second
	// time here.
	attribute.m_DefaultValue = (defaults.*s_FloatFields[Row].m_pfnGet)();
}
template <int Row>
void SetUpBoolAttribute(const CMapDocMaterialAdjustStruct& defaults)
{
	AdjustBool_t& attribute = BoolAttribute<Row>();
	attribute.m_DisplayName = attribute.m_Name;
	attribute.m_DefaultValue = (defaults.*s_BoolFields[Row].m_pfnGet)();
}
// The float rows in order, then the switch rows.
template <int... FloatRows, int... BoolRows>
void SetUpAttributes(std::integer_sequence<int, FloatRows...>, std::integer_sequence<int, BoolRows...>)
{
	// One default-constructed record supplies the defaults for all rows.
	CMapDocMaterialAdjustStruct defaults;
	(SetUpFloatAttribute<FloatRows>(defaults), ...);
	(SetUpBoolAttribute<BoolRows>(defaults), ...);
}
} // namespace

// Assignment takes over the values but not the owner, so a record inside an overlay goes on
// reporting to that overlay.
CMapDocMaterialAdjustStruct& CMapDocMaterialAdjustStruct::operator=(const CMapDocMaterialAdjustStruct& other)
{
	if (this != &other)
		CopyValuesFrom(other);
	// Runs once after all values are in place, so the owner never projects from a half-copied
	// record. Self-assignment skips the copy but still projects again.
	Reproject();
	return *this;
}

// Writes the fields directly to avoid a projection per value, so the caller has to call Reproject.
// A value added to the record must be added here too, or assignment drops it.
void CMapDocMaterialAdjustStruct::CopyValuesFrom(const CMapDocMaterialAdjustStruct& other)
{
	m_flColorBrightness = other.m_flColorBrightness;
	m_flColorContrast = other.m_flColorContrast;
	m_bRoughnessMetalnessOverride = other.m_bRoughnessMetalnessOverride;
	m_flColorAlpha = other.m_flColorAlpha;
	m_flRoughnessBrightness = other.m_flRoughnessBrightness;
	m_flRoughnessContrast = other.m_flRoughnessContrast;
	m_flShadingAlpha = other.m_flShadingAlpha;
	m_flNormalIntensity = other.m_flNormalIntensity;
	m_bNormalBlendOverride = other.m_bNormalBlendOverride;
}

IToolAttr_Table* CMapDocMaterialAdjustStruct::GetClassToolAttrTable() const
{
	return CDefaultToolAttrTableForStruct<CMapDocMaterialAdjustStruct>::Get();
}

// The member must be one of this record's own. The value is stored as given, without clamping, and
// storing an equal value projects again.
void CMapDocMaterialAdjustStruct::SetFloat(float& member, float value)
{
	member = value;
	Reproject();
}

void CMapDocMaterialAdjustStruct::SetRoughnessMetalnessOverride(bool value)
{
	m_bRoughnessMetalnessOverride = value;
	Reproject();
}

void CMapDocMaterialAdjustStruct::SetNormalBlendOverride(bool value)
{
	m_bNormalBlendOverride = value;
	Reproject();
}

// A record without an owner has nothing to update, so the call does nothing.
void CMapDocMaterialAdjustStruct::Reproject() const
{
	if (m_pOwner)
		m_pOwner->Reproject();
}

// Maps 0 to 1 onto 0 to 15: 0.5 scales to 7.5 and gives 7, and 1.0 gives 15. Outside the range,
// 1.1 scales to 16.5, becomes 16 and wraps to 0.
uint32 PackMaterialAdjustNibble(float value)
{
	const float scaled = value * 15.0f;
	// NaN fails both comparisons below and would reach the int conversion, which is undefined for
	// it.
	if (std::isnan(scaled))
		return 0;
	// Truncation toward zero of a value held to the int range, then the low four bits (values outside 0 to 1 wrap).
	int32 whole;
	// float(INT_MAX) rounds up to 2147483648, so the test must be >= to keep that value away from
	// the conversion as well.
	if (scaled >= float(INT_MAX))
		whole = INT_MAX;
	else if (scaled <= float(INT_MIN))
		whole = INT_MIN;
	else
		whole = int32(scaled);
	// Negative numbers wrap through two's complement: -0.1 scales to -1.5, truncates to -1 and
	// gives 15.
	return uint32(whole) & 0xFu;
}

// Example: color brightness 1.0, color alpha 0.5, the roughness and metalness override on and all
// else zero or off give 0xF, 0x7000 and 0x100, together 0x710F. The fields do not overlap, so the
// OR order is irrelevant.
uint32 CMapDocMaterialAdjustStruct::Pack() const
{
	uint32 word = 0;
	CMapDocMaterialAdjustStruct* self = const_cast<CMapDocMaterialAdjustStruct*>(this);
	for (const AdjustFloatField_t& field : s_FloatFields)
		word |= PackMaterialAdjustNibble((self->*field.m_pfnGet)()) << field.m_nShift;
	for (const AdjustBoolField_t& field : s_BoolFields)
		word |= ((self->*field.m_pfnGet)() ? 1u : 0u) << field.m_nShift;
	return word;
}

// A null overlay yields the word of a newly constructed record, not zero as such.
uint32 PackMaterialAdjustParams(const CMapStaticOverlay* overlay)
{
	return overlay ? overlay->GetMaterialAdjust().Pack() : CMapDocMaterialAdjustStruct().Pack();
}

void CMapDocMaterialAdjustStruct::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	// Written by hand, floats before switches, and it fixes the order of the table. The pointers
	// refer to statics that the receiver must not delete.
	static IBaseToolAttr* const s_All[] = {&FloatAttribute<0>(), &FloatAttribute<1>(), &FloatAttribute<2>(),
		&FloatAttribute<3>(), &FloatAttribute<4>(), &FloatAttribute<5>(), &FloatAttribute<6>(), &BoolAttribute<0>(),
		&BoolAttribute<1>()};
	// Adding a row to either table stops the build here until s_All is extended as well.
	static_assert(kFloatFieldCount == 7 && kBoolFieldCount == 2, "one attribute per value");
	// The comma expression turns the void set-up into a value, so the static's initializer runs it
	// just once, before the first attributes are handed out.
	static const bool s_bSetUp = (SetUpAttributes(std::make_integer_sequence<int, kFloatFieldCount>(),
									  std::make_integer_sequence<int, kBoolFieldCount>()),
		true);
	(void)s_bSetUp;
	for (IBaseToolAttr* attribute : s_All)
		out->AddToTail(attribute);
}
