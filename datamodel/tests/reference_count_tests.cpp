// An element handle's reference counts of each kind, past the point where a count no longer fits its handle block's
// own field: the handle stays referenced exactly until its last reference of any kind goes, wherever its block is.
#include "dmtestfixture.h"

#include <initializer_list>

namespace
{
DmElementId_t MakeId(int seed)
{
	DmElementId_t id;
	for (int i = 0; i < 16; ++i)
		id.m_Value[i] = static_cast<unsigned char>(seed * 31 + i);
	return id;
}

// Whether the handle is still referenced: a mode-2 delete of its element keeps the handle reserved for its id then,
// and frees it otherwise. The element comes back under the same handle when it was kept.
bool DeleteKeepsHandle(DmElementHandle_t handle, const DmElementId_t& id)
{
	g_pDataModel->DeleteElement(handle, 2);
	const bool bKept = g_pDataModel->FindOrCreateElementHandle(id) == handle;
	if (bKept)
	{
		EXPECT_EQ(handle, g_pDataModel->CreateElement("DmElement", "back", DMFILEID_INVALID, &id));
	}
	return bKept;
}

void AddReferences(DmElementHandle_t handle, int kind, int count)
{
	for (int i = 0; i < count; ++i)
		AddElementReference(handle, kind);
}

void RemoveReferences(DmElementHandle_t handle, int kind, int count)
{
	for (int i = 0; i < count; ++i)
		RemoveElementReference(handle, kind);
}
} // namespace

TEST_F(DataModelTest, ReferenceCountsOfEveryKindHoldTheHandleUntilTheirLastReferenceGoes)
{
	int nextId = 1;
	for (const int kind : {DM_REFERENCE_WEAK, DM_REFERENCE_STRONG, DM_REFERENCE_UNDO})
	{
		// Below, at and past the count a block's own field can hold.
		for (const int count : {1, 2, 1022, 1023, 1024, 2500})
		{
			SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << count << " references");
			const DmElementId_t id = MakeId(nextId++);
			const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "held", DMFILEID_INVALID, &id);
			AddReferences(h, kind, count);
			EXPECT_EQ(uint32(count), g_pDataModel->GetReferenceCount(h, kind));
			RemoveReferences(h, kind, count - 1);
			EXPECT_EQ(1u, g_pDataModel->GetReferenceCount(h, kind));
			// One reference left: held, through the delete and the element's return into the kept block.
			ASSERT_TRUE(DeleteKeepsHandle(h, id));
			RemoveReferences(h, kind, 1);
			EXPECT_FALSE(DeleteKeepsHandle(h, id));
			// A removal past zero is ignored: the count does not wrap to a large one.
			const DmElementId_t other = MakeId(nextId++);
			const DmElementHandle_t h2 = g_pDataModel->CreateElement("DmElement", "other", DMFILEID_INVALID, &other);
			AddReferences(h2, kind, count);
			RemoveReferences(h2, kind, count + 5);
			EXPECT_EQ(0u, g_pDataModel->GetReferenceCount(h2, kind));
			EXPECT_FALSE(DeleteKeepsHandle(h2, other));
		}
	}
}

TEST_F(DataModelTest, LargeCountsOfOneKindLeaveTheOtherKindsCounted)
{
	const DmElementId_t id = MakeId(7);
	const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "held", DMFILEID_INVALID, &id);
	AddReferences(h, DM_REFERENCE_STRONG, 3);
	AddReferences(h, DM_REFERENCE_WEAK, 1500);
	AddReferences(h, DM_REFERENCE_UNDO, 2);
	EXPECT_EQ(1500u, g_pDataModel->GetReferenceCount(h, DM_REFERENCE_WEAK));
	EXPECT_EQ(3u, g_pDataModel->GetReferenceCount(h, DM_REFERENCE_STRONG));
	EXPECT_EQ(2u, g_pDataModel->GetReferenceCount(h, DM_REFERENCE_UNDO));
	// Back below the field's limit: every count comes back as it was.
	RemoveReferences(h, DM_REFERENCE_WEAK, 1500);
	EXPECT_EQ(0u, g_pDataModel->GetReferenceCount(h, DM_REFERENCE_WEAK));
	EXPECT_EQ(3u, g_pDataModel->GetReferenceCount(h, DM_REFERENCE_STRONG));
	EXPECT_EQ(2u, g_pDataModel->GetReferenceCount(h, DM_REFERENCE_UNDO));
	RemoveReferences(h, DM_REFERENCE_UNDO, 2);
	RemoveReferences(h, DM_REFERENCE_STRONG, 2);
	ASSERT_TRUE(DeleteKeepsHandle(h, id)) << "one strong reference is left";
	RemoveReferences(h, DM_REFERENCE_STRONG, 1);
	EXPECT_FALSE(DeleteKeepsHandle(h, id));
}

TEST_F(DataModelTest, LargeCountsOfAReservedHandleGoWithItToTheElementThatTakesItsId)
{
	const DmElementId_t idA = MakeId(1), idReserved = MakeId(2);
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a", DMFILEID_INVALID, &idA);
	const DmElementHandle_t reserved = g_pDataModel->FindOrCreateElementHandle(idReserved);
	AddReferences(reserved, DM_REFERENCE_WEAK, 1100);
	// The element's own handle has large counts too: they are dropped with that handle, and the moved element has the
	// reserved handle's.
	AddReferences(a, DM_REFERENCE_WEAK, 1100);
	ASSERT_EQ(reserved, g_pDataModel->ChangeElementId(a, idA, idReserved));
	EXPECT_EQ(1100u, g_pDataModel->GetReferenceCount(reserved, DM_REFERENCE_WEAK));
	EXPECT_EQ(0u, g_pDataModel->GetReferenceCount(a, DM_REFERENCE_WEAK)) << "the old handle is freed";
	RemoveReferences(reserved, DM_REFERENCE_WEAK, 1099);
	ASSERT_TRUE(DeleteKeepsHandle(reserved, idReserved));
	RemoveReferences(reserved, DM_REFERENCE_WEAK, 1);
	EXPECT_FALSE(DeleteKeepsHandle(reserved, idReserved));
}
