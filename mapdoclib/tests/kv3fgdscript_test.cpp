// A series of edits through the attributes, as the property editor would make them, leaves a known tree.
#include "kv3fgdtestfixture.h"

namespace
{
IBaseToolAttr* Member(IBaseToolAttr* structAttribute, const HToolAttrTableInstance& instance, const char* name,
	HToolAttrTableInstance* sub)
{
	*sub = structAttribute->GetSubTableInstance(instance);
	return sub->IsValid() ? sub->m_pTable->FindAttribute(*sub, name) : nullptr;
}
} // namespace

TEST_F(KV3FGDAttributes, AScriptedSeriesOfWritesGivesTheExpectedTree)
{
	SetKeys("{ extra = 1 speed = 9.0 }");
	const HToolAttrTableInstance instance = Instance();
	HToolAttrTableInstance sub;

	ASSERT_TRUE(Write(Find("label"), "Gate"));
	ASSERT_TRUE(Write(Find("count"), "4"));
	ASSERT_TRUE(Write(Find("target"), "door_1"));
	ASSERT_TRUE(Write(Find("extra"), "9"));
	Find("health")->SetOverride(instance, true);
	ASSERT_TRUE(Find("speed")->ResetToDefaultValue(instance));

	// A struct made by writing one of its members.
	IBaseToolAttr* x = Member(Find("centre"), instance, "x", &sub);
	ASSERT_NE(x, nullptr);
	ASSERT_TRUE(x->AsValue()->SetValueFromString(sub, "1.5", 0));

	// Arrays: structs, numbers with a removal and a swap.
	IToolAttr_Array* points = Find("points")->AsArray();
	ASSERT_NE(points->InsertElement(instance, 0), nullptr);
	IBaseToolAttr* point = points->InsertElement(instance, 1);
	ASSERT_NE(point, nullptr);
	IBaseToolAttr* y = Member(point, instance, "y", &sub);
	ASSERT_NE(y, nullptr);
	ASSERT_TRUE(y->AsValue()->SetValueFromString(sub, "2", 0));
	IToolAttr_Array* numbers = Find("numbers")->AsArray();
	for (int i = 0; i < 3; ++i)
	{
		IBaseToolAttr* element = numbers->InsertElement(instance, i);
		ASSERT_NE(element, nullptr);
		ASSERT_TRUE(element->AsValue()->SetValueFromString(instance, std::to_string(5 + i).c_str(), 0));
	}
	ASSERT_TRUE(numbers->RemoveElements(instance, 0, 1));
	ASSERT_TRUE(numbers->SwapElements(instance, 0, 1));

	// A polymorphic element made from its class, then edited.
	KeyValues3 circle;
	circle.SetString("Circle");
	IBaseToolAttr* shapeElement = Find("shapes")->AsArray()->InsertElementFromParams(instance, 0, &circle);
	ASSERT_NE(shapeElement, nullptr);
	IBaseToolAttr* radius = Member(shapeElement, instance, "radius", &sub);
	ASSERT_NE(radius, nullptr);
	ASSERT_TRUE(radius->AsValue()->SetValueFromString(sub, "3", 0));
	IBaseToolAttr* name = Member(Find("shape"), instance, "name", &sub);
	ASSERT_NE(name, nullptr);
	ASSERT_TRUE(name->AsValue()->SetValueFromString(sub, "solo", 0));

	// Maps: an integer key given loosely, a string key added, written and renamed.
	IToolAttr_Map* weights = Find("weights")->AsMap();
	ASSERT_TRUE(weights->AddKey(instance, "007"));
	IBaseToolAttr* weight = weights->GetValueAttribute(instance, "7", false);
	ASSERT_NE(weight, nullptr);
	ASSERT_TRUE(weight->AsValue()->SetValueFromString(instance, "0.5", 0));
	IToolAttr_Map* names = Find("names")->AsMap();
	ASSERT_TRUE(names->AddKey(instance, "a"));
	ASSERT_TRUE(names->GetValueAttribute(instance, "a", false)->AsValue()->SetValueFromString(instance, "apple", 0));
	ASSERT_TRUE(names->RenameKey(instance, "a", "b"));

	KeyValues3 expected;
	std::string error;
	ASSERT_TRUE(kv3fgdtest::ParseKV3(
		kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/kv3fgdscript_expected.kv3").c_str(), expected, &error))
		<< error;
	EXPECT_EQ(Keys(), kv3fgdtest::KV3Text(expected));
	EXPECT_TRUE(m_Entity.m_Keys.IsEqual(expected));
	// Every edit was closed: nothing is left open on any key.
	for (IBaseToolAttr* attribute : List(m_Entity))
		EXPECT_EQ(instance.FindPendingChange(attribute), -1);
	EXPECT_EQ(m_Root.m_Events.size() % 2, 0u);
}
