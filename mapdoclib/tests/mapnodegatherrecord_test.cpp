// A recorded gather walk and the overlays' shared walk: replaying the recorded leaf calls hands every node what the
// walk itself hands it, in the same order; a shared walk is joined only until it has been recorded.
#include "mapinstancetestsupport.h"

#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/overlays/staticoverlayworldgather.h>

#include <memory>
#include <vector>

namespace
{
// Keeps the leaf calls in order.
class CStepLog final : public IMapGatherRecorder
{
public:
	void RecordGatherStep(CMapNode* node, const matrix3x4_t& matrix, const void*) override
	{
		m_Nodes.push_back(node);
		m_Translations.emplace_back(matrix[0][3], matrix[1][3], matrix[2][3]);
	}
	std::vector<CMapNode*> m_Nodes;
	std::vector<Vector> m_Translations;
};

std::vector<Vector> Translations(const CTestInstanceBox* box)
{
	std::vector<Vector> out;
	for (const matrix3x4_t& m : box->m_Gathered)
		out.emplace_back(m[0][3], m[1][3], m[2][3]);
	return out;
}

void ClearGathered(const std::vector<CTestInstanceBox*>& boxes)
{
	for (CTestInstanceBox* box : boxes)
		box->m_Gathered.clear();
}
} // namespace

TEST_F(MapInstanceTest, ARecordedGatherWalkHandsEveryNodeWhatTheWalkItselfDoesInItsOrder)
{
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	CTestInstanceBox* plain = AddBox("plain", group, Vector(1, 0, 0));
	CTestInstanceBox* hidden = AddBox("hidden", group, Vector(3, 0, 0));
	CTestInstanceBox* editorOnly = AddBox("editor_only", group, Vector(6, 0, 0));
	CMapNode* target = AddNode("target", nullptr, "CMapGroup");
	CTestInstanceBox* shown = AddBox("shown", target, Vector(2, 0, 0));
	AddPlainInstance("first", target, nullptr, Vector(100, 0, 0));
	AddPlainInstance("second", target, nullptr, Vector(200, 0, 0));
	CMapNode* proxyTarget = AddNode("proxy_target", nullptr, "CMapGroup");
	CTestInstanceBox* previewed = AddBox("previewed", proxyTarget, Vector(5, 0, 0));
	auto* proxy = static_cast<CMapProxyInstance*>(MakeNode("CMapProxyInstance", "proxy"));
	proxy->SetTarget(proxyTarget);
	m_pDoc->AddObject(proxy, group);
	hidden->SetVisible(false);
	editorOnly->SetEditorOnly(true);
	const std::vector<CTestInstanceBox*> boxes{plain, hidden, editorOnly, shown, previewed};

	// Flags 0x80 leave editor-only nodes out; 0 keeps them.
	for (const int32 flags : {0, 0x80})
	{
		ClearGathered(boxes);
		matrix3x4_t identity;
		SetIdentityMatrix3x4(identity);
		m_pDoc->GetWorld()->GatherGeometryRecursive(nullptr, flags, false, identity, nullptr, nullptr, nullptr, nullptr);
		std::vector<std::vector<Vector>> direct;
		for (CTestInstanceBox* box : boxes)
			direct.push_back(Translations(box));
		ASSERT_EQ(direct[3].size(), 2u) << "the target is reached once through each instance";
		EXPECT_EQ(direct[2].empty(), flags == 0x80) << flags;

		ClearGathered(boxes);
		CStepLog log;
		RecordMapGatherWalk(m_pDoc->GetWorld(), flags, &log);
		for (CTestInstanceBox* box : boxes)
			EXPECT_TRUE(box->m_Gathered.empty()) << "recording gathers nothing itself";

		// The walk's order, node by node, is the order of the recorded steps.
		std::vector<std::vector<Vector>> replayed(boxes.size());
		for (size_t s = 0; s < log.m_Nodes.size(); ++s)
		{
			for (size_t b = 0; b < boxes.size(); ++b)
			{
				if (log.m_Nodes[s] == boxes[b])
					replayed[b].push_back(log.m_Translations[s]);
			}
		}
		EXPECT_EQ(replayed, direct) << flags;
		ASSERT_GE(log.m_Nodes.size(), 4u);
	}

	// A recording on a thread leaves the next plain walk there gathering again.
	ClearGathered(boxes);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	m_pDoc->GetWorld()->GatherGeometryRecursive(nullptr, 0, false, identity, nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(Translations(plain), std::vector<Vector>({Vector(1, 0, 0)}));
}

TEST_F(MapInstanceTest, OverlaysShareOneWorldWalkUntilItIsRecordedAndAFreshOneSeesLaterChanges)
{
	CTestInstanceBox* floor = AddBox("floor", nullptr, Vector(10, 0, 0));
	CMapNode* world = m_pDoc->GetWorld();

	std::shared_ptr<CStaticOverlayWorldGather> first = CStaticOverlayWorldGather::Join(world, 0xB1);
	std::shared_ptr<CStaticOverlayWorldGather> second = CStaticOverlayWorldGather::Join(world, 0xB1);
	std::shared_ptr<CStaticOverlayWorldGather> otherFlags = CStaticOverlayWorldGather::Join(world, 0xB6);
	EXPECT_EQ(first, second) << "jobs of one pass share the walk";
	EXPECT_NE(first, otherFlags) << "other flags walk otherwise";
	EXPECT_FALSE(first->IsRecorded());

	first->Gather(nullptr, nullptr, nullptr);
	second->Gather(nullptr, nullptr, nullptr);
	EXPECT_TRUE(first->IsRecorded());
	// The world node itself is a leaf call of the walk too.
	const int32 steps = first->GetStepCount();
	EXPECT_GE(steps, 1);
	EXPECT_EQ(Translations(floor), std::vector<Vector>({Vector(10, 0, 0), Vector(10, 0, 0)}))
		<< "every job gets the gathered geometry";

	// The tree changes after the walk was recorded: a job made now must not take the old walk.
	floor->SetOrigin(Vector(40, 0, 0));
	CTestInstanceBox* added = AddBox("added", nullptr, Vector(70, 0, 0));
	std::shared_ptr<CStaticOverlayWorldGather> later = CStaticOverlayWorldGather::Join(world, 0xB1);
	EXPECT_NE(later, first);
	floor->m_Gathered.clear();
	later->Gather(nullptr, nullptr, nullptr);
	EXPECT_EQ(Translations(floor), std::vector<Vector>({Vector(40, 0, 0)}));
	EXPECT_EQ(Translations(added), std::vector<Vector>({Vector(70, 0, 0)}));
	EXPECT_EQ(later->GetStepCount(), steps + 1);
}
