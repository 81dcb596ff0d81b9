// The limits of what a model can hold: where each render mesh's remapping table starts is a uint16, and an
// attachment is addressed by a one-based byte handle. A build record past them loses the render meshes or the
// attachments that cannot be addressed, with a warning naming the model, and never hands one mesh another's data.
#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>

#include <logtestsupport/logcapture.h>
#include <modeltestsupport/testmodels.h>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using modeltest::RenderMeshRef_t;

struct RemapLimitCase_t
{
	const char* m_pWhat;
	std::vector<int32> m_TableSizes;
	int32 m_nKeptMeshes;
};

void PrintTo(const RemapLimitCase_t& test, std::ostream* out)
{
	*out << test.m_pWhat;
}

class MeshRemapLimit : public ::testing::TestWithParam<RemapLimitCase_t>
{
};

// Each mesh's table is filled with its own index + 1, so a mesh that reads another's table shows it.
TEST_P(MeshRemapLimit, MeshesWhoseTablesStartPastTheLastUint16AreLeftOutWithAWarning)
{
	const RemapLimitCase_t& test = GetParam();
	std::vector<std::unique_ptr<RenderMeshRef_t>> meshes;
	CModelBuilder record;
	for (size_t i = 0; i < test.m_TableSizes.size(); ++i)
	{
		meshes.push_back(std::make_unique<RenderMeshRef_t>("part"));
		MeshAttachment_t& attachment = (*meshes.back())->m_Attachments[(*meshes.back())->m_Attachments.AddToTail()];
		attachment.m_Name = ("socket" + std::to_string(i)).c_str();
		record.AddRenderMesh(meshes.back()->Get(), ~0ull, 255);
	}
	record.FinalizeSkeleton();
	record.m_MeshRemapTables.SetCount(int32(test.m_TableSizes.size()));
	for (size_t i = 0; i < test.m_TableSizes.size(); ++i)
	{
		CUtlVector<int16>& table = record.m_MeshRemapTables[int32(i)];
		table.SetCount(test.m_TableSizes[i]);
		for (int16& entry : table)
			entry = int16(i + 1);
	}

	testsupport::CLogCapture log;
	std::unique_ptr<CModel> model(CreateModelFromBuildRecord("models/heap.zmdl", record));
	ASSERT_NE(model, nullptr) << test.m_pWhat;
	ASSERT_EQ(model->GetRenderMeshCount(), test.m_nKeptMeshes) << test.m_pWhat;
	EXPECT_EQ(model->m_RenderMeshGroupMasks.Count(), test.m_nKeptMeshes) << test.m_pWhat;
	EXPECT_EQ(model->m_RenderMeshLodMasks.Count(), test.m_nKeptMeshes) << test.m_pWhat;
	EXPECT_EQ(model->m_Skeleton.m_MeshRemapStarts.Count(), test.m_nKeptMeshes) << test.m_pWhat;
	for (int32 i = 0; i < test.m_nKeptMeshes; ++i)
	{
		EXPECT_EQ(model->GetEntry(i), meshes[size_t(i)]->Get()) << test.m_pWhat;
		if (test.m_TableSizes[size_t(i)] > 0)
		{
			EXPECT_EQ(model->GetBoneRun(i)[0], i + 1) << test.m_pWhat << ": mesh " << i << " reads its own table";
		}
	}
	// The attachments of a mesh left out are not the model's either.
	EXPECT_EQ(model->GetAttachmentCount(), test.m_nKeptMeshes) << test.m_pWhat;
	const bool dropped = test.m_nKeptMeshes < int32(test.m_TableSizes.size());
	EXPECT_EQ(log.Has("models/heap.zmdl"), dropped) << test.m_pWhat << ": " << log.All();
	if (dropped)
	{
		const std::string count = "the last " + std::to_string(test.m_TableSizes.size() - size_t(test.m_nKeptMeshes));
		EXPECT_TRUE(log.Contains(count)) << log.All();
	}
}

INSTANTIATE_TEST_SUITE_P(Tables, MeshRemapLimit,
	::testing::Values(RemapLimitCase_t{"small tables", {3, 0, 5}, 3},
		RemapLimitCase_t{"the last start is the last uint16", {65535, 1, 0}, 2},
		RemapLimitCase_t{"the last mesh's table may run past it", {10, 65525, 70000}, 3},
		RemapLimitCase_t{"one start past it", {65536, 1}, 1},
		RemapLimitCase_t{"starts past it lose every later mesh", {40000, 40000, 2, 0, 1}, 2}));

TEST(ModelAttachmentLimit, AttachmentsPastTheLastByteHandleAreLeftOutWithAWarning)
{
	RenderMeshRef_t first("first");
	RenderMeshRef_t second("second");
	for (int32 i = 0; i < 200; ++i)
		first->m_Attachments[first->m_Attachments.AddToTail()].m_Name = ("a" + std::to_string(i)).c_str();
	// The second mesh repeats ten of the first's names (the first of a name wins) and adds 100 of its own.
	for (int32 i = 190; i < 300; ++i)
		second->m_Attachments[second->m_Attachments.AddToTail()].m_Name = ("a" + std::to_string(i)).c_str();
	CModelBuilder record;
	record.AddRenderMesh(first.Get(), ~0ull, 255);
	record.AddRenderMesh(second.Get(), ~0ull, 255);
	record.FinalizeSkeleton();

	testsupport::CLogCapture log;
	std::unique_ptr<CModel> model(CreateModelFromBuildRecord("models/crowd.zmdl", record));
	ASSERT_EQ(model->GetAttachmentCount(), 255);
	for (int32 i = 0; i < 255; ++i)
	{
		AttachmentHandle_t handle = 0;
		model->LookupAttachmentByToken(handle, CUtlStringToken(("a" + std::to_string(i)).c_str()));
		ASSERT_EQ(handle, i + 1) << "attachment a" << i;
		EXPECT_STREQ(model->GetAttachmentName(handle), ("a" + std::to_string(i)).c_str());
		EXPECT_EQ(model->m_Attachments[i].m_nOutputSlot, i) << "each attachment has its own slot";
	}
	for (int32 i = 255; i < 300; ++i)
	{
		AttachmentHandle_t handle = 0;
		model->LookupAttachmentByToken(handle, CUtlStringToken(("a" + std::to_string(i)).c_str()));
		EXPECT_EQ(handle, 0) << "attachment a" << i << " has no handle left";
	}
	EXPECT_TRUE(log.Has("models/crowd.zmdl")) << log.All();
	EXPECT_TRUE(log.Has("45 are left out")) << log.All();
}

TEST(ModelAttachmentLimit, AModelOfExactly255AttachmentsKeepsThemAllWithoutAWarning)
{
	RenderMeshRef_t mesh("mesh");
	for (int32 i = 0; i < 255; ++i)
		mesh->m_Attachments[mesh->m_Attachments.AddToTail()].m_Name = ("a" + std::to_string(i)).c_str();
	CModelBuilder record;
	record.AddRenderMesh(mesh.Get(), ~0ull, 255);
	record.FinalizeSkeleton();
	testsupport::CLogCapture log;
	std::unique_ptr<CModel> model(CreateModelFromBuildRecord("models/full.zmdl", record));
	EXPECT_EQ(model->GetAttachmentCount(), 255);
	EXPECT_EQ(model->m_Attachments[254].m_nOutputSlot, 254);
	EXPECT_FALSE(log.Has("models/full.zmdl")) << log.All();
}
} // namespace
