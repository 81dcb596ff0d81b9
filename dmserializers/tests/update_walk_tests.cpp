// The update walk and the format updaters' step tables.
#include "updatetestfixture.h"

#include "../src/updatesteps.h"

#include <datamodel/dmarrayattributeop.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> s_Visits;

bool RecordVisit(CDmElement* pElement)
{
	s_Visits.push_back(pElement->GetName());
	return true;
}

// The first element it sees appends a fresh element to the root's list (the walk must reach it, as the list is
// read anew), and "doomed" destroys itself (the walk must not go below it).
CDmElement* s_pRoot = nullptr;
bool GrowAndDestroy(CDmElement* pElement)
{
	s_Visits.push_back(pElement->GetName());
	if (std::string(pElement->GetName()) == "first")
	{
		CDmElement* pLate = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "late"));
		CDmElementArrayRef(s_pRoot, "list").AddToTail(pLate->GetHandle());
	}
	if (std::string(pElement->GetName()) == "doomed")
		g_pDataModel->DestroyElement(pElement->GetHandle());
	return true;
}

// Visiting "kid" removes (or renames) the root attribute it was reached through, or removes the next one too.
bool RemoveParentAttribute(CDmElement* pElement)
{
	s_Visits.push_back(pElement->GetName());
	if (std::string(pElement->GetName()) == "kid")
		s_pRoot->RemoveAttribute("a");
	return true;
}
bool RemoveParentAttributeAndNext(CDmElement* pElement)
{
	s_Visits.push_back(pElement->GetName());
	if (std::string(pElement->GetName()) == "kid")
	{
		s_pRoot->RemoveAttribute("a");
		s_pRoot->RemoveAttribute("y");
	}
	return true;
}
bool RenameParentAttribute(CDmElement* pElement)
{
	s_Visits.push_back(pElement->GetName());
	if (std::string(pElement->GetName()) == "kid")
		s_pRoot->RenameAttribute("a", "b");
	return true;
}

// Visiting "kid" points the root's "a" (element or first entry of an element_array) at "other", marked as visited.
CDmElement* s_pOther = nullptr;
bool RetargetParentReference(CDmElement* pElement)
{
	s_Visits.push_back(pElement->GetName());
	if (std::string(pElement->GetName()) == "kid")
	{
		s_pOther->SetFlag(0, pElement->IsFlagSet(0));
		if (s_pRoot->FindAttribute("a")->GetType() == AT_ELEMENT)
			s_pRoot->SetValue("a", s_pOther->GetHandle());
		else
			CDmElementArrayRef(s_pRoot, "a").Set(0, s_pOther->GetHandle());
	}
	return true;
}

int s_nCalls = 0;
bool CountAndStopAtBad(CDmElement* pElement)
{
	++s_nCalls;
	return std::string(pElement->GetName()) != "bad";
}
} // namespace

TEST_F(DmxUpdateTest, WalkTakesAttributesNewestFirstEntriesByIndexAndEachElementOnce)
{
	CDmElement* pRoot = nullptr;
	ASSERT_TRUE(ReadAndUpdate(R"(<!-- dmx encoding keyvalues2 4 format dmx 22 -->
		"DmElement" { "name" "string" "root"
			"older" "DmElement" { "id" "elementid" "00000000-0000-0000-0000-0000000000f1" "name" "string" "shared"
				"back" "element" "00000000-0000-0000-0000-0000000000f0" }
			"list" "element_array" [ "DmElement" { "name" "string" "first" },
				"DmElement" { "name" "string" "doomed" "below" "DmElement" { "name" "string" "unreached" } },
				"element" "00000000-0000-0000-0000-0000000000f1" ]
			"id" "elementid" "00000000-0000-0000-0000-0000000000f0" })",
		&pRoot));
	s_pRoot = pRoot;
	s_Visits.clear();
	ASSERT_TRUE(ApplyStepToElementTree(GrowAndDestroy, &pRoot, true));
	EXPECT_EQ(s_Visits, (std::vector<std::string>{"root", "first", "doomed", "shared", "late"}));
	// The next pass (the other mark) hands everything still reachable to its step again, once each.
	s_Visits.clear();
	ASSERT_TRUE(ApplyStepToElementTree(RecordVisit, &pRoot, false));
	EXPECT_EQ(s_Visits, (std::vector<std::string>{"root", "first", "shared", "late"}));
}

TEST_F(DmxUpdateTest, AChainOfAMillionElementsUpdates)
{
	constexpr int kCount = 1000000;
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pTail = pRoot;
	for (int i = 1; i < kCount; ++i)
	{
		CDmElement* pNext = NewElement("DmeVertexData", "link");
		pNext->SetValue("positions", 0.5f);
		pTail->SetValue("next", pNext->GetHandle());
		pTail = pNext;
	}
	IDmFormatUpdater* pDmx = g_pDmxFileIO->FindFormatUpdater("dmx");
	ASSERT_NE(pDmx, nullptr);
	ASSERT_TRUE(pDmx->Update(&pRoot, 15));
	// Step 15 reached the far end.
	EXPECT_TRUE(pTail->HasAttribute("position$0"));
}

TEST_F(DmxUpdateTest, UpdateRunsTheStepsFromTheFileVersion)
{
	struct Case_t
	{
		const char* m_pFormat;
		int m_nVersion;
		bool m_bResult;
		const char* m_pStart; // the time frame's attribute after the update ("startTime" when step 1 did not run)
	};
	const Case_t cases[] = {
		{"dmx", 22, true, "startTime"},
		{"dmx", 23, false, "startTime"},
		{"dmx", 0, true, "start"},
		{"dmx", 1, true, "start"},
		{"dmx", 2, true, "startTime"},
		{"movieobjects", 1, true, "start"},
		{"krt", 1, true, "start"},
		{"krt_settings", 1, true, "start"},
		{"krt_trackgroup", 1, true, "start"},
		{"facial_animation", 1, true, "start"},
		{"krt_session", 1, true, "start"},
		{"model", 1, true, "start"},
		{"preset", 1, true, "startTime"},
		{"pcf", 1, true, "startTime"},
		{"gui", 0, true, "startTime"},
		{"gui", 1, true, "startTime"},
		{"gui", 2, false, "startTime"},
		{"world", 1, true, "startTime"},
	};
	for (const Case_t& c : cases)
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		CDmElement* pFrame = NewElement("DmeTimeFrame", "frame");
		pFrame->SetValue("startTime", 1.0f);
		pRoot->SetValue("frame", pFrame->GetHandle());
		IDmFormatUpdater* pUpdater = g_pDmxFileIO->FindFormatUpdater(c.m_pFormat);
		ASSERT_NE(pUpdater, nullptr) << c.m_pFormat;
		EXPECT_EQ(pUpdater->Update(&pRoot, c.m_nVersion), c.m_bResult) << c.m_pFormat << " " << c.m_nVersion;
		EXPECT_NE(pFrame->FindAttribute(c.m_pStart), nullptr) << c.m_pFormat << " " << c.m_nVersion;
	}
}

TEST_F(DmxUpdateTest, AFailingStepStopsTheUpdateAndKeepsEarlierChanges)
{
	// Step 9 fails on an animation set without controls; steps 7 and 8 have run, steps 10 on have not.
	const std::string text = R"(<!-- dmx encoding keyvalues2 4 format dmx 7 -->
		"DmElement" { "set" "DmeAnimationSet" { "name" "string" "s" }
			"clip" "DmeFilmClip" { "fadeIn" "float" "1" "bookmarks" "element_array" [ ] } })";
	CDmElement* pRoot = nullptr;
	EXPECT_FALSE(ReadAndUpdate(text, &pRoot));
	const CDmElement* pSet = g_pDataModel->GetElement(g_pDataModel->FirstAllocatedElement());
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
		if (std::string(g_pDataModel->GetElement(h)->GetName()) == "s")
			pSet = g_pDataModel->GetElement(h);
	ASSERT_NE(pSet, nullptr);
	EXPECT_TRUE(pSet->HasAttribute("rootControlGroup", AT_ELEMENT)); // step 8
	for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
		 h = g_pDataModel->NextAllocatedElement(h))
		EXPECT_FALSE(g_pDataModel->GetElement(h)->HasAttribute("bookmarkSets")); // step 12 never ran
}

TEST_F(DmxUpdateTest, AStepThatFailsEndsTheWalkAtThatElement)
{
	CDmElement* pRoot = NewElement("DmElement", "root");
	CDmElement* pBad = NewElement("DmElement", "bad");
	CDmElement* pAfter = NewElement("DmElement", "after");
	CDmElementArrayRef list(pRoot, "list", true);
	list.AddToTail(pBad->GetHandle());
	list.AddToTail(pAfter->GetHandle());
	s_nCalls = 0;
	EXPECT_FALSE(ApplyStepToElementTree(CountAndStopAtBad, &pRoot, true));
	EXPECT_EQ(s_nCalls, 2);
	EXPECT_FALSE(pAfter->IsFlagSet(0));
}

TEST_F(DmxUpdateTest, WalkGoesOnWithTheOlderAttributesWhenTheWalkedOneIsRenamedOrRemoved)
{
	struct Case_t
	{
		const char* m_pName;
		DmElementStepFn_t m_Step;
	};
	const Case_t cases[] = {
		{"rename", RenameParentAttribute},
		{"remove", RemoveParentAttribute},
		{"remove it and the one after it", RemoveParentAttributeAndNext},
	};
	for (const Case_t& c : cases)
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		pRoot->SetValue("z", NewElement("DmElement", "oldest")->GetHandle());
		CDmElementArrayRef list(pRoot, "y", true);
		list.AddToTail(NewElement("DmElement", "older0")->GetHandle());
		list.AddToTail(NewElement("DmElement", "older1")->GetHandle());
		pRoot->SetValue("a", NewElement("DmElement", "kid")->GetHandle());
		s_pRoot = pRoot;
		s_Visits.clear();
		ASSERT_TRUE(ApplyStepToElementTree(c.m_Step, &pRoot, true)) << c.m_pName;
		const bool bListStays = c.m_Step != RemoveParentAttributeAndNext;
		const std::vector<std::string> expected = bListStays
			? std::vector<std::string>{"root", "kid", "older0", "older1", "oldest"}
			: std::vector<std::string>{"root", "kid", "oldest"};
		EXPECT_EQ(s_Visits, expected) << c.m_pName;
	}
}

TEST_F(DmxUpdateTest, WalkGoesOnAfterAnArrayItWalksIsRemoved)
{
	// "kid" is the first entry of the array "a"; the array goes while kid is walked, the older attribute is walked.
	CDmElement* pRoot = NewElement("DmElement", "root");
	pRoot->SetValue("z", NewElement("DmElement", "older")->GetHandle());
	CDmElementArrayRef list(pRoot, "a", true);
	list.AddToTail(NewElement("DmElement", "kid")->GetHandle());
	list.AddToTail(NewElement("DmElement", "unreached")->GetHandle());
	s_pRoot = pRoot;
	s_Visits.clear();
	ASSERT_TRUE(ApplyStepToElementTree(RemoveParentAttribute, &pRoot, true));
	EXPECT_EQ(s_Visits, (std::vector<std::string>{"root", "kid", "older"}));
}

TEST_F(DmxUpdateTest, AStepsChangeToTheReferenceTheWalkCameThroughStays)
{
	// A step that retargets the reference the walk came through (as a light's step retargets the channel the walk
	// reached it from) keeps its work: the walk writes nothing back.
	for (bool bArray : {false, true})
	{
		CDmElement* pRoot = NewElement("DmElement", "root");
		CDmElement* pKid = NewElement("DmElement", "kid");
		s_pOther = NewElement("DmElement", "other");
		if (bArray)
			CDmElementArrayRef(pRoot, "a", true).AddToTail(pKid->GetHandle());
		else
			pRoot->SetValue("a", pKid->GetHandle());
		s_pRoot = pRoot;
		s_Visits.clear();
		ASSERT_TRUE(ApplyStepToElementTree(RetargetParentReference, &pRoot, true));
		EXPECT_EQ(s_Visits, (std::vector<std::string>{"root", "kid"})) << bArray;
		const CDmAttribute* pA = pRoot->FindAttribute("a");
		const DmElementHandle_t hNow =
			bArray ? pA->ArrayStorage<DmElementHandle_t>()[0] : pA->GetValue<DmElementHandle_t>();
		EXPECT_EQ(hNow, s_pOther->GetHandle()) << bArray;
	}
}
