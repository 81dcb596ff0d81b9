// The per-thread face list of an edit's close: each taker starts from an empty list, and a list taken while another
// is held is a different one, so a close inside a close never reads or clears the outer close's faces.
#include "meshes/editfacelist.h"

#include <gtest/gtest.h>

namespace
{
FaceHandle_t Face(uint32 nHandle)
{
	FaceHandle_t h;
	h.m_nHandle = nHandle;
	return h;
}
} // namespace

TEST(EditFaceList, NestedTakersHaveTheirOwnListsAndEveryTakerStartsEmpty)
{
	{
		CEditFaceList outer;
		EXPECT_EQ(outer.Get().Count(), 0);
		outer.Get().AddToTail(Face(1));
		outer.Get().AddToTail(Face(2));
		{
			CEditFaceList inner;
			EXPECT_NE(&inner.Get(), &outer.Get());
			EXPECT_EQ(inner.Get().Count(), 0);
			inner.Get().AddToTail(Face(3));
			{
				CEditFaceList innermost;
				EXPECT_NE(&innermost.Get(), &inner.Get());
				EXPECT_NE(&innermost.Get(), &outer.Get());
				EXPECT_EQ(innermost.Get().Count(), 0);
			}
			EXPECT_EQ(inner.Get().Count(), 1);
		}
		// The inner lists went without touching the outer one.
		ASSERT_EQ(outer.Get().Count(), 2);
		EXPECT_EQ(outer.Get()[0].m_nHandle, 1u);
		EXPECT_EQ(outer.Get()[1].m_nHandle, 2u);
	}
	// The thread's list comes back empty, also after an edit of many faces.
	{
		CEditFaceList again;
		EXPECT_EQ(again.Get().Count(), 0);
		for (uint32 i = 0; i < 1000; ++i)
			again.Get().AddToTail(Face(i));
	}
	CEditFaceList last;
	EXPECT_EQ(last.Get().Count(), 0);
}
