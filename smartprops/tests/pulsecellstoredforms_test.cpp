// The stored forms of the smart-prop cells: each loads from its table (a member that is not a table is reported),
// and saved, loaded and saved again gives the same text.
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <smartprops/smartproppulsefitonlinecell.h>
#include <smartprops/smartproppulsegroupcells.h>
#include <smartprops/smartproppulseplaceinspherecell.h>

#include <memory>
#include <string>

namespace
{
// Parses a KV3 text without a header and builds the cell that its table describes; the caller owns
// the result. A text that does not parse gives null and leaves errors untouched. Otherwise errors
// is set on both outcomes, and a cell can come back together with an error text, so callers check
// both.
std::unique_ptr<CPulseCell_Base> Load(const char* text, CUtlString* errors)
{
	KeyValues3 stored;
	if (!LoadKV3Text_NoHeader(&stored, nullptr, text))
		return nullptr;
	CKV3TransferLoadContext load;
	load.PushValue(&stored);
	std::unique_ptr<CPulseCell_Base> cell(CreatePulseCellFromKV3(&load));
	load.PopValue();
	// Writing the empty string on success clears what an earlier Load left in a reused string.
	errors->Set(load.IsOk() ? "" : load.GetErrorText().Get());
	return cell;
}

// Saves into a fresh table, so the text depends on the cell alone and two results can be compared
// directly.
std::string SaveText(const CPulseCell_Base& cell)
{
	KeyValues3 table(KV3_TYPE_TABLE);
	CKV3TransferSaveContext save;
	save.PushValue(&table);
	SavePulseCellToKV3(cell, &save);
	save.PopValue();
	CUtlString text;
	SaveKV3Text_NoHeader(&table, nullptr, &text);
	return text.Get();
}
} // namespace

TEST(SmartPropPulseCellStoredForms, RoundTrips)
{
	LinkSmartPropPlaceInSphereCell();
	LinkSmartPropFitOnLineCells();
	LinkSmartPropGroupCells();
	// The checks after the loop pick cases 0, 1 and 5 by index and cast to the class named there,
	// so new cases belong at the end.
	const char* cases[] = {
	    R"({ _class = "CSmartPropPulse_PlaceInSphere" m_nEditorNodeID = 8 m_Place = { m_nDestChunk = 2 m_nInstruction = 5 } })",
	    R"({ _class = "CSmartPropPulse_FitOnLine" m_OutflowList = { m_Outflows = [ { m_Connection = { m_nDestChunk = 1 m_nInstruction = 3 } m_DestinationFlowNodeID = 12 m_RequirementNodeIDs = [ 4, 5 ] m_nCursorStateBlockIndex = [ 0, 1 ] } ] } })",
	    R"({ _class = "CSmartPropPulse_Group" m_nEditorNodeID = 3 m_OutflowList = { m_Outflows = [ { m_DestinationFlowNodeID = 7 }, { m_DestinationFlowNodeID = 9 } ] } })",
	    R"({ _class = "CSmartPropPulse_SelectionLinearLength" m_nEditorNodeID = 4 })",
	    R"({ _class = "CSmartPropPulse_SelectionEndCap" m_nEditorNodeID = 5 })",
	    R"({ _class = "CSmartPropPulse_SmartProp" m_nEditorNodeID = 6 })",
	};
	for (const char* text : cases)
	{
		CUtlString errors;
		std::unique_ptr<CPulseCell_Base> cell = Load(text, &errors);
		ASSERT_NE(cell, nullptr) << text;
		EXPECT_STREQ(errors.Get(), "") << text;
		EXPECT_STREQ(cell->GetSchemaBinding()->m_pszName, cell->GetClassNameText());
		const std::string first = SaveText(*cell);
		CUtlString again;
		std::unique_ptr<CPulseCell_Base> copy = Load(first.c_str(), &again);
		ASSERT_NE(copy, nullptr) << first;
		// The second text is compared with the first saved text, not with the input, because
		// saving also writes members the input left out: the last case names no m_hSmartProp, yet
		// its saved text has one.
		EXPECT_EQ(SaveText(*copy), first);
	}
	CUtlString errors;
	std::unique_ptr<CPulseCell_Base> place = Load(cases[0], &errors);
	// Load returns the base type and this cast is unchecked; it holds because case 0 names this
	// class.
	const auto* sphere = static_cast<const CSmartPropPulse_PlaceInSphere*>(place.get());
	EXPECT_EQ(sphere->m_nEditorNodeID.m_Value, 8);
	EXPECT_EQ(sphere->m_Place.m_nInstruction, 5);
	std::unique_ptr<CPulseCell_Base> fit = Load(cases[1], &errors);
	const auto& outflows = static_cast<const CSmartPropPulse_FitOnLine*>(fit.get())->m_OutflowList.m_Outflows;
	ASSERT_EQ(outflows.Count(), 1);
	EXPECT_EQ(outflows[0].m_DestinationFlowNodeID.m_Value, 12);
	EXPECT_EQ(outflows[0].m_RequirementNodeIDs.Count(), 2);
	// A null smart-prop handle is saved as an empty resource name.
	std::unique_ptr<CPulseCell_Base> reference = Load(cases[5], &errors);
	EXPECT_NE(SaveText(*reference).find("m_hSmartProp = resource:\"\""), std::string::npos) << SaveText(*reference);
}

TEST(SmartPropPulseCellStoredForms, OutflowListThatIsNotATableIsReported)
{
	LinkSmartPropGroupCells();
	CUtlString errors;
	// A list stored as the number 5 does not stop the load: the cell is still created, its outflow
	// list stays empty, and the error text tells what was found.
	std::unique_ptr<CPulseCell_Base> cell = Load(R"({ _class = "CSmartPropPulse_Group" m_OutflowList = 5 })", &errors);
	ASSERT_NE(cell, nullptr);
	EXPECT_NE(std::string(errors.Get()).find("Class data is a 'int', not a table"), std::string::npos) << errors.Get();
	EXPECT_EQ(static_cast<const CSmartPropPulse_Group*>(cell.get())->m_OutflowList.m_Outflows.Count(), 0);
}
