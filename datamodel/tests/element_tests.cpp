/*
 * Drives the data model through the global g_pDataModel and checks what elements, handles, ids,
 * attributes and factories answer afterwards. A test usually makes elements by handle, resolves
 * them with Element(), edits attributes or array references, and then reads the result back
 * through the handle, the id or the attribute. Handles are looked up again after a destruction,
 * since an element pointer does not outlive its element. Tests of change marks flush the framework
 * first, and tests of undo bracket each edit with PushUndo and PopUndo. One test runs without the
 * fixture and puts a model of its own in the global's place.
 */
#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <plinth0/strtools_text.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// Fills the 16 bytes with seed, seed + 1 and so on, wrapping at 256: seed 250 gives 250 to 255,
// then 0 to 9. The first byte is the seed itself, so different seeds give different ids and the
// same seed repeats the same id.
DmElementId_t MakeId(unsigned char seed)
{
	DmElementId_t id;
	for (int i = 0; i < 16; ++i)
		id.m_Value[i] = static_cast<unsigned char>(seed + i);
	return id;
}
} // namespace

// The destruction comes before the second creation so that the slot is free to be taken again. The
// old handle must then find nothing, although its slot holds a living element.
TEST_F(DataModelTest, DestroyedHandleDoesNotReachLaterElementInSameSlot)
{
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a");
	g_pDataModel->DestroyElement(a);
	const DmElementHandle_t b = g_pDataModel->CreateElement("DmElement", "b");
	// The low 23 bits are compared as the slot. They are equal here, so what tells the two handles
	// apart must lie in the bits above them.
	EXPECT_EQ(a & 0x7FFFFF, b & 0x7FFFFF);
	EXPECT_EQ(nullptr, g_pDataModel->GetElement(a));
	ASSERT_NE(nullptr, g_pDataModel->GetElement(b));
	EXPECT_STREQ("b", g_pDataModel->GetElementName(b));
	// A stale handle gives an empty string, not null: EXPECT_STREQ would fail on a null pointer.
	EXPECT_STREQ("", g_pDataModel->GetElementName(a));
}

// Under the address sanitizer a destroyed element's block is unreadable until an element takes it again, so a read
// of a node after its destruction is reported (the pool's blocks would otherwise hide it until the block's next use).
TEST_F(DataModelTest, DestroyedElementsBlockIsUnreadableUntilTakenAgain)
{
#if defined(__SANITIZE_ADDRESS__)
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a");
	const CDmElement* pA = g_pDataModel->GetElement(a);
	ASSERT_NE(nullptr, pA);
	EXPECT_EQ(0, __asan_address_is_poisoned(pA));
	g_pDataModel->DestroyElement(a);
	ASSERT_EQ(nullptr, g_pDataModel->GetElement(a));
	// pA serves only as an address from here on; reading through it would itself be reported.
	EXPECT_EQ(1, __asan_address_is_poisoned(pA));
	const DmElementHandle_t b = g_pDataModel->CreateElement("DmElement", "b");
	const CDmElement* pB = g_pDataModel->GetElement(b);
	ASSERT_NE(nullptr, pB);
	// Holds whether or not b took a's block: the block of a living element must be readable, so a
	// reused one has to be unmarked before its constructor writes to it.
	EXPECT_EQ(0, __asan_address_is_poisoned(pB));
	EXPECT_STREQ("b", pB->GetName());
	g_pDataModel->DestroyElement(b);
#else
	GTEST_SKIP() << "freed blocks are marked only under the address sanitizer";
#endif
}

// Look-ups by a handle with no element still return something usable: a reference to a cleared id,
// an invalid symbol and an empty name, so callers need no null check on these. 12345 stands for a
// nonzero handle this test never made.
TEST_F(DataModelTest, InvalidHandleGivesClearedIdAndEmptyAnswers)
{
	const DmElementId_t& id = g_pDataModel->GetElementId(DMELEMENT_HANDLE_INVALID);
	EXPECT_FALSE(IsUniqueIdValid(id));
	EXPECT_FALSE(g_pDataModel->GetElementType(DMELEMENT_HANDLE_INVALID).IsValid());
	EXPECT_STREQ("", g_pDataModel->GetElementName(static_cast<DmElementHandle_t>(12345)));
}

// A handle can be reserved for an id with no element behind it. Asking again for that id gives the
// same handle, and creating an element with the id takes the handle over instead of making a
// second one, which ends the reservation.
TEST_F(DataModelTest, ReservedHandleIsRevivedByCreation)
{
	const DmElementId_t id = MakeId(7);
	const DmElementHandle_t reserved = g_pDataModel->FindOrCreateElementHandle(id);
	ASSERT_NE(DMELEMENT_HANDLE_INVALID, reserved);
	EXPECT_EQ(nullptr, g_pDataModel->GetElement(reserved));
	EXPECT_EQ(reserved, g_pDataModel->FindOrCreateElementHandle(id));

	const DmElementHandle_t holder = g_pDataModel->CreateElement("DmElement", "holder");
	// Set while the handle still has no element, so the link has to be kept with the handle for
	// the later creation to pick it up.
	Element(holder)->SetValue<DmElementHandle_t>("target", reserved);

	// The id is passed by pointer as the last argument; without it the new element would not be
	// tied to the reserved handle.
	const DmElementHandle_t created = g_pDataModel->CreateElement("DmElement", "target", DMFILEID_INVALID, &id);
	EXPECT_EQ(reserved, created);
	EXPECT_EQ(0, g_pDataModel->GetReservedHandleCount());
	CDmElement* pTarget = Element(holder)->FindAttribute("target")->GetValueElement();
	ASSERT_NE(nullptr, pTarget);
	EXPECT_STREQ("target", pTarget->GetName());
	// The attribute that referred to the id is in the revived element's reference list.
	const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(created);
	ASSERT_NE(nullptr, pRef);
	EXPECT_EQ(Element(holder)->FindAttribute("target"), g_pDataModel->GetAttributeOfReference(pRef));
}

// Deleting an element marks every attribute that refers to it changed (and so its owner), whether the element is live
// or its handle is hidden; the hidden element itself stays.
TEST_F(DataModelTest, DeletingAnElementMarksItsReferrersChanged)
{
	// Each round makes its own elements. The bystander refers to nothing, so it shows that the
	// marks go to the referrers alone and not to every element.
	for (const bool bHidden : {false, true})
	{
		SCOPED_TRACE(bHidden ? "hidden handle" : "live element");
		CDmElement* pTarget = NewElement("DmElement", "target");
		const DmElementHandle_t hTarget = pTarget->GetHandle();
		CDmElement* pFirst = NewElement("DmElement", "first");
		CDmElement* pSecond = NewElement("DmElement", "second");
		CDmElement* pBystander = NewElement("DmElement", "bystander");
		CDmAttribute* pRefA = pFirst->SetValue<DmElementHandle_t>("ref", hTarget);
		CDmAttribute* pRefB = pSecond->SetValue<DmElementHandle_t>("ref", hTarget);
		CDmAttribute* pOther = pBystander->SetValue<int>("count", 3);
		// Setting the values marks the attributes and their owners changed. The flush clears those
		// marks, so the ones found after the deletion can only come from the deletion.
		g_pDmElementFramework->FlushChanges();
		ASSERT_FALSE(pRefA->IsFlagSet(FATTRIB_DIRTY));
		ASSERT_FALSE(pFirst->IsChanged());
		if (bHidden)
			g_pDataModel->MarkHandleInvalid(hTarget);
		g_pDataModel->DeleteElement(hTarget, 0);
		EXPECT_TRUE(pRefA->IsFlagSet(FATTRIB_DIRTY));
		EXPECT_TRUE(pRefB->IsFlagSet(FATTRIB_DIRTY));
		EXPECT_TRUE(pFirst->IsChanged());
		EXPECT_TRUE(pSecond->IsChanged());
		EXPECT_FALSE(pOther->IsFlagSet(FATTRIB_DIRTY));
		EXPECT_FALSE(pBystander->IsChanged());
		EXPECT_EQ(bHidden, g_pDataModel->IsHandleHidden(hTarget));
		if (bHidden)
		{
			// DeleteElement left the hidden element in place, so its handle is made valid again
			// and the element destroyed here. In the live round it is already gone, and both
			// rounds end with a handle that finds nothing.
			g_pDataModel->MarkHandleValid(hTarget);
			g_pDataModel->DestroyElement(hTarget);
		}
		EXPECT_EQ(nullptr, g_pDataModel->GetElement(hTarget));
		g_pDmElementFramework->FlushChanges();
	}
}

// Creating with an id already in use does not fail or return the first element: a second one is
// made under another handle. While both live, the id finds the first; once that is destroyed, it
// finds the second.
TEST_F(DataModelTest, IdCollisionMakesSecondElement)
{
	const DmElementId_t id = MakeId(40);
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a", DMFILEID_INVALID, &id);
	const DmElementHandle_t b = g_pDataModel->CreateElement("DmElement", "b", DMFILEID_INVALID, &id);
	EXPECT_NE(a, b);
	EXPECT_EQ(2, g_pDataModel->GetLiveElementCount());
	EXPECT_EQ(a, g_pDataModel->FindElementHandle(id));
	g_pDataModel->DestroyElement(a);
	EXPECT_EQ(b, g_pDataModel->FindElementHandle(id));
}

// With mode 2 both elements go, but a handle stays reserved if something still refers to it. Here
// b has a strong reference and a has none, so one reserved handle remains.
TEST_F(DataModelTest, DeleteModeTwoKeepsOnlyReferencedHandles)
{
	const DmElementId_t idA = MakeId(1);
	const DmElementId_t idB = MakeId(100);
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a", DMFILEID_INVALID, &idA);
	const DmElementHandle_t b = g_pDataModel->CreateElement("DmElement", "b", DMFILEID_INVALID, &idB);
	g_pDataModel->AddStrongReference(b);
	g_pDataModel->DeleteElement(a, 2);
	g_pDataModel->DeleteElement(b, 2);
	// Counted before the look-up below, because FindOrCreateElementHandle would itself reserve a
	// handle for an id it did not know.
	EXPECT_EQ(1, g_pDataModel->GetReservedHandleCount());
	EXPECT_EQ(b, g_pDataModel->FindOrCreateElementHandle(idB));
	EXPECT_EQ(0, g_pDataModel->GetLiveElementCount());
}

// The second argument is the id the element has now, so each step passes the id left by the step
// before: idA until the change to idFree succeeds, then idFree for the move to the reserved
// handle.
TEST_F(DataModelTest, ChangeElementId)
{
	const DmElementId_t idA = MakeId(10), idB = MakeId(20), idFree = MakeId(30), idReserved = MakeId(50);
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a", DMFILEID_INVALID, &idA);
	g_pDataModel->CreateElement("DmElement", "b", DMFILEID_INVALID, &idB);
	// To an id in use: refused, nothing changes.
	EXPECT_EQ(DMELEMENT_HANDLE_INVALID, g_pDataModel->ChangeElementId(a, idA, idB));
	EXPECT_TRUE(IsUniqueIdEqual(idA, g_pDataModel->GetElementId(a)));
	// To a free id: same handle.
	EXPECT_EQ(a, g_pDataModel->ChangeElementId(a, idA, idFree));
	EXPECT_EQ(a, g_pDataModel->FindElementHandle(idFree));
	// To a reserved id: the element moves to the reserved handle.
	const DmElementHandle_t reserved = g_pDataModel->FindOrCreateElementHandle(idReserved);
	// The returned handle differs from the one passed in. Callers must go on with the result, as
	// the old handle no longer finds the element.
	EXPECT_EQ(reserved, g_pDataModel->ChangeElementId(a, idFree, idReserved));
	EXPECT_EQ(nullptr, g_pDataModel->GetElement(a));
	ASSERT_NE(nullptr, g_pDataModel->GetElement(reserved));
	EXPECT_STREQ("a", g_pDataModel->GetElementName(reserved));
	EXPECT_EQ(0, g_pDataModel->GetReservedHandleCount());
}

// Factory names are found whatever their letter case, and "DmeElement" leads to the same kind of
// element as "DmElement": the element made reports the latter as its type. A null name gives a
// null factory.
TEST_F(DataModelTest, FactoryLookupAndAlias)
{
	EXPECT_NE(nullptr, g_pDataModel->GetElementFactory("dmelement"));
	EXPECT_NE(nullptr, g_pDataModel->GetElementFactory("DmeElement"));
	EXPECT_EQ(nullptr, g_pDataModel->GetElementFactory(nullptr));
	const DmElementHandle_t h = g_pDataModel->CreateElement("DmeElement", "x");
	EXPECT_STREQ("DmElement", Element(h)->GetTypeString());
	// After installation an unregistered type is made by the "DmElement" factory.
	const DmElementHandle_t u = g_pDataModel->CreateElement("DmeUnknownThing", "u");
	EXPECT_STREQ("DmElement", Element(u)->GetTypeString());
}

// Uses plain TEST, so the model here has not been set up by the fixture, and an unregistered type
// name is kept on the element as given.
TEST(DataModelFactories, UnregisteredTypeKeepsItsNameBeforeInstallation)
{
	CDataModel* pPrevious = g_pDataModel;
	{
		// The inner block makes the model's destructor run while g_pDataModel still points to it.
		// The former pointer is put back only afterwards, so the global never holds the address of
		// a model already destroyed once the test ends.
		CDataModel model;
		g_pDataModel = &model;
		model.SetUndoEnabled(false);
		const DmElementHandle_t h = model.CreateElement("DmeUnknownThing", "u");
		EXPECT_STREQ("DmeUnknownThing", model.GetElement(h)->GetTypeString());
		model.DestroyElement(h);
	}
	g_pDataModel = pPrevious;
}

namespace
{
// Counts the creations reported to it. It is registered by address, so it has to stay alive until
// it is removed.
struct CountingListener : IDmElementFactoryListener
{
	void OnElementCreated(CDmElement*) override { ++m_nCount; }
	int m_nCount = 0;
};
} // namespace

// A null name registers the listener with every factory, so adding it again by name is a
// duplicate. Two creations must therefore count 2; a listener called twice for "DmElement" would
// give more. Removal with a null name undoes both registrations, and the third creation leaves the
// count at 2.
TEST_F(DataModelTest, FactoryListenersReachEveryFactoryOnce)
{
	CountingListener listener;
	g_pDataModel->AddFactoryListener(nullptr, &listener);
	g_pDataModel->AddFactoryListener("DmElement", &listener);
	g_pDataModel->CreateElement("DmElement", "a");
	g_pDataModel->CreateElement("DmeElement", "b");
	EXPECT_EQ(2, listener.m_nCount);
	// Must come before the test returns, since the listener lives on this function's stack.
	g_pDataModel->RemoveFactoryListener(nullptr, &listener);
	g_pDataModel->CreateElement("DmElement", "c");
	EXPECT_EQ(2, listener.m_nCount);
}

// Once a typed element exists, the switch to untyped creation is ignored unless the second
// argument forces it.
TEST_F(DataModelTest, UntypedModeLockedAfterTypedCreation)
{
	g_pDataModel->CreateElement("DmElement", "typed");
	g_pDataModel->SetOnlyCreateUntypedElements(true, false);
	EXPECT_FALSE(g_pDataModel->IsCreatingUntypedElements());
	g_pDataModel->SetOnlyCreateUntypedElements(true, true);
	EXPECT_TRUE(g_pDataModel->IsCreatingUntypedElements());
	// Forced as well, to bring back typed creation at the end of the test.
	g_pDataModel->SetOnlyCreateUntypedElements(false, true);
}

// What a number means depends on its type when written to a time attribute: a float is seconds, at
// 10000 ticks each, so 1.5 gives 15000, while an int is taken as ticks, so 7 stays 7. A float
// written to an int attribute is cut toward zero, 2.9 giving 2.
TEST_F(DataModelTest, TypedAttributeAccessAndConversions)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	CDmAttribute* pTime = e->CreateAttribute("t", AT_TIME);
	pTime->SetValue(1.5f); // seconds
	EXPECT_EQ(15000, pTime->GetValue<DmeTime_t>().GetTenthsOfMS());
	pTime->SetValue(7); // ticks
	EXPECT_EQ(7, pTime->GetValue<DmeTime_t>().GetTenthsOfMS());
	CDmAttribute* pInt = e->CreateAttribute("i", AT_INT);
	pInt->SetValue(2.9f);
	EXPECT_EQ(2, pInt->GetValue<int>());
	EXPECT_FLOAT_EQ(2.0f, pInt->GetValue<float>());
	EXPECT_TRUE(pInt->GetValue<bool>());
	// A type that does not convert: message and zero value, attribute unchanged.
	CLogCapture capture;
	EXPECT_EQ(Vec3D<float>(), pInt->GetValue<Vec3D<float>>());
	EXPECT_NE(std::string::npos,
		capture.m_Text.find(" * Requested DmAttribute of value of type \"vector3\" From DmAttribute \"i\" which is "
							"type \"int\"\n"));
	EXPECT_FALSE(pInt->SetValue(Vec3D<float>(1, 2, 3)));
	EXPECT_EQ(2, pInt->GetValue<int>());
	// The read-only flag refuses even a value of the attribute's own type.
	pInt->AddFlag(FATTRIB_READONLY);
	EXPECT_FALSE(pInt->SetValue(5));
	EXPECT_EQ(2, pInt->GetValue<int>());
}

// Floats beyond the int32 range or no number at all, as damaged files hold them, saturate (no number gives 0) when
// they become ticks or ints; values in range convert as before.
TEST_F(DataModelTest, FloatsOutsideTheIntRangeSaturateAsTicksAndInts)
{
	const float kNaN = std::numeric_limits<float>::quiet_NaN();
	// Each row gives the input in seconds and the ticks and int expected from it. For -2.7 these
	// are -27000 and -2, cut toward zero and not rounded down. The casts of 0x80000000 give the
	// smallest int32.
	const struct
	{
		float m_flValue;
		int32 m_nTicks;
		int32 m_nInt;
	} cases[] = {
		{1.5f, 15000, 1},
		{-2.7f, -27000, -2},
		{kNaN, 0, 0},
		{1e20f, 2147483647, 2147483647},
		{-1e20f, int32(0x80000000u), int32(0x80000000u)},
		{std::numeric_limits<float>::infinity(), 2147483647, 2147483647},
	};
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	CDmAttribute* pTime = e->CreateAttribute("t", AT_TIME);
	CDmAttribute* pInt = e->CreateAttribute("i", AT_INT);
	CDmAttribute* pFloat = e->CreateAttribute("f", AT_FLOAT);
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_flValue);
		EXPECT_EQ(DmeTime_t::FromSeconds(c.m_flValue).GetTenthsOfMS(), c.m_nTicks);
		EXPECT_EQ(DmeTime_t::FromSeconds(double(c.m_flValue)).GetTenthsOfMS(), c.m_nTicks);
		pTime->SetValue(c.m_flValue);
		EXPECT_EQ(pTime->GetValue<DmeTime_t>().GetTenthsOfMS(), c.m_nTicks);
		pFloat->SetValue(c.m_flValue);
		// No row expects -1, so a conversion that failed to write its output would show up here.
		int converted = -1;
		pFloat->GetValueConverted(converted);
		EXPECT_EQ(converted, c.m_nInt);
		pInt->SetValue(c.m_flValue);
		EXPECT_EQ(pInt->GetValue<int>(), c.m_nInt);
	}
	// Scaling has to saturate too: 2000000000 * 4 is 8000000000, past the int32 range, and the
	// division by zero then gives infinity, which must end at the same limit and not wrap.
	DmeTime_t scaled(2000000000);
	scaled *= 4.0f;
	EXPECT_EQ(scaled.GetTenthsOfMS(), 2147483647);
	scaled /= 0.0f;
	EXPECT_EQ(scaled.GetTenthsOfMS(), 2147483647);
}

// Once an element type is set on an attribute, a handle to an element of another type is refused
// and the value stays as it was. The same rule holds for each entry added to an element array.
TEST_F(DataModelTest, ElementAttributeRefusesWrongElementType)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	CDmAttribute* pAttr = e->CreateAttribute("child", AT_ELEMENT);
	pAttr->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmeSomethingElse"));
	const DmElementHandle_t other = g_pDataModel->CreateElement("DmElement", "other");
	EXPECT_FALSE(pAttr->SetValue<DmElementHandle_t>(other));
	EXPECT_EQ(DMELEMENT_HANDLE_INVALID, pAttr->GetValue<DmElementHandle_t>());
	CDmArrayRef<DmElementHandle_t> arr(e, "children", true);
	arr.GetAttribute()->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmeSomethingElse"));
	EXPECT_EQ(-1, arr.AddToTail(other));
	// The invalid handle is accepted whatever the element type. Its index of 0 also shows that the
	// refused entry above left no slot behind.
	EXPECT_EQ(0, arr.AddToTail(DMELEMENT_HANDLE_INVALID));
}

// A rename onto a name in use logs a message and leaves both attributes as they were; a rename to
// a free name carries the value over.
TEST_F(DataModelTest, RenameRefusesExistingName)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	e->SetValue("a", 1);
	e->SetValue("b", 2);
	CLogCapture capture;
	e->RenameAttribute("a", "b");
	EXPECT_EQ(1, e->GetValue<int>("a"));
	EXPECT_NE(std::string::npos, capture.m_Text.find("Tried to rename from 'a' to 'b', but 'b' already exists\n"));
	e->RenameAttribute("a", "c");
	EXPECT_FALSE(e->HasAttribute("a"));
	EXPECT_EQ(1, e->GetValue<int>("c"));
}

// The conversion keeps the value's meaning: 2.5 seconds becomes 25000 ticks. A single value cannot
// become an array, but an array converts entry by entry to another array type, keeping count and
// order.
TEST_F(DataModelTest, ChangeTypeConvertsScalarsAndArrays)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	CDmAttribute* pAttr = e->SetValue("f", 2.5f);
	EXPECT_TRUE(pAttr->ChangeType(AT_TIME));
	EXPECT_EQ(25000, pAttr->GetValue<DmeTime_t>().GetTenthsOfMS());
	EXPECT_FALSE(pAttr->ChangeType(AT_INT_ARRAY));
	CDmArrayRef<int> ints(e, "ints", true);
	ints.AddToTail(3);
	ints.AddToTail(-4);
	EXPECT_TRUE(ints.GetAttribute()->ChangeType(AT_FLOAT_ARRAY));
	// A new reference is made because the attribute now holds floats, and the int reference no
	// longer matches its type.
	CDmArrayRef<float> floats(e->FindAttribute("ints"));
	ASSERT_EQ(2, floats.Count());
	EXPECT_FLOAT_EQ(3.0f, floats[0]);
	EXPECT_FLOAT_EQ(-4.0f, floats[1]);
}

// a and b refer to each other, so a walk that did not remember where it had been would never end.
// The deep copy must make exactly two elements, 4 living in all, with the copied links closing on
// the copies and not on the originals.
TEST_F(DataModelTest, CopyAndTreeWalksEndOnCycles)
{
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a");
	const DmElementHandle_t b = g_pDataModel->CreateElement("DmElement", "b");
	Element(a)->SetValue<DmElementHandle_t>("next", b);
	Element(b)->SetValue<DmElementHandle_t>("next", a);
	Element(a)->SetValue("n", 5);

	CDmElement* pCopy = Element(a)->Copy(TD_DEEP);
	ASSERT_NE(nullptr, pCopy);
	EXPECT_EQ(4, g_pDataModel->GetLiveElementCount());
	EXPECT_EQ(5, pCopy->GetValue<int>("n"));
	CDmElement* pCopyB = pCopy->FindAttribute("next")->GetValueElement();
	ASSERT_NE(nullptr, pCopyB);
	EXPECT_NE(b, pCopyB->GetHandle());
	EXPECT_EQ(pCopy->GetHandle(), pCopyB->GetValue<DmElementHandle_t>("next"));

	CUtlVector<ElementPathItem_t> path;
	EXPECT_TRUE(Element(b)->FindReferencePath(a, path));
	EXPECT_FALSE(Element(a)->FindReferencePath(pCopy->GetHandle(), path));

	Element(a)->SetFlagRecursive(true, TD_ALL, 3);
	EXPECT_TRUE(Element(b)->IsFlagSet(3));
	EXPECT_FALSE(pCopy->IsFlagSet(3));

	// Takes both copies with it, as each is reached from the other. pCopy and pCopyB are dangling
	// from here on, and the two originals stay.
	pCopy->DestroyElementTree(TD_ALL);
	EXPECT_EQ(2, g_pDataModel->GetLiveElementCount());
}

// Each edit is undone, redone and undone again, and the whole content is compared each time, since
// an undo that brought back the values in another order would be as wrong as one that lost them.
TEST_F(DataModelTest, ArrayOperationsAndUndoOfFastRemove)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("arrays.dmx");
	g_pDataModel->SetUndoEnabled(true);
	g_pDataModel->PushUndo("make", "make");
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e", file));
	CDmArrayRef<int> arr(e, "v", true);
	for (int v : {1, 2, 3, 4, 5})
		arr.AddToTail(v);
	g_pDataModel->PopUndo();

	struct Case_t
	{
		const char* m_pName;
		// A plain function pointer, so the lambdas in the table can capture nothing and must work
		// only through the array reference passed to them.
		void (*m_Edit)(CDmArrayRef<int>&);
		std::vector<int> m_After;
	};
	// A fast remove fills the hole with the last entry instead of shifting: removing index 2 of 1,
	// 2, 3, 4, 5 gives 1, 2, 5, 4. Its undo must move 5 back to the end as well as restore 3.
	// Inserted entries start at 0.
	const Case_t cases[] = {
		{"fast remove middle", [](CDmArrayRef<int>& a) { a.FastRemove(2); }, {1, 2, 5, 4}},
		{"fast remove last", [](CDmArrayRef<int>& a) { a.FastRemove(4); }, {1, 2, 3, 4}},
		{"remove multiple", [](CDmArrayRef<int>& a) { a.RemoveMultiple(1, 2); }, {1, 4, 5}},
		{"insert multiple", [](CDmArrayRef<int>& a) { CDmArrayAttributeOp<int>(a.GetAttribute()).InsertMultipleBefore(3, 2); },
			{1, 2, 3, 0, 0, 4, 5}},
		{"remove all", [](CDmArrayRef<int>& a) { a.RemoveAll(); }, {}},
		{"set", [](CDmArrayRef<int>& a) { a.Set(0, 9); }, {9, 2, 3, 4, 5}},
		{"set multiple", [](CDmArrayRef<int>& a) { const int v[2] = {7, 8}; a.SetMultiple(3, 2, v); },
			{1, 2, 3, 7, 8}},
	};
	auto contents = [&]() { return std::vector<int>(arr.Get().begin(), arr.Get().end()); };
	const std::vector<int> original{1, 2, 3, 4, 5};
	for (const Case_t& c : cases)
	{
		g_pDataModel->PushUndo(c.m_pName, c.m_pName);
		c.m_Edit(arr);
		g_pDataModel->PopUndo();
		EXPECT_EQ(c.m_After, contents()) << c.m_pName;
		g_pDataModel->Undo();
		EXPECT_EQ(original, contents()) << c.m_pName << " undone";
		g_pDataModel->Redo();
		EXPECT_EQ(c.m_After, contents()) << c.m_pName << " redone";
		// Brings the array back to its five original entries, which the next case starts from.
		g_pDataModel->Undo();
	}
}

TEST_F(DataModelTest, ArrayRangesPastTheIntRangeAreRefusedAndChangeNothing)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("arrayranges.dmx");
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e", file));
	CDmArrayRef<int> arr(e, "v", true);
	for (int v : {1, 2, 3, 4, 5})
		arr.AddToTail(v);
	// Holds only two values, so a huge count that slipped through SetMultiple would read far past
	// its end.
	const int values[2] = {7, 8};
	constexpr int kMax = std::numeric_limits<int>::max();
	struct Range_t
	{
		int m_nIndex;
		int m_nCount;
	};
	// index + count passes the int range in each: read as a sum it would wrap below the array's count.
	const Range_t ranges[] = {{1, kMax}, {4, kMax - 2}, {5, kMax}, {kMax, 2}};
	const std::vector<int> original{1, 2, 3, 4, 5};
	auto contents = [&]() { return std::vector<int>(arr.Get().begin(), arr.Get().end()); };
	for (const Range_t& r : ranges)
	{
		CDmArrayAttributeOp<int> op(arr.GetAttribute());
		EXPECT_FALSE(op.SetMultiple(r.m_nIndex, r.m_nCount, values)) << r.m_nIndex << " " << r.m_nCount;
		EXPECT_FALSE(op.RemoveMultiple(r.m_nIndex, r.m_nCount)) << r.m_nIndex << " " << r.m_nCount;
		EXPECT_EQ(original, contents()) << r.m_nIndex << " " << r.m_nCount;
	}
	// Index 5 is a valid place to insert, just past the last entry. It is the size after
	// insertion, 5 + 2147483645, that passes the int range.
	EXPECT_FALSE(CDmArrayAttributeOp<int>(arr.GetAttribute()).InsertMultipleBefore(5, kMax - 2));
	EXPECT_EQ(original, contents());
	// The ranges that fit still work.
	EXPECT_TRUE(CDmArrayAttributeOp<int>(arr.GetAttribute()).SetMultiple(3, 2, values));
	EXPECT_TRUE(CDmArrayAttributeOp<int>(arr.GetAttribute()).RemoveMultiple(4, 1));
	EXPECT_EQ((std::vector<int>{1, 2, 3, 7}), contents());
}

namespace
{
// Element classes of other sizes than the base: one in a larger pool class, one beyond the pooled sizes.
template <size_t N>
class CPayloadElement : public CDmElement
{
public:
	// Builds the element directly, with no handle given and no file. The payload is left unset, so
	// the caller has to fill it before reading it.
	CPayloadElement(const DmElementId_t& id, const char* name)
		: CDmElement(DMELEMENT_HANDLE_INVALID, "DmElement", id, name, DMFILEID_INVALID)
	{
	}
	unsigned char m_Payload[N];
};
using CWideElement = CPayloadElement<200>;
using CHugeElement = CPayloadElement<2000>;
} // namespace

// The blocks are filled with patterns while others are being made and destroyed, and checked only
// after all 300 of each kind were handled. A block that overlapped another would by then have lost
// its name, value or payload.
TEST_F(DataModelTest, ElementsOfEverySizeKeepTheirOwnMemory)
{
	// Elements of different classes made and destroyed in turn: none may share or overlap another's block, and
	// blocks given back are reused without harm to the living.
	for (int round = 0; round < 3; ++round)
	{
		std::vector<DmElementHandle_t> plain;
		std::vector<CWideElement*> wide;
		std::vector<CHugeElement*> huge;
		for (int i = 0; i < 300; ++i)
		{
			char name[32];
			std::snprintf(name, sizeof(name), "e%d_%d", round, i);
			plain.push_back(g_pDataModel->CreateElement("DmElement", name));
			// The seed wraps at 256, so the ids repeat from i = 256 on, and the wide and huge
			// elements of one i share an id. They are reached by pointer here, so this does not
			// mix them up.
			wide.push_back(new CWideElement(MakeId(static_cast<unsigned char>(i)), name));
			huge.push_back(new CHugeElement(MakeId(static_cast<unsigned char>(i)), name));
			std::memset(wide.back()->m_Payload, i & 0xFF, sizeof(wide.back()->m_Payload));
			// The factor 7 makes the pattern differ from the wide one for most i: at 100 the wide
			// bytes are 100 and the huge ones 700 & 0xFF = 188.
			std::memset(huge.back()->m_Payload, (i * 7) & 0xFF, sizeof(huge.back()->m_Payload));
			Element(plain.back())->SetValue<int>("v", i);
			if (i % 3 == 0) // holes for the next allocations to fill
			{
				g_pDataModel->DestroyElement(plain[plain.size() - 1]);
				// Marks the entry as gone, so that the passes below neither read nor destroy it
				// again.
				plain.back() = DMELEMENT_HANDLE_INVALID;
			}
		}
		for (int i = 0; i < 300; ++i)
		{
			char name[32];
			std::snprintf(name, sizeof(name), "e%d_%d", round, i);
			if (plain[i] != DMELEMENT_HANDLE_INVALID)
			{
				ASSERT_NE(Element(plain[i]), nullptr);
				EXPECT_STREQ(Element(plain[i])->GetName(), name);
				EXPECT_EQ(Element(plain[i])->GetValue<int>("v"), i);
			}
			EXPECT_STREQ(wide[i]->GetName(), name);
			EXPECT_STREQ(huge[i]->GetName(), name);
			for (unsigned char b : wide[i]->m_Payload)
				ASSERT_EQ(b, i & 0xFF) << "wide element " << i;
			for (unsigned char b : huge[i]->m_Payload)
				ASSERT_EQ(b, (i * 7) & 0xFF) << "huge element " << i;
		}
		for (int i = 0; i < 300; ++i)
		{
			if (plain[i] != DMELEMENT_HANDLE_INVALID)
				g_pDataModel->DestroyElement(plain[i]);
			// Made with new and not through a factory, so they are given back with delete, while
			// the plain ones go by handle.
			delete wide[i];
			delete huge[i];
		}
	}
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), 0);
}

TEST_F(DataModelTest, FactoryLookupsInAnyOrderFindTheirOwnEntry)
{
	// Lookups of different names, in different letter cases, one after another: each must give the entry registered
	// under its own name (compared case-blind), never the one found by the lookup before it.
	std::vector<const char*> names;
	for (int i = g_pDataModel->GetFirstFactoryIndex(); i >= 0; i = g_pDataModel->GetNextFactoryIndex(i))
		names.push_back(g_pDataModel->GetFactoryTypeName(i));
	ASSERT_GE(names.size(), 2u);
	// Finds the answer the slow way: walks all registered names, compares them case-blind, and
	// asks for the factory by the registered spelling. A name that matches none gives null.
	auto expected = [&](const char* name) -> CDmElementFactoryHelper* {
		for (int i = g_pDataModel->GetFirstFactoryIndex(); i >= 0; i = g_pDataModel->GetNextFactoryIndex(i))
			if (Z_stricmp_fast(g_pDataModel->GetFactoryTypeName(i), name) == 0)
				return g_pDataModel->GetElementFactory(g_pDataModel->GetFactoryTypeName(i));
		return nullptr;
	};
	std::vector<std::string> queries;
	for (const char* name : names)
	{
		std::string upper = name, lower = name;
		for (char& c : upper)
			c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
		for (char& c : lower)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		// Four queries for each name: as registered, in upper case, in lower case, and with an "x"
		// added, which must not match the shorter name it begins with.
		queries.insert(queries.end(), {name, upper, lower, std::string(name) + "x"});
	}
	for (int pass = 0; pass < 2; ++pass)
		for (size_t k = 0; k < queries.size(); ++k)
		{
			// The second pass runs backward, so each query follows a different one than in the
			// first. An answer kept over from the query before would then be wrong in at least one
			// pass.
			const std::string& q = queries[pass == 0 ? k : queries.size() - 1 - k];
			EXPECT_EQ(g_pDataModel->GetElementFactory(q.c_str()), expected(q.c_str())) << q;
		}
	EXPECT_EQ(g_pDataModel->GetElementFactory("NoSuchElementType"), nullptr);
	EXPECT_NE(g_pDataModel->GetElementFactory("DmElement"), nullptr);
	EXPECT_EQ(g_pDataModel->GetElementFactory("DmElementX"), nullptr);
}
