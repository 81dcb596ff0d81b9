// Tool model instance tests: the instance test model served by the test resource system, the tools' mesh system
// (for triangle data) and the test materials, and physics data answered by a test physics system.
#pragma once

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/poseconstraintset.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>
#include <toolrenderutils/toolservices.h>

#include <modeltestsupport/testinstancemodel.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodelinstance.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>
#include <modeltestsupport/testtriangles.h>
#include <modeltestsupport/transformchecks.h>

#include <gtest/gtest.h>

// Physics data as the test physics system describes it: a part count, whether it has a softbody, a constraint set.
struct ToolModelTestPhysicsData_t
{
	int32 m_nParts = 0;
	bool m_bSoftbody = false;
	const CPoseConstraintSet* m_pConstraints = nullptr;
};

class CToolModelTestPhysics final : public IModelPhysicsReferences
{
public:
	static const ToolModelTestPhysicsData_t* Of(const PhysicsModelData_t* data)
	{
		return reinterpret_cast<const ToolModelTestPhysicsData_t*>(data);
	}
	static const PhysicsModelData_t* Data(const ToolModelTestPhysicsData_t& data)
	{
		return reinterpret_cast<const PhysicsModelData_t*>(&data);
	}
	void AddRef(const PhysicsModelData_t*) override { ++m_nRefs; }
	void Release(const PhysicsModelData_t*) override { --m_nRefs; }
	int32 GetPartCount(const PhysicsModelData_t* data) override { return Of(data)->m_nParts; }
	// A softbody's description is the data itself.
	const void* GetSoftbodyDescription(const PhysicsModelData_t* data) override
	{
		return Of(data)->m_bSoftbody ? data : nullptr;
	}
	const CPoseConstraintSet* GetPoseConstraints(const PhysicsModelData_t* data) override
	{
		return Of(data)->m_pConstraints;
	}

	int m_nRefs = 0;
};

class ToolModelInstanceTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		SetToolResourceSystem(&m_Resources);
		SetModelPhysicsReferences(&m_Physics);
		m_Model = modeltest::MakeInstanceTestModel(m_Materials);
		m_hModel = m_Resources.Add("models/instance_test.zmdl", m_Model.m_pModel.get(), true);
	}
	void TearDown() override
	{
		m_Model.m_pModel->m_pPhysicsData = nullptr;
		SetModelPhysicsReferences(nullptr);
		SetToolResourceSystem(nullptr);
	}
	CModel& Model() { return *m_Model.m_pModel; }
	int32 Bone(const char* name) { return Model().LookupBone(name); }

	modeltest::CScopedToolMeshSystem m_MeshSystem;
	modeltest::CTestMaterials m_Materials;
	CTestToolResources m_Resources;
	CToolModelTestPhysics m_Physics;
	modeltest::InstanceTestModel_t m_Model;
	ToolResource_t* m_hModel = nullptr;
};
