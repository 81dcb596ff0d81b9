// What the evaluation context keeps and hands on around elements and nested definitions: material tables between
// placed parts, saved states and the state a nested definition leaves behind, conversions between spaces, and the
// random stream of an element once one of its children has run.
#include <gtest/gtest.h>
#include <mathlib/quaternion.h>
#include <plinth0/uniformrandomstream.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproproot.h>

#include <cmath>
#include <functional>
#include <vector>

namespace evaluationcontextstate_test
{
// A modifier whose Apply runs the given body.
class CBodyModifier final : public CSmartPropModifier
{
public:
	explicit CBodyModifier(std::function<int(CSmartPropEvaluationContext&)> body) : m_Body(std::move(body)) {}
	int Apply(CSmartPropEvaluationContext& context) override { return m_Body(context); }
	std::function<int(CSmartPropEvaluationContext&)> m_Body;
};

CBodyModifier* Body(std::function<void(CSmartPropEvaluationContext&)> body)
{
	return new CBodyModifier([body](CSmartPropEvaluationContext& context) {
		body(context);
		return 0;
	});
}

CSmartPropElement_Model* PlaceModel(int32 id, const char* name)
{
	CSmartPropElement_Model* model = new CSmartPropElement_Model(name);
	model->m_nElementID = id;
	return model;
}

CSmartPropElement_ModifyState* ModifyState(int32 id, CSmartPropModifier* modifier)
{
	CSmartPropElement_ModifyState* element = new CSmartPropElement_ModifyState;
	element->m_nElementID = id;
	element->m_Modifiers.AddToTail(modifier);
	return element;
}

struct BuiltDefinition_t
{
	SmartPropDefinitionResource_t m_Definition;
	CSmartPropRoot* Root()
	{
		if (!m_Definition.m_pRoot)
			m_Definition.m_pRoot = new CSmartPropRoot;
		return m_Definition.m_pRoot;
	}
	const SmartPropDefinitionResource_t* Finish()
	{
		Root()->TakeOwnershipOfTree();
		return &m_Definition;
	}
};

void EvaluateBuilt(BuiltDefinition_t& code, CSmartPropPartSet& parts)
{
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.Evaluate(code.Finish(), CTransform(), Color(255, 255, 255, 255), nullptr);
}

// ---------------------------------------------------------------------------------------------------------------
// Material tables

// A part keeps the tables in force when it was placed: a later change copies the table first, so the earlier part
// still sees the old replacement while the later part sees the new one next to the unchanged ones.
TEST(SmartPropEvaluationState, APartKeepsTheMaterialTablesInForceWhenItWasPlaced)
{
	BuiltDefinition_t code;
	code.Root()->m_Children.AddToTail(ModifyState(1, Body([](CSmartPropEvaluationContext& c) {
		c.AddMaterialOverride("materials/wall.zmat", "materials/brick.zmat");
		c.AddMaterialOverride("materials/floor.zmat", "materials/tile.zmat");
		c.AddMaterialTint("materials/wall.zmat", Color(10, 20, 30, 255));
	})));
	code.Root()->m_Children.AddToTail(PlaceModel(2, "models/a.zmdl"));
	code.Root()->m_Children.AddToTail(ModifyState(3, Body([](CSmartPropEvaluationContext& c) {
		c.AddMaterialOverride("materials/wall.zmat", "materials/stone.zmat");
		c.AddMaterialTint("materials/wall.zmat", Color(40, 50, 60, 255));
	})));
	code.Root()->m_Children.AddToTail(PlaceModel(4, "models/a.zmdl"));
	CSmartPropPartSet parts;
	EvaluateBuilt(code, parts);
	ASSERT_EQ(parts.PartCount(), 2);
	const SmartPropPart_t& first = parts.m_Parts[0];
	const SmartPropPart_t& second = parts.m_Parts[1];
	EXPECT_NE(first.m_nMaterialOverrideTableIndex, second.m_nMaterialOverrideTableIndex);
	EXPECT_NE(first.m_nMaterialTintTableIndex, second.m_nMaterialTintTableIndex);
	ASSERT_NE(first.GetMaterialOverrideTable(), nullptr);
	ASSERT_NE(second.GetMaterialOverrideTable(), nullptr);
	EXPECT_STREQ(first.GetMaterialOverrideTable()->GetReplacementName("materials/wall.zmat").GetName(), "materials/brick.zmat");
	EXPECT_STREQ(second.GetMaterialOverrideTable()->GetReplacementName("materials/wall.zmat").GetName(), "materials/stone.zmat");
	EXPECT_STREQ(second.GetMaterialOverrideTable()->GetReplacementName("materials/floor.zmat").GetName(), "materials/tile.zmat");
	Color tint;
	ASSERT_TRUE(first.GetTintForMaterial("materials/wall.zmat", tint));
	EXPECT_EQ(tint.r(), 10);
	ASSERT_TRUE(second.GetTintForMaterial("materials/wall.zmat", tint));
	EXPECT_EQ(tint.r(), 40);
}

// An isolating element gives back the override table index it found; the tint table index is not kept aside.
TEST(SmartPropEvaluationState, AnIsolatingElementRestoresTheOverrideTableButNotTheTintTable)
{
	BuiltDefinition_t code;
	CSmartPropElement_Group* isolating = new CSmartPropElement_Group;
	isolating->m_nElementID = 1;
	isolating->m_Modifiers.AddToTail(Body([](CSmartPropEvaluationContext& c) {
		c.AddMaterialOverride("materials/wall.zmat", "materials/brick.zmat");
		c.AddMaterialTint("materials/wall.zmat", Color(10, 20, 30, 255));
	}));
	isolating->m_Children.AddToTail(PlaceModel(2, "models/inside.zmdl"));
	code.Root()->m_Children.AddToTail(isolating);
	code.Root()->m_Children.AddToTail(PlaceModel(3, "models/after.zmdl"));
	CSmartPropPartSet parts;
	EvaluateBuilt(code, parts);
	ASSERT_EQ(parts.PartCount(), 2);
	EXPECT_EQ(parts.m_Parts[0].m_nMaterialOverrideTableIndex, 0);
	EXPECT_EQ(parts.m_Parts[0].m_nMaterialTintTableIndex, 0);
	EXPECT_EQ(parts.m_Parts[1].m_nMaterialOverrideTableIndex, -1);
	EXPECT_EQ(parts.m_Parts[1].m_nMaterialTintTableIndex, 0);
}

// A table a part has taken is never changed afterwards, even when an isolating element in between made a table of
// its own and handed back the older index: the next change outside copies the taken table instead of writing into
// it. Both the element walk and the scope of the graph side give the index back.
TEST(SmartPropEvaluationState, ATakenOverrideTableStaysUnchangedAfterAnIsolatingElementMadeItsOwn)
{
	for (const bool viaScope : {false, true})
	{
		BuiltDefinition_t code;
		code.Root()->m_Children.AddToTail(ModifyState(1, Body([](CSmartPropEvaluationContext& c) {
			c.AddMaterialOverride("materials/wall.zmat", "materials/brick.zmat");
		})));
		code.Root()->m_Children.AddToTail(PlaceModel(2, "models/first.zmdl"));
		if (viaScope)
		{
			code.Root()->m_Children.AddToTail(ModifyState(3, Body([](CSmartPropEvaluationContext& c) {
				CSmartPropElementScope scope(c, 30, true);
				c.AddMaterialOverride("materials/floor.zmat", "materials/tile.zmat");
			})));
		}
		else
		{
			CSmartPropElement_Group* isolating = new CSmartPropElement_Group;
			isolating->m_nElementID = 3;
			isolating->m_Modifiers.AddToTail(Body([](CSmartPropEvaluationContext& c) {
				c.AddMaterialOverride("materials/floor.zmat", "materials/tile.zmat");
			}));
			code.Root()->m_Children.AddToTail(isolating);
		}
		code.Root()->m_Children.AddToTail(ModifyState(4, Body([](CSmartPropEvaluationContext& c) {
			c.AddMaterialOverride("materials/wall.zmat", "materials/stone.zmat");
		})));
		code.Root()->m_Children.AddToTail(PlaceModel(5, "models/second.zmdl"));
		CSmartPropPartSet parts;
		EvaluateBuilt(code, parts);
		ASSERT_EQ(parts.PartCount(), 2) << viaScope;
		const SmartPropMaterialOverrideTable_t* first = parts.m_Parts[0].GetMaterialOverrideTable();
		const SmartPropMaterialOverrideTable_t* second = parts.m_Parts[1].GetMaterialOverrideTable();
		ASSERT_NE(first, nullptr);
		ASSERT_NE(second, nullptr);
		EXPECT_NE(parts.m_Parts[0].m_nMaterialOverrideTableIndex, parts.m_Parts[1].m_nMaterialOverrideTableIndex) << viaScope;
		EXPECT_STREQ(first->GetReplacementName("materials/wall.zmat").GetName(), "materials/brick.zmat") << viaScope;
		EXPECT_STREQ(second->GetReplacementName("materials/wall.zmat").GetName(), "materials/stone.zmat") << viaScope;
		// The isolated change stayed inside.
		const char* floor = second->GetReplacementName("materials/floor.zmat").GetName();
		EXPECT_TRUE(!floor || !*floor) << viaScope << " " << floor;
	}
}

// ---------------------------------------------------------------------------------------------------------------
// Nested definitions

// The nested definition starts without saved states and leaves its parent's as they were; with a local evaluation
// state its transform change stays inside, without one it reaches the parent's following elements.
TEST(SmartPropEvaluationState, ANestedDefinitionHasItsOwnSavedStatesAndCarriesItsStateOnlyWhenNotLocal)
{
	for (const bool local : {true, false})
	{
		BuiltDefinition_t inner;
		inner.m_Definition.m_Name.SetName("smartprops/inner.zsmart");
		bool parentStateSeenInside = true;
		inner.Root()->m_Modifiers.AddToTail(Body([&parentStateSeenInside](CSmartPropEvaluationContext& c) {
			parentStateSeenInside = c.RestoreState("Kept");
			c.GetTransform().m_vPosition.z = 50.0f;
			c.SaveState("Kept");
		}));
		inner.Root()->m_Children.AddToTail(PlaceModel(1, "models/inner.zmdl"));
		const SmartPropDefinitionResource_t* nested = inner.Finish();

		BuiltDefinition_t outer;
		outer.m_Definition.m_Name.SetName("smartprops/outer.zsmart");
		outer.m_Definition.m_ReferencedData.AddToTail(const_cast<SmartPropDefinitionResource_t*>(nested));
		outer.Root()->m_Children.AddToTail(ModifyState(1, Body([](CSmartPropEvaluationContext& c) {
			c.GetTransform().m_vPosition.z = 7.0f;
			c.SaveState("Kept");
		})));
		CSmartPropElement_SmartProp* reference = new CSmartPropElement_SmartProp;
		reference->m_nElementID = 2;
		reference->m_nResolvedSmartPropIndex = 0;
		reference->m_bLocalEvaluationState = local;
		outer.Root()->m_Children.AddToTail(reference);
		outer.Root()->m_Children.AddToTail(PlaceModel(3, "models/after.zmdl"));
		float restoredZ = -1.0f;
		outer.Root()->m_Children.AddToTail(ModifyState(4, Body([&restoredZ](CSmartPropEvaluationContext& c) {
			if (c.RestoreState("Kept"))
				restoredZ = c.GetTransform().m_vPosition.z;
		})));
		CSmartPropPartSet parts;
		EvaluateBuilt(outer, parts);
		EXPECT_FALSE(parentStateSeenInside) << local;
		EXPECT_FLOAT_EQ(restoredZ, 7.0f) << local;
		ASSERT_EQ(parts.PartCount(), 2) << local;
		const SmartPropPart_t& placedInside = parts.m_Parts[0];
		ASSERT_EQ(placedInside.m_ElementPath.Count(), 2);
		EXPECT_EQ(placedInside.m_ElementPath[0], 2);
		EXPECT_EQ(placedInside.m_ElementPath[1], 1);
		EXPECT_FLOAT_EQ(placedInside.m_Transform.m_vPosition.z, 50.0f);
		EXPECT_FLOAT_EQ(parts.m_Parts[1].m_Transform.m_vPosition.z, local ? 7.0f : 50.0f) << local;
	}
}

// Many names saved one after another, as the list of names grows several times: each name, in any letter case, gives
// back the state last saved under it, and a name never saved gives nothing and changes nothing.
TEST(SmartPropEvaluationState, StatesSavedUnderManyNamesComeBackByName)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	constexpr int kNames = 300;
	for (int i = 0; i < kNames; ++i)
	{
		CUtlString name;
		name.Format("Step_%d", i);
		context.GetTransform().m_vPosition.x = float(i);
		context.SaveState(name.Get());
	}
	// Saving again under a known name overwrites that state only.
	context.GetTransform().m_vPosition.x = -5.0f;
	context.SaveState("STEP_7");
	context.GetTransform().m_vPosition.x = 1000.0f;
	for (int i = kNames - 1; i >= 0; --i)
	{
		CUtlString name;
		name.Format(i % 2 ? "step_%d" : "STEP_%d", i);
		ASSERT_TRUE(context.RestoreState(name.Get())) << i;
		EXPECT_FLOAT_EQ(context.GetTransform().m_vPosition.x, i == 7 ? -5.0f : float(i)) << i;
	}
	EXPECT_FALSE(context.RestoreState("Step_300"));
	EXPECT_FLOAT_EQ(context.GetTransform().m_vPosition.x, 0.0f);
}

// ---------------------------------------------------------------------------------------------------------------
// Spaces

TEST(SmartPropEvaluationState, PointsAndDirectionsConvertBetweenSpaces)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	CTransform object;
	object.m_vPosition = Vector{1.0f, 2.0f, 3.0f};
	object.m_flScale = 2.0f;
	object.m_orientation = Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)); // a quarter turn about z
	context.BeginObject(object, Color(255, 255, 255, 255));
	context.GetTransform().m_vPosition = Vector{5.0f, 0.0f, 0.0f};

	struct Case_t
	{
		int32 m_nTo;
		int32 m_nFrom;
		Vector m_vIn;
		Vector m_vPoint;
		Vector m_vDirection;
	};
	const Case_t cases[] = {
		{0, 1, {1.0f, 0.0f, 0.0f}, {1.0f, 4.0f, 3.0f}, {0.0f, 1.0f, 0.0f}},
		{1, 0, {1.0f, 4.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, {4.0f, -1.0f, 3.0f}},
		{0, 2, {0.0f, 1.0f, 0.0f}, {3.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}},
		{2, 2, {7.0f, 8.0f, 9.0f}, {7.0f, 8.0f, 9.0f}, {7.0f, 8.0f, 9.0f}},
		{0, 5, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
	};
	for (const Case_t& c : cases)
	{
		Vector point, direction;
		context.TransformPointBetweenSpaces(point, c.m_nTo, c.m_nFrom, c.m_vIn);
		context.TransformVectorBetweenSpaces(direction, c.m_nTo, c.m_nFrom, c.m_vIn);
		for (int axis = 0; axis < 3; ++axis)
		{
			EXPECT_NEAR(point[axis], c.m_vPoint[axis], 1e-5f) << c.m_nTo << " from " << c.m_nFrom << " axis " << axis;
			EXPECT_NEAR(direction[axis], c.m_vDirection[axis], 1e-5f) << c.m_nTo << " from " << c.m_nFrom << " axis " << axis;
		}
	}
	// World to element and back gives the point again.
	const Vector p{-3.0f, 0.5f, 12.0f};
	Vector local, back;
	context.TransformPointBetweenSpaces(local, 2, 0, p);
	context.TransformPointBetweenSpaces(back, 0, 2, local);
	for (int axis = 0; axis < 3; ++axis)
		EXPECT_NEAR(back[axis], p[axis], 1e-5f);
}

// ---------------------------------------------------------------------------------------------------------------
// Random streams between elements

// A group that draws before and after its children.
class CDrawingGroup final : public CSmartPropElement_Group
{
public:
	void Evaluate(CSmartPropEvaluationContext& context) override
	{
		m_Draws.push_back(context.RandomFloat(0.0f, 1.0f));
		m_Draws.push_back(context.RandomFloat(0.0f, 1.0f));
		CSmartPropElement_Group::Evaluate(context);
		m_Draws.push_back(context.RandomFloat(0.0f, 1.0f));
		m_Draws.push_back(context.RandomFloat(0.0f, 1.0f));
	}
	std::vector<float> m_Draws;
};

// Before its children an element draws one stream seeded from its record; once a child has run, every draw of the
// element restarts from seed 0.
TEST(SmartPropEvaluationState, AfterAChildEveryRandomDrawOfTheParentRestartsFromSeedZero)
{
	BuiltDefinition_t code;
	CDrawingGroup* group = new CDrawingGroup;
	group->m_nElementID = 1;
	group->m_Children.AddToTail(PlaceModel(2, "models/a.zmdl"));
	code.Root()->m_Children.AddToTail(group);
	CUtlVector<SmartPropElementConfig_t> records;
	SmartPropElementConfig_t& record = records[records.AddToTail()];
	record.m_ElementPath.AddToTail(1);
	record.m_nRandomSeed = 4242;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.SetInstanceRecords(&records);
	context.Evaluate(code.Finish(), CTransform(), Color(255, 255, 255, 255), nullptr);
	ASSERT_EQ(group->m_Draws.size(), 4u);
	CUniformRandomStreamImpl seeded(4242);
	const float s0 = seeded.RandomFloat(0.0f, 1.0f);
	const float s1 = seeded.RandomFloat(0.0f, 1.0f);
	EXPECT_FLOAT_EQ(group->m_Draws[0], s0);
	EXPECT_FLOAT_EQ(group->m_Draws[1], s1);
	CUniformRandomStreamImpl zero(0);
	const float z0 = zero.RandomFloat(0.0f, 1.0f);
	EXPECT_FLOAT_EQ(group->m_Draws[2], z0);
	EXPECT_FLOAT_EQ(group->m_Draws[3], z0);
	EXPECT_NE(s0, z0);
}
} // namespace evaluationcontextstate_test

namespace orientationfromdirectionstest
{
float QuaternionLength(const Quaternion& q)
{
	return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}

void ExpectVectorNear(const Vector& got, const Vector& want, const char* what)
{
	for (int axis = 0; axis < 3; ++axis)
		EXPECT_NEAR(got[axis], want[axis], 1e-5f) << what << " axis " << axis;
}
} // namespace orientationfromdirectionstest

// Every pair of directions gives a rotation: a collapsed direction (zero, no number, along the other) is taken square
// to the sound one, and sound directions keep forward on +x and up on +z (the exact one unchanged).
TEST(SmartPropEvaluationState, OrientationFromDirectionsIsAlwaysARotation)
{
	using namespace orientationfromdirectionstest;
	const float nan = std::nanf("");
	const float inf = HUGE_VALF;
	struct Case_t
	{
		const char* m_pszWhat;
		Vector m_vForward;
		Vector m_vUp;
		bool m_bUpIsExact;
		// The axes the rotation must keep; a zero vector means that axis is only checked to be square to the others.
		Vector m_vX;
		Vector m_vZ;
	};
	const Case_t cases[] = {
		{"sound, forward kept", {2, 0, 0}, {1, 0, 1}, false, {1, 0, 0}, {0, 0, 1}},
		{"sound, up kept", {1, 0, 1}, {0, 0, 3}, true, {1, 0, 0}, {0, 0, 1}},
		{"sound, turned", {0, 1, 0}, {1, 0, 0}, false, {0, 1, 0}, {1, 0, 0}},
		{"zero forward", {0, 0, 0}, {0, 0, 1}, false, {0, 0, 0}, {0, 0, 1}},
		{"zero forward, up exact", {0, 0, 0}, {0, 1, 0}, true, {0, 0, 0}, {0, 1, 0}},
		{"zero up", {0, 1, 0}, {0, 0, 0}, false, {0, 1, 0}, {0, 0, 0}},
		{"zero up, up exact", {0, 1, 0}, {0, 0, 0}, true, {0, 1, 0}, {0, 0, 0}},
		{"both zero", {0, 0, 0}, {0, 0, 0}, false, {1, 0, 0}, {0, 0, 1}},
		{"both zero, up exact", {0, 0, 0}, {0, 0, 0}, true, {1, 0, 0}, {0, 0, 1}},
		{"parallel", {0, 0, 2}, {0, 0, 5}, false, {0, 0, 1}, {0, 0, 0}},
		{"parallel, up exact", {0, 0, 2}, {0, 0, 5}, true, {0, 0, 0}, {0, 0, 1}},
		{"no-number forward", {nan, 0, 0}, {0, 0, 1}, false, {0, 0, 0}, {0, 0, 1}},
		{"no-number forward, up exact", {nan, 0, 0}, {0, 0, 1}, true, {0, 0, 0}, {0, 0, 1}},
		{"no-number up", {1, 0, 0}, {0, nan, 1}, false, {1, 0, 0}, {0, 0, 0}},
		{"no-number up, up exact", {1, 0, 0}, {0, nan, 1}, true, {1, 0, 0}, {0, 0, 0}},
		{"infinite forward", {inf, 0, 0}, {0, 0, 1}, true, {0, 0, 0}, {0, 0, 1}},
		{"both no number", {nan, nan, nan}, {nan, 0, 0}, false, {1, 0, 0}, {0, 0, 1}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		Quaternion q(9, 9, 9, 9);
		ComputeOrientationFromDirections(q, c.m_vForward, c.m_vUp, c.m_bUpIsExact);
		EXPECT_NEAR(QuaternionLength(q), 1.0f, 1e-5f);
		const Vector x = QuaternionRotate(q, Vector(1, 0, 0));
		const Vector y = QuaternionRotate(q, Vector(0, 1, 0));
		const Vector z = QuaternionRotate(q, Vector(0, 0, 1));
		EXPECT_NEAR(x.Dot(z), 0.0f, 1e-5f);
		// Right-handed: y is left = z cross x.
		ExpectVectorNear(y, z.Cross(x), "left");
		if (c.m_vX.Dot(c.m_vX) > 0.0f)
			ExpectVectorNear(x, c.m_vX, "forward");
		if (c.m_vZ.Dot(c.m_vZ) > 0.0f)
			ExpectVectorNear(z, c.m_vZ, "up");
	}
}

// Setting the orientation from collapsed directions replaces the rotation with a rotation and leaves position and scale.
TEST(SmartPropEvaluationState, SetOrientationFromCollapsedDirectionsKeepsPositionAndScale)
{
	using namespace orientationfromdirectionstest;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.GetTransform().m_vPosition = Vector{1.0f, 2.0f, 3.0f};
	context.GetTransform().m_flScale = 4.0f;
	context.SetOrientationFromDirections(Vector(0, 0, 0), Vector(0, 0, 0), false);
	const CTransform& t = context.GetTransform();
	EXPECT_NEAR(QuaternionLength(t.m_orientation), 1.0f, 1e-5f);
	ExpectVectorNear(t.m_vPosition, Vector(1, 2, 3), "position");
	EXPECT_FLOAT_EQ(t.m_flScale, 4.0f);
	context.SetOrientationFromDirections(Vector(0, 0, 0), Vector(0, 1, 0), false);
	EXPECT_NEAR(QuaternionLength(context.GetTransform().m_orientation), 1.0f, 1e-5f);
	ExpectVectorNear(QuaternionRotate(context.GetTransform().m_orientation, Vector(0, 0, 1)), Vector(0, 1, 0), "up");
}
