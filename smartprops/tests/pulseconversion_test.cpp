// Conversion of element trees to Pulse through a recording converter.
#include "smartproptesthelpers.h"

#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartproppulseconverter.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Cells are numbered handles; every call is recorded as a line.
class CRecordingConverter final : public ISmartPropPulseConverter
{
public:
	// Numbers start at 1 because the counter is raised before use, so a recorded cell is never
	// null. The handle is the number cast to a pointer and must not be dereferenced; Id turns it
	// back. The first call with "gate" records "cell 1 gate" and returns handle 1.
	SmartPropPulseCell_t* Cell(const std::string& what)
	{
		m_Calls.push_back("cell " + std::to_string(++m_nCells) + " " + what);
		return reinterpret_cast<SmartPropPulseCell_t*>(intptr_t(m_nCells));
	}
	// A null handle gives 0, so a test that expects 1 also proves that a cell was returned.
	static int Id(const SmartPropPulseCell_t* cell) { return int(reinterpret_cast<intptr_t>(cell)); }

	void ReportMessage(int severity, const char* text) override
	{
		m_Calls.push_back("report " + std::to_string(severity) + " " + text);
	}
	// When m_bFailCells is set, the call returns null, records nothing and uses up no number.
	// Gates and requirement cells ignore the flag.
	SmartPropPulseCell_t* CreateCell(const char* name) override { return m_bFailCells ? nullptr : Cell(name); }
	SmartPropPulseCell_t* CreateRequirementCell(SmartPropPulseCell_t* cell, const char* className) override
	{
		// The line holds two numbers: in "cell 5 requirement Test on 1", 5 is the new cell and 1
		// the cell it was attached to.
		return Cell(std::string("requirement ") + className + " on " + std::to_string(Id(cell)));
	}
	// The stubs that only return null or do nothing leave no line, so a conversion that used them
	// would not show it in m_Calls.
	SmartPropPulseCell_t* CreateSetVariableStep(const char*, const CSmartPropAttributeVariableValue&) override { return nullptr; }
	SmartPropPulseCell_t* CreateValueCell(const char*) override { return nullptr; }
	SmartPropPulseCell_t* CreateOutputToVariableStep(const char*, SmartPropPulseCell_t*, const char*) override { return nullptr; }
	SmartPropPulseCell_t* GetSmartPropReferenceCell() override { return nullptr; }
	bool TestSmartPropReference(const char*) override { return false; }
	SmartPropPulseCell_t* CreateEnabledGate(const CEvaluatedAttribute&) override { return Cell("gate"); }
	void ApplyEnabledState(const CEvaluatedAttribute& enabled, SmartPropPulseCell_t* cell) override
	{
		// The attribute is read by saving it to a KV3 value and taking that value as a bool.
		KeyValues3 v;
		enabled.SaveToKV3Value(v);
		m_Calls.push_back("enabled " + std::string(v.GetBool() ? "true" : "false") + " on " + std::to_string(Id(cell)));
	}
	void BindCellProperty(SmartPropPulseCell_t*, const char*, const CEvaluatedAttribute&) override {}
	void BindCellPropertyToComparison(SmartPropPulseCell_t*, const char*, const CSmartPropVariableComparison&) override {}
	void BindCellArrayProperty(SmartPropPulseCell_t*, const char*, const CEvaluatedAttribute*, int) override {}
	void ProvideCellResult(SmartPropPulseCell_t*, const char*, const char*, const char*) override {}
	void SetCellInputRandom(SmartPropPulseCell_t*, const char*, float, float) override {}
	void SetCellInputConstant(SmartPropPulseCell_t*, const char*, float) override {}
	void ConnectCellOutput(SmartPropPulseCell_t*, const char*, SmartPropPulseCell_t*, const char*) override {}
	void SetCellStaticAttribute(SmartPropPulseCell_t*, const char*, const KeyValues3&) override {}
	void BeginOutflowList(SmartPropPulseOutflowList_t** out, SmartPropPulseCell_t* cell, const char* listName) override
	{
		*out = reinterpret_cast<SmartPropPulseOutflowList_t*>(intptr_t(100 + Id(cell)));
		// The list handle made above is 100 plus the number of the owning cell, which lets
		// EndOutflowList name the owner without a lookup: the list of cell 4 has handle 104 and is
		// closed as "end list 4".
		m_Calls.push_back("begin list " + std::string(listName) + " of " + std::to_string(Id(cell)));
	}
	void BeginOutflow() override { m_Calls.push_back("begin entry"); }
	void EndOutflow() override { m_Calls.push_back("end entry"); }
	void EndOutflowList(SmartPropPulseOutflowList_t* handle) override
	{
		m_Calls.push_back("end list " + std::to_string(int(reinterpret_cast<intptr_t>(handle)) - 100));
	}
	SmartPropPulseCell_t* CreateSaveStateStep(const char*) override { return nullptr; }
	SmartPropPulseCell_t* CreateRestoreStateStep(const char*) override { return nullptr; }

	// One line per recorded call, in call order. Tests that compare the whole vector fail on a
	// missing, extra or reordered call.
	std::vector<std::string> m_Calls;
	int m_nCells = 0;
	bool m_bFailCells = false;
};

// A criteria kind of the tests: attaches a requirement cell.
class CTestCriteria final : public CSmartPropSelectionCriteria
{
public:
	const char* GetKindName() const override { return "CTestCriteria"; }
	void ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter, SmartPropPulseCell_t* cell) const override
	{
		// The new cell goes on whichever cell the conversion passes in, so the recorded "on"
		// number shows which cell was chosen to carry the criteria.
		converter.CreateRequirementCell(cell, "Test");
	}
};

// A modifier kind of the tests with a Pulse form of two cells.
class CTestModifier final : public CSmartPropModifier
{
public:
	int Apply(CSmartPropEvaluationContext&) override { return 0; }
	// The order of appending matters: the first cell of the list is the one the conversion returns
	// as its entry when no earlier modifier gave a cell.
	void ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells) const override
	{
		cells.AddToTail(converter.CreateCell("first"));
		cells.AddToTail(converter.CreateCell("second"));
	}
};

// Leaves the Pulse conversion to the base class, which reports it as unimplemented and adds no
// cells.
class CPlainModifier final : public CSmartPropModifier
{
public:
	int Apply(CSmartPropEvaluationContext&) override { return 0; }
};
} // namespace

TEST(SmartPropPulseConversion, GroupOfPlainElements)
{
	CSmartPropElement_Group group;
	CSmartPropElement plain;
	group.m_Children.AddToTail(&plain);
	// The null child is skipped altogether: the expected calls have a single begin and end entry
	// pair, which belongs to the plain child.
	group.m_Children.AddToTail(nullptr);
	CRecordingConverter converter;
	SmartPropPulseCell_t* entry = ConvertChildToPulse(converter, group);
	EXPECT_EQ(CRecordingConverter::Id(entry), 1);
	// A child without a Pulse form is reported inside its entry, and the entry is still closed.
	// The enabled state is applied to the group only after its list has ended.
	const std::vector<std::string> expected = {"cell 1 CSmartPropPulse_Group", "begin list m_OutflowList of 1",
		"begin entry", "report 1 ConvertSelfToPulse unimplemented (CSmartPropElement)", "end entry", "end list 1",
		"enabled true on 1"};
	EXPECT_EQ(converter.m_Calls, expected);
	// The child was declared after the group and is destroyed before it, so the list is emptied to
	// keep the group's destructor from meeting a dangling pointer.
	group.m_Children.RemoveAll();
}

TEST(SmartPropPulseConversion, ModifiersGateAndCriteria)
{
	CSmartPropElement_ModifyState element;
	CPlainModifier plain;
	CTestModifier twoCells;
	// The three take different paths. The first is enabled by default and gets a requirement cell,
	// the literal false one is reported and skipped, and the one bound to a variable is reported
	// with severity 2 but still gets its cell.
	CTestCriteria onCriteria, offCriteria, boundCriteria;
	offCriteria.m_bEnabled = CSmartPropAttributeBool(false);
	boundCriteria.m_bEnabled.SetVariableReference("flag");
	element.m_Modifiers.AddToTail(&plain);
	element.m_Modifiers.AddToTail(&twoCells);
	element.m_SelectionCriteria.AddToTail(&onCriteria);
	element.m_SelectionCriteria.AddToTail(&offCriteria);
	element.m_SelectionCriteria.AddToTail(&boundCriteria);
	// A bound state cannot be settled during conversion, so a gate cell is made, here after the
	// modifier cells.
	element.m_bEnabled.SetVariableReference("flag");
	CRecordingConverter converter;
	SmartPropPulseCell_t* entry = ConvertChildToPulse(converter, element);
	// The first modifier has no Pulse form; the entry is the second modifier's first cell.
	EXPECT_EQ(CRecordingConverter::Id(entry), 1);
	// Cells are numbered as they are made: modifiers 1 and 2, gate 3, group 4. Both requirement
	// cells attach to cell 1, the entry of the whole chain, and not to the group cell.
	const std::vector<std::string> expected = {
		"report 1 ConvertSelfToPulse_Modifier unimplemented (CSmartPropModifier)",
		"cell 1 first",
		"cell 2 second",
		"enabled true on 1",
		"enabled true on 2",
		"cell 3 gate",
		"cell 4 CSmartPropPulse_Group",
		"begin list m_OutflowList of 4",
		"cell 5 requirement Test on 1",
		"report 1 Disabled criteria - skipping (CSmartPropSelectionCriteria)",
		"report 2 Criteria with nonliteral enabled state unsupported (CSmartPropSelectionCriteria)",
		"cell 6 requirement Test on 1",
	};
	EXPECT_EQ(converter.m_Calls, expected);
	// The modifiers and criteria are locals that are destroyed before the element, so its lists
	// must not keep their addresses.
	element.m_Modifiers.RemoveAll();
	element.m_SelectionCriteria.RemoveAll();
}

TEST(SmartPropPulseConversion, BoundEnabledWithoutModifiersEntersThroughTheGate)
{
	CSmartPropElement_Group group;
	group.m_bEnabled.SetVariableReference("flag");
	CRecordingConverter converter;
	// With no modifier cells ahead of it, the gate is the first cell made and becomes the entry.
	EXPECT_EQ(CRecordingConverter::Id(ConvertChildToPulse(converter, group)), 1);
	EXPECT_EQ(converter.m_Calls[0], "cell 1 gate");

	CSmartPropElement_Group off;
	// A literal false needs no gate: the group's own cell is the entry, and the state is applied
	// to it as the last call.
	off.m_bEnabled = CSmartPropAttributeBool(false);
	CRecordingConverter second;
	EXPECT_EQ(CRecordingConverter::Id(ConvertChildToPulse(second, off)), 1);
	EXPECT_EQ(second.m_Calls.back(), "enabled false on 1");

	CRecordingConverter failing;
	failing.m_bFailCells = true;
	CSmartPropElement_Group nothing;
	// Calls the element's own conversion directly: when its cell cannot be created, the result is
	// null.
	EXPECT_EQ(nothing.ConvertSelfToPulse(failing), nullptr);
}
