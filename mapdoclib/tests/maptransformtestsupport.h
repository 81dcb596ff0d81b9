// Transform, locator, box and cordon node tests: a document fixture with placement helpers and a transform node
// whose scale mode, per-descendant modes and posted updates the test controls and reads.
#pragma once

#include "mapdoctestsupport.h"
#include "modelhelpertestsupport.h"

#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/transform/maptransform.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A transform node with a chosen scale mode; descendants named in m_ChildModes get that mode, the others 1.
class CTestTransform : public CMapTransform
{
	DECLARE_MAP_CLASS(CTestTransform, CMapTransform)

	int32 GetScaleMode() const override { return m_nScaleMode; }
	bool ShouldTransformChildren() const override { return m_bCarryChildren; }
	int32 GetChildTransformMode(const CMapNode* descendant) const override
	{
		const auto it = m_ChildModes.find(descendant->GetName());
		return it == m_ChildModes.end() ? MAP_CHILD_TRANSFORM_FULL : it->second;
	}
	void PostUpdate(int32 notifyType) override
	{
		m_PostedUpdates.push_back(notifyType);
		CMapTransform::PostUpdate(notifyType);
	}

	int32 m_nScaleMode = 2;
	bool m_bCarryChildren = true;
	std::map<std::string, int32> m_ChildModes;
	std::vector<int32> m_PostedUpdates;
};

class MapTransformTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	template <class T = CMapNode>
	T* Add(const char* type, const char* name, const Vector& origin, CMapNode* parent = nullptr)
	{
		CMapNode* node = MakeNode(type, name);
		m_pDoc->AddObject(node, parent);
		node->CMapPoint::SetOrigin(origin);
		return static_cast<T*>(node);
	}
	CTestTransform* AddTransform(const char* name, const Vector& origin, CMapNode* parent = nullptr)
	{
		CTestTransform* node = Add<CTestTransform>("CTestTransform", name, origin, parent);
		node->m_PostedUpdates.clear();
		return node;
	}
};

// A document whose resource system serves the helper models a test adds.
class MapTransformModelTest : public MapTransformTest
{
protected:
	void SetUp() override
	{
		MapTransformTest::SetUp();
		SetToolResourceSystem(&m_Resources);
	}
	void TearDown() override
	{
		// The nodes go first: their model instances hold references into the resource table.
		m_pDoc.reset();
		SetToolResourceSystem(nullptr);
		MapTransformTest::TearDown();
	}
	CModelAccess* AddModel(const char* name, const Vector& mins, const Vector& maxs)
	{
		m_Models.push_back(MakeModel(name, {{3}}, mins, maxs));
		m_Resources.Add(name, m_Models.back().get());
		return m_Models.back().get();
	}
	int CountLookups(const std::string& line) const
	{
		int count = 0;
		for (const std::string& entry : m_Resources.m_Lookups)
			count += entry == line ? 1 : 0;
		return count;
	}

	CTestToolResources m_Resources;
	std::vector<std::unique_ptr<CModelAccess>> m_Models;
};

// A parameterised case's name made of letters, digits and underscores.
inline std::string TestCaseName(const char* text)
{
	std::string name = text;
	for (char& ch : name)
		ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
	return name;
}

// Tool operations in the identity frame.
inline TransformOperation_t RotationOperation(const Vector& axis, float degrees, const Vector& pivot,
	uint32 extraFlags = 0)
{
	TransformOperation_t operation;
	operation.m_nFlags = TRANSFORM_OPERATION_ROTATE | extraFlags;
	SetIdentityMatrix3x4(operation.m_PivotFrame);
	operation.m_vAxis = axis;
	operation.m_flAngle = degrees;
	operation.m_vPivot = pivot;
	return operation;
}

inline TransformOperation_t ScaleOperation(const Vector& scale, uint32 extraFlags = 0)
{
	TransformOperation_t operation;
	operation.m_nFlags = TRANSFORM_OPERATION_SCALE | extraFlags;
	SetIdentityMatrix3x4(operation.m_PivotFrame);
	operation.m_vScale = scale;
	return operation;
}

inline void ExpectVectorNear(const Vector& actual, const Vector& expected, float tolerance = 1e-3f)
{
	EXPECT_NEAR(actual.x, expected.x, tolerance);
	EXPECT_NEAR(actual.y, expected.y, tolerance);
	EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectAnglesNear(const QAngle& actual, const QAngle& expected, float tolerance = 1e-2f)
{
	EXPECT_NEAR(actual.x, expected.x, tolerance);
	EXPECT_NEAR(actual.y, expected.y, tolerance);
	EXPECT_NEAR(actual.z, expected.z, tolerance);
}
