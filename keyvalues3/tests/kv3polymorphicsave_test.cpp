// Saving pointers to polymorphic objects: "_class" tables, nulls, the depth limit and failed saves.
#include <keyvalues3/kv3transfercontext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A node of a chain: saves its name and, below it, the next node.
class CChainNode
{
public:
	virtual ~CChainNode() = default;
	virtual const char* GetClassNameText() const { return "CChainNode"; }
	virtual void Save(CKV3TransferSaveContext* context) const
	{
		context->SaveMemberString(KV3MemberName_t("m_Name"), m_pszName);
		if (m_bSaveNameTwice)
			context->SaveMemberString(KV3MemberName_t("m_Name"), m_pszName);
		if (KeyValues3* next = context->CreateMember(KV3MemberName_t("m_pNext")))
			context->SavePolymorphicPointer(m_pNext, next);
	}
	const char* m_pszName = "";
	const CChainNode* m_pNext = nullptr;
	bool m_bSaveNameTwice = false;
};

class CDerivedNode : public CChainNode
{
public:
	const char* GetClassNameText() const override { return "CDerivedNode"; }
};

struct SaveRun_t
{
	KeyValues3 m_Root{KV3_TYPE_TABLE};
	CKV3TransferSaveContext m_Context;
	SaveRun_t() { m_Context.PushValue(&m_Root); }
};
} // namespace

TEST(KV3PolymorphicSave, PointerBecomesAClassTableOrNull)
{
	SaveRun_t run;
	CDerivedNode inner;
	inner.m_pszName = "inner";
	CChainNode outer;
	outer.m_pszName = "outer";
	outer.m_pNext = &inner;

	KeyValues3* slot = run.m_Root.SetMemberInt("m_pNode", 7);
	run.m_Context.SavePolymorphicPointer(&outer, slot);
	ASSERT_TRUE(slot->IsTable());
	// "_class" comes first, then the object's own members.
	EXPECT_STREQ(slot->GetMemberNameText(0), "_class");
	EXPECT_STREQ(slot->GetMemberString("_class"), "CChainNode");
	EXPECT_STREQ(slot->GetMemberString("m_Name"), "outer");
	KeyValues3* next = slot->FindMemberNoHint("m_pNext");
	ASSERT_TRUE(next && next->IsTable());
	EXPECT_STREQ(next->GetMemberString("_class"), "CDerivedNode");
	EXPECT_STREQ(next->GetMemberString("m_Name"), "inner");
	EXPECT_TRUE(next->FindMemberNoHint("m_pNext")->IsNull());
	EXPECT_EQ(run.m_Context.IsOk(), 1);
	EXPECT_EQ(run.m_Context.GetDepth(), 1) << "every push is popped";
	EXPECT_EQ(run.m_Context.GetCurrentValue(), &run.m_Root);

	// No object: the slot is null, whatever it held.
	run.m_Context.SavePolymorphicPointer(static_cast<const CChainNode*>(nullptr), slot);
	EXPECT_TRUE(slot->IsNull());
	EXPECT_EQ(run.m_Context.IsOk(), 1);
}

TEST(KV3PolymorphicSave, FailedSaveLeavesNoHalfWrittenObject)
{
	// A failure inside the object nulls it, and every object saved after the failure.
	SaveRun_t run;
	CChainNode bad;
	bad.m_pszName = "bad";
	bad.m_bSaveNameTwice = true;
	CChainNode good;
	good.m_pszName = "good";
	KeyValues3* first = run.m_Root.SetMemberNull("m_pFirst");
	KeyValues3* second = run.m_Root.SetMemberNull("m_pSecond");
	run.m_Context.SavePolymorphicPointer(&bad, first);
	EXPECT_TRUE(first->IsNull());
	run.m_Context.SavePolymorphicPointer(&good, second);
	EXPECT_TRUE(second->IsNull());
	EXPECT_STREQ(run.m_Context.GetErrorText().Get(), "Double-save to Member 'm_Name'");
}

TEST(KV3PolymorphicSave, ChainPastTheDepthLimitIsReportedAndNulled)
{
	constexpr int kNodes = 80;
	std::vector<CChainNode> chain(kNodes);
	for (int i = 0; i + 1 < kNodes; ++i)
		chain[size_t(i)].m_pNext = &chain[size_t(i) + 1];
	SaveRun_t run;
	KeyValues3* slot = run.m_Root.SetMemberNull("m_pChain");
	run.m_Context.SavePolymorphicPointer(&chain[0], slot);
	// The 64th value on the stack is refused; everything above it was saved after the failure.
	EXPECT_STREQ(run.m_Context.GetErrorText().Get(), "Stack depth limit hit (64)");
	EXPECT_TRUE(slot->IsNull());
	EXPECT_EQ(run.m_Context.GetDepth(), 1);

	// A chain that reaches depth 63 exactly is saved whole.
	std::vector<CChainNode> fits(62);
	for (size_t i = 0; i + 1 < fits.size(); ++i)
		fits[i].m_pNext = &fits[i + 1];
	SaveRun_t ok;
	KeyValues3* whole = ok.m_Root.SetMemberNull("m_pChain");
	ok.m_Context.SavePolymorphicPointer(&fits[0], whole);
	EXPECT_EQ(ok.m_Context.IsOk(), 1) << ok.m_Context.GetErrorText().Get();
	int depth = 0;
	for (KeyValues3* v = whole; v && v->IsTable(); v = v->FindMemberNoHint("m_pNext"))
		++depth;
	EXPECT_EQ(depth, 62);
}

TEST(KV3PolymorphicSave, VectorsOfPointers)
{
	CChainNode a;
	a.m_pszName = "a";
	CDerivedNode b;
	b.m_pszName = "b";

	// The array form replaces what the value held with exactly count elements.
	SaveRun_t run;
	KeyValues3* array = run.m_Root.SetMemberNull("m_Nodes");
	array->SetArrayElementCount(5, KV3_TYPE_INT);
	const CChainNode* pointers[3] = {&a, nullptr, &b};
	run.m_Context.SavePolymorphicPointerVector(array, 3, pointers);
	ASSERT_TRUE(array->IsArray());
	ASSERT_EQ(array->GetArrayElementCount(), 3);
	EXPECT_STREQ(array->GetArrayElement(0)->GetMemberString("_class"), "CChainNode");
	EXPECT_TRUE(array->GetArrayElement(1)->IsNull());
	EXPECT_STREQ(array->GetArrayElement(2)->GetMemberString("_class"), "CDerivedNode");
	EXPECT_STREQ(array->GetArrayElement(2)->GetMemberString("m_Name"), "b");
	EXPECT_EQ(run.m_Context.m_nSavedBytes, 0u) << "only the member form counts its block";

	// The member form creates the member and counts 8 bytes a pointer, rounded up to 16.
	CUtlVector<CChainNode*> list;
	list.AddToTail(&a);
	list.AddToTail(nullptr);
	list.AddToTail(&b);
	run.m_Context.SavePolymorphicPointerVector(KV3MemberName_t("m_List"), list);
	KeyValues3* member = run.m_Root.FindMemberNoHint("m_List");
	ASSERT_TRUE(member && member->IsArray());
	EXPECT_EQ(member->GetArrayElementCount(), 3);
	EXPECT_STREQ(member->GetArrayElement(0)->GetMemberString("m_Name"), "a");
	EXPECT_EQ(run.m_Context.m_nSavedBytes, 32u);
	EXPECT_EQ(run.m_Context.IsOk(), 1);

	// Saved again: reported as a double save and overwritten.
	CUtlVector<CChainNode*> one;
	one.AddToTail(&b);
	run.m_Context.SavePolymorphicPointerVector(KV3MemberName_t("m_List"), one);
	EXPECT_EQ(member->GetArrayElementCount(), 1);
	EXPECT_STREQ(run.m_Context.GetErrorText().Get(), "Double-save to Member 'm_List'");
	// The context had failed before the element was saved, so the element is null.
	EXPECT_TRUE(member->GetArrayElement(0)->IsNull());

	// Outside a table the member form writes nothing.
	CKV3TransferSaveContext none;
	none.SavePolymorphicPointerVector(KV3MemberName_t("m_List"), list);
	EXPECT_EQ(none.m_nSavedBytes, 0u);
	EXPECT_EQ(none.IsOk(), 1);
}
