// Members bound to attributes: values shared between member and attribute, unbound members, typed element
// references, array edits, and the notification of referrers.
#include "dmtestfixture.h"

#include <datamodel/dmvar.h>

#include <set>

namespace
{
// A small element class with one binder of each kind.
class CDmTestBound : public CDmElement
{
public:
	CDmTestBound(DmElementHandle_t handle, const char* typeName, const DmElementId_t& id, const char* name,
		DmFileHandle_t file)
		: CDmElement(handle, typeName, id, name, file)
	{
	}
	static CUtlSymbolLarge GetStaticTypeSymbol() { return s_TypeSymbol; }
	static void SetTypeSymbol(CUtlSymbolLarge symbol) { s_TypeSymbol = symbol; }
	bool IsA(CUtlSymbolLarge type) const override
	{
		return (type.IsValid() && type == s_TypeSymbol) || !type.IsValid() || type == CDmElement::GetStaticTypeSymbol();
	}

	void OnConstruction() override
	{
		// Taken before the binder gets to it: that binder stays unbound.
		CreateAttribute("taken", AT_INT);
		m_nCount.InitAndSet(this, "count", 5, FATTRIB_HAS_CALLBACK);
		if (s_bBindBySymbol)
			BindMembers([](const char* text) { return DmInternString(text); });
		else
			BindMembers([](const char* text) { return text; });
	}
	template <class NameFn>
	void BindMembers(NameFn name)
	{
		m_nTaken.Init(this, name("taken"));
		m_Label.Init(this, name("label"));
		m_Peer.Init(this, name("peer"));
		m_Peers.Init(this, name("peers"));
		m_Values.Init(this, name("values"));
	}
	void OnAttributeChanged(CDmAttribute* pAttribute) override { m_Changes.push_back(pAttribute); }

	CDmVar<int> m_nCount;
	CDmVar<int> m_nTaken;
	CDmVar<CUtlSymbolLarge> m_Label;
	CDmElementVar<CDmTestBound> m_Peer;
	CDmElementArrayVar<CDmTestBound> m_Peers;
	CDmArrayVar<float> m_Values;
	std::vector<CDmAttribute*> m_Changes;
	// Members other than the count bind by their names' symbols while this is set.
	static inline bool s_bBindBySymbol = false;

private:
	static inline CUtlSymbolLarge s_TypeSymbol;
};

IMPLEMENT_ELEMENT_FACTORY_LIST(DmTestBound, CDmTestBound, CDmElement, 1)

class DmVarTest : public DataModelTest
{
protected:
	CDmTestBound* NewBound(const char* name)
	{
		return g_pDataModel->GetElement<CDmTestBound>(g_pDataModel->CreateElement("DmTestBound", name));
	}
};

TEST_F(DmVarTest, MemberAndAttributeShareOneValue)
{
	CDmTestBound* p = NewBound("a");
	ASSERT_NE(p, nullptr);
	// The default is set before the notification flag, so construction reports nothing.
	EXPECT_TRUE(p->m_Changes.empty());
	EXPECT_EQ(p->m_nCount.Get(), 5);
	CDmAttribute* pCount = p->FindAttribute("count");
	ASSERT_EQ(pCount, p->m_nCount.GetAttribute());
	EXPECT_TRUE(pCount->IsFlagSet(FATTRIB_EXTERNAL | FATTRIB_HAS_CALLBACK));

	pCount->SetValue<int>(9);
	EXPECT_EQ(p->m_nCount.Get(), 9);
	EXPECT_TRUE(p->m_nCount.Set(11));
	EXPECT_EQ(p->GetValue<int>("count"), 11);
	EXPECT_FALSE(p->m_nCount.Set(11)); // equal: no change
	ASSERT_EQ(p->m_Changes.size(), 2u);
	EXPECT_EQ(p->m_Changes[0], pCount);
	EXPECT_TRUE(p->m_nCount.IsDirty());

	EXPECT_TRUE(p->m_Label.Set("walk"));
	EXPECT_STREQ(p->m_Label.GetString(), "walk");
	EXPECT_STREQ(p->GetValue<CUtlSymbolLarge>("label").String(), "walk");

	// A read-only attribute refuses writes through its member too.
	pCount->AddFlag(FATTRIB_READONLY);
	EXPECT_FALSE(p->m_nCount.Set(1));
	EXPECT_EQ(p->m_nCount.Get(), 11);
}

TEST_F(DmVarTest, MemberWhoseNameIsTakenStaysUnbound)
{
	CDmTestBound* p = NewBound("a");
	EXPECT_EQ(p->m_nTaken.GetAttribute(), nullptr);
	EXPECT_EQ(p->FindAttribute("taken")->IsFlagSet(FATTRIB_EXTERNAL), false);
	EXPECT_TRUE(p->m_nTaken.Set(3));
	EXPECT_EQ(p->m_nTaken.Get(), 3);
	EXPECT_EQ(p->GetValue<int>("taken"), 0);
}

TEST_F(DmVarTest, MembersBoundBySymbolAreThoseBoundByText)
{
	CDmTestBound* pText = NewBound("text");
	CDmTestBound::s_bBindBySymbol = true;
	CDmTestBound* pSymbol = NewBound("symbol");
	CDmTestBound::s_bBindBySymbol = false;
	ASSERT_NE(pText, nullptr);
	ASSERT_NE(pSymbol, nullptr);
	// The same attributes in the same order, with the same types and flags.
	const CDmAttribute* a = pText->FirstAttribute();
	const CDmAttribute* b = pSymbol->FirstAttribute();
	for (; a && b; a = a->NextAttribute(), b = b->NextAttribute())
	{
		EXPECT_STREQ(a->GetName(), b->GetName());
		EXPECT_EQ(a->GetFlags(), b->GetFlags()) << a->GetName();
	}
	EXPECT_EQ(a, nullptr);
	EXPECT_EQ(b, nullptr);
	// Each member bound to its own attribute; the taken name leaves its member unbound either way.
	EXPECT_EQ(pSymbol->m_nTaken.GetAttribute(), nullptr);
	EXPECT_EQ(pSymbol->m_Label.GetAttribute(), pSymbol->FindAttribute("label"));
	EXPECT_EQ(pSymbol->m_Peer.GetAttribute(), pSymbol->FindAttribute("peer"));
	EXPECT_EQ(pSymbol->m_Peers.GetAttribute(), pSymbol->FindAttribute("peers"));
	EXPECT_EQ(pSymbol->m_Values.GetAttribute(), pSymbol->FindAttribute("values"));
	EXPECT_TRUE(pSymbol->FindAttribute("values")->IsFlagSet(FATTRIB_EXTERNAL));
	EXPECT_TRUE(pSymbol->m_Label.Set("walk"));
	EXPECT_STREQ(pSymbol->GetValue<CUtlSymbolLarge>("label").String(), "walk");
	EXPECT_TRUE(pSymbol->m_Peer.Set(pText));
	EXPECT_EQ(pSymbol->GetValue<DmElementHandle_t>("peer"), pText->GetHandle());
}

TEST_F(DmVarTest, ElementReferencesAcceptOnlyTheirType)
{
	CDmTestBound* a = NewBound("a");
	CDmTestBound* b = NewBound("b");
	CDmElement* plain = NewElement("DmElement", "plain");
	EXPECT_FALSE(a->m_Peer.Set(plain));
	EXPECT_EQ(a->m_Peer.GetElement(), nullptr);
	EXPECT_TRUE(a->m_Peer.Set(b));
	EXPECT_EQ(a->m_Peer.GetElement(), b);
	EXPECT_EQ(a->m_Peer->GetName(), std::string("b"));

	EXPECT_EQ(a->m_Peers.AddToTail(plain), -1);
	EXPECT_EQ(a->m_Peers.AddToTail(b), 0);
	EXPECT_EQ(a->m_Peers.AddToTail(DMELEMENT_HANDLE_INVALID), 1);
	EXPECT_EQ(a->m_Peers.AddToTail(a), 2);
	EXPECT_EQ(a->m_Peers.Count(), 3);
	EXPECT_EQ(a->m_Peers[0], b);
	EXPECT_EQ(a->m_Peers[1], nullptr);
	EXPECT_EQ(a->m_Peers[7], nullptr);
	EXPECT_EQ(a->m_Peers.Find(a), 2);

	// A destroyed element reads as null; removing an entry leaves its element alone.
	const DmElementHandle_t hB = b->GetHandle();
	g_pDataModel->DestroyElement(hB);
	EXPECT_EQ(a->m_Peer.GetElement(), nullptr);
	EXPECT_EQ(a->m_Peers[0], nullptr);
	EXPECT_TRUE(a->m_Peers.Remove(2));
	EXPECT_NE(g_pDataModel->GetElement(a->GetHandle()), nullptr);
	EXPECT_EQ(a->m_Peers.Count(), 2);
}

TEST_F(DmVarTest, ArrayEditsGoThroughTheAttribute)
{
	CDmTestBound* p = NewBound("a");
	CDmArrayVar<float>& values = p->m_Values;
	EXPECT_EQ(values.AddToTail(1.0f), 0);
	EXPECT_EQ(values.AddToTail(2.0f), 1);
	values.EnsureCount(4);
	EXPECT_EQ(values.Count(), 4);
	EXPECT_EQ(values[3], 0.0f);
	values.EnsureCount(2); // never shrinks
	EXPECT_EQ(values.Count(), 4);
	EXPECT_FALSE(values.Set(4, 9.0f));
	EXPECT_TRUE(values.Set(2, 9.0f));
	EXPECT_EQ(p->FindAttribute("values")->ArrayStorage<float>()[2], 9.0f);
	EXPECT_TRUE(values.RemoveMultiple(0, 2));
	EXPECT_EQ(values[0], 9.0f);
	values.SetCount(1);
	EXPECT_EQ(values.Count(), 1);
	EXPECT_EQ(values.InsertMultipleBefore(0, 2), 0);
	EXPECT_EQ(values.Count(), 3);
	p->FindAttribute("values")->AddFlag(FATTRIB_READONLY);
	EXPECT_EQ(values.AddToTail(5.0f), -1);
	EXPECT_FALSE(values.RemoveAll());
	EXPECT_EQ(values.Count(), 3);
}

TEST_F(DmVarTest, ReferrersAreToldOfAChangeExceptThroughUnfollowedReferences)
{
	CDmTestBound* target = NewBound("target");
	CDmTestBound* byScalar = NewBound("scalar");
	CDmTestBound* byArray = NewBound("array");
	CDmTestBound* unfollowed = NewBound("unfollowed");
	byScalar->m_Peer.Set(target);
	byArray->m_Peers.AddToTail(target);
	unfollowed->m_Peer.Set(target);
	unfollowed->m_Peer.GetAttribute()->AddFlag(FATTRIB_NEVERCOPY);
	for (CDmTestBound* p : {byScalar, byArray, unfollowed})
		p->m_Changes.clear();

	CDmAttribute* pChanged = target->m_nCount.GetAttribute();
	InvokeAttributeChangedOnReferrers(target->GetHandle(), pChanged);
	EXPECT_EQ(byScalar->m_Changes, std::vector<CDmAttribute*>{pChanged});
	EXPECT_EQ(byArray->m_Changes, std::vector<CDmAttribute*>{pChanged});
	EXPECT_TRUE(unfollowed->m_Changes.empty());
	EXPECT_TRUE(target->m_Changes.empty());
	InvokeAttributeChangedOnReferrers(DMELEMENT_HANDLE_INVALID, pChanged);
}

TEST_F(DmVarTest, UndoRestoresBoundMembers)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("undo.dmx");
	CDmTestBound* p = g_pDataModel->GetElement<CDmTestBound>(g_pDataModel->CreateElement("DmTestBound", "a", file));
	// The peer lives outside the file, so undoing the only reference to it does not leave it an orphan of the file.
	CDmTestBound* peer = NewBound("b");
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("edit", "edit");
	p->m_nCount.Set(8);
	p->m_Values.AddToTail(2.0f);
	p->m_Peers.AddToTail(peer);
	p->m_Label.Set("changed");
	g_pDataModel->PopUndo();
	g_pDataModel->Undo();
	EXPECT_EQ(p->m_nCount.Get(), 5);
	EXPECT_EQ(p->m_Values.Count(), 0);
	EXPECT_EQ(p->m_Peers.Count(), 0);
	EXPECT_STREQ(p->m_Label.GetString(), "");
	g_pDataModel->Redo();
	EXPECT_EQ(p->m_nCount.Get(), 8);
	ASSERT_EQ(p->m_Values.Count(), 1);
	EXPECT_EQ(p->m_Values[0], 2.0f);
	EXPECT_EQ(p->m_Peers.GetHandle(0), peer->GetHandle());
	EXPECT_EQ(p->m_Peers[0], peer);
	g_pDataModel->ClearUndo();
	g_pDataModel->SetUndoEnabled(false);
}

TEST_F(DmVarTest, BoundElementsDieCleanlyWithUndoOn)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("bound.dmx");
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("make", "make");
	CDmTestBound* a = g_pDataModel->GetElement<CDmTestBound>(g_pDataModel->CreateElement("DmTestBound", "a", file));
	CDmTestBound* b = g_pDataModel->GetElement<CDmTestBound>(g_pDataModel->CreateElement("DmTestBound", "b", file));
	a->m_Peers.AddToTail(b);
	a->m_Values.AddToTail(1.0f);
	g_pDataModel->PopUndo();
	g_pDataModel->ClearUndo();
	g_pDataModel->SetUndoEnabled(false);
	const int live = g_pDataModel->GetLiveElementCount();
	const DmElementHandle_t hA = a->GetHandle();
	g_pDataModel->DestroyElement(b->GetHandle());
	// The array still names b; the reference bookkeeping must not touch freed members on a's way out.
	EXPECT_EQ(a->m_Peers[0], nullptr);
	g_pDataModel->DestroyElement(hA);
	EXPECT_EQ(g_pDataModel->GetElement(hA), nullptr);
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), live - 2);
}
} // namespace

// The binder by symbol ORs the flags it is given into the new attribute with the type bits masked off, and binds
// nothing for a missing owner, storage or name, nor for a name the owner has.
TEST_F(DmVarTest, BindingBySymbolAddsTheFlagsWithoutTheTypeBits)
{
	CDmElement* pOwner = NewElement("DmElement", "owner");
	int count = 4;
	float weight = 0.5f;
	const CUtlSymbolLarge countName = DmInternString("count");
	CDmAttribute* pCount =
		DmBindMemberAttribute(pOwner, countName, AT_INT, &count, FATTRIB_MUSTCOPY | FATTRIB_HAS_CALLBACK | AT_FLOAT);
	ASSERT_NE(pCount, nullptr);
	EXPECT_EQ(pCount->GetType(), AT_INT);
	EXPECT_TRUE(pCount->IsFlagSet(FATTRIB_MUSTCOPY));
	EXPECT_TRUE(pCount->IsFlagSet(FATTRIB_HAS_CALLBACK));
	EXPECT_TRUE(pCount->IsFlagSet(FATTRIB_EXTERNAL));
	EXPECT_EQ(pCount->GetValueStorage(), &count);
	EXPECT_EQ(pOwner->GetValue<int>("count"), 4);
	EXPECT_EQ(pOwner->FirstAttribute(), pCount);

	const CUtlSymbolLarge weightName = DmInternString("weight");
	EXPECT_EQ(DmBindMemberAttribute(nullptr, weightName, AT_FLOAT, &weight, 0), nullptr);
	EXPECT_EQ(DmBindMemberAttribute(pOwner, weightName, AT_FLOAT, nullptr, 0), nullptr);
	EXPECT_EQ(DmBindMemberAttribute(pOwner, CUtlSymbolLarge(), AT_FLOAT, &weight, 0), nullptr);
	EXPECT_EQ(DmBindMemberAttribute(pOwner, countName, AT_FLOAT, &weight, FATTRIB_READONLY), nullptr);
	EXPECT_FALSE(pCount->IsFlagSet(FATTRIB_READONLY));
	EXPECT_EQ(pOwner->AttributeCount(), 2); // the name and the count
}

// A member that already holds element handles when it is bound counts as a reference to each of them at once, as any
// element value does; an empty one refers to nothing.
TEST_F(DmVarTest, BindingAMemberThatHoldsHandlesRecordsItsReferences)
{
	CDmElement* pTargetA = NewElement("DmElement", "a");
	CDmElement* pTargetB = NewElement("DmElement", "b");
	const DmElementHandle_t hA = pTargetA->GetHandle();
	const DmElementHandle_t hB = pTargetB->GetHandle();
	struct Case_t
	{
		const char* m_pName;
		int m_nType;
		DmElementHandle_t m_hHeld; // held by the element member; both targets for the array member when valid
	};
	const Case_t cases[] = {
		{"element member holding a handle", AT_ELEMENT, hA},
		{"element array member holding handles", AT_ELEMENT_ARRAY, hA},
		{"empty element member", AT_ELEMENT, DMELEMENT_HANDLE_INVALID},
		{"empty element array member", AT_ELEMENT_ARRAY, DMELEMENT_HANDLE_INVALID},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDmElement* pOwner = NewElement("DmElement", "owner");
		DmElementHandle_t member = c.m_hHeld;
		CUtlVector<DmElementHandle_t> arrayMember;
		if (c.m_hHeld != DMELEMENT_HANDLE_INVALID)
		{
			arrayMember.AddToTail(hA);
			arrayMember.AddToTail(hB);
		}
		void* pStorage = c.m_nType == AT_ELEMENT ? static_cast<void*>(&member) : static_cast<void*>(&arrayMember);
		CDmAttribute* pBound = DmBindMemberAttribute(pOwner, DmInternString("held"), c.m_nType, pStorage, 0);
		ASSERT_NE(pBound, nullptr);
		const bool bHeldA = c.m_hHeld != DMELEMENT_HANDLE_INVALID;
		const bool bHeldB = bHeldA && c.m_nType == AT_ELEMENT_ARRAY;
		const DmAttributeReference_t* pRefA = g_pDataModel->FirstAttributeReference(hA);
		const DmAttributeReference_t* pRefB = g_pDataModel->FirstAttributeReference(hB);
		ASSERT_EQ(pRefA != nullptr, bHeldA);
		ASSERT_EQ(pRefB != nullptr, bHeldB);
		if (pRefA)
		{
			EXPECT_EQ(g_pDataModel->GetAttribute(pRefA->m_hAttribute), pBound);
		}
		if (pRefB)
		{
			EXPECT_EQ(g_pDataModel->GetAttribute(pRefB->m_hAttribute), pBound);
		}
		// The owner's destruction takes the references with it.
		g_pDataModel->DestroyElement(pOwner->GetHandle());
		EXPECT_EQ(g_pDataModel->FirstAttributeReference(hA), nullptr);
		EXPECT_EQ(g_pDataModel->FirstAttributeReference(hB), nullptr);
	}
}

// Binding is a change of the element's attribute list wherever its marks stand: an element whose changes were flushed
// is marked and listed as changed again, and every bind gives the list a stamp it never had, also past the wrap of its count.
TEST_F(DmVarTest, BindingMarksTheElementAndMovesTheListStampOn)
{
	CDmElement* pOwner = NewElement("DmElement", "owner");
	g_pDmElementFramework->FlushChanges();
	ASSERT_FALSE(pOwner->IsChanged());
	std::vector<int> members(300, 0);
	std::set<uint64> stamps = {pOwner->GetAttributeListStamp()};
	for (size_t i = 0; i < members.size(); ++i)
	{
		const std::string name = "member" + std::to_string(i);
		ASSERT_NE(DmBindMemberAttribute(pOwner, DmInternString(name.c_str()), AT_INT, &members[i], 0), nullptr) << i;
		if (i == 0)
		{
			EXPECT_TRUE(pOwner->IsChanged());
			const CUtlVector<DmElementHandle_t>& changed = g_pDmElementFramework->GetChangedElements();
			EXPECT_EQ(changed.Count(), 1);
			EXPECT_EQ(changed.Count() > 0 ? changed[0] : DMELEMENT_HANDLE_INVALID, pOwner->GetHandle());
		}
		ASSERT_TRUE(stamps.insert(pOwner->GetAttributeListStamp()).second) << i;
	}
	EXPECT_EQ(pOwner->AttributeCount(), 301);
}
