// The simple bend deformer: the spans of its bend, its four clamped settings, the length a bend keeps, and when it
// rebuilds its lattice.
#include "deformertestsupport.h"

#include <mapdoclib/transform/mapdeformersimple.h>
#include <mathlib/vmatrix.h>

#include <cmath>
#include <string>

namespace
{
// Adds up the straight chords between neighbouring points, so a sampled arc measures slightly
// short of its true length. A list of zero or one points gives 0.
float PolylineLength(const CUtlVector<Vector>& points)
{
	float length = 0.0f;
	for (int i = 1; i < points.Count(); ++i)
	{
		const Vector d = points[i] - points[i - 1];
		length += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
	}
	return length;
}

// Hands back the pointer it was given, so a test can create, size and keep a bend in one
// expression. The bend settings themselves are not touched here.
CMapDeformerSimple* MakeBend(CMapDeformerSimple* deformer, const Vector& size)
{
	deformer->SetSize(size);
	return deformer;
}
} // namespace

struct BendSpanCase_t
{
	float m_flAngle;
	// Expected divisions along x; y and z stay at one.
	int m_nSpans;
};

// The span count is the absolute angle divided by 90, rounded up, and at least one: 91 gives 2,
// -135 gives 1.5 and so 2, and 0 still gives 1.
TEST_F(DeformerTest, SimpleBendSplitsTheAngleIntoSpansOfAtMostNinetyDegrees)
{
	static const BendSpanCase_t s_Cases[] = {{0.0f, 1}, {90.0f, 1}, {91.0f, 2}, {360.0f, 4}, {-135.0f, 2}, {180.0f, 2}};
	for (const BendSpanCase_t& c : s_Cases)
	{
		SCOPED_TRACE("angle " + std::to_string(c.m_flAngle));
		auto* bend = MakeBend(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"), Vector(90.0f, 8.0f, 8.0f));
		bend->SetBendAngle(c.m_flAngle);
		const CLatticeDeformer& lattice = bend->GetDeformer();
		EXPECT_EQ(lattice.m_vNumDivisions, Vec3D<int32>(c.m_nSpans, 1, 1));
		// A lattice of n by 1 by 1 divisions has (n + 1) * 2 * 2 corners, so a full turn of four
		// spans has 20 control points.
		EXPECT_EQ(lattice.GetControlPointCount(), 4 * (c.m_nSpans + 1));
		EXPECT_EQ(lattice.m_nInterpolationMode, CLatticeDeformer::BEZIER);
		EXPECT_TRUE(lattice.IsValid());
		if (c.m_flAngle == 0.0f)
		{
			// Straight: every point at rest.
			for (int i = 0; i < lattice.GetControlPointCount(); ++i)
				EXPECT_EQ(lattice.GetControlPoint(i), lattice.GetControlPointRestPosition(i)) << i;
		}
		else
		{
			// One displaced point is enough to tell a bent lattice from a straight one, so only
			// the last is compared.
			EXPECT_NE(lattice.GetControlPoint(lattice.GetControlPointCount() - 1),
				lattice.GetControlPointRestPosition(lattice.GetControlPointCount() - 1));
		}
	}
}

struct BendSettingCase_t
{
	const char* m_pszAttribute;
	const char* m_pszText;
	const char* m_pszStored;
};

// Goes through the text form of the attributes, in and out. One bend serves all the rows, each
// overwriting what an earlier row stored. The angle is held to -360..360, the point to 0..1 and
// the radius to 0 or more.
TEST_F(DeformerTest, SimpleBendSettingsAreClampedAndTheAxisTextDefaultsToZ)
{
	static const BendSettingCase_t s_Cases[] = {
		{"bendAngle", "400", "360"},
		{"bendAngle", "-500", "-360"},
		{"bendAngle", "-135", "-135"},
		{"bendPoint", "1.5", "1"},
		{"bendPoint", "-0.5", "0"},
		{"bendPoint", "0.25", "0.25"},
		{"bendRadius", "-5", "0"},
		{"bendRadius", "12", "12"},
		{"bendAxis", "y", "Y"},
		{"bendAxis", "x", "Z"},
		{"bendAxis", "Z", "Z"},
	};
	auto* bend = MakeBend(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"), Vector(64.0f, 8.0f, 8.0f));
	for (const BendSettingCase_t& c : s_Cases)
	{
		SCOPED_TRACE(std::string(c.m_pszAttribute) + " = " + c.m_pszText);
		// Setting succeeds even when the value is changed on the way in: "400" is accepted and
		// stored as 360, and the axis text "x" is accepted and stored as Z.
		EXPECT_TRUE(bend->SetAttributeValueFromString(c.m_pszAttribute, c.m_pszText));
		CUtlString text;
		ASSERT_TRUE(bend->GetAttributeValueAsString(c.m_pszAttribute, &text));
		// Numbers are compared as floats because their text may be formatted differently; the axis
		// is a word and must match exactly, in upper case.
		if (std::string(c.m_pszAttribute) == "bendAxis")
			EXPECT_STREQ(text.Get(), c.m_pszStored);
		else
			EXPECT_FLOAT_EQ(std::stof(text.Get()), std::stof(c.m_pszStored));
	}
	// The last row of the table stored Z, and the typed getter must agree with the text.
	EXPECT_EQ(bend->GetBendAxis(), CLatticeDeformer::BEND_AXIS_Z);
	bend->SetBendAxis(CLatticeDeformer::BendAxis_t(7)); // no range check
	EXPECT_EQ(int(bend->GetBendAxis()), 7);
}

// No radius is set here, so the bend works one out from its length. An arc is radius times angle
// long: keeping 100 units over a quarter turn needs a radius of 100 / 1.5708, about 63.7.
TEST_F(DeformerTest, AutomaticRadiusKeepsTheLengthOfTheBentVolume)
{
	for (CLatticeDeformer::BendAxis_t axis : {CLatticeDeformer::BEND_AXIS_Y, CLatticeDeformer::BEND_AXIS_Z})
	{
		auto* bend = MakeBend(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"), Vector(100.0f, 10.0f, 10.0f));
		bend->SetBendAxis(axis);
		bend->SetBendAngle(90.0f);
		CUtlVector<Vector> line;
		// 101 points one unit apart run the full length of the volume along x. The close spacing
		// keeps the error of measuring by chords far below the tolerance of 1.
		for (int i = 0; i <= 100; ++i)
			line.AddToTail(Vector(float(i), 0.0f, 0.0f));
		// The list is rewritten in place, so from here on it holds the bent line.
		bend->GetDeformer().DeformLocalPoints(line);
		EXPECT_NEAR(PolylineLength(line), 100.0f, 1.0f);
		// The end has turned a quarter: it lies off the x axis by about the radius 100 / (pi / 2).
		const Vector end = line[line.Count() - 1];
		// Bending about Y moves the end along z, and bending about Z moves it along y. The
		// absolute value leaves the direction of the turn out of the check.
		const float off = axis == CLatticeDeformer::BEND_AXIS_Y ? end.z : end.y;
		EXPECT_NEAR(std::fabs(off), 100.0f / 1.5707964f, 1.0f);
	}
}

TEST_F(DeformerTest, SimpleBendRebuildsOnEveryChangeButNotOnACopyThatAsksItNotTo)
{
	auto* source = MakeBend(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "source"), Vector(64.0f, 8.0f, 8.0f));
	source->SetBendAngle(90.0f);
	source->SetBendRadius(20.0f);

	// A rebuild refreshes the deformed nodes below; a copy with flags 2 or 4 takes the settings without one.
	for (int flags : {2, 4, 0})
	{
		SCOPED_TRACE("flags " + std::to_string(flags));
		auto* target = AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "target");
		CTestDeformableNode* mesh = AddDeformable("mesh", target);
		// Counting starts after the mesh is attached, so only what the copy causes is seen.
		mesh->m_nInvalidations = 0;
		target->CopyFrom(source, flags);
		EXPECT_FLOAT_EQ(target->GetBendAngle(), 90.0f);
		EXPECT_FLOAT_EQ(target->GetBendRadius(), 20.0f);
		// The points must match for every flag value: a copy that skips the rebuild still ends up
		// with the lattice that belongs to its new settings.
		EXPECT_TRUE(SamePoints(target->GetDeformer().m_ControlPointPositions,
			source->GetDeformer().m_ControlPointPositions));
		// A plain copy refreshes the mesh once in all, not once for each setting it takes over.
		EXPECT_EQ(mesh->m_nInvalidations, flags == 0 ? 1 : 0);
	}

	// A change of scales is a transform: the bend is rebuilt with them.
	const Vector before = source->GetDeformer().GetControlPoint(5);
	source->SetScales(Vector(2.0f, 2.0f, 2.0f));
	const Vector after = source->GetDeformer().GetControlPoint(5);
	EXPECT_NEAR(after.x, before.x * 2.0f, 1e-3f);
	EXPECT_NEAR(after.y, before.y * 2.0f, 1e-3f);

	// A change of size too (the automatic radius follows the length).
	source->SetBendRadius(0.0f);
	const Vector automatic = source->GetDeformer().GetControlPoint(5);
	source->SetSize(Vector(128.0f, 8.0f, 8.0f));
	EXPECT_FLOAT_EQ(source->GetDeformer().m_vSize.x, 128.0f);
	EXPECT_NE(source->GetDeformer().GetControlPoint(5), automatic);
}

// A child is carried rigidly while the scope effect is on, and is not moved at all once an active
// scope has switched the effect off.
TEST_F(DeformerTest, SimpleBendCarriesChildrenRigidlyOnlyWhileDeforming)
{
	auto* bend = MakeBend(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"), Vector(64.0f, 8.0f, 8.0f));
	CMapNode* child = AddNode("child", bend);
	EXPECT_EQ(bend->GetChildTransformMode(child), MAP_CHILD_TRANSFORM_RIGID);
	bend->ActivateScope();
	bend->SetScopeEffectEnabled(false);
	EXPECT_EQ(bend->GetChildTransformMode(child), MAP_CHILD_TRANSFORM_NONE);
	EXPECT_STREQ(bend->GetDescription(), "Simple Deformer");
	EXPECT_TRUE(bend->IsKindOfMapClass("CMapDeformer"));
	// The lookup by name ignores case, unlike the spelling used in the line above.
	EXPECT_TRUE(bend->IsKindOfMapClassByName("cmapdeformer"));

	// Moving the deformer does not scale its child.
	child->SetScales(Vector(1.0f, 1.0f, 1.0f));
	// The effect goes back on before the scaling, so the unchanged child speaks for the deforming
	// state and not for the NONE state checked earlier.
	bend->SetScopeEffectEnabled(true);
	bend->SetScales(Vector(3.0f, 3.0f, 3.0f));
	EXPECT_EQ(child->GetScales(), Vector(1.0f, 1.0f, 1.0f));
}

TEST_F(DeformerTest, ABendComesBackFromItsMapFileRebuiltFromItsSettings)
{
	auto* bend = MakeBend(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"), Vector(100.0f, 10.0f, 20.0f));
	bend->SetOrigin(Vector(30.0f, -40.0f, 8.0f));
	bend->SetAngles(QAngle(0.0f, 45.0f, 0.0f));
	bend->SetScales(Vector(2.0f, 1.0f, 0.5f));
	bend->SetBendAxis(CLatticeDeformer::BEND_AXIS_Y);
	bend->SetBendAngle(-135.0f);
	bend->SetBendPoint(0.25f);
	bend->SetBendRadius(12.0f);
	// A copy by value, kept as the reference for comparing with the loaded bend.
	const CLatticeDeformer saved = bend->GetDeformer();

	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	auto loadedDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(loadedDoc.get(), MapPath("doc.zmap").c_str()));
	// The cast gives null both when no node has the name and when it has another class, so the
	// assertion below covers both before the pointer is used.
	auto* loaded = dynamic_cast<CMapDeformerSimple*>(loadedDoc->GetWorld()->FindNodeByName("bend"));
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetBendAxis(), CLatticeDeformer::BEND_AXIS_Y);
	EXPECT_FLOAT_EQ(loaded->GetBendAngle(), -135.0f);
	EXPECT_FLOAT_EQ(loaded->GetBendPoint(), 0.25f);
	EXPECT_FLOAT_EQ(loaded->GetBendRadius(), 12.0f);
	const CLatticeDeformer& data = loaded->GetDeformer();
	EXPECT_EQ(data.m_vNumDivisions, saved.m_vNumDivisions);
	EXPECT_EQ(data.m_nInterpolationMode, saved.m_nInterpolationMode);
	EXPECT_EQ(data.m_vSize, saved.m_vSize);
	EXPECT_TRUE(data.m_LocalToWorld.m_vPosition == saved.m_LocalToWorld.m_vPosition);
	// Equal counts are asserted, not just expected, because the loop indexes both lists with the
	// same i.
	ASSERT_EQ(data.m_ControlPointPositions.Count(), saved.m_ControlPointPositions.Count());
	for (int i = 0; i < data.m_ControlPointPositions.Count(); ++i)
	{
		const Vector d = data.m_ControlPointPositions[i] - saved.m_ControlPointPositions[i];
		EXPECT_LT(d.Length(), 1e-3f) << i;
	}
	ASSERT_EQ(data.m_CurveSegmentMidpointPositions.Count(), saved.m_CurveSegmentMidpointPositions.Count());
	for (int i = 0; i < data.m_CurveSegmentMidpointPositions.Count(); ++i)
	{
		const Vector d = data.m_CurveSegmentMidpointPositions[i] - saved.m_CurveSegmentMidpointPositions[i];
		EXPECT_LT(d.Length(), 1e-3f) << i;
	}
}

namespace
{
// Looks at the control points and at the curve midpoints, since either list can carry a bad value.
// Empty lists count as finite.
bool AllFiniteBendPoints(const CLatticeDeformer& data)
{
	for (const CUtlVector<Vector>* list : {&data.m_ControlPointPositions, &data.m_CurveSegmentMidpointPositions})
	{
		for (const Vector& p : *list)
		{
			if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
				return false;
		}
	}
	return true;
}
} // namespace

struct BendNonFiniteCase_t
{
	const char* m_pszAttribute;
	const char* m_pszText;
};

// Clamping alone need not stop these values: a NaN fails every ordered comparison, and an infinite
// radius is above its lower bound of 0. Each must be refused before it reaches the lattice.
TEST_F(DeformerTest, ANonFiniteSettingNeverPutsANonFinitePointIntoTheBend)
{
	static const BendNonFiniteCase_t s_Cases[] = {
		{"bendAngle", "nan"}, {"bendPoint", "nan"}, {"bendRadius", "nan"}, {"bendRadius", "inf"},
		{"size", "nan 8 8"}, {"size", "64 inf 8"},
	};
	for (const BendNonFiniteCase_t& c : s_Cases)
	{
		SCOPED_TRACE(std::string(c.m_pszAttribute) + " = " + c.m_pszText);
		// A new bend for each row, so that nothing left by one bad value can affect the next.
		auto* bend = MakeBend(AddTyped<CMapDeformerSimple>("CMapDeformerSimple", "bend"), Vector(64.0f, 8.0f, 8.0f));
		bend->SetBendAngle(90.0f);
		bend->SetBendPoint(0.5f);
		bend->SetBendRadius(10.0f);
		const CLatticeDeformer before = bend->GetDeformer();
		// The result is not checked; what counts is that settings and points are unchanged
		// afterwards.
		bend->SetAttributeValueFromString(c.m_pszAttribute, c.m_pszText);
		EXPECT_TRUE(AllFiniteBendPoints(bend->GetDeformer()));
		EXPECT_TRUE(std::isfinite(bend->GetBendAngle()) && std::isfinite(bend->GetBendPoint()) &&
			std::isfinite(bend->GetBendRadius()));
		// The setting that is not a number is refused: the bend stays as it was, and a valid size still rescales.
		EXPECT_TRUE(SamePoints(bend->GetDeformer().m_ControlPointPositions, before.m_ControlPointPositions));
		bend->SetSize(Vector(128.0f, 8.0f, 8.0f));
		EXPECT_TRUE(AllFiniteBendPoints(bend->GetDeformer()));
		EXPECT_FLOAT_EQ(bend->GetDeformer().m_vSize.x, 128.0f);
	}
}
