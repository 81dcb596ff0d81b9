#include "dmtestfixture.h"

namespace
{
struct TestOperator : IDmeOperator
{
	TestOperator(const char* name, std::vector<std::string>& log) : m_pName(name), m_Log(log) {}
	bool IsDirty() override { return m_bDirty; }
	void ClearDirty() override { m_bDirty = false; }
	void Operate() override { m_Log.push_back(m_pName); }
	const char* GetOperatorName() const override { return m_pName; }
	void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override { attrs.AddVectorToTail(m_Inputs); }
	void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override { attrs.AddVectorToTail(m_Outputs); }
	void SetSortKey(int key) override { m_nSortKey = key; }
	int GetSortKey() const override { return m_nSortKey; }

	const char* m_pName;
	std::vector<std::string>& m_Log;
	bool m_bDirty = false;
	int m_nSortKey = -1;
	CUtlVector<CDmAttribute*> m_Inputs;
	CUtlVector<CDmAttribute*> m_Outputs;
};
} // namespace

TEST_F(DataModelTest, OperatorsRunDownstreamInOrderAndCyclesWarnOnce)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	CDmAttribute* x = e->SetValue("x", 0);
	CDmAttribute* y = e->SetValue("y", 0);
	CDmAttribute* z = e->SetValue("z", 0);
	CDmAttribute* free = e->SetValue("free", 0);
	g_pDmElementFramework->Operate(); // clears the creation marks
	g_pDmElementFramework->FlushChanges();

	std::vector<std::string> log;
	TestOperator c("C", log), d("D", log), reader("R", log);
	TestOperator a("A", log);
	a.m_bDirty = true;
	a.m_Outputs.AddToTail(x);
	c.m_Inputs.AddToTail(x);
	c.m_Outputs.AddToTail(z);
	d.m_Inputs.AddToTail(z); // downstream of C
	reader.m_Inputs.AddToTail(free);
	CUtlVector<IDmeOperator*> ops;
	ops.AddToTail(&d);
	ops.AddToTail(&c);
	ops.AddToTail(&reader);
	ops.AddToTail(&a);
	g_pDmElementFramework->SetOperators(ops);
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ((std::vector<std::string>{"A", "C", "D"}), log);
	EXPECT_LT(a.GetSortKey(), c.GetSortKey());
	EXPECT_LT(c.GetSortKey(), d.GetSortKey());

	// A host change of an input nobody writes schedules its reader once.
	log.clear();
	free->SetValue(5);
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ((std::vector<std::string>{"R"}), log);

	// A writes x, B reads x and writes y, A reads y: a cycle, reported once; A then B run.
	log.clear();
	TestOperator a2("A", log), b2("B", log);
	a2.m_bDirty = b2.m_bDirty = true;
	a2.m_Outputs.AddToTail(x);
	a2.m_Inputs.AddToTail(y);
	b2.m_Inputs.AddToTail(x);
	b2.m_Outputs.AddToTail(y);
	CUtlVector<IDmeOperator*> cyc;
	cyc.AddToTail(&a2);
	cyc.AddToTail(&b2);
	g_pDmElementFramework->SetOperators(cyc);
	CLogCapture capture;
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ((std::vector<std::string>{"A", "B"}), log);
	size_t count = 0;
	for (size_t pos = 0; (pos = capture.m_Text.find("Operator cycle found", pos)) != std::string::npos; ++pos)
		++count;
	EXPECT_EQ(1u, count);
	CUtlVector<IDmeOperator*> none;
	g_pDmElementFramework->SetOperators(none);
	(void)z;
}

// The framework is a process-wide object: a program may end while it still holds operators, and tearing down its
// graph at exit must find the node pools still there.
TEST(DependencyGraphExitTest, ProgramEndsCleanlyWhileTheFrameworkHoldsOperators)
{
	EXPECT_EXIT(
		{
			static std::vector<std::string> s_Log;
			static TestOperator s_Operator("held", s_Log);
			CUtlVector<IDmeOperator*> ops;
			ops.AddToTail(&s_Operator);
			g_pDmElementFramework->SetOperators(ops);
			std::exit(0);
		},
		::testing::ExitedWithCode(0), "");
}
