// A node's stored origin, angles, scales and bone pose as a load reads them: origin and angle components that are no
// finite number read as 0, scale components as 1, bone values as their neutral ones, and the load names the node, so
// that no such value reaches the node's children or the matrices of its bones; finite values load as they were stored.
#include "maptestfixture.h"
#include "mapworldfiletestsupport.h"

#include <dmserializers/dmserializers.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/quaternion.h>
#include <toolrenderutils/bonepose.h>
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

// A stored bone position component that is no finite number reads as 0; a rotation with such a component, or one
// that is zero in every component, reads as the identity. The load names the node and the bone, so that no such value
// reaches the matrices built from the pose; finite positions and rotations that turn load bit for bit, and what the
// next save writes is what was read.
TEST_F(MapNodePlacementLoadTest, BonePoseValuesThatAreNoNumberOrNoRotationReadAsNeutralAndAreNamed)
{
	CMapNode* posed = Add(m_pWorld, "posed", "CMapTestNode");
	ASSERT_NE(posed, nullptr);
	const char* bones[] = {"root", "tip"};
	BoneTransform_t transforms[2];
	transforms[1].m_Values[0] = 8;
	transforms[1].m_Values[6] = 1;
	transforms[1].m_Values[7] = 0;
	posed->SetBones(bones, transforms, 2);
	const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, "keyvalues2");
	const std::string position = "\"8 0 0\"";
	const std::string rotation = "\"0 0 1 0\"";
	ASSERT_NE(saved.find(position), std::string::npos) << saved;
	ASSERT_NE(saved.find(rotation), std::string::npos) << saved;

	struct Case_t
	{
		const char* m_pStored; // the text put in place of the tip's stored position or rotation
		bool m_bPosition; // in place of the position, else of the rotation
		float m_Read[4]; // the position (three) or the rotation (four) as the load reads it
		const char* m_pNamed; // what the warning says of the value, or null for none
	};
	// The file's reader scales each rotation to unit length, so the stored rotations here are those it keeps as
	// written; one so long that its squared length overflows comes out zero.
	const Case_t cases[] = {
		{"8 0 0", true, {8, 0, 0}, nullptr},
		{"-2.5 3e38 -0", true, {-2.5f, 3e38f, -0.0f}, nullptr},
		{"nan 2 3", true, {0, 2, 3}, "position nan 2 3 is no finite number"},
		{"1 inf -inf", true, {1, 0, 0}, "position 1 inf -inf is no finite number"},
		{"1e39 2 -nan", true, {0, 2, 0}, "is no finite number"},
		{"0 0 1 0", false, {0, 0, 1, 0}, nullptr},
		{"-0 0 -4 0", false, {-0.0f, 0, -1, 0}, nullptr},
		{"0 0 0 0", false, {0, 0, 0, 1}, nullptr},
		{"nan 0 0 1", false, {0, 0, 0, 1}, "is no finite number"},
		{"0.5 0.5 inf 0.5", false, {0, 0, 0, 1}, "is no finite number"},
		{"1e39 0 0 1", false, {0, 0, 0, 1}, "is no finite number"},
		{"1e20 0 0 0", false, {0, 0, 0, 1}, "rotation 0 0 0 0 is zero"},
		{"0 -3e19 0 1", false, {0, 0, 0, 1}, "is zero"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pStored);
		std::string text = saved;
		const std::string& stored = c.m_bPosition ? position : rotation;
		text.replace(text.find(stored), stored.size(), std::string("\"") + c.m_pStored + "\"");
		testsupport::CLogCapture log;
		CMapWorld* loaded = MapWorldFileTest::LoadWorld(text, true, "bones.zmap");
		ASSERT_NE(loaded, nullptr);
		CMapNode* node = loaded->FindNodeByName("posed");
		ASSERT_NE(node, nullptr);
		const CBonePose* pose = node->GetBonePose();
		ASSERT_NE(pose, nullptr);
		ASSERT_EQ(pose->GetBoneCount(), 2);
		const float* tip = pose->GetBoneTransform(1).m_Values;
		const float* read = c.m_bPosition ? tip : tip + 4;
		for (int k = 0; k < (c.m_bPosition ? 3 : 4); ++k)
		{
			EXPECT_EQ(std::bit_cast<uint32>(read[k]), std::bit_cast<uint32>(c.m_Read[k])) << k << " " << read[k];
		}
		EXPECT_EQ(tip[3], 1.0f);
		if (c.m_bPosition)
		{
			EXPECT_EQ(tip[6], 1.0f) << "the rotation beside the damaged position loads as stored";
		}
		else
		{
			EXPECT_EQ(tip[0], 8.0f) << "the position beside the damaged rotation loads as stored";
		}
		const float* root = pose->GetBoneTransform(0).m_Values;
		EXPECT_EQ(root[7], 1.0f);

		// What the readers build from the tip: a finite matrix whose axes keep their length.
		matrix3x4_t built;
		QuaternionOriginToMatrix(Quaternion(tip[4], tip[5], tip[6], tip[7]), Vector(tip[0], tip[1], tip[2]), built);
		EXPECT_TRUE(MatrixIsFinite(built));
		EXPECT_EQ(built[0][0] * built[0][0] + built[1][0] * built[1][0] + built[2][0] * built[2][0], 1.0f);

		const bool named = c.m_pNamed != nullptr;
		const std::string what = c.m_bPosition ? "position " : "rotation ";
		EXPECT_EQ(log.Contains("Node \"posed\" (CMapTestNode): bone \"tip\" " + what), named) << log.All();
		if (named)
		{
			EXPECT_TRUE(log.Contains(c.m_pNamed)) << log.All();
		}
		EXPECT_FALSE(log.Contains("bone \"root\"")) << log.All();

		// The next save writes what was read, and it reads back bit for bit without a word.
		const std::string again = MapWorldFileTest::SaveWorld(loaded, "keyvalues2");
		testsupport::CLogCapture quiet;
		CMapWorld* reloaded = MapWorldFileTest::LoadWorld(again, true, "again.zmap");
		ASSERT_NE(reloaded, nullptr);
		const CMapNode* back = reloaded->FindNodeByName("posed");
		ASSERT_TRUE(back && back->GetBonePose() && back->GetBonePose()->GetBoneCount() == 2);
		for (int bone = 0; bone < 2; ++bone)
		{
			for (int k = 0; k < 8; ++k)
			{
				EXPECT_EQ(std::bit_cast<uint32>(back->GetBonePose()->GetBoneTransform(bone).m_Values[k]),
					std::bit_cast<uint32>(pose->GetBoneTransform(bone).m_Values[k]))
					<< bone << " " << k;
			}
		}
		EXPECT_FALSE(quiet.Contains("bone \"")) << quiet.All();
		reloaded->DestroyElementTree();
		loaded->DestroyElementTree();
	}
}
