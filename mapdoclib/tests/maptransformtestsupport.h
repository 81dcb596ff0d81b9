// Transform, locator, box and cordon node tests: a document fixture with placement helpers and a transform node
// whose scale mode, per-descendant modes and posted updates the test controls and reads.
#pragma once

#include "mapdoctestsupport.h"

#include <mapdoclib/transform/maptransform.h>

#include <gtest/gtest.h>

#include <map>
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
