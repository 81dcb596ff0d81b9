// The acoustic value records through their attribute tables: every member listed under its attribute name with its
// label and help, read through a getter, never writable and never away from its default; the impulse response reads
// zero and ignores writes; a handle of another record reaches nothing.
#include <mapdoclib/bake/calderaudiorecords.h>
#include <toolattributes/concretetoolattrs.h>
#include <toolattributes/toolattrtable.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Builds by hand the handle that the attribute calls take. Name and token come from the static
// type and the table from the object itself. The handle holds the bare record pointer, so the
// record must outlive each use of it.
template <class T>
HToolAttrTableInstance RecordInstance(T* record)
{
	HToolAttrTableInstance instance;
	instance.m_pszTypeName = T::ToolAttrTypeName();
	instance.m_nTypeToken = ToolAttrTypeToken(T::ToolAttrTypeName());
	instance.m_pObject = record;
	instance.m_pTable = record->GetClassToolAttrTable();
	return instance;
}

// Rows are matched to attributes by position, so their order is part of the expectation. The name
// is the attribute's, which can differ from the C++ member: "m_flReverbTimeLow" reads
// m_flValueLowBand.
struct RecordAttributeRow_t
{
	const char* m_pName;
	ToolAttrValueKind_t m_nKind;
	const char* m_pDisplayName;
	const char* m_pDescription;
	// The text form of the value the test stores in the member behind the attribute.
	const char* m_pValueText;
};

// Fill the record before calling, since each row's text is compared with what the getter reads
// from it. A failed ASSERT returns from this helper only; the calling test goes on to its next
// record.
template <class T>
void ExpectRecordTable(T* record, const std::vector<RecordAttributeRow_t>& rows)
{
	const HToolAttrTableInstance instance = RecordInstance(record);
	CUtlVector<IBaseToolAttr*> attributes;
	instance.m_pTable->GetAttributes(instance, &attributes);
	// Must come before the loop, which indexes rows by attribute position: a table longer than the
	// list would read past the end of the vector.
	ASSERT_EQ(attributes.Count(), int(rows.size())) << T::ToolAttrTypeName();
	for (int i = 0; i < attributes.Count(); ++i)
	{
		const RecordAttributeRow_t& row = rows[size_t(i)];
		IBaseToolAttr* attribute = attributes[i];
		SCOPED_TRACE(row.m_pName);
		EXPECT_STREQ(attribute->GetName(), row.m_pName);
		EXPECT_EQ(attribute->GetValueKind(), row.m_nKind);
		EXPECT_STREQ(attribute->GetOwnerClassName(), T::ToolAttrTypeName());
		EXPECT_STREQ(attribute->GetHelpContextName(), "dravik_embedded_properties");
		// The id is joined from three parts, so for the first band row it ends in
		// ".m_flReverbTimeLow" after the record's type name.
		EXPECT_EQ(std::string(attribute->GetHelpId()),
			std::string("EmbeddedProperty.") + T::ToolAttrTypeName() + "." + row.m_pName);
		CUtlString text;
		attribute->GetDisplayName(instance, &text);
		EXPECT_STREQ(text.Get(), row.m_pDisplayName);
		attribute->GetDescription(instance, &text);
		EXPECT_STREQ(text.Get(), row.m_pDescription);
		// Guards the AsValue() calls below; a null here ends the helper and leaves the remaining
		// rows unchecked.
		ASSERT_NE(attribute->AsValue(), nullptr);
		attribute->AsValue()->GetValueAsString(instance, &text);
		EXPECT_STREQ(text.Get(), row.m_pValueText);

		// Display-only: not writable, a write changes nothing, and always at its default.
		EXPECT_FALSE(attribute->IsWritable(instance));
		// "7" is valid text for a float, an integer and a string, and no row holds it, so a write
		// that got through would show in the next read.
		EXPECT_FALSE(attribute->AsValue()->SetValueFromString(instance, "7", 0));
		attribute->AsValue()->GetValueAsString(instance, &text);
		EXPECT_STREQ(text.Get(), row.m_pValueText);
		// Starts false so that the check below proves the call set it.
		bool known = false;
		EXPECT_TRUE(attribute->IsDefaultValue(instance, &known));
		EXPECT_TRUE(known);
		// The reset must leave the stored value alone: a band holding 0.5 still reads "0.5"
		// afterwards, not "0".
		attribute->ResetToDefaultValue(instance);
		attribute->AsValue()->GetValueAsString(instance, &text);
		EXPECT_STREQ(text.Get(), row.m_pValueText);
	}
}
} // namespace

TEST(CalderAudioRecords, EachTableListsItsMembersReadOnlyUnderTheirAttributeNames)
{
	CCalderAudioBandValues band;
	// Each member gets a different value, so a getter bound to the wrong member fails its row. The
	// text form drops trailing zeros: 2.0f reads "2".
	band.m_flValueLowBand = 0.5f;
	band.m_flValueMidBand = 1.25f;
	band.m_flValueHighBand = 2.0f;
	ExpectRecordTable(&band,
		{
			{"m_flReverbTimeLow", TOOLATTR_VALUE_FLOAT, "Band (Low)", "Property for low frequency band.", "0.5"},
			{"m_flReverbTimeMid", TOOLATTR_VALUE_FLOAT, "Band (Mid)", "Property for mid frequency band.", "1.25"},
			{"m_flReverbTimeHigh", TOOLATTR_VALUE_FLOAT, "Band (High)", "Property for high frequency band.", "2"},
		});

	CCalderAudioAmbisonicValues ambisonic;
	ambisonic.m_flOrder0 = 1.0f;
	// The channel number runs on across the orders: m_flOrder0 is channel 0, and m_flOrder10, 11
	// and 12 are channels 1, 2 and 3, all described as order 1.
	ambisonic.m_flOrder10 = -0.5f;
	ambisonic.m_flOrder11 = 0.25f;
	ambisonic.m_flOrder12 = 0.125f;
	ExpectRecordTable(&ambisonic,
		{
			{"m_flOrder0", TOOLATTR_VALUE_FLOAT, "Channel 0", "Property for Ambisonic Order 0.", "1"},
			{"m_flOrder10", TOOLATTR_VALUE_FLOAT, "Channel 1", "Property for Ambisonic Order 1.", "-0.5"},
			{"m_flOrder11", TOOLATTR_VALUE_FLOAT, "Channel 2", "Property for Ambisonic Order 1.", "0.25"},
			{"m_flOrder12", TOOLATTR_VALUE_FLOAT, "Channel 3", "Property for Ambisonic Order 1.", "0.125"},
		});

	// The second and third names are listed as "m_nIndex1" and "m_nIndex2" although they read the
	// strings m_sValue1 and m_sValue2; only the first keeps its member's name.
	CCalderAudioMaterialValues materials;
	materials.m_sValue0 = "concrete";
	materials.m_flWeight0 = 0.75f;
	materials.m_sValue1 = "wood";
	// 0.2 and 0.05 have no exact float form, so the expected texts "0.2" and "0.05" also pin the
	// rounding of the text form.
	materials.m_flWeight1 = 0.2f;
	materials.m_sValue2 = "glass";
	materials.m_flWeight2 = 0.05f;
	ExpectRecordTable(&materials,
		{
			{"m_sValue0", TOOLATTR_VALUE_STRING, "Material 0", "Most active material around a probe.", "concrete"},
			{"m_flWeight0", TOOLATTR_VALUE_FLOAT, "Material 0 Weight",
				"Weight for the most active material around a probe.", "0.75"},
			{"m_nIndex1", TOOLATTR_VALUE_STRING, "Material 1", "2nd most active material around a probe.", "wood"},
			{"m_flWeight1", TOOLATTR_VALUE_FLOAT, "Material 1 Weight",
				"Weight for the 2nd most active material around a probe.", "0.2"},
			{"m_nIndex2", TOOLATTR_VALUE_STRING, "Material 2", "3rd most active material around a probe.", "glass"},
			{"m_flWeight2", TOOLATTR_VALUE_FLOAT, "Material 2 Weight",
				"Weight for the 3rd most active material around a probe.", "0.05"},
		});

	// Nothing is stored first: the single attribute reads "0" whatever the record holds.
	CCalderAudioSignal signal;
	ExpectRecordTable(&signal,
		{{"m_IR", TOOLATTR_VALUE_UINT64, "Channel 0", "Impulse Response for Ambisonic Channel 0.", "0"}});
}

TEST(CalderAudioRecords, TablesAreBuiltOnceAndAppendedOnEveryCall)
{
	// The vector is not cleared between calls, so two calls on a table of three give six entries.
	// Entries i and i + 3 being the same pointer shows that the second call built no new objects.
	CUtlVector<IBaseToolAttr*> first;
	CCalderAudioBandValues::GetAttributeTable(&first);
	CCalderAudioBandValues::GetAttributeTable(&first);
	ASSERT_EQ(first.Count(), 6);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(first[i], first[i + 3]);
	// The virtual face answers the same objects and the class's own struct table.
	CCalderAudioBandValues band;
	CUtlVector<IBaseToolAttr*> second;
	band.GetAttributes(&second);
	ASSERT_EQ(second.Count(), 3);
	EXPECT_EQ(second[0], first[0]);
	EXPECT_EQ(band.GetClassToolAttrTable(), CDefaultToolAttrTableForStruct<CCalderAudioBandValues>::Get());
	EXPECT_EQ(
		CCalderAudioMaterialValues().GetClassToolAttrTable(), CDefaultToolAttrTableForStruct<CCalderAudioMaterialValues>::Get());
}

TEST(CalderAudioRecords, AFreshMaterialRecordIsEmptyAndACopyCarriesEveryMember)
{
	CCalderAudioMaterialValues fresh;
	EXPECT_STREQ(fresh.m_sValue0.Get(), "");
	EXPECT_STREQ(fresh.m_sValue1.Get(), "");
	EXPECT_STREQ(fresh.m_sValue2.Get(), "");
	for (int32 word : fresh.m_nReserved)
		EXPECT_EQ(word, 0);

	CCalderAudioMaterialValues source;
	// Setting the first and a later reserved word catches a copy that stops after one word.
	source.m_nReserved[0] = 4;
	source.m_nReserved[2] = 9;
	source.m_sValue1 = "metal";
	source.m_flWeight2 = 0.5f;
	// Constructed first and assigned afterwards, so this exercises assignment and not the copy
	// constructor.
	CCalderAudioMaterialValues copy;
	copy = source;
	EXPECT_EQ(copy.m_nReserved[0], 4);
	EXPECT_EQ(copy.m_nReserved[2], 9);
	EXPECT_STREQ(copy.m_sValue1.Get(), "metal");
	EXPECT_EQ(copy.m_flWeight2, 0.5f);
}

TEST(CalderAudioRecords, TheImpulseResponseIsShownByItsWidgetAndStoredNowhere)
{
	CCalderAudioSignal signal;
	const HToolAttrTableInstance instance = RecordInstance(&signal);
	CUtlVector<IBaseToolAttr*> attributes;
	CCalderAudioSignal::GetAttributeTable(&attributes);
	ASSERT_EQ(attributes.Count(), 1);
	IBaseToolAttr* ir = attributes[0];
	EXPECT_STREQ(ir->GetEditorWidget(), "ImpulseResponse()");
	// The typed interface takes a uint64 directly, so the refusal below does not depend on parsing
	// text.
	auto* typed = dynamic_cast<IToolAttr_TypedValue<uint64>*>(ir);
	ASSERT_NE(typed, nullptr);
	EXPECT_FALSE(typed->SetValue(instance, 12345u, 0));
	// Starts at a value other than zero, so the check proves that the getter wrote 0 and did not
	// just leave the variable alone.
	uint64 value = 99;
	typed->GetValue(instance, &value);
	EXPECT_EQ(value, 0u);
	EXPECT_FALSE(ir->CaptureDefaultValue(instance));
}

TEST(CalderAudioRecords, AHandleOfAnotherRecordReachesNoRecord)
{
	CCalderAudioBandValues band;
	// Not zero, so a read that reached this record through the wrong handle would show "3" instead
	// of "0".
	band.m_flValueLowBand = 3.0f;
	CUtlVector<IBaseToolAttr*> attributes;
	CCalderAudioBandValues::GetAttributeTable(&attributes);
	// The band record's object behind the ambisonic record's name and token.
	HToolAttrTableInstance foreign;
	// Name, token and table all agree on the ambisonic record; only the object pointer leads to a
	// band.
	foreign.m_pszTypeName = CCalderAudioAmbisonicValues::ToolAttrTypeName();
	foreign.m_nTypeToken = ToolAttrTypeToken(CCalderAudioAmbisonicValues::ToolAttrTypeName());
	foreign.m_pObject = &band;
	foreign.m_pTable = CDefaultToolAttrTableForStruct<CCalderAudioAmbisonicValues>::Get();
	CUtlString text;
	// A band attribute is asked through the ambisonic handle: the getter goes by the handle's type
	// and falls back to zero, although the pointer does lead to a band.
	attributes[0]->AsValue()->GetValueAsString(foreign, &text);
	EXPECT_STREQ(text.Get(), "0");
	// The same attribute and object with a matching handle give "3", so the "0" above came from
	// the type mismatch.
	attributes[0]->AsValue()->GetValueAsString(RecordInstance(&band), &text);
	EXPECT_STREQ(text.Get(), "3");
	// A table lists nothing for a handle of another record.
	CUtlVector<IBaseToolAttr*> listed;
	CDefaultToolAttrTableForStruct<CCalderAudioBandValues>::Get()->GetAttributes(foreign, &listed);
	EXPECT_EQ(listed.Count(), 0);
}
