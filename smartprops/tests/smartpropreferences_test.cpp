// Nested references, definition queries, experimental classes and the Pulse forms of the model and reference
// elements.
#include "evaluationtesthelpers.h"

#include <gtest/gtest.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartpropreferences.h>
#include <smartprops/smartproproot.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproptypes.h>

#include <string>
#include <vector>

using namespace smartproptest;

// A model element of an experimental node set.
class CTestExperimentalModel final : public CSmartPropElement_Model
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestExperimentalModel);
	// As an override, this gives the derived class's binding even when called through a base
	// pointer. Without it, code holding a plain element pointer would see the binding, and thus
	// the metadata, of a base class.
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
};

// The metadata entry is what marks the class as experimental. Apart from it, the class adds
// nothing to the ordinary model element.
SCHEMA_BEGIN_CLASS(CTestExperimentalModel)
	SCHEMA_BASE(CSmartPropElement_Model)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MZDataExperimentalNodeSet", "smartprops"))
SCHEMA_END_CLASS()

// An experimental group kind, a kind derived from it that carries no metadata of its own, and an experimental
// modifier that lifts the current transform.
class CTestExperimentalGroup : public CSmartPropElement_Group
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestExperimentalGroup);
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
};

SCHEMA_BEGIN_CLASS(CTestExperimentalGroup)
	SCHEMA_BASE(CSmartPropElement_Group)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MZDataExperimentalNodeSet", "smartprops"))
SCHEMA_END_CLASS()

class CTestExperimentalGroupKind final : public CTestExperimentalGroup
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestExperimentalGroupKind);
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
};

// There is deliberately no metadata entry here, so the mark can be found only by following
// SCHEMA_BASE to the parent class.
SCHEMA_BEGIN_CLASS(CTestExperimentalGroupKind)
	SCHEMA_BASE(CTestExperimentalGroup)
SCHEMA_END_CLASS()

class CTestExperimentalLift final : public CSmartPropModifier
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CTestExperimentalLift);
	const SchemaClassBinding* GetSchemaBinding() const override { return Schema_StaticBinding(); }
	// Raises the context's current transform by 4 on z. The height of a part placed afterwards
	// thus tells whether the modifier ran: 4 if it did, 0 if it was skipped.
	int Apply(CSmartPropEvaluationContext& context) override
	{
		context.GetTransform().m_vPosition.z += 4.0f;
		return 0;
	}
};

SCHEMA_BEGIN_CLASS(CTestExperimentalLift)
	SCHEMA_BASE(CSmartPropModifier)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MZDataExperimentalNodeSet", "smartprops"))
SCHEMA_END_CLASS()

namespace
{
CResourceNameTyped ReferenceName(const char* text)
{
	CResourceNameTyped name;
	name.SetName(text);
	return name;
}

TEST(ReferenceResolver, OwnNameIsSelfAndRepeatedNamesShareAnIndex)
{
	CSmartPropReferenceResolver resolver(ReferenceName("smartprops/a.zsmart"));
	// The resolver's own name gives the special self value and is not put on the list, so b
	// becomes entry 0, c entry 1, and the list ends with two names. The other spelling of b finds
	// entry 0 again.
	EXPECT_EQ(resolver.ResolveReference(ReferenceName("smartprops/a.zsmart")), SMARTPROP_REFERENCE_SELF);
	EXPECT_EQ(resolver.ResolveReference(ReferenceName("smartprops/b.zsmart")), 0);
	EXPECT_EQ(resolver.ResolveReference(ReferenceName("SmartProps/B.zsmart")), 0);
	EXPECT_EQ(resolver.ResolveReference(ReferenceName("smartprops/c.zsmart")), 1);
	EXPECT_EQ(resolver.GetNames().Count(), 2);
}

TEST(DefinitionQueries, ReferencesThroughCyclesTerminate)
{
	SmartPropDefinitionResource_t a, b, c, other;
	a.m_ReferencedData.AddToTail(&b);
	b.m_ReferencedData.AddToTail(&a);
	// Here a and b refer to each other and c is nowhere to be found, so a search that did not
	// remember where it had been would never end.
	EXPECT_FALSE(DefinitionReferencesResource(&a, &c));
	b.m_ReferencedData.AddToTail(&c);
	EXPECT_TRUE(DefinitionReferencesResource(&a, &c));
	// References count in one direction: a reaches c by way of b, but c refers to nothing.
	EXPECT_FALSE(DefinitionReferencesResource(&c, &a));
	EXPECT_EQ(GetReferencedDefinition(&a, SMARTPROP_REFERENCE_SELF), &a);
	EXPECT_EQ(GetReferencedDefinition(&a, 0), &b);
	// The definition a has a single reference, at index 0, so index 1 is out of range and gives
	// null, as does a null definition.
	EXPECT_EQ(GetReferencedDefinition(&a, 1), nullptr);
	EXPECT_EQ(GetReferencedDefinition(nullptr, 0), nullptr);
}

TEST(DefinitionQueries, AMissingDefinitionGivesEmptyLists)
{
	CUtlVector<SmartPropPathName_t> names;
	// The stale entry shows that the output list is emptied even when there is no definition to
	// read.
	names[names.AddToTail()].m_Name.Set("stale");
	CollectDefinitionPathNames(nullptr, names);
	EXPECT_EQ(names.Count(), 0);
	CUtlVector<SmartPropParameterDesc_t> descs;
	DescribeDefinitionParameters(nullptr, descs);
	EXPECT_EQ(descs.Count(), 0);
}

// An element that reports one path name, as the path-placement elements do.
class CTestPathElement final : public CSmartPropElement_Group
{
public:
	CTestPathElement(const char* name, int32 number) : m_pszName(name), m_nNumber(number) {}
	void CollectPathNames(CUtlVector<SmartPropPathName_t>& names) const override
	{
		SmartPropPathName_t& entry = names[names.AddToTail()];
		entry.m_Name.Set(m_pszName);
		entry.m_nNumber = m_nNumber;
	}
	// Just the pointer is kept, so the text has to outlive the element. The string literals used
	// by the test do.
	const char* m_pszName;
	int32 m_nNumber;
};

TEST(DefinitionQueries, PathNamesAreUniqueWithoutRegardToCaseAndSorted)
{
	SmartPropDefinitionResource_t definition;
	definition.m_pRoot = new CSmartPropRoot;
	// The empty name is dropped and RAIL falls together with Rail, leaving three. Sorting ignores
	// case: by character code "Rail" would come before "beam", as capitals have the lower codes.
	// Each element's number is its place in this array, so Rail carries 0 and RAIL 3.
	const char* names[] = {"Rail", "", "beam", "RAIL", "Arch"};
	for (int i = 0; i < 5; ++i)
		definition.m_pRoot->m_Children.AddToTail(new CTestPathElement(names[i], i));
	// Called once the last child has been added, so that the whole tree is in place by then.
	definition.m_pRoot->TakeOwnershipOfTree();
	CUtlVector<SmartPropPathName_t> out;
	CollectDefinitionPathNames(&definition, out);
	ASSERT_EQ(out.Count(), 3);
	EXPECT_STREQ(out[0].m_Name.Get(), "Arch");
	EXPECT_STREQ(out[1].m_Name.Get(), "beam");
	EXPECT_STREQ(out[2].m_Name.Get(), "Rail");
	EXPECT_EQ(out[2].m_nNumber, 0); // the first of the equal names, with its own number
}

TEST(ExperimentalClasses, RunOnlyWhenTheHostAllowsThem)
{
	// The definition is built anew in each round, so nothing from the refused evaluation can carry
	// over into the allowed one.
	for (bool allowed : {false, true})
	{
		SmartPropDefinitionResource_t definition;
		definition.m_pRoot = new CSmartPropRoot;
		CTestExperimentalModel* model = new CTestExperimentalModel;
		model->m_nElementID = 1;
		CResourceNameTyped name = ReferenceName("models/a.zmdl");
		// The test class declares no constructor that takes a model name, so the name is written
		// straight into the first component of the attribute.
		model->m_sModelName.m_Components[0].m_Value.SetString(name.GetName());
		definition.m_pRoot->m_Children.AddToTail(model);
		definition.m_pRoot->TakeOwnershipOfTree();
		CTableHost host;
		host.m_bAllowExperimental = allowed;
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(&host, nullptr, &parts);
		context.Evaluate(&definition, CTransform(), Color(255, 255, 255, 255), nullptr);
		EXPECT_EQ(parts.PartCount(), allowed ? 1 : 0);
		CSmartPropPartSet hostless;
		// With no host there is nobody to give permission, so the element is skipped in both
		// rounds, whatever the flag above says.
		CSmartPropEvaluationContext without(nullptr, nullptr, &hostless);
		without.Evaluate(&definition, CTransform(), Color(255, 255, 255, 255), nullptr);
		EXPECT_EQ(hostless.PartCount(), 0);
	}
}

// The metadata counts on a base class too; an experimental modifier is skipped like an experimental element.
TEST(ExperimentalClasses, ABaseClassMakesAKindExperimentalAndModifiersAreSkippedAlike)
{
	for (bool allowed : {false, true})
	{
		SmartPropDefinitionResource_t definition;
		definition.m_pRoot = new CSmartPropRoot;
		CTestExperimentalGroupKind* group = new CTestExperimentalGroupKind;
		group->m_nElementID = 1;
		CSmartPropElement_Model* inside = new CSmartPropElement_Model("models/inside.zmdl");
		inside->m_nElementID = 2;
		group->m_Children.AddToTail(inside);
		definition.m_pRoot->m_Children.AddToTail(group);
		CSmartPropElement_Model* lifted = new CSmartPropElement_Model("models/lifted.zmdl");
		lifted->m_nElementID = 3;
		lifted->m_Modifiers.AddToTail(new CTestExperimentalLift);
		definition.m_pRoot->m_Children.AddToTail(lifted);
		definition.m_pRoot->TakeOwnershipOfTree();
		// The group counts as experimental through its base class. The model inside it does not,
		// yet it still disappears when the group is skipped, because it is reached only through
		// the group.
		EXPECT_TRUE(group->IsExperimental());
		EXPECT_FALSE(inside->IsExperimental());
		CTableHost host;
		host.m_bAllowExperimental = allowed;
		CSmartPropPartSet parts;
		CSmartPropEvaluationContext context(&host, nullptr, &parts);
		context.Evaluate(&definition, CTransform(), Color(255, 255, 255, 255), nullptr);
		// Allowed, the inner and the lifted model both appear; refused, just the lifted one.
		// Stopping here on a wrong count also keeps the index below from reaching -1 on an empty
		// set.
		ASSERT_EQ(parts.PartCount(), allowed ? 2 : 1) << allowed;
		const SmartPropPart_t& last = parts.m_Parts[parts.PartCount() - 1];
		EXPECT_STREQ(last.GetResourceName().GetName(), "models/lifted.zmdl");
		// A refused modifier does not take its element with it: the model is still placed, only
		// without the lift of 4.
		EXPECT_FLOAT_EQ(last.m_Transform.m_vPosition.z, allowed ? 4.0f : 0.0f) << allowed;
	}
}

// Records every call; cells are numbered handles.
class CRecordingConverter final : public ISmartPropPulseConverter
{
public:
	void ReportMessage(int severity, const char* text) override { Log("report " + std::to_string(severity) + " " + text); }
	SmartPropPulseCell_t* CreateCell(const char* name) override
	{
		Log(std::string("cell ") + name);
		// Clearing m_bCreate makes the converter refuse the cell, which lets a test see how an
		// element copes with null. The request is logged first, so it shows up in the calls either
		// way.
		return m_bCreate ? NextCell() : nullptr;
	}
	SmartPropPulseCell_t* CreateRequirementCell(SmartPropPulseCell_t*, const char* className) override
	{
		Log(std::string("requirement ") + className);
		return NextCell();
	}
	SmartPropPulseCell_t* CreateSetVariableStep(const char* name, const CSmartPropAttributeVariableValue&) override
	{
		Log(std::string("set ") + name);
		return NextCell();
	}
	SmartPropPulseCell_t* CreateValueCell(const char* className) override
	{
		Log(std::string("value ") + className);
		return NextCell();
	}
	SmartPropPulseCell_t* CreateOutputToVariableStep(const char* name, SmartPropPulseCell_t*, const char*) override
	{
		Log(std::string("output ") + name);
		return NextCell();
	}
	SmartPropPulseCell_t* GetSmartPropReferenceCell() override
	{
		Log("reference cell");
		return NextCell();
	}
	bool TestSmartPropReference(const char* name) override
	{
		Log(std::string("test ") + name);
		// The answer comes from m_bReference and not from the name, so a test chooses which branch
		// the reference element takes.
		return m_bReference;
	}
	SmartPropPulseCell_t* CreateEnabledGate(const CEvaluatedAttribute&) override
	{
		Log("gate");
		return NextCell();
	}
	void ApplyEnabledState(const CEvaluatedAttribute&, SmartPropPulseCell_t*) override { Log("enabled"); }
	void BindCellProperty(SmartPropPulseCell_t*, const char* property, const CEvaluatedAttribute&) override
	{
		Log(std::string("bind ") + property);
	}
	void BindCellPropertyToComparison(SmartPropPulseCell_t*, const char* property, const CSmartPropVariableComparison&) override
	{
		Log(std::string("bind comparison ") + property);
	}
	void BindCellArrayProperty(SmartPropPulseCell_t*, const char* property, const CEvaluatedAttribute*, int count) override
	{
		Log(std::string("bind array ") + property + " " + std::to_string(count));
	}
	void ProvideCellResult(SmartPropPulseCell_t*, const char* output, const char*, const char*) override
	{
		Log(std::string("result ") + output);
	}
	void SetCellInputRandom(SmartPropPulseCell_t*, const char* input, float, float) override { Log(std::string("random ") + input); }
	void SetCellInputConstant(SmartPropPulseCell_t*, const char* input, float) override { Log(std::string("constant ") + input); }
	void ConnectCellOutput(SmartPropPulseCell_t*, const char* input, SmartPropPulseCell_t*, const char*) override
	{
		Log(std::string("connect ") + input);
	}
	void SetCellStaticAttribute(SmartPropPulseCell_t*, const char* attribute, const KeyValues3& value) override
	{
		// The prefix records the value's subtype, so the log tells a resource name apart from a
		// plain string with the same text.
		Log(std::string("static ") + attribute + " " + (value.GetSubType() == KV3_SUBTYPE_RESOURCE ? "resource:" : "") + value.GetString());
	}
	void BeginOutflowList(SmartPropPulseOutflowList_t** out, SmartPropPulseCell_t*, const char* name) override
	{
		// This converter keeps no list objects, so the caller's pointer is set to null and the log
		// line alone marks where the list begins.
		Log(std::string("begin list ") + name);
		*out = nullptr;
	}
	void BeginOutflow() override { Log("begin"); }
	void EndOutflow() override { Log("end"); }
	void EndOutflowList(SmartPropPulseOutflowList_t*) override { Log("end list"); }
	SmartPropPulseCell_t* CreateSaveStateStep(const char* name) override
	{
		Log(std::string("save ") + name);
		return NextCell();
	}
	SmartPropPulseCell_t* CreateRestoreStateStep(const char* name) override
	{
		Log(std::string("restore ") + name);
		return NextCell();
	}

	// The calls in the order they were made. Tests compare the whole vector, so an extra, missing
	// or misplaced call fails as surely as a wrong name.
	std::vector<std::string> m_Calls;
	bool m_bCreate = true;
	bool m_bReference = false;

private:
	void Log(std::string text) { m_Calls.push_back(std::move(text)); }
	// The counter is raised before use, so the first handle is 1 and a created cell is never
	// mistaken for null, which stands for refusal. The handles point to no object and must not be
	// dereferenced.
	SmartPropPulseCell_t* NextCell() { return reinterpret_cast<SmartPropPulseCell_t*>(uintptr_t(++m_nCells)); }
	int m_nCells = 0;
};

TEST(PulseForms, TheModelBindsFourProperties)
{
	CSmartPropElement_Model model("models/a.zmdl");
	CRecordingConverter converter;
	EXPECT_NE(model.ConvertSelfToPulse(converter), nullptr);
	// The cell has to be created first, since the four bindings need it to attach to, and the
	// bindings are expected in exactly this order.
	const std::vector<std::string> expected = {"cell CSmartPropAPI::AddModel", "bind pModelResourceName", "bind vModelScale",
		"bind pMaterialGroupName", "bind bIsDetailObject"};
	EXPECT_EQ(converter.m_Calls, expected);
	CRecordingConverter refusing;
	refusing.m_bCreate = false;
	EXPECT_EQ(model.ConvertSelfToPulse(refusing), nullptr);
	// The one logged call is the refused request for a cell. The model must stop there and return
	// null rather than bind properties to a cell it did not get.
	EXPECT_EQ(refusing.m_Calls.size(), 1u);
}

TEST(PulseForms, TheReferenceAsksTheConverterFirst)
{
	CSmartPropElement_SmartProp reference("smartprops/b.zsmart");
	CRecordingConverter converter;
	EXPECT_NE(reference.ConvertSelfToPulse(converter), nullptr);
	// When the converter does not know the reference, the element creates a cell of its own and
	// stores the name on it as a resource value.
	const std::vector<std::string> expected = {"test smartprops/b.zsmart", "cell CSmartPropPulse_SmartProp",
		"static m_hSmartProp resource:smartprops/b.zsmart"};
	EXPECT_EQ(converter.m_Calls, expected);
	CRecordingConverter known;
	known.m_bReference = true;
	EXPECT_NE(reference.ConvertSelfToPulse(known), nullptr);
	// A positive answer leads to the converter's own reference cell instead, with no new cell and
	// no static attribute.
	const std::vector<std::string> expectedKnown = {"test smartprops/b.zsmart", "reference cell"};
	EXPECT_EQ(known.m_Calls, expectedKnown);
	// Handing a converter to an element directly must leave the global Pulse state switched off.
	EXPECT_FALSE(IsSmartPropPulseActive());
}
} // namespace
