// A helper as a tool-attribute sub-table of its owner and as a manipulator target.
#include "entityhelpertestsupport.h"

#include <plinth0/utlstringtoken.h>

#include <gtest/gtest.h>

TEST_F(EntityHelperTest, AHelperIsASubTableWithoutAttributesOfItsOwn)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	CBaseHelper* box = Attach(entity, "wirebox", {"a", "b"});
	ASSERT_NE(box, nullptr);

	// The sub-table instance is built from the owner's instance. It takes over the notify root, so
	// an edit made through the helper is announced where the owner's edits are, while type name,
	// token, object and table are the helper's own.
	HToolAttrTableInstance parent = entity->GetToolAttrTableInstance();
	const HToolAttrTableInstance sub = box->GetSubTableInstance(parent);
	EXPECT_EQ(sub.m_pNotifyRoot, parent.m_pNotifyRoot);
	EXPECT_STREQ(sub.m_pszTypeName, "CBaseHelper");
	EXPECT_EQ(sub.m_nTypeToken, CUtlStringToken("CBaseHelper").GetHashCode());
	EXPECT_EQ(sub.m_pObject, static_cast<void*>(box));
	EXPECT_EQ(sub.m_pTable, CBaseHelper::GetToolAttrTable(box));
	EXPECT_EQ(CBaseHelper::GetToolAttrTable(nullptr), nullptr);

	IBaseToolAttr* attribute = box;
	EXPECT_EQ(attribute->GetSortPriority(), -10);
	EXPECT_STREQ(attribute->GetName(), "CBaseHelper");
	CUtlVector<IBaseToolAttr*> attributes;
	// The table exists but lists nothing, so the helper appears as an empty group below its owner.
	sub.m_pTable->GetAttributes(sub, &attributes);
	EXPECT_TRUE(attributes.IsEmpty());
	EXPECT_EQ(box->GetManipulatorTarget(), nullptr);
}

TEST(HelperFaces, AHelperIsDeletedThroughItsAttributeFace)
{
	// The attribute face carries the one virtual destructor nodes delete helpers through.
	IBaseToolAttr* attribute = new CBaseHelper();
	// The live count belongs to the class, so exactly 1 also requires that no earlier test left a
	// helper behind.
	EXPECT_EQ(CBaseHelper::GetLiveCount(), 1);
	delete attribute;
	EXPECT_EQ(CBaseHelper::GetLiveCount(), 0);
}
