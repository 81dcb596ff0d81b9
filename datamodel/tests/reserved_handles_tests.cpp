// Handles kept for referred-to elements of an unloaded file: each is found again by its id and by its handle, in
// whatever order elements come back and references go, with many handles kept at once.
#include "dmtestfixture.h"

namespace
{
struct ReservedHandlesFixture_t
{
	DmFileHandle_t m_Targets = DMFILEID_INVALID;
	DmFileHandle_t m_Holders = DMFILEID_INVALID;
	std::vector<DmElementHandle_t> m_TargetHandles;
	std::vector<DmElementId_t> m_TargetIds;
	std::vector<DmElementHandle_t> m_HolderHandles;
};

ReservedHandlesFixture_t MakeReservedHandlesFixture(int count)
{
	ReservedHandlesFixture_t f;
	f.m_Targets = g_pDataModel->FindOrCreateFileId("/tmp/reserved_targets.dmx");
	f.m_Holders = g_pDataModel->FindOrCreateFileId("/tmp/reserved_holders.dmx");
	for (int i = 0; i < count; ++i)
	{
		const DmElementHandle_t hTarget =
			g_pDataModel->CreateElement("DmElement", ("t" + std::to_string(i)).c_str(), f.m_Targets);
		f.m_TargetHandles.push_back(hTarget);
		f.m_TargetIds.push_back(g_pDataModel->GetElement(hTarget)->GetId());
		const DmElementHandle_t hHolder =
			g_pDataModel->CreateElement("DmElement", ("h" + std::to_string(i)).c_str(), f.m_Holders);
		f.m_HolderHandles.push_back(hHolder);
		g_pDataModel->GetElement(hHolder)->SetValue<DmElementHandle_t>("target", hTarget);
	}
	return f;
}

int ReservedHandlesReferrerCount(DmElementHandle_t h)
{
	int n = 0;
	for (const DmAttributeReference_t* p = g_pDataModel->FirstAttributeReference(h); p;
		 p = g_pDataModel->NextAttributeReference(p))
		++n;
	return n;
}
} // namespace

TEST_F(DataModelTest, ElementsOfAnUnloadedFileComeBackUnderTheirHandlesInAnyOrder)
{
	constexpr int kCount = 300;
	ReservedHandlesFixture_t f = MakeReservedHandlesFixture(kCount);
	g_pDataModel->UnloadFile(f.m_Targets);
	ASSERT_EQ(g_pDataModel->GetReservedHandleCount(), kCount);
	// Every kept handle still lists its referrer, and the id finds the handle.
	for (int i = 0; i < kCount; ++i)
	{
		EXPECT_EQ(g_pDataModel->GetElement(f.m_TargetHandles[size_t(i)]), nullptr);
		EXPECT_EQ(ReservedHandlesReferrerCount(f.m_TargetHandles[size_t(i)]), 1) << i;
		EXPECT_EQ(g_pDataModel->FindOrCreateElementHandle(f.m_TargetIds[size_t(i)]), f.m_TargetHandles[size_t(i)]) << i;
	}
	// A third come back, in a scattered order (each return takes an entry out, moving another into its place), while
	// handles for ids never seen are kept too (they take the places freed).
	std::vector<bool> back(kCount, false);
	std::vector<std::pair<DmElementId_t, DmElementHandle_t>> unseen;
	for (int k = 0; k < kCount / 3; ++k)
	{
		const int i = (k * 97) % kCount;
		back[size_t(i)] = true;
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "again", f.m_Targets, &f.m_TargetIds[size_t(i)]);
		ASSERT_EQ(h, f.m_TargetHandles[size_t(i)]) << i;
		EXPECT_EQ(ReservedHandlesReferrerCount(h), 1) << i;
		for (int u = 0; u < 2; ++u)
		{
			DmElementId_t id;
			for (int b = 0; b < 16; ++b)
				id.m_Value[b] = static_cast<unsigned char>((k * 2 + u) * 31 + b * 7 + 1);
			unseen.emplace_back(id, g_pDataModel->FindOrCreateElementHandle(id));
		}
	}
	const int nUnseen = int(unseen.size());
	EXPECT_EQ(g_pDataModel->GetReservedHandleCount(), kCount - kCount / 3 + nUnseen);
	for (int i = 0; i < kCount; ++i)
	{
		if (!back[size_t(i)])
		{
			EXPECT_EQ(g_pDataModel->FindOrCreateElementHandle(f.m_TargetIds[size_t(i)]), f.m_TargetHandles[size_t(i)]) << i;
			EXPECT_EQ(ReservedHandlesReferrerCount(f.m_TargetHandles[size_t(i)]), 1) << i;
		}
	}
	for (const auto& [id, h] : unseen)
		EXPECT_EQ(g_pDataModel->FindOrCreateElementHandle(id), h);
	// The holders go: the references to the handles still kept leave their lists, found by handle.
	g_pDataModel->UnloadFile(f.m_Holders);
	for (int i = 0; i < kCount; ++i)
	{
		EXPECT_EQ(ReservedHandlesReferrerCount(f.m_TargetHandles[size_t(i)]), 0) << i;
		if (!back[size_t(i)])
		{
			EXPECT_EQ(g_pDataModel->FindOrCreateElementHandle(f.m_TargetIds[size_t(i)]), f.m_TargetHandles[size_t(i)]) << i;
		}
	}
	// The rest come back, last first, under their handles.
	for (int i = kCount - 1; i >= 0; --i)
	{
		if (back[size_t(i)])
			continue;
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "again", f.m_Targets, &f.m_TargetIds[size_t(i)]);
		ASSERT_EQ(h, f.m_TargetHandles[size_t(i)]) << i;
		EXPECT_EQ(g_pDataModel->GetElement(h)->GetFileId(), f.m_Targets);
	}
	EXPECT_EQ(g_pDataModel->GetReservedHandleCount(), nUnseen);
	EXPECT_EQ(g_pDataModel->GetFileElementCount(f.m_Targets), kCount);
	for (const auto& [id, h] : unseen)
		EXPECT_EQ(g_pDataModel->FindOrCreateElementHandle(id), h);
}

TEST_F(DataModelTest, ReservedHandleTakenOverByAChangedIdLeavesTheOthersFound)
{
	// An element whose id changes to a reserved one moves onto that handle; the other kept handles stay found.
	constexpr int kCount = 40;
	ReservedHandlesFixture_t f = MakeReservedHandlesFixture(kCount);
	g_pDataModel->UnloadFile(f.m_Targets);
	const DmElementHandle_t hFresh = g_pDataModel->CreateElement("DmElement", "fresh", f.m_Targets);
	const DmElementId_t freshId = g_pDataModel->GetElement(hFresh)->GetId();
	const DmElementHandle_t hMoved = g_pDataModel->ChangeElementId(hFresh, freshId, f.m_TargetIds[7]);
	ASSERT_EQ(hMoved, f.m_TargetHandles[7]);
	EXPECT_STREQ(g_pDataModel->GetElement(hMoved)->GetName(), "fresh");
	EXPECT_EQ(ReservedHandlesReferrerCount(hMoved), 1);
	EXPECT_EQ(g_pDataModel->GetReservedHandleCount(), kCount - 1);
	for (int i = 0; i < kCount; ++i)
	{
		if (i == 7)
			continue;
		EXPECT_EQ(ReservedHandlesReferrerCount(f.m_TargetHandles[size_t(i)]), 1) << i;
		EXPECT_EQ(g_pDataModel->FindOrCreateElementHandle(f.m_TargetIds[size_t(i)]), f.m_TargetHandles[size_t(i)]) << i;
	}
}
