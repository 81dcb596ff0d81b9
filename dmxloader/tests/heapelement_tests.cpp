#include "dmxloadertestutil.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

TEST(DmxSimpleHeap, HandsOutAlignedPiecesThenFallsBack)
{
	CSimpleHeap heap(64);
	char* a = static_cast<char*>(heap.Alloc(3, true));
	char* b = static_cast<char*>(heap.Alloc(8, false));
	ASSERT_NE(a, nullptr);
	EXPECT_EQ(b - a, 16); // rounded up so the next piece stays aligned for matrices, pointers and 64-bit values
	EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
	EXPECT_EQ(a[0] | a[1] | a[2], 0);
	EXPECT_EQ(heap.GetUsed(), 32);
	void* big = heap.Alloc(100, true); // does not fit: general allocator
	ASSERT_NE(big, nullptr);
	EXPECT_EQ(heap.GetUsed(), 32);
	EXPECT_EQ(heap.Alloc(-1, false), nullptr);
	heap.Reset();
	EXPECT_EQ(heap.GetUsed(), 0);
	EXPECT_EQ(heap.Alloc(8, false), a);
}

TEST(DmxElement, AttributesSortedFoundAndDuplicatesDropped)
{
	CDmxLoadResult result;
	CDmxElement* pElement = result.CreateElement("Thing");
	ASSERT_NE(pElement, nullptr);
	EXPECT_STREQ(pElement->GetTypeString(), "Thing");
	pElement->Lock(true);
	for (const char* name : {"m", "b", "z", "a"})
		ASSERT_NE(pElement->AddAttribute(name, result), nullptr);
	CDmxAttribute* pB = pElement->GetAttribute("b");
	ASSERT_NE(pB, nullptr);
	EXPECT_EQ(pB->GetType(), AT_UNKNOWN);
	EXPECT_EQ(pB->m_pData, nullptr);
	EXPECT_EQ(pElement->AddAttribute("b", result), pB);
	pElement->Lock(false);
	ASSERT_EQ(pElement->AttributeCount(), 4);
	const char* order[] = {"a", "b", "m", "z"};
	for (int i = 0; i < 4; ++i)
		EXPECT_STREQ(pElement->GetAttributeAt(i)->GetName(), order[i]);
	EXPECT_FALSE(pElement->HasAttribute("B")); // case matters

	// A name too long to look up is added twice; the next re-sort drops one with a warning.
	const std::string longName(1023, 'q');
	pElement->AddAttribute(longName.c_str(), result)->SetValue("first", result);
	EXPECT_FALSE(pElement->HasAttribute(longName.c_str()));
	CLogCapture capture;
	// Readers set the value under the lock; the unlock re-sorts and drops (and frees) the later one.
	pElement->Lock(true);
	pElement->AddAttribute(longName.c_str(), result)->SetValue("second", result);
	EXPECT_EQ(capture.m_Text, "");
	pElement->Lock(false);
	EXPECT_TRUE(capture.Has("Duplicate attribute name qqq")) << capture.m_Text.substr(0, 80);
	ASSERT_EQ(pElement->AttributeCount(), 5);
	ASSERT_STREQ(pElement->GetAttributeAt(3)->GetName(), longName.c_str());
	EXPECT_STREQ(pElement->GetAttributeAt(3)->GetValuePtr<CUtlString>()->Get(), "first");
}

TEST(DmxElement, DestroyHandlesCyclesAndClearFreesEverything)
{
	CDmxLoadResult result;
	CDmxElement* pA = result.CreateElement("A");
	CDmxElement* pB = result.CreateElement("B");
	CDmxElement* pLoose = result.CreateElement("Loose");
	CDmxAttribute* pToB = pA->AddAttribute("b", result);
	ASSERT_TRUE(pToB->AllocateDataMemory(AT_ELEMENT, result));
	*static_cast<CDmxElement**>(pToB->m_pData) = pB;
	CDmxAttribute* pBack = pB->AddAttribute("back", result);
	ASSERT_TRUE(pBack->AllocateDataMemory_AndConstruct(AT_ELEMENT_ARRAY, result));
	static_cast<CUtlVector<CDmxElement*>*>(pBack->m_pData)->AddToTail(pA);
	static_cast<CUtlVector<CDmxElement*>*>(pBack->m_pData)->AddToTail(nullptr);
	pLoose->AddAttribute("s", result)->SetValue("owned text", result);
	result.SetRoot(pA);
	DestroyDmxElement(pA);
	EXPECT_EQ(pA->AttributeCount(), 0);
	EXPECT_EQ(pB->AttributeCount(), 0);
	EXPECT_EQ(pLoose->AttributeCount(), 1);
	// The loose element is reached by nothing; Clear still frees its string (the leak check would see it).
	result.SetRoot(nullptr);
	result.Clear();
	EXPECT_EQ(result.GetHeap().GetUsed(), 0);
}

TEST(DmxAttribute, ConstructedValuesAndTypeNames)
{
	CDmxLoadResult result;
	CDmxAttribute* pAttr = result.CreateElement("E")->AddAttribute("t", result);
	ASSERT_TRUE(pAttr->AllocateDataMemory_AndConstruct(AT_TIME, result));
	EXPECT_EQ(pAttr->GetValuePtr<DmeTime_t>()->GetTenthsOfMS(), INT32_MIN);
	ASSERT_TRUE(pAttr->AllocateDataMemory_AndConstruct(AT_COLOR, result));
	EXPECT_EQ(pAttr->GetValuePtr<Color>()->a(), 0);
	EXPECT_EQ(pAttr->GetValuePtr<DmeTime_t>(), nullptr);
	EXPECT_FALSE(pAttr->AllocateDataMemory(20, result));
	struct Name_t
	{
		int m_nType;
		const char* m_pName;
	};
	for (const Name_t& n : {Name_t{0, "unknown"}, Name_t{1, "element"}, Name_t{6, "binary"}, Name_t{14, "matrix"},
			 Name_t{16, "uint8"}, Name_t{17, "unused"}, Name_t{32, "unused"}, Name_t{33, "element_array"},
			 Name_t{48, "uint8_array"}, Name_t{49, "unknown"}})
		EXPECT_STREQ(GetDmxAttributeTypeName(n.m_nType), n.m_pName);
	EXPECT_EQ(FindDmxAttributeType("Vector3_Array"), 42);
	EXPECT_EQ(FindDmxAttributeType("unknown"), 0);
	EXPECT_EQ(FindDmxAttributeType("unused"), 0);
	EXPECT_EQ(FindDmxAttributeType("DmElement"), 0);
}

// Readers look a name up before each add, either under one lock for the whole list or locking around each add; the
// lookups between adds must find every attribute added so far, however many, and nothing else.
TEST(DmxElement, LookupsBetweenAddsFindEveryAttributeAddedSoFar)
{
	for (const bool bOneLock : {true, false})
	{
		SCOPED_TRACE(bOneLock ? "one lock" : "a lock per add");
		CDmxLoadResult result;
		CDmxElement* pElement = result.CreateElement("Wide");
		ASSERT_NE(pElement, nullptr);
		constexpr int COUNT = 300;
		std::vector<std::string> names;
		for (int i = 0; i < COUNT; ++i)
			names.push_back("attr" + std::to_string((i * 37) % COUNT)); // added out of name order
		std::vector<CDmxAttribute*> added;
		if (bOneLock)
			pElement->Lock(true);
		for (int i = 0; i < COUNT; ++i)
		{
			ASSERT_FALSE(pElement->HasAttribute(names[i].c_str())) << names[i];
			if (!bOneLock)
				pElement->Lock(true);
			CDmxAttribute* pAttr = pElement->AddAttribute(names[i].c_str(), result);
			ASSERT_NE(pAttr, nullptr);
			if (!bOneLock)
				pElement->Lock(false);
			added.push_back(pAttr);
			// Every earlier name, the new one included, is found as the attribute it was given, also on adding again.
			for (int k = 0; k <= i; k += 1 + i / 8)
				ASSERT_EQ(pElement->GetAttribute(names[k].c_str()), added[k]) << names[k] << " after " << i;
			ASSERT_EQ(pElement->GetAttribute(names[i].c_str()), pAttr);
			ASSERT_EQ(pElement->AddAttribute(names[i / 2].c_str(), result), added[i / 2]);
			ASSERT_EQ(pElement->GetAttribute((names[i] + "x").c_str()), nullptr);
		}
		// A name too long to look up, added twice among them: the unlock drops the later one with a warning.
		const std::string longName(1100, 'w');
		CLogCapture capture;
		pElement->Lock(true);
		pElement->AddAttribute(longName.c_str(), result)->SetValue("first", result);
		pElement->AddAttribute(longName.c_str(), result)->SetValue("second", result);
		EXPECT_EQ(capture.m_Text, "");
		pElement->Lock(false);
		if (bOneLock)
			pElement->Lock(false);
		EXPECT_TRUE(capture.Has("Duplicate attribute name www")) << capture.m_Text.substr(0, 60);
		EXPECT_FALSE(pElement->HasAttribute(longName.c_str()));
		ASSERT_EQ(pElement->AttributeCount(), COUNT + 1);
		std::vector<std::string> sorted = names;
		sorted.push_back(longName);
		std::sort(sorted.begin(), sorted.end());
		for (int i = 0; i <= COUNT; ++i)
			ASSERT_STREQ(pElement->GetAttributeAt(i)->GetName(), sorted[static_cast<size_t>(i)].c_str()) << i;
		for (int i = 0; i < COUNT; ++i)
			ASSERT_EQ(pElement->GetAttribute(names[i].c_str()), added[i]) << names[i];
		EXPECT_STREQ(StringOf(pElement, longName.c_str()), nullptr);
		const CDmxAttribute* pLong = pElement->GetAttributeAt(static_cast<int>(
			std::find(sorted.begin(), sorted.end(), longName) - sorted.begin()));
		EXPECT_STREQ(pLong->GetValuePtr<CUtlString>()->Get(), "first");
	}
}
