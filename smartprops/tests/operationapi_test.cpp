// The operation, material-replacement and model functions graphs call: their effect on the evaluation's current
// transform, tint, overrides and output, the draws they take, the trace they ask for, their binding records, and the guard against an
// instance without its context or output.
#include "evaluationtesthelpers.h"
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <mathlib/quaternion.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <smartprops/smartpropapi.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartproppulsecriteriaclasses.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// An evaluation standing on an object at (10, 0, 0), scale 1.5, turned 90 degrees about z; the current transform
// is the object's scaled by 2 more.
struct OperationRig_t
{
	OperationRig_t()
	{
		m_Eval.m_Context.BeginObject(CTransform(Vector{10.0f, 0.0f, 0.0f}, 1.5f, AnglesToQuaternion(QAngle(0.0f, 90.0f, 0.0f))),
			Color(200, 100, 50, 255));
		// Scales multiply, 1.5 * 2 = 3, while position and turn stay the object's. Keeping the
		// current scale apart from the object's lets the tests see which of the two a function
		// used.
		m_Eval.m_Context.ApplyLocalTransform(CTransform(Vector{0.0f, 0.0f, 0.0f}, 2.0f, Quaternion()));
		// The same id on the same object gives each rig the same random stream, which the draw
		// tests rely on when they compare rigs.
		m_Eval.m_Context.PushElementId(7);
	}
	// Returns a reference, since a test also writes through it to make the position invalid.
	CTransform& Current() { return m_Eval.m_Context.GetTransform(); }
	celltests::Evaluation_t m_Eval;
};

void ExpectNear(const Vector& a, const Vector& b, const char* what)
{
	EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
	EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
	EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
}
} // namespace

TEST(SmartPropOperationAPI, TransformOperations)
{
	struct Case_t
	{
		const char* m_pszWhat;
		std::function<void(IPulseHost_Cursor&)> m_Call;
		Vector m_vPosition;
		float m_flScale;
		float m_flYaw;
	};
	// The turn maps x onto y, so an element-space step of (1, 0, 0) at scale 3 ends at (10, 3, 0).
	// SetPosition in object space counts from the object: 2 * 1.5 = 3 along its turned x gives the
	// same point. World space takes the position as given and leaves scale and turn alone. The
	// fixed offset (1, 0, 2) becomes 3 along y and 6 along z. In the last row the maximum lies
	// below the minimum; the minimum still wins, and 90 - 90 = 0.
	const Case_t cases[] = {
		// Element space: along the current axes (x turned onto y) at the current scale 3.
		{"translate element", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::Translate(c, Vector{1.0f, 0.0f, 0.0f}, SMARTPROP_SPACE_ELEMENT); },
			Vector{10.0f, 3.0f, 0.0f}, 3.0f, 90.0f},
		{"set position world", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::SetPosition(c, Vector{5.0f, 6.0f, 7.0f}, SMARTPROP_SPACE_WORLD); },
			Vector{5.0f, 6.0f, 7.0f}, 3.0f, 90.0f},
		// Object space: the object's axes and scale 1.5.
		{"set position object", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::SetPosition(c, Vector{2.0f, 0.0f, 0.0f}, SMARTPROP_SPACE_OBJECT); },
			Vector{10.0f, 3.0f, 0.0f}, 3.0f, 90.0f},
		{"scale", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::Scale(c, 0.5f); }, Vector{10.0f, 0.0f, 0.0f}, 1.5f, 90.0f},
		{"reset scale to the object's", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::ResetScale(c, false); },
			Vector{10.0f, 0.0f, 0.0f}, 1.5f, 90.0f},
		{"reset scale ignoring the object", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::ResetScale(c, true); },
			Vector{10.0f, 0.0f, 0.0f}, 1.0f, 90.0f},
		{"rotate", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::Rotate(c, QAngle(0.0f, 45.0f, 0.0f)); },
			Vector{10.0f, 0.0f, 0.0f}, 3.0f, 135.0f},
		// A range without width takes its minimum.
		{"random offset of fixed range", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::RandomOffset(c, Vector{1.0f, 0.0f, 2.0f}, Vector{1.0f, 0.0f, 2.0f}); },
			Vector{10.0f, 3.0f, 6.0f}, 3.0f, 90.0f},
		{"random scale of fixed range", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::RandomScale(c, 2.0f, 2.0f); },
			Vector{10.0f, 0.0f, 0.0f}, 6.0f, 90.0f},
		{"random rotation of fixed range", [](IPulseHost_Cursor& c) { CSmartPropOperationAPI::RandomRotation(c, QAngle(0.0f, -90.0f, 0.0f), QAngle(0.0f, -100.0f, 0.0f)); },
			Vector{10.0f, 0.0f, 0.0f}, 3.0f, 0.0f},
	};
	for (const Case_t& c : cases)
	{
		// Each call changes the current transform, so every case starts from a new rig.
		OperationRig_t rig;
		c.m_Call(rig.m_Eval.m_Cursor);
		const CTransform& t = rig.Current();
		ExpectNear(t.m_vPosition, c.m_vPosition, c.m_pszWhat);
		EXPECT_NEAR(t.m_flScale, c.m_flScale, 1e-4f) << c.m_pszWhat;
		EXPECT_NEAR(QuaternionToAngles(t.m_orientation).y, c.m_flYaw, 1e-2f) << c.m_pszWhat;
	}
}

TEST(SmartPropOperationAPI, RandomDrawsInTheirOrderAndFixedRangesTakeNone)
{
	// The offset draws z, y, x from the element's stream: the same three draws taken by hand give the same offset.
	OperationRig_t drawn, byHand, fixed;
	// Each axis has its own range, 1, 2 and 4, so numbers taken in another order would land on the
	// wrong axis and change the offset.
	CSmartPropOperationAPI::RandomOffset(drawn.m_Eval.m_Cursor, Vector{0.0f, 0.0f, 0.0f}, Vector{1.0f, 2.0f, 4.0f});
	const float z = byHand.m_Eval.m_Context.RandomFloat(0.0f, 4.0f);
	const float y = byHand.m_Eval.m_Context.RandomFloat(0.0f, 2.0f);
	const float x = byHand.m_Eval.m_Context.RandomFloat(0.0f, 1.0f);
	// Applied as a local transform, the offset passes through the same scale and turn as the one
	// drawn by the function.
	byHand.m_Eval.m_Context.ApplyLocalTransform(CTransform(Vector{x, y, z}, 1.0f, Quaternion()));
	ExpectNear(drawn.Current().m_vPosition, byHand.Current().m_vPosition, "offset");
	// Fixed ranges take no draw: the next value of the stream is the first one.
	CSmartPropOperationAPI::RandomScale(fixed.m_Eval.m_Cursor, 3.0f, 3.0f);
	CSmartPropOperationAPI::RandomOffset(fixed.m_Eval.m_Cursor, Vector{1.0f, 1.0f, 1.0f}, Vector{1.0f, 1.0f, 1.0f});
	OperationRig_t fresh;
	// No draw has been taken from fresh, so an exact match means that neither fixed range advanced
	// the stream.
	EXPECT_EQ(fixed.m_Eval.m_Context.RandomFloat(0.0f, 1.0f), fresh.m_Eval.m_Context.RandomFloat(0.0f, 1.0f));
}

TEST(SmartPropOperationAPI, TintModes)
{
	struct Case_t
	{
		int32 m_nMode;
		Color m_Expected;
	};
	// Object tint (200, 100, 50); the current tint was replaced by (100, 100, 100) first.
	const Case_t cases[] = {
		{APPLY_COLOR_REPLACE, Color(128, 64, 32, 255)},
		{APPLY_COLOR_MULTIPLY_OBJECT, Color(100, 25, 6, 255)},
		{APPLY_COLOR_MULTIPLY_CURRENT, Color(50, 25, 13, 255)},
	};
	for (const Case_t& c : cases)
	{
		OperationRig_t rig;
		// Makes the current tint grey, away from the object tint, so the two multiply modes give
		// different results. For blue, 100 * 32 / 255 is about 12.55 and must become 13, so
		// channels round to the nearest; on the object, 200 * 128 / 255 is about 100.4 and gives
		// 100.
		CSmartPropOperationAPI::SetTintColor(rig.m_Eval.m_Cursor, APPLY_COLOR_REPLACE, Color(100, 100, 100, 255));
		CSmartPropOperationAPI::SetTintColor(rig.m_Eval.m_Cursor, c.m_nMode, Color(128, 64, 32, 255));
		const Color got = rig.m_Eval.m_Context.GetTintColor();
		EXPECT_EQ(got.r(), c.m_Expected.r()) << c.m_nMode;
		EXPECT_EQ(got.g(), c.m_Expected.g()) << c.m_nMode;
		EXPECT_EQ(got.b(), c.m_Expected.b()) << c.m_nMode;
	}
}

TEST(SmartPropOperationAPI, MaterialOverridesReachTheModelsPlacedAfter)
{
	OperationRig_t rig;
	CSmartPropOperation_MaterialReplacementAPI::AddMaterialOverride(rig.m_Eval.m_Cursor, "materials/old.zmat", "materials/new.zmat");
	// The part takes the overrides as they stand at this call, so the later clear must not reach
	// it.
	CSmartPropAPI::AddModel(rig.m_Eval.m_Cursor, "models/a.zmdl", Vector{1.0f, 1.0f, 1.0f}, "", false, 1.0f, -1, 0);
	CSmartPropOperation_MaterialReplacementAPI::ClearMaterialOverrides(rig.m_Eval.m_Cursor);
	CSmartPropAPI::AddModel(rig.m_Eval.m_Cursor, "models/b.zmdl", Vector{1.0f, 1.0f, 1.0f}, "", false, 1.0f, -1, 0);
	const CSmartPropPartSet& parts = rig.m_Eval.m_Parts;
	ASSERT_EQ(parts.PartCount(), 2);
	const SmartPropMaterialOverrideTable_t* first = parts.m_Parts[0].GetMaterialOverrideTable();
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(first->GetReplacementName("materials/old.zmat").GetName(), "materials/new.zmat");
	// The first model keeps its overrides; the one after the clear has none.
	const SmartPropMaterialOverrideTable_t* second = parts.m_Parts[1].GetMaterialOverrideTable();
	// No table and an empty table mean the same here: nothing is replaced.
	EXPECT_TRUE(second == nullptr || second->m_ReplacementTable.Count() == 0);
}

TEST(SmartPropOperationAPI, AddModelScalesKeysAndErrorModel)
{
	OperationRig_t rig;
	// The uniform scale of 9 must be ignored because the detail flag is false; in the next call
	// the flag is true and the vector of nines is the one ignored.
	CSmartPropAPI::AddModel(rig.m_Eval.m_Cursor, "models/a.zmdl", Vector{1.0f, 2.0f, 3.0f}, "Default", false, 9.0f, -1, 0);
	CSmartPropAPI::AddModel(rig.m_Eval.m_Cursor, "models/a.zmdl", Vector{9.0f, 9.0f, 9.0f}, "rusty", true, 2.5f, 2, SMARTPROP_FADE_NORMAL);
	// Only the last model meets the bad position; the two before it are already placed.
	rig.Current().m_vPosition.x = NAN;
	CSmartPropAPI::AddModel(rig.m_Eval.m_Cursor, "models/a.zmdl", Vector{1.0f, 1.0f, 1.0f}, "", false, 1.0f, -1, 0);
	const CSmartPropPartSet& parts = rig.m_Eval.m_Parts;
	ASSERT_EQ(parts.PartCount(), 3);
	// Not a detail object: the vector scale, no "materialGroup" for "Default", no "lodLevel" for -1.
	ExpectNear(parts.m_Parts[0].m_vNonUniformScale, Vector{1.0f, 2.0f, 3.0f}, "plain");
	// With nothing to store, m_Keys is not made a table at all.
	EXPECT_FALSE(parts.m_Parts[0].m_Keys.IsTable());
	// A detail object: the uniform scale, its keys and the fade sizes of its level.
	ExpectNear(parts.m_Parts[1].m_vNonUniformScale, Vector{2.5f, 2.5f, 2.5f}, "detail");
	EXPECT_STREQ(parts.m_Parts[1].GetMaterialGroup(), "rusty");
	EXPECT_EQ(parts.m_Parts[1].GetLodLevel(), 2);
	// The cast only opens the lookups below; nothing is written to the part.
	KeyValues3& keys = const_cast<KeyValues3&>(parts.m_Parts[1].m_Keys);
	EXPECT_TRUE(keys.GetMemberBool("detailObject"));
	EXPECT_FLOAT_EQ(keys.FindMemberNoHint("detailFadeStartSize")->GetFloat(), 0.01675f);
	EXPECT_FLOAT_EQ(keys.FindMemberNoHint("detailFadeEndSize")->GetFloat(), 0.008375f);
	// A position that is not finite: the error model at the object's transform.
	EXPECT_STREQ(parts.m_Parts[2].GetResourceName().GetName(), "models/dev/error.zmdl");
	ExpectNear(parts.m_Parts[2].m_Transform.m_vPosition, Vector{10.0f, 0.0f, 0.0f}, "error");
	// The object's scale of 1.5, not the current 3: the whole object transform takes the place of
	// the current one.
	EXPECT_FLOAT_EQ(parts.m_Parts[2].m_Transform.m_flScale, 1.5f);
}

TEST(SmartPropOperationAPI, BindingRecordsAndTheGuard)
{
	LinkSmartPropPulseBindings();
	// The parameter counts leave out the cursor: AddModel takes seven values after it.
	// TraceInDirection gets one argument struct in C++, but its record lists 15 parameters.
	const struct
	{
		const char* m_pszName;
		const char* m_pszDisplay;
		int32 m_nParams;
	} rows[] = {
		{"CSmartPropAPI::AddModel", "Add Model", 7},
		{"CSmartPropOperationAPI::ResetScale", "Reset Scale", 1},
		{"CSmartPropOperationAPI::SetPosition", "Set Position", 2},
		{"CSmartPropOperationAPI::Translate", "Translate", 2},
		{"CSmartPropOperationAPI::Rotate", "Rotate", 1},
		{"CSmartPropOperationAPI::Scale", "Scale", 1},
		{"CSmartPropOperationAPI::RandomOffset", "Random Offset", 2},
		{"CSmartPropOperationAPI::RandomRotation", "Random Rotation", 2},
		{"CSmartPropOperationAPI::RandomScale", "Random Scale", 2},
		{"CSmartPropOperationAPI::TraceInDirection", "Trace In Direction", 15},
		{"CSmartPropOperationAPI::SetTintColor", "Set Tint Color", 2},
		{"CSmartPropOperation_MaterialReplacementAPI::ClearMaterialOverrides", "Clear Material Overrides", 0},
		{"CSmartPropOperation_MaterialReplacementAPI::AddMaterialOverride", "Add Material Override", 2},
	};
	CSmartPropPartSet parts;
	// This instance has an output but no context, so the guard trips on the context alone although
	// its message names both.
	CPulseGraphInstance_SmartPropEval noContext(nullptr, &parts);
	for (const auto& row : rows)
	{
		const PulseBindingFunction_t* f = FindPulseBindingFunction(row.m_pszName);
		ASSERT_NE(f, nullptr) << row.m_pszName;
		EXPECT_STREQ(f->m_pszDisplayName, row.m_pszDisplay);
		EXPECT_EQ(f->m_nParamCount, row.m_nParams) << row.m_pszName;
		EXPECT_EQ(f->m_nResultCount, 0) << row.m_pszName;
		EXPECT_EQ(f->m_bStatic, 1);
		EXPECT_EQ(f->m_bFlowFunction, 1);
		EXPECT_EQ(f->m_nRequiredHostMask, 4u);
		// A new capture for each row limits the comparison to what this call logs.
		testsupport::CLogCapture log;
		// The argument pointers are null, so the guard must return -2 before anything is read from
		// them.
		EXPECT_EQ(f->m_pfnInvoke(&noContext, nullptr, nullptr, nullptr, nullptr, 0u, nullptr), -2) << row.m_pszName;
		EXPECT_EQ(log.m_Text, std::string(row.m_pszName) + ": no smart-prop evaluation context or output\n");
	}
	for (const char* library : {"CSmartPropOperationAPI", "CSmartPropOperation_MaterialReplacementAPI"})
	{
		const PulseBindingClass_t* record = FindPulseBindingClass(library);
		ASSERT_NE(record, nullptr) << library;
		EXPECT_STREQ(record->m_pszDomain, "SmartPropEval");
		EXPECT_EQ(record->m_bIsCellClass, 0);
		// The lookup by library must return the very same record, not an equal copy.
		EXPECT_EQ(GetSmartPropLibraryBinding(library), record);
	}
	// The model name is a zmdl resource name that provides the editor's picking context.
	const PulseBindingParam_t* model = FindPulseBindingFunction("CSmartPropAPI::AddModel")->m_pfnGetParams();
	EXPECT_STREQ(model[0].m_pszName, "pModelResourceName");
	// The model name has no default, so a graph must supply it; the last parameter, the fade
	// level, has one.
	EXPECT_FALSE(model[0].m_DefaultValue.IsValid());
	EXPECT_TRUE(model[6].m_DefaultValue.IsValid());
}

TEST(SmartPropOperationAPI, TraceInDirection)
{
	// Each row gives the host's answer, the trace settings, the request the host should receive
	// and what becomes of the current transform.
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bHit;
		// Moves the start along the trace and shortens what is left: offset 10 of length 1000
		// starts at z = 90 with 990 to go.
		float m_flOffset;
		float m_flLength;
		int32 m_nNoHit;
		Vector m_vStart;
		// Does not drop below zero: offset 60 with length 50 gives 0 and not -10, and the end is
		// then the start at z = 40.
		float m_flDistance;
		// On a hit this is the position returned by the host. On a miss, MOVE_TO_END goes the full
		// distance from the start, 100 - 50 = 50; MOVE_TO_START includes the offset, 100 - 5 = 95;
		// the other two leave the position at the origin.
		Vector m_vEndPosition;
		// Only a miss with TRACE_NOHIT_DISCARD ends the cursor as canceled.
		bool m_bCanceled;
	};
	// Object at the origin; the trace starts at world (0, 0, 100) and goes down.
	const Case_t cases[] = {
		{"hit", true, 0.0f, 1000.0f, TRACE_NOHIT_NOTHING, Vector{0.0f, 0.0f, 100.0f}, 1000.0f, Vector{1.0f, 2.0f, 3.0f}, false},
		{"offset moves the start", true, 10.0f, 1000.0f, TRACE_NOHIT_NOTHING, Vector{0.0f, 0.0f, 90.0f}, 990.0f,
			Vector{1.0f, 2.0f, 3.0f}, false},
		{"offset beyond the length", false, 60.0f, 50.0f, TRACE_NOHIT_MOVE_TO_END, Vector{0.0f, 0.0f, 40.0f}, 0.0f,
			Vector{0.0f, 0.0f, 40.0f}, false},
		{"miss, nothing", false, 0.0f, 50.0f, TRACE_NOHIT_NOTHING, Vector{0.0f, 0.0f, 100.0f}, 50.0f, Vector{0.0f, 0.0f, 0.0f}, false},
		{"miss, to start", false, 5.0f, 50.0f, TRACE_NOHIT_MOVE_TO_START, Vector{0.0f, 0.0f, 95.0f}, 45.0f,
			Vector{0.0f, 0.0f, 95.0f}, false},
		{"miss, to end", false, 0.0f, 50.0f, TRACE_NOHIT_MOVE_TO_END, Vector{0.0f, 0.0f, 100.0f}, 50.0f, Vector{0.0f, 0.0f, 50.0f},
			false},
		{"miss, discard", false, 0.0f, 50.0f, TRACE_NOHIT_DISCARD, Vector{0.0f, 0.0f, 100.0f}, 50.0f, Vector{0.0f, 0.0f, 0.0f}, true},
	};
	for (const Case_t& c : cases)
	{
		smartproptest::CTableHost host;
		host.m_bHit = c.m_bHit;
		host.m_Result.m_vPosition = Vector{1.0f, 2.0f, 3.0f};
		host.m_Result.m_vNormal = Vector{0.0f, 0.0f, 1.0f};
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(&host, nullptr, &parts);
		context.BeginObject(CTransform(), Color(255, 255, 255, 255));
		// Instance and cursor must refer to the same context, since the result is read back from
		// it.
		CPulseGraphInstance_SmartPropEval instance(&context, &parts);
		celltests::CRecordingCursor cursor(&instance, &context);
		// Leaves only the requests made by the call under test.
		host.m_Requests.clear();
		// The direction is not set, so the downward (0, 0, -1) checked below comes from the
		// defaults of the struct, and so do the flags.
		SmartPropTraceInDirectionArgs_t args;
		args.m_vOrigin = Vector{0.0f, 0.0f, 100.0f};
		args.m_nOriginSpace = SMARTPROP_SPACE_WORLD;
		args.m_flOriginOffset = c.m_flOffset;
		args.m_flTraceLength = c.m_flLength;
		args.m_nNoHitResult = c.m_nNoHit;
		CSmartPropOperationAPI::TraceInDirection(cursor, args);
		// One request is made even when the distance is 0. The assertion also guards the index
		// below.
		ASSERT_EQ(host.m_Requests.size(), 1u) << c.m_pszWhat;
		const SmartPropTraceRequest_t& request = host.m_Requests[0];
		ExpectNear(request.m_vStart, c.m_vStart, c.m_pszWhat);
		ExpectNear(request.m_vDirection, Vector{0.0f, 0.0f, -1.0f}, c.m_pszWhat);
		EXPECT_FLOAT_EQ(request.m_flDistance, c.m_flDistance) << c.m_pszWhat;
		EXPECT_EQ(request.m_nFlags, 0x67u) << c.m_pszWhat; // tool, sky, no-draw, entities, cables
		ExpectNear(context.GetTransform().m_vPosition, c.m_vEndPosition, c.m_pszWhat);
		EXPECT_EQ(cursor.m_nCompleted == int(PulseCursorExecResult_t::Canceled), c.m_bCanceled) << c.m_pszWhat;
	}
}

TEST(SmartPropOperationAPI, LibraryClassesAreDeclaredByNameOnly)
{
	// The first four give their own binding; CSmartPropExprAPI is found by name in the global
	// scope. Order and number must match names and the loop bound.
	const SchemaClassBinding* classes[] = {CSmartPropAPI::Schema_StaticBinding(), CSmartPropOperationAPI::Schema_StaticBinding(),
		CSmartPropOperation_MaterialReplacementAPI::Schema_StaticBinding(), CSmartPropFilterAPI::Schema_StaticBinding(),
		SchemaSystem()->GlobalTypeScope()->FindDeclaredClass("CSmartPropExprAPI")};
	const char* const names[] = {"CSmartPropAPI", "CSmartPropOperationAPI", "CSmartPropOperation_MaterialReplacementAPI",
		"CSmartPropFilterAPI", "CSmartPropExprAPI"};
	for (int i = 0; i < 5; ++i)
	{
		ASSERT_NE(classes[i], nullptr) << names[i];
		EXPECT_STREQ(classes[i]->m_pszName, names[i]);
		EXPECT_STREQ(classes[i]->GetModuleName(), "smartprops") << names[i];
		// A C++ class without members still has size 1.
		EXPECT_EQ(classes[i]->m_nSize, 1) << names[i];
		EXPECT_EQ(classes[i]->m_nFieldCount, 0) << names[i];
		EXPECT_EQ(classes[i]->m_nMetadataCount, 0) << names[i];
		EXPECT_EQ(classes[i]->m_nBaseClassCount, 0) << names[i];
	}
}

TEST(SmartPropCriteriaClasses, FieldsInRecordOrderWithTheCheckDescriptions)
{
	LinkSmartPropCriteriaClasses();
	const struct
	{
		const char* m_pszClass;
		// The order matters: the names are compared index by index with the record.
		std::vector<const char*> m_Fields;
		int32 m_nSize;
	} rows[] = {
		{"CSmartPropPulse_SelectionChoiceWeight::Criteria_t", {"m_flWeight"}, 4},
		{"CSmartPropPulse_SelectionLinearLength::Criteria_t", {"m_flLength", "m_bAllowScale", "m_flMinLength", "m_flMaxLength"}, 16},
		{"CSmartPropPulse_SelectionEndCap::Criteria_t", {"m_bStart", "m_bEnd"}, 2},
		{"CSmartPropPulse_CriteriaPathPosition::Criteria_t",
			{"m_PlaceAtPositions", "m_nPlaceEveryNthPosition", "m_nNthPositionIndexOffset", "m_bAllowAtStart", "m_bAllowAtEnd"}, 16},
	};
	for (const auto& row : rows)
	{
		const SchemaClassBinding* c = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass(row.m_pszClass);
		ASSERT_NE(c, nullptr) << row.m_pszClass;
		// The size can reveal a changed field type that the names alone would not.
		EXPECT_EQ(c->m_nSize, row.m_nSize) << row.m_pszClass;
		// Stops the test on a different count, so the loop cannot read past m_pFields.
		ASSERT_EQ(c->m_nFieldCount, row.m_Fields.size()) << row.m_pszClass;
		for (size_t i = 0; i < row.m_Fields.size(); ++i)
			EXPECT_STREQ(c->m_pFields[i].m_pszName, row.m_Fields[i]) << row.m_pszClass;
	}
	// Not null here: the loop above has already asserted this class.
	const SchemaClassBinding* weight = SchemaSystem()->GlobalTypeScope()->FindDeclaredClass("CSmartPropPulse_SelectionChoiceWeight::Criteria_t");
	ASSERT_GE(weight->m_pFields[0].m_nMetadataCount, 1);
	EXPECT_STREQ(weight->m_pFields[0].m_pMetadata[0].m_pszName, "MPropertyDescription");
	// For this entry m_pData points at the text itself, so it is cast straight to a character
	// pointer.
	EXPECT_STREQ(static_cast<const char*>(weight->m_pFields[0].m_pMetadata[0].m_pData),
		"Relative weight of this choice, higher weighted choices are more likely to be selected.");
}
