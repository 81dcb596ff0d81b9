// Operator lists: the custom importers first, then the operator table by function name, then by element name.
#include "pcftestenv.h"

#include <datamodel/datamodel.h>

using ParticleOperatorConversion = PcfTest;

TEST_F(ParticleOperatorConversion, FunctionNameThenElementName)
{
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "d");
	KeyValues3 byFunction(KV3_TYPE_NULL);
	// The element name "whatever" is there to match nothing, so the class can only come from the
	// function name.
	EXPECT_TRUE(ImportOperator(&byFunction, definition, Operator("whatever", "Movement Basic"), "operators", "p"));
	EXPECT_STREQ(byFunction.GetMemberString("_class"), "C_OP_BasicMovement");

	KeyValues3 byName(KV3_TYPE_NULL);
	// With an empty function name the lookup has to fall back to the element name.
	EXPECT_TRUE(ImportOperator(&byName, definition, Operator("Movement Basic", ""), "operators", "p"));
	EXPECT_STREQ(byName.GetMemberString("_class"), "C_OP_BasicMovement");

	// The list name is the category: an operator of another list is not found.
	KeyValues3 wrongList(KV3_TYPE_NULL);
	CDmElement* x = Operator("x", "Movement Basic");
	EXPECT_FALSE(ImportOperator(&wrongList, definition, x, "initializers", "p"));
	EXPECT_TRUE(AnyWarning("cannot find corresponding 'functionName' name 'Movement Basic' or custom importer"));
	// A failed import warns twice, once for the function name and once for the element name. The
	// element's type is taken from the element itself, so the text does not depend on what the
	// helper creates.
	EXPECT_TRUE(AnyWarning(std::string("WARNING: Failed to convert element ") + x->GetTypeString() +
	                       " 'x' - cannot find corresponding name or custom importer\n"));
}

TEST_F(ParticleOperatorConversion, FailedOperatorsLeaveTheListInOrder)
{
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "d");
	const char* const names[] = {"Movement Basic", "nope one", "Radius Scale", "nope two", "Color Fade"};
	// Each name serves as element name and function name, so the "nope" entries fail both lookups
	// and cannot be rescued by the second.
	for (const char* name : names)
		Append(definition, "operators", Operator(name, name));
	KeyValues3 root(KV3_TYPE_TABLE);
	// Reset right before the import, so that the counts read below cover this list alone.
	ResetParticleConversionCounts();
	ImportOperatorList(definition, &root, "m_Operators", "operators", "p");
	KeyValues3* list = root.FindMemberNoHint("m_Operators");
	ASSERT_NE(list, nullptr);
	// Five entries less two failures. The array has no gaps: "Radius Scale" is entry 2 in the
	// source and entry 1 here.
	ASSERT_EQ(list->GetArrayElementCount(), 3);
	EXPECT_STREQ(list->GetArrayElement(0)->GetMemberString("_class"), "C_OP_BasicMovement");
	EXPECT_STREQ(list->GetArrayElement(1)->GetMemberString("_class"), "C_OP_InterpolateRadius");
	EXPECT_STREQ(list->GetArrayElement(2)->GetMemberString("_class"), "C_OP_ColorInterpolate");
	EXPECT_EQ(GetParticleConversionCounts().m_nOperatorsConverted, 3);
	EXPECT_EQ(GetParticleConversionCounts().m_nOperatorsDropped, 2);
}

TEST_F(ParticleOperatorConversion, SavedPathOperatorGetsItsEndControlPoint)
{
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "d");
	KeyValues3 bare(KV3_TYPE_NULL);
	// No attribute is set on this operator, so the end control point of 1 checked below can only
	// be a default supplied by the conversion.
	ASSERT_TRUE(ImportOperator(&bare, definition, Operator("a", "Movement Lock to Saved Position Along Path"),
	                           "operators", "p"));
	KeyValues3* path = bare.FindMemberNoHint("m_PathParams");
	ASSERT_NE(path, nullptr);
	EXPECT_STREQ(path->GetMemberString("_class"), "CPathParameters");
	EXPECT_EQ(path->GetMemberInt("m_nEndControlPointNumber"), 1);

	// An old end point is kept, and other path operators get no default.
	CDmElement* withEnd = Operator("b", "Movement Lock to Saved Position Along Path");
	withEnd->SetValue("end control point number", 5);
	KeyValues3 kept(KV3_TYPE_NULL);
	ASSERT_TRUE(ImportOperator(&kept, definition, withEnd, "operators", "p"));
	EXPECT_EQ(kept.FindMemberNoHint("m_PathParams")->GetMemberInt("m_nEndControlPointNumber"), 5);

	// The sub-table's member name depends on the operator: m_PathParams above, m_PathParameters
	// here. Setting one path attribute makes the table exist, so the missing end point can be
	// checked inside it.
	CDmElement* constraint = Operator("c", "Constrain distance to path between two control points");
	constraint->SetValue("mid point position", 0.5f);
	KeyValues3 other(KV3_TYPE_NULL);
	ASSERT_TRUE(ImportOperator(&other, definition, constraint, "constraints", "p"));
	KeyValues3* params = other.FindMemberNoHint("m_PathParameters");
	ASSERT_NE(params, nullptr);
	// 0.5 has an exact binary form, so it survives the step from float to double unchanged; the
	// same goes for the 0.25 and 16 used further down.
	EXPECT_DOUBLE_EQ(params->GetMemberDouble("m_flMidPoint"), 0.5);
	EXPECT_EQ(params->FindMemberNoHint("m_nEndControlPointNumber"), nullptr);
}

TEST_F(ParticleOperatorConversion, CustomImporterLookupIgnoresCase)
{
	// The expected importers are taken by position, so reordering CustomImporterTable means
	// changing these indexes.
	EXPECT_EQ(FindCustomImporter("RENDER_ROPE"), CustomImporterTable[2].m_pImporter);
	EXPECT_EQ(FindCustomImporter("render models"), CustomImporterTable[3].m_pImporter);
	// Having a row in the operator table does not make a name a custom importer; this one must
	// return null so that the table lookup can handle it.
	EXPECT_EQ(FindCustomImporter("render_sprites"), nullptr);
	EXPECT_EQ(FindCustomImporter(""), nullptr);
}

TEST_F(ParticleOperatorConversion, RendererVisibilityAttributesFormTheirSubTable)
{
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "d");
	CDmElement* visible = Operator("sprites", "render_animated_sprites");
	// Two of the visibility attributes are set on the first renderer and none on the second, so
	// one list covers both outcomes.
	visible->SetValue("Visibility input minimum", 0.25f);
	visible->SetValue("Visibility Proxy Input Control Point Number", 3);
	Append(definition, "renderers", visible);
	Append(definition, "renderers", Operator("plain", "render_animated_sprites"));
	KeyValues3 root(KV3_TYPE_TABLE);
	ImportOperatorList(definition, &root, "m_Renderers", "renderers", "p");
	KeyValues3* list = root.FindMemberNoHint("m_Renderers");
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->GetArrayElementCount(), 2);

	KeyValues3* inputs = list->GetArrayElement(0)->FindMemberNoHint("VisibilityInputs");
	ASSERT_NE(inputs, nullptr);
	ASSERT_TRUE(inputs->IsTable());
	EXPECT_STREQ(inputs->GetMemberString("_class"), "CParticleVisibilityInputs");
	EXPECT_DOUBLE_EQ(inputs->GetMemberDouble("m_flInputMin"), 0.25);
	// The default of -1 keeps a missing member apart from a stored number.
	EXPECT_EQ(inputs->GetMemberInt("m_nCPin", -1), 3);
	// The class name and the two attributes that were set; visibility attributes the element lacks
	// must not add members.
	EXPECT_EQ(inputs->GetMemberCount(), 3);
	// Visibility attributes are no settings of the renderer: dropped there without a warning.
	EXPECT_FALSE(AnyWarning("Visibility"));
	// A renderer without visibility attributes gets no sub-table.
	EXPECT_EQ(list->GetArrayElement(1)->FindMemberNoHint("VisibilityInputs"), nullptr);
}

// An operator converted on its own, before any list, gets its visibility inputs too.
TEST_F(ParticleOperatorConversion, SingleRendererGetsItsVisibilityInputs)
{
	// Clears the importer that may still be set from an earlier conversion, so that the result
	// cannot depend on a list having been imported before.
	SetRenderOpVisibilityImporter(nullptr);
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "d");
	CDmElement* op = Operator("sprites", "render_animated_sprites");
	op->SetValue("Visibility Proxy Radius", 16.0f);
	KeyValues3 table(KV3_TYPE_NULL);
	ASSERT_TRUE(ImportOperator(&table, definition, op, "renderers", "p"));
	KeyValues3* inputs = table.FindMemberNoHint("VisibilityInputs");
	ASSERT_NE(inputs, nullptr);
	EXPECT_DOUBLE_EQ(inputs->GetMemberDouble("m_flProxyRadius"), 16.0);
}

// An entry whose element no longer exists is dropped from its list with the warnings of an unconvertible operator;
// the operators around it keep their order.
TEST_F(ParticleOperatorConversion, EntryWithoutElementIsDroppedWithWarnings)
{
	CDmElement* definition = NewElement("DmeParticleSystemDefinition", "d");
	Append(definition, "operators", Operator("Movement Basic", "Movement Basic"));
	CDmElement* gone = Operator("Radius Scale", "Radius Scale");
	Append(definition, "operators", gone);
	Append(definition, "operators", Operator("Color Fade", "Color Fade"));
	// Destroyed only after it was appended, so the list still has an entry whose element can no
	// longer be found. The pointer must not be used after this.
	g_pDataModel->DestroyElement(gone->GetHandle());

	KeyValues3 root(KV3_TYPE_TABLE);
	ResetParticleConversionCounts();
	ImportOperatorList(definition, &root, "m_Operators", "operators", "p");
	KeyValues3* list = root.FindMemberNoHint("m_Operators");
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->GetArrayElementCount(), 2);
	EXPECT_STREQ(list->GetArrayElement(0)->GetMemberString("_class"), "C_OP_BasicMovement");
	EXPECT_STREQ(list->GetArrayElement(1)->GetMemberString("_class"), "C_OP_ColorInterpolate");
	EXPECT_EQ(GetParticleConversionCounts().m_nOperatorsDropped, 1);
	// With no element to read, type, name and function name all print as empty, which is why two
	// spaces stand before the quotes. Each of the two warnings must come exactly once for the one
	// missing entry.
	EXPECT_EQ(CountWarnings("WARNING: Failed to convert element  '' - cannot find corresponding 'functionName' name "
	                        "'' or custom importer\n"),
	          1);
	EXPECT_EQ(CountWarnings("WARNING: Failed to convert element  '' - cannot find corresponding name or custom "
	                        "importer\n"),
	          1);
}
