// Evaluating definitions: zsmart fixtures run into part sets, the evaluation walk, its limits and its records.
#include "evaluationtesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandletable.h>
#include <plinth0/icvar.h>
#include <plinth0/interface.h>
#include <plinth0/logging.h>
#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartpropregistration.h>
#include <smartprops/smartproproot.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace smartproptest;

namespace
{
// Stands in for the disk, so a test decides exactly which files exist. Paths are matched exactly,
// including case, so a file must be stored under the same spelling the loader asks for.
class CMemoryFiles final : public ISmartPropFileSource
{
public:
	bool ReadFile(const char* path, CUtlString* text) override
	{
		auto it = m_Files.find(path);
		// An unknown path is answered with false and leaves the text untouched. The loader learns
		// in this way that a referenced file does not exist.
		if (it == m_Files.end())
			return false;
		text->Set(it->second.c_str());
		return true;
	}
	std::map<std::string, std::string> m_Files;
};

// A file that cannot be opened raises no error here: the result has no text, and the failure
// appears later, at the load or the comparison. Binary mode keeps the line endings as they are
// stored.
std::string ReadFixture(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR) + "/fixtures/evaluation/" + name, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Turns a part set into text, so that two sets can be compared as a whole and a mismatch can be
// read in the test output.
std::string SaveParts(const CSmartPropPartSet& set)
{
	KeyValues3 root;
	root.SetToEmptyTable();
	CKV3TransferSaveContext context;
	// The root has to be a table and be pushed before Save, because that is the value the save
	// fills; its text is read from the same root afterwards.
	context.PushValue(&root);
	set.Save(context);
	return KV3Text(root);
}

// Loads fixture files into memory under lower-case names and evaluates the first.
struct FixtureRun_t
{
	CMemoryFiles m_Files;
	CResourceHandleTable m_Handles;
	// The loader is given the addresses of the two members above, so they must stay declared
	// before it: members are constructed in declaration order and destroyed in reverse, which lets
	// both outlive the loader.
	CSmartPropDefinitionLoader m_Loader{&m_Files, &m_Handles};
	CSmartPropPartSet m_Parts;
	// Kept from one Evaluate to the next. The evaluation hands its per-element records back here
	// and receives them again on the next call, which is how random seeds and choices carry over.
	CUtlVector<SmartPropElementConfig_t> m_Configs;
	CUtlVector<SmartPropLocator_t> m_Locators;

	const SmartPropDefinitionResource_t* Load(const char* path)
	{
		const SmartPropDefinitionResource_t* definition = m_Loader.Load(path);
		// Uses EXPECT because a function that returns a value cannot use ASSERT. The caller may
		// therefore receive null and must check for it; the loader's own error text is in the
		// failure message.
		EXPECT_NE(definition, nullptr) << m_Loader.GetLastError().Get();
		return definition;
	}
	void Evaluate(const SmartPropDefinitionResource_t* definition, const CSmartPropParameterValueStore* parameters = nullptr,
		CSmartPropEvaluator* host = nullptr)
	{
		// Only the parts are cleared. Emptying the configurations as well would make the next
		// evaluation pick new seeds, and the tests that evaluate twice would compare unrelated
		// results.
		m_Parts.Purge();
		SmartPropEvaluationRequest_t request;
		request.m_pHost = host;
		request.m_pDefinition = definition;
		request.m_pParameterValues = parameters;
		request.m_pElementConfigs = &m_Configs;
		request.m_pLocatorsOut = &m_Locators;
		EvaluateSmartPropDefinition(request, m_Parts);
	}
};

// Runs one definition and compares its parts with a stored result, then runs it again. A null
// parameter store is passed on as it is, since the choice tests treat having no store differently
// from having an empty one.
void ExpectFixtureParts(const char* definitionFile, const char* expectedFile, const CSmartPropParameterValueStore* parameters = nullptr)
{
	FixtureRun_t run;
	run.m_Files.m_Files["smartprops/main.zsmart"] = ReadFixture(definitionFile);
	// The second file is always present but matters only to definitions that refer to it, so one
	// helper serves all the fixtures.
	run.m_Files.m_Files["smartprops/nested.zsmart"] = ReadFixture("nested.zsmart");
	const SmartPropDefinitionResource_t* definition = run.Load("smartprops/main.zsmart");
	ASSERT_NE(definition, nullptr);
	run.Evaluate(definition, parameters);
	const std::string first = SaveParts(run.m_Parts);
	// The expected file is parsed and written out again by the same writer as the result, so its
	// layout and comments do not matter, only its values. On failure the actual text is printed in
	// full.
	EXPECT_EQ(first, KV3Text(ParseKV3(ReadFixture(expectedFile).c_str()))) << first;
	// The element configurations the evaluation handed back give the same parts again.
	run.Evaluate(definition, parameters);
	EXPECT_EQ(SaveParts(run.m_Parts), first);
}

TEST(SmartPropEvaluationFixtures, GroupsAndModels) { ExpectFixtureParts("groups.zsmart", "groups.parts.kv3"); }

TEST(SmartPropEvaluationFixtures, ModelElementKeysAndScales) { ExpectFixtureParts("models.zsmart", "models.parts.kv3"); }

TEST(SmartPropEvaluationFixtures, ModifyStateElements) { ExpectFixtureParts("modifystate.zsmart", "modifystate.parts.kv3"); }

TEST(SmartPropEvaluationFixtures, NestedReferencesToItselfAndAnotherFile)
{
	ExpectFixtureParts("references.zsmart", "references.parts.kv3");
}

// Evaluates the same definition three times and changes only the store, so any difference between
// the expected part files comes from how the choice was resolved.
TEST(SmartPropEvaluationFixtures, ChoicesFollowTheParameterStore)
{
	CSmartPropParameterValueStore store;
	KeyValues3 option;
	option.SetString("Tall");
	store.AddValue(10, "Shape", option);
	// The index is rebuilt after the last value is added and before the store reaches the
	// evaluation.
	store.RebuildIdIndex();
	ExpectFixtureParts("choices.zsmart", "choices_tall.parts.kv3", &store);
	// Without a store no choice applies: the variables keep their defaults.
	ExpectFixtureParts("choices.zsmart", "choices_none.parts.kv3");
	// A store without a value for the choice takes its default option.
	CSmartPropParameterValueStore empty;
	ExpectFixtureParts("choices.zsmart", "choices_default.parts.kv3", &empty);
}

// ---------------------------------------------------------------------------------------------------------------
// The walk, built in code where the file forms would not show it

// Moves the current transform up by a fixed step; optionally stops its element.
class CTestLiftModifier final : public CSmartPropModifier
{
public:
	explicit CTestLiftModifier(float lift, int answer = 0) : m_flLift(lift), m_nAnswer(answer) {}
	int Apply(CSmartPropEvaluationContext& context) override
	{
		// The transform is changed before the answer is given, so a modifier that stops its
		// element has still altered the state. The next test relies on this to see whether the
		// change is undone.
		context.GetTransform().m_vPosition.z += m_flLift;
		++m_nCalls;
		return m_nAnswer;
	}
	float m_flLift;
	int m_nAnswer;
	// Lets a test tell an element whose modifiers never ran from one that ran and placed nothing.
	int m_nCalls = 0;
};

// The element is allocated with new and not freed by the tests; it goes into a tree that Finish
// hands over to the root.
CSmartPropElement_Model* Model(int32 id, const char* name)
{
	CSmartPropElement_Model* model = new CSmartPropElement_Model(name);
	model->m_nElementID = id;
	return model;
}

struct CodeDefinition_t
{
	SmartPropDefinitionResource_t m_Definition;
	// Creates the root on first use, so tests can add children without a set-up step, and later
	// calls return the same root.
	CSmartPropRoot* Root()
	{
		if (!m_Definition.m_pRoot)
			m_Definition.m_pRoot = new CSmartPropRoot;
		return m_Definition.m_pRoot;
	}
	// Call this once the tree is complete: it makes the root take ownership of the elements and
	// modifiers attached to it, then returns the definition to evaluate.
	const SmartPropDefinitionResource_t* Finish()
	{
		Root()->TakeOwnershipOfTree();
		return &m_Definition;
	}
};

TEST(SmartPropEvaluationWalk, AModifierAnsweringOneStopsTheElementButThePathIsRestored)
{
	CodeDefinition_t code;
	CSmartPropElement_Model* stopped = Model(1, "models/a.zmdl");
	// The first model lifts the transform by 5 and answers 1, so it must place nothing. The second
	// model must then appear at height 0 with the path [2], which shows that both the lift and the
	// id of the stopped element were taken back.
	CTestLiftModifier* stop = new CTestLiftModifier(5.0f, 1);
	stopped->m_Modifiers.AddToTail(stop);
	code.Root()->m_Children.AddToTail(stopped);
	code.Root()->m_Children.AddToTail(Model(2, "models/b.zmdl"));
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.Evaluate(code.Finish(), CTransform(), Color(255, 255, 255, 255), nullptr);
	ASSERT_EQ(parts.PartCount(), 1);
	EXPECT_EQ(stop->m_nCalls, 1);
	EXPECT_EQ(parts.m_Parts[0].m_ElementPath.Count(), 1);
	EXPECT_EQ(parts.m_Parts[0].m_ElementPath[0], 2);
	EXPECT_FLOAT_EQ(parts.m_Parts[0].m_Transform.m_vPosition.z, 0.0f); // the stopped element's change did not leak
	// Every id pushed during the walk must have been popped again, also on the way out of the
	// stopped element.
	EXPECT_TRUE(context.GetElementPath().IsEmpty());
}

// The group restores the transform when it ends and the modify-state element does not. The model
// after the group stays at 0, and the model after the modify-state element is at 7, not at 12,
// because the group's 5 was never carried on.
TEST(SmartPropEvaluationWalk, IsolatingElementsRestoreTheStateOthersCarryItOn)
{
	CodeDefinition_t code;
	CSmartPropElement_Group* isolated = new CSmartPropElement_Group;
	isolated->m_nElementID = 1;
	isolated->m_Modifiers.AddToTail(new CTestLiftModifier(5.0f));
	CSmartPropElement_ModifyState* carried = new CSmartPropElement_ModifyState;
	carried->m_nElementID = 2;
	carried->m_Modifiers.AddToTail(new CTestLiftModifier(7.0f));
	code.Root()->m_Children.AddToTail(isolated);
	code.Root()->m_Children.AddToTail(Model(3, "models/a.zmdl"));
	code.Root()->m_Children.AddToTail(carried);
	code.Root()->m_Children.AddToTail(Model(4, "models/a.zmdl"));
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.Evaluate(code.Finish(), CTransform(), Color(255, 255, 255, 255), nullptr);
	ASSERT_EQ(parts.PartCount(), 2);
	EXPECT_FLOAT_EQ(parts.m_Parts[0].m_Transform.m_vPosition.z, 0.0f);
	EXPECT_FLOAT_EQ(parts.m_Parts[1].m_Transform.m_vPosition.z, 7.0f);
}

// The set is filled to two short of the limit, so of the group's three models the first two fit
// and the third does not. The model after the group comes when the set is already full.
TEST(SmartPropEvaluationWalk, NoElementRunsOnceThePartLimitIsReached)
{
	CodeDefinition_t code;
	CSmartPropElement_Group* group = new CSmartPropElement_Group;
	group->m_nElementID = 1;
	for (int i = 0; i < 3; ++i)
		group->m_Children.AddToTail(Model(10 + i, "models/a.zmdl"));
	CTestLiftModifier* late = new CTestLiftModifier(1.0f);
	CSmartPropElement_Model* last = Model(20, "models/b.zmdl");
	last->m_Modifiers.AddToTail(late);
	code.Root()->m_Children.AddToTail(group);
	code.Root()->m_Children.AddToTail(last);
	CSmartPropPartSet parts;
	CResourceNameTyped name;
	name.SetName("models/filler.zmdl");
	for (int i = 0; i < SMARTPROP_MAX_PARTS - 2; ++i)
		parts.AddPart(name, -1, -1, -1, 2);
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.Evaluate(code.Finish(), CTransform(), Color(255, 255, 255, 255), nullptr);
	EXPECT_EQ(parts.PartCount(), SMARTPROP_MAX_PARTS);
	// Zero calls show that the last element was skipped before its modifiers ran. The part count
	// alone could not show this, since a refused part would give the same number.
	EXPECT_EQ(late->m_nCalls, 0);
}

// Writes one lane of the current transform (0-2 position, 3 the uniform scale, 4-7 the rotation).
class CTestSetLaneModifier final : public CSmartPropModifier
{
public:
	CTestSetLaneModifier(int lane, float value) : m_nLane(lane), m_flValue(value) {}
	int Apply(CSmartPropEvaluationContext& context) override
	{
		float lanes[8];
		// The transform is copied out as eight floats, one is replaced and all are copied back, so
		// the other seven keep their values. This depends on CTransform holding its lanes in the
		// order given above; memcpy avoids reading the object through a float pointer.
		std::memcpy(lanes, static_cast<const void*>(&context.GetTransform()), sizeof(lanes));
		lanes[m_nLane] = m_flValue;
		std::memcpy(static_cast<void*>(&context.GetTransform()), lanes, sizeof(lanes));
		return 0;
	}
	int m_nLane;
	float m_flValue;
};

// Reads the same eight lanes as the modifier above, so a bad value in the position, the scale or
// the rotation is found alike.
bool IsFiniteTransform(const CTransform& t)
{
	float lanes[8];
	std::memcpy(lanes, static_cast<const void*>(&t), sizeof(lanes));
	for (float f : lanes)
	{
		if (!std::isfinite(f))
			return false;
	}
	return true;
}

TEST(SmartPropEvaluationWalk, NonFiniteStatePlacesTheErrorModel)
{
	struct Case_t
	{
		int m_nLane;
		float m_flValue;
		float m_flModelScaleX;
	};
	const float nan = std::nanf("");
	const float inf = std::numeric_limits<float>::infinity();
	// The transform's scale lane, a rotation lane, a position lane, and the model scale.
	const Case_t cases[] = {{3, nan, 1.0f}, {4, nan, 1.0f}, {0, inf, 1.0f}, {0, 0.0f, inf}};
	for (const Case_t& c : cases)
	{
		CodeDefinition_t code;
		CSmartPropElement_Model* model = Model(1, "models/a.zmdl");
		model->m_vModelScale.m_Components[0].m_Value.SetDouble(double(c.m_flModelScaleX), KV3_SUBTYPE_FLOAT32);
		model->m_Modifiers.AddToTail(new CTestSetLaneModifier(c.m_nLane, c.m_flValue));
		code.Root()->m_Children.AddToTail(model);
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		CTransform object;
		// The object's x is 1 and not 0, so a part that fell back to the object transform differs
		// from one that kept the x of 0 written by the modifier.
		object.m_vPosition = Vector{1.0f, 2.0f, 3.0f};
		context.Evaluate(code.Finish(), object, Color(255, 255, 255, 255), nullptr);
		ASSERT_EQ(parts.PartCount(), 1);
		const SmartPropPart_t& part = parts.m_Parts[0];
		EXPECT_STREQ(part.GetResourceName().GetName(), "models/dev/error.zmdl") << c.m_nLane;
		EXPECT_TRUE(IsFiniteTransform(part.m_Transform)) << c.m_nLane;
		EXPECT_TRUE(std::isfinite(part.m_vNonUniformScale.x));
		// The branch follows which value was bad. With an infinite x the whole transform is
		// replaced and x reads 1 again; with an infinite model scale x stays 0 and only the scale
		// is replaced, by 1.
		if (std::isfinite(c.m_flValue))
		{
			// Only the scale was at fault: the current transform stays (x set to 0 here), the scale becomes 1.
			EXPECT_FLOAT_EQ(part.m_Transform.m_vPosition.x, 0.0f);
			EXPECT_FLOAT_EQ(part.m_vNonUniformScale.x, 1.0f);
		}
		else
		{
			EXPECT_FLOAT_EQ(part.m_Transform.m_vPosition.x, 1.0f); // the object transform
		}
		// Searching the saved text also covers values of the part that are not checked one by one
		// above.
		const std::string saved = SaveParts(parts);
		EXPECT_EQ(saved.find("nan"), std::string::npos) << saved;
	}
}

TEST(SmartPropEvaluationWalk, ADefinitionReferencingItselfTwiceWithoutPlacingEndsInBoundedTime)
{
	// Each level holds two references to itself and places nothing: without a bound on element visits this is
	// 2^depth evaluations.
	CodeDefinition_t code;
	// The depth limit is raised to 1000 so that it does not end the walk early. With a low limit
	// the test would pass without ever reaching the bound on element visits.
	code.Root()->m_nMaxDepth.m_Components[0].m_Value.SetInt(1000);
	for (int i = 0; i < 2; ++i)
	{
		CSmartPropElement_SmartProp* self = new CSmartPropElement_SmartProp;
		self->m_nElementID = i + 1;
		self->m_nResolvedSmartPropIndex = SMARTPROP_SELF_REFERENCE;
		code.Root()->m_Children.AddToTail(self);
	}
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.Evaluate(code.Finish(), CTransform(), Color(255, 255, 255, 255), nullptr);
	EXPECT_EQ(parts.PartCount(), 0);
	EXPECT_LE(context.GetElementVisitCount(), SMARTPROP_MAX_ELEMENT_VISITS);
	// The depth must be back at zero although the walk was cut short, so each nested evaluation
	// that was entered was also left.
	EXPECT_EQ(context.GetEvaluationDepth(), 0);
}

TEST(SmartPropEvaluationWalk, VeryDeepNestingStopsAtThePathLengthBound)
{
	CodeDefinition_t code;
	CSmartPropElement_Group* outer = new CSmartPropElement_Group;
	outer->m_nElementID = 0;
	code.Root()->m_Children.AddToTail(outer);
	CSmartPropElement_Group* current = outer;
	// Builds a chain of SMARTPROP_MAX_ELEMENT_PATH_LENGTH + 10 groups, counting the outer one,
	// with the ids 0, 1, 2 and so on. The model at the end would need a path longer than the
	// bound, so it must not be placed.
	for (int i = 1; i < SMARTPROP_MAX_ELEMENT_PATH_LENGTH + 10; ++i)
	{
		CSmartPropElement_Group* next = new CSmartPropElement_Group;
		next->m_nElementID = i;
		current->m_Children.AddToTail(next);
		current = next;
	}
	current->m_Children.AddToTail(Model(-1, "models/deep.zmdl"));
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.Evaluate(code.Finish(), CTransform(), Color(255, 255, 255, 255), nullptr);
	EXPECT_EQ(parts.PartCount(), 0);
	// Reaching the bound must not leave ids behind: the path is empty again after the walk.
	EXPECT_TRUE(context.GetElementPath().IsEmpty());
}

TEST(SmartPropEvaluationWalk, TheHostProbesTheGroundUnderTheObject)
{
	CodeDefinition_t code;
	code.Root()->m_Children.AddToTail(Model(1, "models/a.zmdl"));
	CTableHost host;
	// The normal points along y, not up, so finding it in the context shows that it came from the
	// host's answer and was not a default.
	host.m_Result.m_vNormal = Vector{0.0f, 1.0f, 0.0f};
	// Only the address of this variable matters; it serves as an identity to recognise later.
	int surface = 0;
	host.m_Result.m_pHitObject = &surface;
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(&host, nullptr, &parts);
	CTransform object;
	object.m_vPosition = Vector{1.0f, 2.0f, 3.0f};
	context.Evaluate(code.Finish(), object, Color(255, 255, 255, 255), nullptr);
	// One request is expected for the whole evaluation, which also makes the index 0 below valid.
	ASSERT_EQ(host.m_Requests.size(), 1u);
	// The object stands at height 3, so the probe begins 100 above it at 103 and goes straight
	// down for 200, ending at -97. It thus covers 100 units on either side of the object.
	EXPECT_FLOAT_EQ(host.m_Requests[0].m_vStart.z, 103.0f);
	EXPECT_FLOAT_EQ(host.m_Requests[0].m_vDirection.z, -1.0f);
	EXPECT_FLOAT_EQ(host.m_Requests[0].m_flDistance, 200.0f);
	EXPECT_EQ(host.m_Requests[0].m_nFlags, 0x27u);
	EXPECT_EQ(context.GetSurface(), &surface);
	EXPECT_FLOAT_EQ(context.GetSurfaceNormal().y, 1.0f);

	// Without a host there is nothing to ask, so the surface stays null and the normal's z is 0,
	// not a made-up upward direction.
	CSmartPropEvaluationContext hostless(nullptr, nullptr, &parts);
	hostless.Evaluate(code.Finish(), object, Color(255, 255, 255, 255), nullptr);
	EXPECT_EQ(hostless.GetSurface(), nullptr);
	EXPECT_FLOAT_EQ(hostless.GetSurfaceNormal().z, 0.0f);
}

// Each level places one model and then refers to itself, so the number of parts equals the number
// of levels that were evaluated.
TEST(SmartPropEvaluationWalk, NestedDefinitionsStopAtTheRootDepthLimit)
{
	struct Case_t
	{
		int32 m_nMaxDepth;
		int m_nParts;
	};
	// A limit of 3 gives three parts. A limit of 0 still gives one, because the root definition
	// itself is evaluated, and 5000 is cut down to 1000.
	const Case_t cases[] = {{3, 3}, {1, 1}, {0, 1}, {5000, 1000}};
	for (const Case_t& c : cases)
	{
		CodeDefinition_t code;
		code.Root()->m_nMaxDepth.m_Components[0].m_Value.SetInt(c.m_nMaxDepth);
		code.Root()->m_Children.AddToTail(Model(1, "models/a.zmdl"));
		CSmartPropElement_SmartProp* self = new CSmartPropElement_SmartProp;
		self->m_nElementID = 2;
		self->m_nResolvedSmartPropIndex = SMARTPROP_SELF_REFERENCE;
		code.Root()->m_Children.AddToTail(self);
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(code.Finish(), CTransform(), Color(255, 255, 255, 255), nullptr);
		EXPECT_EQ(parts.PartCount(), c.m_nParts) << c.m_nMaxDepth;
	}
}

// ---------------------------------------------------------------------------------------------------------------
// Instance records, randomness, choices and locators

TEST(SmartPropRandomizer, EmptyRangesDoNotTouchTheStream)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.GetRandomizer().SetMode(0);
	// With equal bounds there is nothing to draw, so the bound is returned. A draw would start a
	// stream and leave a record, and the empty record list below shows that neither call did so.
	EXPECT_FLOAT_EQ(context.RandomFloat(5.0f, 5.0f, 0.0f), 5.0f);
	EXPECT_EQ(context.RandomInt(3, 3), 3);
	CUtlVector<SmartPropElementConfig_t> records;
	context.CollectInstanceRecords(&records);
	EXPECT_EQ(records.Count(), 0);
	for (int i = 0; i < 50; ++i)
	{
		// A step of 4 on the range 0 to 10 allows 0, 4 and 8, and also the upper bound 10, since
		// the next multiple, 12, lies outside. These numbers are exact as floats, so comparing
		// with == is sound.
		const float r = context.RandomFloat(0.0f, 10.0f, 4.0f);
		EXPECT_TRUE(r == 0.0f || r == 4.0f || r == 8.0f || r == 10.0f) << r;
	}
	context.CollectInstanceRecords(&records);
	// Fifty draws at one element path share one record: the record belongs to the path, not to the
	// draw.
	EXPECT_EQ(records.Count(), 1);
	// With no entries the answer is -1. With entries whose weights are all zero it is the first
	// index, not a failure.
	EXPECT_EQ(context.PickWeightedIndex(0, nullptr), -1);
	const float zeros[3] = {0.0f, 0.0f, 0.0f};
	EXPECT_EQ(context.PickWeightedIndex(3, zeros), 0);
}

TEST(SmartPropRandomizer, StoredSeedsRepeatAndResetModeRestartsFromZero)
{
	CSmartPropPartSet parts;
	float first = 0.0f;
	CUtlVector<SmartPropElementConfig_t> records;
	{
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.GetRandomizer().SetMode(0);
		// This first value is kept so that a later context can be compared with it. The records
		// collected here then supply the entry whose seed is overwritten.
		first = context.RandomFloat(0.0f, 1.0f);
		context.CollectInstanceRecords(&records);
	}
	ASSERT_EQ(records.Count(), 1);
	EXPECT_NE(records[0].m_nRandomSeed, SMARTPROP_VALUE_UNSET);
	// Replaces the recorded seed with a known one, so the next context can be compared with a bare
	// random stream started from 12345. Equal values show that the stored seed is used as it is,
	// without mixing.
	records[0].m_nRandomSeed = 12345;
	CSmartPropEvaluationContext seeded(nullptr, nullptr, &parts);
	// The records are given to the context before its first draw, so the stream can start from the
	// stored seed.
	seeded.SetInstanceRecords(&records);
	seeded.GetRandomizer().SetMode(0);
	const float a = seeded.RandomFloat(0.0f, 1.0f);
	CUniformRandomStreamImpl reference(12345);
	EXPECT_FLOAT_EQ(a, reference.RandomFloat(0.0f, 1.0f));
	CSmartPropEvaluationContext fresh(nullptr, nullptr, &parts);
	fresh.GetRandomizer().SetMode(0);
	EXPECT_FLOAT_EQ(fresh.RandomFloat(0.0f, 1.0f), first); // the seed stream starts alike in every context
	fresh.GetRandomizer().SetMode(2);
	const float r1 = fresh.RandomFloat(0.0f, 1.0f);
	// In this mode the stream does not advance between calls: two draws in a row give the same
	// value.
	const float r2 = fresh.RandomFloat(0.0f, 1.0f);
	EXPECT_FLOAT_EQ(r1, r2);
}

// Every copy of a repeated element draws from a stream of its own: no two of many copies start with the same value,
// whether the copies come from one layout or from several elements side by side.
TEST(SmartPropRandomizer, CopiesOfARepeatedElementDrawDifferentValues)
{
	// Two components of the scale are random, so a part shows both the first and the second draw
	// of its stream. The wide range makes an equal pair by chance unlikely.
	const char* const model = "{ _class = \"CSmartPropElement_Model\" m_nElementID = 3 m_sModelName = \"models/a.zmdl\" "
							  "m_vModelScale = { m_Components = [ { m_Expression = \"RandomFloat(0, 1000000)\" }, "
							  "{ m_Expression = \"RandomFloat(0, 1000000)\" }, 1.0 ] } }";
	std::string children = std::string("{ _class = \"CSmartPropElement_PlaceMultiple\" m_nElementID = 1 m_nCount = 200 ") +
						   "m_Children = [ " + model + " ] }";
	// The ids 10 to 59 add fifty separate models beside the 200 copies of the first element, 250
	// parts in all. The two groups test different cases: copies that share one element id, and
	// elements with ids of their own.
	for (int id = 10; id < 60; ++id)
		children += ", { _class = \"CSmartPropElement_Model\" m_nElementID = " + std::to_string(id) +
					" m_sModelName = \"models/a.zmdl\" m_vModelScale = { m_Components = [ { m_Expression = "
					"\"RandomFloat(0, 1000000)\" }, 1.0, 1.0 ] } }";
	FixtureRun_t run;
	run.m_Files.m_Files["smartprops/main.zsmart"] =
		"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
		"format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_Children = [ " + children + " ] }";
	const SmartPropDefinitionResource_t* definition = run.Load("smartprops/main.zsmart");
	ASSERT_NE(definition, nullptr);
	run.Evaluate(definition);
	ASSERT_EQ(run.m_Parts.PartCount(), 250);
	// Maps each first draw to the part that produced it, so a repeated value can be reported with
	// both part numbers.
	std::map<float, int> firstDraws;
	for (int i = 0; i < run.m_Parts.PartCount(); ++i)
	{
		const float first = run.m_Parts.m_Parts[i].m_vNonUniformScale.x;
		// emplace does not insert a key that is already there and says so in its second result. A
		// failure therefore means that two parts began with the same number.
		EXPECT_TRUE(firstDraws.emplace(first, i).second) << "part " << i << " starts like part " << firstDraws[first];
		// Within one copy the stream goes on: its second draw differs from its first.
		if (i < 200)
		{
			EXPECT_NE(run.m_Parts.m_Parts[i].m_vNonUniformScale.y, first) << i;
		}
	}
	// The seeds stay in the records: evaluating again repeats every value.
	const std::string before = SaveParts(run.m_Parts);
	run.Evaluate(definition);
	EXPECT_EQ(SaveParts(run.m_Parts), before);
}

TEST(SmartPropChoices, SelectChoiceFollowsStoredChoicesAndActions)
{
	// The option values 100, 200 and 300 differ from the indexes 0 to 2, so a mix-up between the
	// returned index and the stored value would show.
	const SmartPropChoiceOption_t options[3] = {{0, 100, 1.0f}, {0, 200, 1.0f}, {0, 300, 1.0f}};
	struct Case_t
	{
		int32 m_nStored;
		int32 m_nAction;
		int m_nExpected;
		int32 m_nStoredAfter;
	};
	// The stored 200 is index 1, so the next one is index 2 with the value 300. Going back from
	// 100, index 0, wraps round to index 2. With nothing stored, going back gives (3 - 2) mod 3 =
	// 1. The NONE action answers -1 and also clears the stored value.
	const Case_t cases[] = {
		{200, SMARTPROP_ACTION_KEEP, 1, 200},
		{200, SMARTPROP_ACTION_NEXT, 2, 300},
		{100, SMARTPROP_ACTION_PREVIOUS, 2, 300},
		{-1, SMARTPROP_ACTION_NEXT, 0, 100},
		{-1, SMARTPROP_ACTION_PREVIOUS, 1, 200}, // (count - 2) mod count
		{200, SMARTPROP_ACTION_NONE, -1, -1},
	};
	for (const Case_t& c : cases)
	{
		CUtlVector<SmartPropElementConfig_t> records;
		SmartPropElementConfig_t& record = records[records.AddToTail()];
		record.m_ElementPath.AddToTail(7);
		record.m_nChoiceValue = c.m_nStored;
		CUtlVector<SmartPropElementAction_t> actions;
		actions[actions.AddToTail()].m_nAction = c.m_nAction; // empty path: every choice element
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(nullptr, &actions, &parts);
		context.SetInstanceRecords(&records);
		// The id 7 matches the path of the prepared record, so the selection reads and updates
		// that record instead of starting a new one.
		context.PushElementId(7);
		EXPECT_EQ(context.SelectChoice(false, 3, options), c.m_nExpected) << c.m_nStored << " " << c.m_nAction;
		EXPECT_EQ(context.FindOrAddInstanceRecord(context.GetElementPath()).m_nChoiceValue, c.m_nStoredAfter);
	}
}

TEST(SmartPropChoices, NoOptionsAndVanishedOptions)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	// Having no options answers -2, unlike the -1 of the NONE action, and leaves no record behind,
	// as the empty list below confirms.
	EXPECT_EQ(context.SelectChoice(true, 0, nullptr), -2);
	CUtlVector<SmartPropElementConfig_t> records;
	context.CollectInstanceRecords(&records);
	EXPECT_EQ(records.Count(), 0);
	const SmartPropChoiceOption_t options[2] = {{0, 1, 1.0f}, {0, 2, 1.0f}};
	SmartPropElementConfig_t& record = context.FindOrAddInstanceRecord(context.GetElementPath());
	// Neither option has the value 99. The selection must replace it with that of the option it
	// picks: index 0, whose value is 1.
	record.m_nChoiceValue = 99; // gone: counts as none yet
	EXPECT_EQ(context.SelectChoice(true, 2, options), 0);
	EXPECT_EQ(context.FindOrAddInstanceRecord(context.GetElementPath()).m_nChoiceValue, 1);
}

// Names are compared without regard to case, so "grip" collides with "Grip" at the same path and
// null is returned. "Other" is created, but it has no flags and so is absent from the collected
// list.
TEST(SmartPropLocators, ASecondLocatorOfTheSameNameAtOnePathIsRefused)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.PushElementId(3);
	EXPECT_NE(context.CreateLocator(SMARTPROP_LOCATOR, "Grip", CTransform(), SMARTPROP_LOCATOR_FLAG_POSITION), nullptr);
	EXPECT_EQ(context.CreateLocator(SMARTPROP_LOCATOR, "grip", CTransform(), 0), nullptr);
	EXPECT_NE(context.CreateLocator(SMARTPROP_LOCATOR_SIZER, "Other", CTransform(), 0), nullptr);
	CUtlVector<SmartPropLocator_t> locators;
	context.CollectLocators(&locators);
	ASSERT_EQ(locators.Count(), 1); // only records with flags are handed back
	EXPECT_STREQ(locators[0].m_Key.m_Name.Get(), "Grip");
}

// ---------------------------------------------------------------------------------------------------------------
// The timing line

class CMessageRecorder final : public ILoggingListener
{
public:
	// Messages are joined in the order they arrive, so the text can show both that a line was
	// written and how often.
	void Log(const LoggingContext_t*, const char* message) override { m_Text += message; }
	std::string m_Text;
};

TEST(SmartPropEvaluationTiming, TheLineFollowsItsConsoleVariable)
{
	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	// The global store must be set before the registrar runs, because the handle fetched below has
	// to be valid by then.
	g_pCVar = store;
	GetConVarRegistrar().Register(0);
	const ConVarHandle& handle = GetSmartPropPrintTimingsConVar();
	ASSERT_TRUE(handle.IsValid());

	CodeDefinition_t code;
	code.m_Definition.m_Name.SetName("smartprops/timed.zsmart");
	code.Root()->m_Children.AddToTail(Model(1, "models/a.zmdl"));
	const SmartPropDefinitionResource_t* definition = code.Finish();

	CMessageRecorder recorder;
	// The pushed state keeps the recorder apart from the normal listeners until the matching pop.
	// No ASSERT stands between the two, so the test cannot return early and leave a registered
	// listener that no longer exists.
	LoggingSystem_PushLoggingState(false, true);
	LoggingSystem_RegisterLoggingListener(&recorder);
	CSmartPropPartSet parts;
	{
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		context.Evaluate(definition, CTransform(), Color(255, 255, 255, 255), nullptr);
	}
	// A copy, since the recorder goes on collecting. The text taken later also contains this one,
	// which is expected to hold nothing.
	const std::string off = recorder.m_Text;
	store->SetConVarValueFromText(handle.m_nConVarId, "1");
	{
		CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
		// The variable is on by now, so a null definition would print a line if it were evaluated.
		// The check for a second line below covers this call.
		context.Evaluate(nullptr, CTransform(), Color(255, 255, 255, 255), nullptr); // nothing, not even the line
		context.Evaluate(definition, CTransform(), Color(255, 255, 255, 255), nullptr);
	}
	const std::string on = recorder.m_Text;
	// Switched off again before the checks, so that a failure here cannot make later tests print
	// timing lines.
	store->SetConVarValueFromText(handle.m_nConVarId, "0");
	LoggingSystem_PopLoggingState(false);
	EXPECT_EQ(off, "");
	// rfind with a start of 0 can match only at the beginning, so this is a test for a prefix.
	EXPECT_EQ(on.rfind("Evaluated smartprops/timed.zsmart in ", 0), 0u) << on;
	// Searching from position 1 skips the first line's own word and finds any second one, so
	// exactly one line was written.
	EXPECT_EQ(on.find("Evaluated", 1), std::string::npos) << on;
	EXPECT_NE(on.find("ms\n"), std::string::npos) << on;
}
} // namespace

namespace
{
// A locator's state lives inside the record of its element. The test adds many more records, so
// the storage has to grow, and checks that the state can still be found with its value.
TEST(SmartPropInstanceRecords, LocatorStatesSurviveManyNewRecords)
{
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	context.PushElementId(1);
	SmartPropLocator_t* locator = context.CreateLocator(SMARTPROP_LOCATOR, "Grip", CTransform(), SMARTPROP_LOCATOR_FLAG_POSITION);
	ASSERT_NE(locator, nullptr);
	// The returned reference is used at once and not kept. The state is asked for again after the
	// records have grown, since a reference held across that growth might no longer be valid.
	context.FindOrAddLocatorState(*locator).m_flDeltaValue = 5.0f;
	context.PopElementId();
	// The ids 2 to 199 add 198 records, which together with the one for id 1 make the 199 expected
	// below.
	for (int i = 2; i < 200; ++i)
	{
		SmartPropElementPath_t path;
		path.AddToTail(i);
		context.FindOrAddInstanceRecord(path);
	}
	EXPECT_FLOAT_EQ(context.FindOrAddLocatorState(*locator).m_flDeltaValue, 5.0f);
	CUtlVector<SmartPropElementConfig_t> records;
	context.CollectInstanceRecords(&records);
	ASSERT_EQ(records.Count(), 199);
	ASSERT_EQ(records[0].m_LocatorConfigs.Count(), 1);
	EXPECT_FLOAT_EQ(records[0].m_LocatorConfigs[0].m_flDeltaValue, 5.0f);
	// Given back, the states are there for the next evaluation.
	CSmartPropEvaluationContext next(nullptr, nullptr, &parts);
	next.SetInstanceRecords(&records);
	// The state was stored under "Grip" and is found as "grip", so this lookup ignores case as
	// well. It goes through the records alone; no locator has been created in the new context.
	const SmartPropLocatorConfig_t* state = next.FindOrAddInstanceRecord(records[0].m_ElementPath).FindLocatorConfig("grip");
	ASSERT_NE(state, nullptr);
	EXPECT_FLOAT_EQ(state->m_flDeltaValue, 5.0f);
}
} // namespace
