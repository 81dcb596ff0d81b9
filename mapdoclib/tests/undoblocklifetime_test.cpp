// A grid destroyed while its document's history still holds the step that resized it: the step named the grid's
// layer list (inside the grid) as the parent of each layer it recorded. The list's end drops it from the step, so the
// document's close lets the step go without touching the freed list.
#include "orragridtestsupport.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/maprootelement.h>

#include <vector>

namespace
{
class UndoBlockLifetimeTest : public OrraGridTest
{
protected:
	void TearDown() override
	{
		SetActiveHistory(nullptr);
		OrraGridTest::TearDown();
	}
};

TEST_F(UndoBlockLifetimeTest, AGridDestroyedWhileAStepNamesItsLayerListLeavesTheStepWithoutIt)
{
	CMapOrraTileGrid* grid = AddOrraGrid(4, 4);
	ASSERT_NE(grid, nullptr);
	ASSERT_GT(grid->GetLayers().Count(), 0) << "the sets' map gives the grid its default layer";
	CHistory* history = m_pDoc->GetRootElement()->GetPrimaryHistory();
	ASSERT_NE(history, nullptr);
	SetActiveHistory(history);
	history->SetEnabled(true);
	ASSERT_TRUE(history->BeginGroup("resize"));
	grid->Resize(8, 8);
	SetActiveHistory(nullptr);

	const CUndoGroup* group = history->GetGroup(history->GetGroupCount() - 1);
	std::vector<int> layerRecords;
	for (int i = 0; i < group->GetRecordCount(); ++i)
	{
		if (group->GetRecord(i).m_pParent)
			layerRecords.push_back(i);
	}
	ASSERT_FALSE(layerRecords.empty()) << "each layer is recorded under its list";

	// Nothing records the removal: the grid goes at once, its layer list with it.
	const DmElementHandle_t handle = grid->GetHandle();
	m_pDoc->RemoveObject(grid, 0);
	g_pDataModel->DestroyElement(handle);
	ASSERT_EQ(g_pDataModel->GetElement(handle), nullptr);

	bool dropped = true;
	for (int i : layerRecords)
	{
		if (group->GetRecord(i).m_pParent != nullptr)
			dropped = false;
	}
	EXPECT_TRUE(dropped) << "the step still names the freed layer list";
	if (!dropped)
	{
		// Letting the step go would touch the freed list: its records are freed without their references.
		const_cast<CUndoGroup*>(group)->m_bRelease = false;
	}
}
} // namespace
