#include "dmtestfixture.h"

#include <datamodel/dmarrayattributeop.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace memorystats_tests
{
// One row of the memory report, its fields as printed.
struct ReportRow_t
{
	std::string m_Type;
	int m_nCount = 0;
	int m_nTotal = 0;
	double m_flWastage = 0.0;
	int m_Columns[8] = {}; // outer, inner, datamodel, refs, tree, atts, data, att count
};

struct Report_t
{
	std::vector<ReportRow_t> m_Rows;
	ReportRow_t m_Totals;
	double m_flLastTwoPercent = -1.0;
	bool m_bHeading = false;
	bool m_bSymbolLine = false;
};

bool ParseRow(const std::string& line, ReportRow_t& row)
{
	// The type name is padded to 40 characters and followed by a tab.
	const size_t tab = line.find('\t');
	if (tab == std::string::npos)
		return false;
	row.m_Type = line.substr(0, tab);
	while (!row.m_Type.empty() && row.m_Type.back() == ' ')
		row.m_Type.pop_back();
	std::istringstream in(line.substr(tab));
	in >> row.m_nCount >> row.m_nTotal >> row.m_flWastage;
	for (int& column : row.m_Columns)
		in >> column;
	return !in.fail();
}

Report_t ParseReport(const std::string& text)
{
	Report_t report;
	std::istringstream lines(text);
	std::string line;
	while (std::getline(lines, line))
	{
		if (line.rfind("Dm Memory usage: type", 0) == 0)
			report.m_bHeading = true;
		else if (line.rfind("Last two rows as percentage of total size ", 0) == 0)
			std::sscanf(line.c_str(), "Last two rows as percentage of total size %lf", &report.m_flLastTwoPercent);
		else if (line.rfind("Symbol table:  ", 0) == 0)
			report.m_bSymbolLine = true;
		else if (!line.empty())
		{
			ReportRow_t row;
			if (!ParseRow(line, row))
				continue;
			if (row.m_Type == "Totals")
				report.m_Totals = row;
			else
				report.m_Rows.push_back(row);
		}
	}
	return report;
}

std::string ReportOf(DmElementHandle_t handle)
{
	CLogCapture capture;
	g_pDataModel->DisplayMemoryStats(handle);
	return capture.m_Text;
}

// Every row adds up: the total is the sum of its parts, the wastage is the share that is not attribute data.
void ExpectRowAddsUp(const ReportRow_t& row)
{
	int parts = 0;
	for (int i = 0; i < 7; ++i)
		parts += row.m_Columns[i];
	EXPECT_EQ(row.m_nTotal, parts) << row.m_Type;
	const double wastage = row.m_nTotal ? (1.0 - static_cast<double>(row.m_Columns[6]) / row.m_nTotal) * 100.0 : 100.0;
	EXPECT_NEAR(wastage, row.m_flWastage, 0.006) << row.m_Type;
}

// A second element type for the report's rows. Kept to the end of the process: the registration list links it.
CDmElementFactoryHelper& LeafHelper()
{
	static CDmElementFactory<CDmElement> s_Factory("DmTestMemoryLeaf");
	static CDmElementFactoryHelper s_Helper("DmTestMemoryLeaf", &s_Factory, 1);
	return s_Helper;
}
} // namespace memorystats_tests

TEST_F(DataModelTest, MemoryReportOfAnInvalidHandleSaysSoAndNothingElse)
{
	const DmElementHandle_t gone = g_pDataModel->CreateElement("DmElement", "gone");
	g_pDataModel->DestroyElement(gone);
	char expected[128];
	std::snprintf(expected, sizeof(expected), "CDataModel::DisplayMemoryStats with invalid handle %u\n",
		static_cast<unsigned>(gone));
	EXPECT_EQ(expected, memorystats_tests::ReportOf(gone));
	EXPECT_EQ(0, g_pDataModel->EstimateElementMemory(gone, TD_ALL));
}

TEST_F(DataModelTest, MemoryReportCountsEveryReachableElementOnceByType)
{
	using namespace memorystats_tests;
	// a <-> b in a cycle, b -> c through an array twice; d is reached by nothing.
	g_pDataModel->AddElementFactory(&LeafHelper());
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "a");
	const DmElementHandle_t b = g_pDataModel->CreateElement("DmElement", "b");
	const DmElementHandle_t c = g_pDataModel->CreateElement("DmTestMemoryLeaf", "c");
	const DmElementHandle_t d = g_pDataModel->CreateElement("DmElement", "d");
	Element(a)->SetValue<DmElementHandle_t>("next", b);
	Element(b)->SetValue<DmElementHandle_t>("back", a);
	CDmArrayRef<DmElementHandle_t> list(Element(b), "list", true);
	list.AddToTail(c);
	list.AddToTail(c);
	Element(c)->SetValue<int>("payload", 7);
	CDmArrayRef<float>(Element(c), "samples", true).SetCount(100);

	const Report_t report = ParseReport(ReportOf(a));
	EXPECT_TRUE(report.m_bHeading);
	EXPECT_TRUE(report.m_bSymbolLine);
	ASSERT_EQ(2u, report.m_Rows.size());
	int counted = 0, total = 0;
	for (const ReportRow_t& row : report.m_Rows)
	{
		ExpectRowAddsUp(row);
		counted += row.m_nCount;
		total += row.m_nTotal;
	}
	EXPECT_EQ(3, counted);
	EXPECT_EQ(3, report.m_Totals.m_nCount);
	EXPECT_EQ(total, report.m_Totals.m_nTotal);
	ExpectRowAddsUp(report.m_Totals);
	// Rows run from the smallest total to the largest: the two elements of the base type, then the leaf with its
	// hundred samples.
	EXPECT_EQ("DmElement", report.m_Rows[0].m_Type);
	EXPECT_EQ(2, report.m_Rows[0].m_nCount);
	EXPECT_EQ("DmTestMemoryLeaf", report.m_Rows[1].m_Type);
	EXPECT_EQ(1, report.m_Rows[1].m_nCount);
	EXPECT_LE(report.m_Rows[0].m_nTotal, report.m_Rows[1].m_nTotal);
	EXPECT_GE(report.m_Rows[1].m_Columns[6], 400); // a hundred floats of data
	EXPECT_NEAR(100.0, report.m_flLastTwoPercent, 1e-4);

	// The walk of one element and what it reaches counts each element once, as the report does.
	const int alone = g_pDataModel->EstimateElementMemory(a, TD_NONE) + g_pDataModel->EstimateElementMemory(b, TD_NONE) +
		g_pDataModel->EstimateElementMemory(c, TD_NONE);
	EXPECT_EQ(alone, g_pDataModel->EstimateElementMemory(a, TD_ALL));
	EXPECT_EQ(report.m_Totals.m_nTotal, g_pDataModel->EstimateElementMemory(a, TD_ALL));
	EXPECT_LT(g_pDataModel->EstimateElementMemory(d, TD_ALL), alone);

	// The whole model: every live element.
	const Report_t all = ParseReport(ReportOf(DMELEMENT_HANDLE_INVALID));
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), all.m_Totals.m_nCount);
}

TEST_F(DataModelTest, MemoryReportOfOneTypeGivesTheLastRowsTheWholeSize)
{
	using namespace memorystats_tests;
	const DmElementHandle_t a = g_pDataModel->CreateElement("DmElement", "");
	const DmElementHandle_t b = g_pDataModel->CreateElement("DmElement", "");
	Element(a)->SetValue<DmElementHandle_t>("next", b);
	const Report_t report = ParseReport(ReportOf(a));
	ASSERT_EQ(1u, report.m_Rows.size());
	EXPECT_EQ(2, report.m_Rows[0].m_nCount);
	EXPECT_DOUBLE_EQ(100.0, report.m_flLastTwoPercent);
	ExpectRowAddsUp(report.m_Rows[0]);
}
