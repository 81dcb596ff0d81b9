// Array attributes: elements on demand, insertion, removal and swapping, with every index checked.
#include "kv3fgdtestfixture.h"

using Events = std::vector<std::string>;

TEST_F(KV3FGDAttributes, ElementAttributesAreMadeOnDemandAndKept)
{
	SetKeys("{ numbers = [ 5, 6, 7 ] }");
	IToolAttr_Array* numbers = Find("numbers")->AsArray();
	ASSERT_NE(numbers, nullptr);
	EXPECT_EQ(numbers->GetCount(Instance()), 3);
	// Position 2 is asked for before position 1, so an element's attribute does not depend on the
	// ones before it having been made.
	IBaseToolAttr* third = numbers->GetElementAttribute(Instance(), 2);
	ASSERT_NE(third, nullptr);
	EXPECT_EQ(Text(third), "7");
	IBaseToolAttr* second = numbers->GetElementAttribute(Instance(), 1);
	// The same position gives the same object again, and a different position a different one, so
	// a caller may compare attributes by pointer.
	EXPECT_EQ(numbers->GetElementAttribute(Instance(), 1), second);
	EXPECT_NE(second, third);
	EXPECT_EQ(Text(second), "6");
	EXPECT_EQ(second->GetValueKind(), TOOLATTR_VALUE_INT);
	// An element has no help of its own.
	CUtlString context, id;
	EXPECT_FALSE(second->GetHelpInfo(&context, &id));

	// Writing an element is one change of the array.
	EXPECT_TRUE(second->AsValue()->SetValueFromString(Instance(), "60", 0));
	// The text "60" is stored as a number, without quotes, and the neighbours stay as they were.
	EXPECT_EQ(Keys(), "{\n\tnumbers = [ 5, 60, 7 ]\n}\n");
	// The events carry the name of the array's key; the position of the element does not appear in
	// them.
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:numbers", "changed:numbers"}));
}

TEST_F(KV3FGDAttributes, RemoveElementsTakesOutTheRange)
{
	SetKeys("{ numbers = [ 5, 6, 7, 8 ] }");
	IToolAttr_Array* numbers = Find("numbers")->AsArray();
	// The arguments are a start index and a count: from index 1, two elements go, which are 6 and
	// 7. Taking out several still gives a single pair of events.
	EXPECT_TRUE(numbers->RemoveElements(Instance(), 1, 2));
	EXPECT_EQ(Keys(), "{\n\tnumbers = [ 5, 8 ]\n}\n");
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:numbers", "changed:numbers"}));
}

TEST_F(KV3FGDAttributes, IndexesOutsideTheElementsChangeNothing)
{
	SetKeys("{ numbers = [ 5, 6, 7, 8 ] }");
	const std::string before = Keys();
	IToolAttr_Array* numbers = Find("numbers")->AsArray();
	struct Removal
	{
		int m_nIndex;
		int m_nCount;
	};
	// Each would reach the array's fatal check.
	const Removal removals[] = {{0, 0}, {1, -1}, {-1, 1}, {4, 1}, {3, 2}, {0, 5}, {2, 0x7fffffff}};
	// With four elements, {4, 1} starts just past the end and {3, 2} runs one past it. In {2,
	// 0x7fffffff} the sum of index and count does not fit in 32 bits, so a bounds check must not
	// rely on adding them. An empty or negative count is refused as well.
	for (const Removal& r : removals)
		EXPECT_FALSE(numbers->RemoveElements(Instance(), r.m_nIndex, r.m_nCount)) << r.m_nIndex << "," << r.m_nCount;
	// Insertion may also happen at the end, so index 4 would be valid here and 5 is the first one
	// refused.
	for (int index : {-1, 5, 1 << 30})
		EXPECT_EQ(numbers->InsertElement(Instance(), index), nullptr) << index;
	// Reading needs an element that exists, so the limit is one lower than for insertion and 4 is
	// already refused.
	for (int index : {-1, 4, 1 << 30})
		EXPECT_EQ(numbers->GetElementAttribute(Instance(), index), nullptr) << index;
	EXPECT_EQ(Keys(), before);
	// These refusals come before a change is opened, so listeners hear nothing. The swap in the
	// next test behaves differently.
	EXPECT_TRUE(m_Root.m_Events.empty());
}

TEST_F(KV3FGDAttributes, ASwapOutOfRangeChangesNothingButIsStillAChange)
{
	SetKeys("{ numbers = [ 5, 6, 7 ] }");
	IToolAttr_Array* numbers = Find("numbers")->AsArray();
	// Index 3 is one past the last element. The result is false, yet the pair of events below
	// shows that the change was opened and closed around the attempt.
	EXPECT_FALSE(numbers->SwapElements(Instance(), 0, 3));
	EXPECT_EQ(Keys(), "{\n\tnumbers = [ 5, 6, 7 ]\n}\n");
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:numbers", "changed:numbers"}));
	EXPECT_TRUE(numbers->SwapElements(Instance(), 0, 2));
	EXPECT_EQ(Keys(), "{\n\tnumbers = [ 7, 6, 5 ]\n}\n");
	// The events were not cleared in between: two from the refused swap and two from the one that
	// worked.
	EXPECT_EQ(m_Root.m_Events.size(), 4u);
}

TEST_F(KV3FGDAttributes, AnElementBeyondTheArrayReadsAsAbsentAndRefusesWrites)
{
	SetKeys("{ numbers = [ 5, 6, 7, 8 ] }");
	IToolAttr_Array* numbers = Find("numbers")->AsArray();
	// This attribute is fetched while the array still has four elements, so that it can outlast
	// its position.
	IBaseToolAttr* last = numbers->GetElementAttribute(Instance(), 3);
	ASSERT_NE(last, nullptr);
	ASSERT_TRUE(numbers->RemoveElements(Instance(), 0, 2));
	// The attribute of position 3 lives on; its position is no element any more.
	EXPECT_EQ(static_cast<CKV3FGDToolAttr*>(last)->FindValue(Instance()), nullptr);
	// With no element to read, the attribute falls back to the text of an int's zero instead of
	// failing.
	EXPECT_EQ(Text(last), "0");
	// Drops the pair from the removal, so that the list checked below holds only the two refused
	// writes.
	m_Root.m_Events.clear();
	EXPECT_FALSE(last->AsValue()->SetValueFromString(Instance(), "9", 0));
	EXPECT_FALSE(last->ResetToDefaultValue(Instance()));
	EXPECT_EQ(Keys(), "{\n\tnumbers = [ 7, 8 ]\n}\n");
	// Each refused write still closed the scope it opened.
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:numbers", "changed:numbers", "changing:numbers", "changed:numbers"}));
	// The attribute of position 1 answers for what is there now.
	EXPECT_EQ(Text(numbers->GetElementAttribute(Instance(), 1)), "8");
}

TEST_F(KV3FGDAttributes, InsertingAStructElementMakesAnEmptyTable)
{
	// No keys are set here, so the array is absent and counts as empty. The insertion has to
	// create the member itself.
	IToolAttr_Array* points = Find("points")->AsArray();
	EXPECT_EQ(points->GetCount(Instance()), 0);
	IBaseToolAttr* element = points->InsertElement(Instance(), 0);
	ASSERT_NE(element, nullptr);
	EXPECT_EQ(points->GetCount(Instance()), 1);
	EXPECT_EQ(Keys(), "{\n\tpoints =\n\t[\n\t\t{},\n\t]\n}\n");
	EXPECT_EQ(m_Root.m_Events, (Events{"changing:points", "changed:points"}));
	EXPECT_EQ(element->GetValueKind(), TOOLATTR_VALUE_STRUCT);

	// Its members write into the element.
	const HToolAttrTableInstance sub = element->GetSubTableInstance(Instance());
	// The handle stands for the new element's table. Both the lookup of y and the write go through
	// it and not through Instance(), which stands for the entity.
	ASSERT_TRUE(sub.IsValid());
	IBaseToolAttr* y = sub.m_pTable->FindAttribute(sub, "y");
	ASSERT_NE(y, nullptr);
	EXPECT_TRUE(y->AsValue()->SetValueFromString(sub, "3", 0));
	// An inserted int element is 0; insertion at the end is allowed.
	IToolAttr_Array* numbers = Find("numbers")->AsArray();
	// This array is absent too. The first insertion creates it with one element, and index 1 then
	// equals the count, which means appending.
	ASSERT_NE(numbers->InsertElement(Instance(), 0), nullptr);
	ASSERT_NE(numbers->InsertElement(Instance(), 1), nullptr);
	KeyValues3 expected;
	ASSERT_TRUE(kv3fgdtest::ParseKV3("{ points = [ { y = 3.0 } ] numbers = [ 0, 0 ] }", expected));
	// The trees are compared instead of their text, so layout plays no part. The "3" written to y
	// has to arrive as the float 3.0.
	EXPECT_TRUE(m_Entity.m_Keys.IsEqual(expected)) << Keys();
}

TEST_F(KV3FGDAttributes, ElementsOfAnUndescribedArrayAreEditedAsText)
{
	SetKeys("{ loose = [ 1, 2 ] }");
	IToolAttr_Array* loose = Find("loose")->AsArray();
	ASSERT_NE(loose, nullptr);
	IBaseToolAttr* first = loose->GetElementAttribute(Instance(), 0);
	ASSERT_NE(first, nullptr);
	// No variable describes the array, so the element is offered as a string although the stored
	// value is an int.
	EXPECT_EQ(first->GetValueKind(), TOOLATTR_VALUE_STRING);
	EXPECT_TRUE(first->AsValue()->SetValueFromString(Instance(), "5", 0));
	const KeyValues3* stored = m_Entity.m_Keys.FindMemberNoHint("loose")->GetArrayElement(0);
	// Editing as text does not turn the value into a string: "5" ends up as the int 5.
	EXPECT_EQ(stored->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(stored->GetInt(), 5);
	// Plain insertion: a null element, no variable to shape it.
	EXPECT_EQ(loose->GetElementCreationMode(), 0);
	// Index 2 equals the current count, so this appends after 1 and 2.
	ASSERT_NE(loose->InsertElement(Instance(), 2), nullptr);
	EXPECT_TRUE(m_Entity.m_Keys.FindMemberNoHint("loose")->GetArrayElement(2)->IsNull());
}

TEST_F(KV3FGDAttributes, ElementChoicesComeOnlyFromTheVariableList)
{
	// The skin choices serve as the list of the element of a choices array.
	CKV3FGDToolAttr* skin = Find("skin");
	CUtlVector<ToolAttrGenericChoice_t> choices;
	// Two choices come back, each pairing a stored value with the label shown for it; the second
	// stores "1" and shows "Green".
	ASSERT_TRUE(skin->GetGenericChoices(nullptr, Instance(), &choices));
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_STREQ(choices[1].m_sValue.Get(), "1");
	EXPECT_STREQ(choices[1].m_sLabel.Get(), "Green");
	// An array of a variable without a list offers none.
	CUtlVector<ToolAttrGenericChoice_t> none;
	// Having no list is reported by the false result, and the output vector stays empty.
	EXPECT_FALSE(Find("numbers")->GetElementChoices(Instance(), &none));
	EXPECT_EQ(none.Count(), 0);
}

TEST_F(KV3FGDAttributes, AnElementHasNoOverrideOfItsOwnToRemove)
{
	SetKeys("{ numbers = [ 5, 6 ] }");
	IBaseToolAttr* first = Find("numbers")->AsArray()->GetElementAttribute(Instance(), 0);
	ASSERT_NE(first, nullptr);
	// Neither removing the override nor setting it to false touches the element: the keys stay the
	// same and no change is announced.
	EXPECT_FALSE(first->RemoveOverride(Instance()));
	first->SetOverride(Instance(), false);
	EXPECT_EQ(Keys(), "{\n\tnumbers = [ 5, 6 ]\n}\n");
	EXPECT_TRUE(m_Root.m_Events.empty());
}
