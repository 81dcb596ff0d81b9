// A node's stored origin, angles and scales as a load reads them: origin and angle components that are no finite
// number read as 0, scale components as 1, and the load names the node, so that no such value reaches the node's
// children; finite values load as they were stored.
#include "maptestfixture.h"
#include "mapworldfiletestsupport.h"

#include <dmserializers/dmserializers.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/matrix3x4.h>
#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace
{
class MapNodePlacementLoadTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
	}
};

bool MatrixIsFinite(const matrix3x4_t& m)
{
	for (int row = 0; row < 3; ++row)
		for (int column = 0; column < 4; ++column)
			if (!std::isfinite(m[row][column]))
				return false;
	return true;
}
} // namespace

TEST_F(MapNodePlacementLoadTest, PlacementsThatAreNoFiniteNumberReadAsZeroAndAreNamed)
{
	CMapNode* parent = Add(m_pWorld, "mover", "CMapTestNode");
	CMapNode* child = Add(parent, "rider", "CMapTestNode");
	ASSERT_TRUE(parent && child);
	parent->SetOrigin(Vector(1, 2, 3));
	parent->SetAngles(QAngle(10, 20, 30));
	child->SetOrigin(Vector(4, 5, 6));
	const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, "keyvalues2");
	const std::string origin = "\"1 2 3\"";
	const std::string angles = "\"10 20 30\"";
	ASSERT_NE(saved.find(origin), std::string::npos) << saved;
	ASSERT_NE(saved.find(angles), std::string::npos) << saved;

	struct Case_t
	{
		const char* m_pStored; // the text put in place of the stored value
		bool m_bOrigin; // in place of the origin, else of the angles
		Vector m_vRead; // origin or angles as the load reads them
	};
	const Case_t cases[] = {
		{"1 2 3", true, Vector(1, 2, 3)},
		{"10 20 30", false, Vector(10, 20, 30)},
		{"nan 2 3", true, Vector(0, 2, 3)},
		{"1 inf 3", true, Vector(1, 0, 3)},
		{"1 2 -inf", true, Vector(1, 2, 0)},
		{"1e39 -1e39 3", true, Vector(0, 0, 3)},
		{"nan 20 30", false, Vector(0, 20, 30)},
		{"10 inf -nan", false, Vector(10, 0, 0)},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pStored);
		std::string text = saved;
		const std::string& stored = c.m_bOrigin ? origin : angles;
		text.replace(text.find(stored), stored.size(), std::string("\"") + c.m_pStored + "\"");
		testsupport::CLogCapture log;
		CMapWorld* loaded = MapWorldFileTest::LoadWorld(text, true, "placement.zmap");
		ASSERT_NE(loaded, nullptr);
		CMapNode* mover = loaded->FindNodeByName("mover");
		CMapNode* rider = loaded->FindNodeByName("rider");
		ASSERT_TRUE(mover && rider);
		const Vector read = c.m_bOrigin ? mover->GetOriginValue() : Vector(mover->GetAnglesValue()[0],
			mover->GetAnglesValue()[1], mover->GetAnglesValue()[2]);
		EXPECT_EQ(read.x, c.m_vRead.x);
		EXPECT_EQ(read.y, c.m_vRead.y);
		EXPECT_EQ(read.z, c.m_vRead.z);
		// The other placement and the child's own load as stored.
		if (c.m_bOrigin)
		{
			EXPECT_EQ(mover->GetAnglesValue()[1], 20.0f);
		}
		else
		{
			EXPECT_EQ(mover->GetOriginValue().y, 2.0f);
		}
		EXPECT_EQ(rider->GetOriginValue().x, 4.0f);
		matrix3x4_t placed;
		mover->GetLocalMatrix(placed);
		EXPECT_TRUE(MatrixIsFinite(placed));
		const bool damaged = std::string(c.m_pStored) != "1 2 3" && std::string(c.m_pStored) != "10 20 30";
		const std::string named = std::string("Node \"mover\" (CMapTestNode): \"") + (c.m_bOrigin ? "origin" : "angles") +
								  "\" ";
		EXPECT_EQ(log.Contains(named), damaged) << log.All();
		EXPECT_EQ(log.Contains("is no finite number"), damaged) << log.All();
		loaded->DestroyElementTree();
	}
}

TEST_F(MapNodePlacementLoadTest, ScalesThatAreNoFiniteNumberReadAsOneAndAreNamed)
{
	// The scale multiplies the axes of the local matrix that places the children; a finite one loads bit for bit.
	CMapNode* parent = Add(m_pWorld, "mover", "CMapTestNode");
	CMapNode* child = Add(parent, "rider", "CMapTestNode");
	ASSERT_TRUE(parent && child);
	parent->SetScales(Vector(2, 3, 4));
	child->SetOrigin(Vector(4, 5, 6));
	const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, "keyvalues2");
	const std::string scales = "\"2 3 4\"";
	ASSERT_NE(saved.find(scales), std::string::npos) << saved;

	const float tiny = std::numeric_limits<float>::denorm_min();
	struct Case_t
	{
		const char* m_pStored; // the text put in place of the stored scales
		Vector m_vRead; // the scales as the load reads them
		bool m_bNamed;
	};
	const Case_t cases[] = {
		{"2 3 4", Vector(2, 3, 4), false},
		{"0.1 -2.5 3e38", Vector(0.1f, -2.5f, 3e38f), false},
		{"1e-45 0 -0", Vector(tiny, 0.0f, -0.0f), false},
		{"nan 3 4", Vector(1, 3, 4), true},
		{"2 inf 4", Vector(2, 1, 4), true},
		{"2 3 -inf", Vector(2, 3, 1), true},
		{"1e39 -1e39 -nan", Vector(1, 1, 1), true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pStored);
		std::string text = saved;
		text.replace(text.find(scales), scales.size(), std::string("\"") + c.m_pStored + "\"");
		testsupport::CLogCapture log;
		CMapWorld* loaded = MapWorldFileTest::LoadWorld(text, true, "scales.zmap");
		ASSERT_NE(loaded, nullptr);
		CMapNode* mover = loaded->FindNodeByName("mover");
		CMapNode* rider = loaded->FindNodeByName("rider");
		ASSERT_TRUE(mover && rider);
		const Vector read = mover->GetScalesValue();
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_EQ(std::bit_cast<uint32>(read[k]), std::bit_cast<uint32>(c.m_vRead[k])) << k << " " << read[k];
		}
		EXPECT_EQ(rider->GetOriginValue().x, 4.0f);
		matrix3x4_t placed;
		mover->GetLocalMatrixScaled(placed);
		EXPECT_TRUE(MatrixIsFinite(placed));
		EXPECT_EQ(log.Contains("Node \"mover\" (CMapTestNode): \"scales\" "), c.m_bNamed) << log.All();
		EXPECT_EQ(log.Contains("is no finite number"), c.m_bNamed) << log.All();
		loaded->DestroyElementTree();
	}
}
