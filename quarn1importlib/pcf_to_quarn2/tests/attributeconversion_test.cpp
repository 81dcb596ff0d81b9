// Settings of old elements into members of new tables.
#include "pcftestenv.h"

#include <datamodel/dmelement.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>

namespace
{
std::vector<float> AttributeFloats(KeyValues3* value, int n)
{
	std::vector<float> out(size_t(n), -999.0f);
	value->GetFloatArray(n, out.data());
	return out;
}
} // namespace

using ParticleAttributeConversion = PcfTest;

// Each converted old type gives its own kind and subtype.
TEST_F(ParticleAttributeConversion, ValuesByType)
{
	CDmElement* element = NewElement("DmElement", "e");
	CDmElement* nested = NewElement("DmElement", "nested");
	nested->SetValue("radius", 4.0f);
	element->SetValue("i", 7);
	element->SetValue("f", 1.5f);
	element->SetValue("b", true);
	element->SetValue("s", "text");
	element->SetValue("c", Color(1, 2, 3, 4));
	element->SetValue("v2", Vec2D<float>(1.0f, 2.0f));
	element->SetValue("v3", Vec3D<float>(1.0f, 2.0f, 3.0f));
	element->SetValue("q", QAngle(10.0f, 20.0f, 30.0f));
	element->SetValue("e", nested->GetHandle());
	element->SetValue("t", DmeTime_t(int32(10000)));

	KeyValues3 table(KV3_TYPE_TABLE);
	for (CDmAttribute* a = element->FirstAttribute(); a; a = a->NextAttribute())
		if (std::string(a->GetName()) != "name")
			ImportAttributeValue(element, a, &table, (std::string("m_") + a->GetName()).c_str());

	struct Expect_t
	{
		const char* m_pszMember;
		KV3BasicType_t m_Type;
		KV3SubType_t m_SubType;
	};
	const Expect_t expected[] = {
	    {"m_i", KV3_TYPE_INT, KV3_SUBTYPE_INT32},         {"m_f", KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32},
	    {"m_b", KV3_TYPE_BOOL, KV3_SUBTYPE_BOOL8},        {"m_s", KV3_TYPE_STRING, KV3_SUBTYPE_STRING},
	    {"m_c", KV3_TYPE_ARRAY, KV3_SUBTYPE_COLOR32},     {"m_v2", KV3_TYPE_ARRAY, KV3_SUBTYPE_VECTOR2D},
	    {"m_v3", KV3_TYPE_ARRAY, KV3_SUBTYPE_VECTOR},     {"m_q", KV3_TYPE_ARRAY, KV3_SUBTYPE_QANGLE},
	    {"m_e", KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED}, {"m_t", KV3_TYPE_NULL, KV3_SUBTYPE_UNSPECIFIED},
	};
	for (const Expect_t& e : expected)
	{
		KeyValues3* value = table.FindMemberNoHint(e.m_pszMember);
		ASSERT_NE(value, nullptr) << e.m_pszMember;
		EXPECT_EQ(value->GetType(), e.m_Type) << e.m_pszMember;
		if (e.m_SubType != KV3_SUBTYPE_UNSPECIFIED && e.m_Type != KV3_TYPE_ARRAY)
		{
			EXPECT_EQ(value->GetSubType(), e.m_SubType) << e.m_pszMember;
		}
	}
	EXPECT_EQ(table.GetMemberInt("m_i"), 7);
	EXPECT_DOUBLE_EQ(table.GetMemberDouble("m_f"), 1.5);
	EXPECT_TRUE(table.GetMemberBool("m_b"));
	EXPECT_STREQ(table.GetMemberString("m_s"), "text");
	const Color c = table.GetMemberColor("m_c");
	EXPECT_EQ(c.r(), 1);
	EXPECT_EQ(c.a(), 4);
	EXPECT_EQ(AttributeFloats(table.FindMemberNoHint("m_v3"), 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
	EXPECT_EQ(AttributeFloats(table.FindMemberNoHint("m_q"), 3), (std::vector<float>{10.0f, 20.0f, 30.0f}));
	EXPECT_EQ(AttributeFloats(table.FindMemberNoHint("m_v2"), 2), (std::vector<float>{1.0f, 2.0f}));
	// A nested element is a table with an empty class and its own converted settings.
	KeyValues3* sub = table.FindMemberNoHint("m_e");
	EXPECT_STREQ(sub->GetMemberString("_class", "<none>"), "");
	EXPECT_DOUBLE_EQ(sub->GetMemberDouble("m_flConstantRadius"), 4.0);
	EXPECT_TRUE(AnyWarning("Cannot import attribute 't' of type 'time' (target: m_t)"));
}

// Names through the table (owner rows first), the fixed renames, the negated "operator enabled", and the lists.
TEST_F(ParticleAttributeConversion, NamesRenamesAndQuietDrops)
{
	CDmElement* op = NewElement("DmeParticleOperator", "Alpha Fade In Random");
	op->SetValue("fade in time min", 0.25f);
	op->SetValue("operator start fadein", 1.0f);
	op->SetValue("Additive amount", 2.0f);
	op->SetValue("operator enabled", false);
	op->SetValue("readonly", true);
	op->SetValue("material", "x");
	op->SetValue("Visibility input minimum", 0.1f);
	op->SetValue("bulge", 0.1f);
	op->SetValue("functionName", "Alpha Fade In Random");
	op->SetValue("mystery", 3);

	KeyValues3 table(KV3_TYPE_TABLE);
	SetParticleClassName(&table, "C_OP_FadeIn");
	ResetParticleConversionCounts();
	ImportElementAttributes(op, &table);

	EXPECT_DOUBLE_EQ(table.GetMemberDouble("m_flFadeInTimeMin"), 0.25);
	EXPECT_DOUBLE_EQ(table.GetMemberDouble("m_flOpStartFadeInTime"), 1.0);
	EXPECT_DOUBLE_EQ(table.GetMemberDouble("m_flAdditiveAmount"), 2.0);
	ASSERT_NE(table.FindMemberNoHint("m_bDisableOperator"), nullptr);
	EXPECT_TRUE(table.GetMemberBool("m_bDisableOperator"));
	EXPECT_EQ(table.FindMemberNoHint("functionName"), nullptr);
	EXPECT_EQ(table.FindMemberNoHint("name"), nullptr);
	// Only the unknown name is reported, with the class as its context.
	ASSERT_EQ(GetParticleImportWarnings().size(), 1u);
	EXPECT_EQ(GetParticleImportWarnings()[0],
	          "WARNING: Failed to convert 'int' attribute named 'mystery' from element 'Alpha Fade In Random' "
	          "[context C_OP_FadeIn] - cannot find corresponding new name\n");
	EXPECT_EQ(GetParticleConversionCounts().m_nSettingsConverted, 4);
	EXPECT_EQ(GetParticleConversionCounts().m_nSettingsDropped, 5);
}

// A setting with an owner row converts only for that owner; elsewhere it is dropped with a warning.
TEST_F(ParticleAttributeConversion, OwnerRowsNeedTheirClass)
{
	CDmElement* op = NewElement("DmeParticleOperator", "op");
	op->SetValue("fade in time min", 0.25f);
	KeyValues3 table(KV3_TYPE_TABLE);
	SetParticleClassName(&table, "C_OP_FadeOut");
	ImportElementAttributes(op, &table);
	EXPECT_EQ(table.FindMemberNoHint("m_flFadeInTimeMin"), nullptr);
	EXPECT_TRUE(AnyWarning("[context C_OP_FadeOut]"));
}

// Particle references point at new names from the remap table, or at nothing.
TEST_F(ParticleAttributeConversion, ParticleReferencesAreRepointed)
{
	AddParticleRemapEntry("known", "particles/test/known.zpcf");
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "d");
	definition->SetValue("fallback replacement definition", "known");
	definition->SetValue("low violence definition", "unknown");
	definition->SetValue("cull_replacement_definition", "");
	KeyValues3 table(KV3_TYPE_TABLE);
	ImportElementAttributes(definition, &table);
	EXPECT_STREQ(table.GetMemberString("m_hFallback"), "particles/test/known.zpcf");
	EXPECT_STREQ(table.GetMemberString("m_hLowViolenceDef", "<none>"), "");
	EXPECT_EQ(table.FindMemberNoHint("m_pszCullReplacementName"), nullptr);
}

TEST_F(ParticleAttributeConversion, ModelReferenceGoesUnderModels)
{
	EXPECT_EQ(ConvertModelReference("props\\barrel.mdl"), ConvertModelReference("models/props/barrel.mdl"));
	const std::string converted = ConvertModelReference("props\\barrel.mdl");
	EXPECT_EQ(converted.rfind("models/", 0), 0u) << converted;
	EXPECT_NE(converted.find("barrel.zmdl"), std::string::npos) << converted;
}

// Path attributes of an operator go into a sub-table of the given class; "random bulge" and "bulge" share a member.
TEST_F(ParticleAttributeConversion, PathParametersFormASubTable)
{
	CDmElement* op = NewElement("DmeParticleOperator", "op");
	op->SetValue("end control point number", 3);
	op->SetValue("bulge", 0.5f);
	op->SetValue("unrelated", 1);
	KeyValues3 table(KV3_TYPE_TABLE);
	ImportPathParameters(nullptr, op, &table, "m_PathParams", "CPathParameters", ParticlePathParameterTable);
	KeyValues3* sub = table.FindMemberNoHint("m_PathParams");
	ASSERT_NE(sub, nullptr);
	EXPECT_STREQ(sub->GetMemberString("_class"), "CPathParameters");
	EXPECT_EQ(sub->GetMemberInt("m_nEndControlPointNumber"), 3);
	EXPECT_DOUBLE_EQ(sub->GetMemberDouble("m_flBulge"), 0.5);
	EXPECT_EQ(sub->GetMemberCount(), 3);
}

// A damaged file whose element settings refer back to an element being converted: the loop is cut where it closes,
// with a warning, instead of converting the same elements without end.
TEST_F(ParticleAttributeConversion, ElementSettingsThatReferBackAreCut)
{
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "looped");
	CDmElement* middle = NewElement("DmElement", "middle");
	definition->SetValue("radius", middle->GetHandle());
	middle->SetValue("lifetime", 2.0f);
	middle->SetValue("radius", definition->GetHandle());
	CDmElement* self = NewElement("DmElement", "self");
	self->SetValue("rotation", self->GetHandle());
	definition->SetValue("rotation", self->GetHandle());

	KeyValues3 table(KV3_TYPE_TABLE);
	ImportElementAttributes(definition, &table);
	KeyValues3* nested = table.FindMemberNoHint("m_flConstantRadius");
	ASSERT_NE(nested, nullptr);
	ASSERT_TRUE(nested->IsTable());
	EXPECT_DOUBLE_EQ(nested->GetMemberDouble("m_flConstantLifespan"), 2.0);
	// The reference back to the definition stays null.
	KeyValues3* back = nested->FindMemberNoHint("m_flConstantRadius");
	ASSERT_NE(back, nullptr);
	EXPECT_TRUE(back->IsNull());
	KeyValues3* selfTable = table.FindMemberNoHint("m_flConstantRotation");
	ASSERT_NE(selfTable, nullptr);
	ASSERT_TRUE(selfTable->IsTable());
	EXPECT_TRUE(selfTable->FindMemberNoHint("m_flConstantRotation")->IsNull());
	EXPECT_EQ(CountWarnings("WARNING: Element setting 'radius' of 'middle' refers back to 'looped', which is being "
	                        "converted; it is left empty.\n"),
	          1);
	EXPECT_EQ(CountWarnings("WARNING: Element setting 'rotation' of 'self' refers back to 'self', which is being "
	                        "converted; it is left empty.\n"),
	          1);
}

// Element settings nested without end in a damaged file stop at a fixed depth, with one warning.
TEST_F(ParticleAttributeConversion, DeeplyNestedElementSettingsStop)
{
	std::vector<CDmElement*> chain;
	for (int i = 0; i < 300; ++i)
		chain.push_back(NewElement("DmElement", ("e" + std::to_string(i)).c_str()));
	for (size_t i = 0; i + 1 < chain.size(); ++i)
		chain[i]->SetValue("radius", chain[i + 1]->GetHandle());
	chain.back()->SetValue("lifetime", 1.0f);

	KeyValues3 table(KV3_TYPE_TABLE);
	ImportElementAttributes(chain[0], &table);
	int depth = 0;
	KeyValues3* level = &table;
	while (KeyValues3* next = level->FindMemberNoHint("m_flConstantRadius"))
	{
		if (!next->IsTable())
			break;
		level = next;
		++depth;
	}
	EXPECT_EQ(depth, 255);
	EXPECT_EQ(CountWarnings("WARNING: Element setting 'radius' of 'e255' nests deeper than 256 elements; it is left "
	                        "empty.\n"),
	          1);
	EXPECT_EQ(int(GetParticleImportWarnings().size()), 1);
}

namespace
{
int CountNestedAttributeTables(const KeyValues3& value)
{
	int n = 0;
	for (int i = 0; i < value.GetMemberCount(); ++i)
		if (const KeyValues3* member = value.GetMember(i); member && member->IsTable())
			n += 1 + CountNestedAttributeTables(*member);
	return n;
}
} // namespace

// Elements that each refer twice to the next one convert the shared element at every reference, which doubles the
// work at every level: a damaged file of a few dozen such elements stops at a fixed number of tables, with one
// warning, while a small sharing file still converts in full.
TEST_F(ParticleAttributeConversion, SharedElementSettingsStopAtATableBudget)
{
	struct Case_t
	{
		int m_nLevels;
		int m_nTables;
		int m_nWarnings;
	};
	const Case_t cases[] = {{5, 62, 0}, {14, 16384, 1}};
	for (const Case_t& c : cases)
	{
		ClearParticleImportWarnings();
		std::vector<CDmElement*> chain;
		for (int i = 0; i <= c.m_nLevels; ++i)
			chain.push_back(NewElement("DmElement", ("d" + std::to_string(i)).c_str()));
		for (int i = 0; i < c.m_nLevels; ++i)
		{
			chain[size_t(i)]->SetValue("radius", chain[size_t(i) + 1]->GetHandle());
			chain[size_t(i)]->SetValue("rotation", chain[size_t(i) + 1]->GetHandle());
		}
		chain.back()->SetValue("lifetime", 1.0f);

		KeyValues3 table(KV3_TYPE_TABLE);
		ImportElementAttributes(chain[0], &table);
		EXPECT_EQ(CountNestedAttributeTables(table), c.m_nTables) << c.m_nLevels;
		EXPECT_EQ(CountWarnings("WARNING: Element settings of 'd0' reach more than 16384 elements in all; "),
		          c.m_nWarnings)
		    << c.m_nLevels;
		EXPECT_EQ(int(GetParticleImportWarnings().size()), c.m_nWarnings) << c.m_nLevels;
	}
}
