// The overlay material adjustment record: its defaults, the packed word (truncation, wrap, values that are not
// numbers or do not fit an int), re-projection of the owner, copying, and its attribute table.
#include <mapdoclib/overlays/overlaymaterialadjust.h>

#include <toolattributes/basetoolattr.h>
#include <toolattributes/toolattrinterfaces.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
// The word from its ten fields, lowest bits first.
uint32 OverlayAdjustWord(uint32 brightness, uint32 contrast, uint32 metalness, uint32 normalBlend, uint32 alpha,
	uint32 roughness, uint32 roughnessContrast, uint32 shading, uint32 normal)
{
	// No field is masked here, so a nibble above 15 or a flag above 1 would spill into its
	// neighbour; callers pass values already in range. The flags sit in bits 8 and 9, and bits 10
	// and 11 stay zero. The default fields 7, 7, 0, 1, 15, 7, 7, 15, 11 give 0xBF77F277.
	return brightness | (contrast << 4) | (metalness << 8) | (normalBlend << 9) | (alpha << 12) | (roughness << 16) |
		(roughnessContrast << 20) | (shading << 24) | (normal << 28);
}
} // namespace

TEST(OverlayMaterialAdjust, DefaultsPackToTheirFieldValues)
{
	const CMapDocMaterialAdjustStruct record;
	EXPECT_EQ(record.GetOwner(), nullptr);
	EXPECT_EQ(record.GetColorBrightness(), 0.5f);
	EXPECT_EQ(record.GetColorContrast(), 0.5f);
	EXPECT_FALSE(record.GetRoughnessMetalnessOverride());
	EXPECT_EQ(record.GetColorAlpha(), 1.0f);
	EXPECT_EQ(record.GetRoughnessBrightness(), 0.5f);
	EXPECT_EQ(record.GetRoughnessContrast(), 0.5f);
	EXPECT_EQ(record.GetShadingAlpha(), 1.0f);
	EXPECT_EQ(record.GetNormalIntensity(), 0.75f);
	EXPECT_TRUE(record.GetNormalBlendOverride());
	// Each float is scaled by 15 and truncated: 0.5 gives 7.5 and packs as 7, 0.75 gives 11.25 and
	// packs as 11, and 1.0 packs as 15.
	EXPECT_EQ(record.Pack(), OverlayAdjustWord(7, 7, 0, 1, 15, 7, 7, 15, 11));
	// A null record packs to the same word as an untouched one, so the word cannot tell the two
	// apart.
	EXPECT_EQ(PackMaterialAdjustParams(nullptr), record.Pack());
}

TEST(OverlayMaterialAdjust, NibblesTruncateWrapAndNeverOverflow)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	struct Case_t
	{
		float m_flValue;
		uint32 m_nNibble;
	};
	// The value is multiplied by 15, truncated toward zero and cut to its low four bits: 1.5 gives
	// 22, which is 0x16 and leaves 6, and -1.0 gives -15, which leaves 1. Results outside int32
	// are expected to stick at its limits before the cut, so huge positive values leave 15 and
	// huge negative ones 0; a plain C++ cast would be undefined for them.
	const Case_t cases[] = {
		{0.0f, 0},
		{0.5f, 7},
		{0.99f, 14}, // truncation, not rounding
		{1.0f, 15},
		{1.5f, 22 & 0xF}, // above 1 wraps
		{-0.1f, 0xF}, // trunc(-1.5) = -1: the low four bits of -1
		{-1.0f, uint32(-15) & 0xF},
		{nan, 0},
		{inf, uint32(std::numeric_limits<int32>::max()) & 0xF},
		{1e30f, uint32(std::numeric_limits<int32>::max()) & 0xF},
		{-inf, uint32(std::numeric_limits<int32>::min()) & 0xF},
		{-1e30f, uint32(std::numeric_limits<int32>::min()) & 0xF},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(PackMaterialAdjustNibble(c.m_flValue), c.m_nNibble) << c.m_flValue;
}

TEST(OverlayMaterialAdjust, EveryValueLandsInItsOwnField)
{
	// Neighbouring fields get different values and both flags are flipped from their defaults, so
	// a value landing in the wrong field changes the word, here 0x0C96310E.
	CMapDocMaterialAdjustStruct record;
	record.SetColorBrightness(0.99f);
	record.SetColorContrast(0.0f);
	record.SetRoughnessMetalnessOverride(true);
	record.SetNormalBlendOverride(false);
	record.SetColorAlpha(0.2f);
	record.SetRoughnessBrightness(0.4f);
	record.SetRoughnessContrast(0.6f);
	record.SetShadingAlpha(0.8f);
	record.SetNormalIntensity(std::numeric_limits<float>::quiet_NaN());
	EXPECT_EQ(record.Pack(), OverlayAdjustWord(14, 0, 1, 0, 3, 6, 9, 12, 0));
	// Stored as given: nothing is clamped.
	record.SetColorAlpha(-3.0f);
	EXPECT_EQ(record.GetColorAlpha(), -3.0f);
}

TEST(OverlayMaterialAdjust, CopiesCarryTheValuesButNotTheOwner)
{
	CMapDocMaterialAdjustStruct source;
	// 0.1 packs as 1 where the default packs as 7, so a copy left at its defaults could not match.
	source.SetColorBrightness(0.1f);
	source.SetRoughnessMetalnessOverride(true);
	const CMapDocMaterialAdjustStruct copy(source);
	EXPECT_EQ(copy.Pack(), source.Pack());
	EXPECT_EQ(copy.GetOwner(), nullptr);
	CMapDocMaterialAdjustStruct assigned;
	assigned = source;
	EXPECT_EQ(assigned.Pack(), source.Pack());
}

TEST(OverlayMaterialAdjust, AttributeTableListsTheNineValuesInOrder)
{
	// The order matters below: the seven floats come first and the two flags last, and the range
	// check and the indices 2 and 8 depend on it.
	CUtlVector<IBaseToolAttr*> attributes;
	CMapDocMaterialAdjustStruct::GetAttributeTable(&attributes);
	std::vector<std::string> names;
	for (IBaseToolAttr* attribute : attributes)
		names.emplace_back(attribute->GetName());
	EXPECT_EQ(names, std::vector<std::string>({"ColorBrightness", "ColorContrast", "ColorAlpha", "RoughnessBrightness",
						 "RoughnessContrast", "ShadingAlpha", "NormalIntensity", "RoughnessMetalnessOverride",
						 "NormalBlendOverride"}));
	CMapDocMaterialAdjustStruct record;
	HToolAttrTableInstance instance;
	instance.m_pszTypeName = CMapDocMaterialAdjustStruct::ToolAttrTypeName();
	instance.m_nTypeToken = ToolAttrTypeToken(instance.m_pszTypeName);
	instance.m_pObject = &record;
	instance.m_pTable = record.GetClassToolAttrTable();
	for (int i = 0; i < attributes.Count(); ++i)
	{
		IBaseToolAttr* attribute = attributes[i];
		CUtlString display;
		attribute->GetDisplayName(instance, &display);
		EXPECT_STREQ(display.Get(), attribute->GetName());
		EXPECT_STREQ(attribute->GetOwnerClassName(), "CMapDocMaterialAdjustStruct");
		EXPECT_EQ(std::string(attribute->GetHelpId()),
			std::string("EmbeddedProperty.CMapDocMaterialAdjustStruct.") + attribute->GetName());
		ASSERT_NE(attribute->AsValue(), nullptr);
		const ToolAttrRange_t<float32>* range = attribute->AsValue()->GetFloatRange();
		// Only the floats are checked for a range of 0 to 1. The range does not limit the record's
		// setters, which store -3 unchanged.
		if (i < 7)
		{
			ASSERT_NE(range, nullptr) << attribute->GetName();
			EXPECT_EQ(range->m_Min, 0.0f);
			EXPECT_EQ(range->m_Max, 1.0f);
		}
	}
	// Written through the table, read back from the record.
	attributes[2]->AsValue()->SetValueFromString(instance, "0.25", 0);
	EXPECT_EQ(record.GetColorAlpha(), 0.25f);
	// The flag is true by default, so reading false shows that the write reached the record.
	attributes[8]->AsValue()->SetValueFromString(instance, "false", 0);
	EXPECT_FALSE(record.GetNormalBlendOverride());
}
