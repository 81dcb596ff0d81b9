#include "dmtestfixture.h"

#include <algorithm>
#include <utility>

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

namespace
{
// One graph shape: operators by name with the attributes (by name) they read and write, which are dirty, which
// attributes the host changes before the pass, and what must come of it.
struct GraphCase_t
{
	const char* m_pName;
	struct Op_t
	{
		const char* m_pName;
		std::vector<std::string> m_Inputs;
		std::vector<std::string> m_Outputs;
		bool m_bDirty;
	};
	std::vector<Op_t> m_Ops;
	std::vector<std::string> m_HostChanged;
	std::vector<std::string> m_Expected;                         // the operators that run, in name order
	std::vector<std::pair<std::string, std::string>> m_Before;   // first runs before second
	bool m_bCycle;
};
} // namespace

TEST_F(DataModelTest, OperatorGraphsRunWhatIsDirtyOrDownstreamInDependencyOrder)
{
	const GraphCase_t cases[] = {
		{"diamond",
			{{"D", {"y", "z"}, {"w"}, false}, {"B", {"x"}, {"y"}, false}, {"C", {"x"}, {"z"}, false},
				{"A", {}, {"x"}, true}},
			{}, {"A", "B", "C", "D"}, {{"A", "B"}, {"A", "C"}, {"B", "D"}, {"C", "D"}}, false},
		{"clean and upstream of nothing changed",
			{{"A", {}, {"x"}, false}, {"B", {"x"}, {"y"}, false}, {"E", {"q"}, {"r"}, false}}, {}, {}, {}, false},
		{"a dirty operator runs its downstream only",
			{{"B", {"x"}, {"y"}, false}, {"A", {}, {"x"}, true}, {"E", {"q"}, {"r"}, false}}, {}, {"A", "B"},
			{{"A", "B"}}, false},
		{"a host change of an input schedules its readers and what follows",
			{{"C", {"y"}, {"z"}, false}, {"B", {"q"}, {"y"}, false}, {"E", {"r"}, {}, false}}, {"q"}, {"B", "C"},
			{{"B", "C"}}, false},
		{"a host change of an operator's output schedules nobody",
			{{"A", {}, {"x"}, false}, {"B", {"x"}, {"y"}, false}}, {"x"}, {}, {}, false},
		{"an operator that reads what it writes", {{"A", {"x"}, {"x"}, true}}, {}, {"A"}, {}, true},
		{"a cycle entered from outside runs after its entry",
			{{"A", {}, {"x"}, true}, {"B", {"x", "z"}, {"y"}, false}, {"C", {"y"}, {"z"}, false}}, {}, {"A", "B", "C"},
			{{"A", "B"}, {"A", "C"}}, true},
	};
	for (const GraphCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", c.m_pName));
		auto attribute = [&](const std::string& name) {
			CDmAttribute* pAttr = e->FindAttribute(name.c_str());
			return pAttr ? pAttr : e->SetValue(name.c_str(), 0);
		};
		std::vector<std::string> log;
		std::vector<std::unique_ptr<TestOperator>> ops;
		CUtlVector<IDmeOperator*> list;
		list.AddToTail(nullptr); // empty entries of the list are passed over
		for (const GraphCase_t::Op_t& op : c.m_Ops)
		{
			ops.push_back(std::make_unique<TestOperator>(op.m_pName, log));
			for (const std::string& name : op.m_Inputs)
				ops.back()->m_Inputs.AddToTail(attribute(name));
			for (const std::string& name : op.m_Outputs)
				ops.back()->m_Outputs.AddToTail(attribute(name));
			list.AddToTail(ops.back().get());
		}
		// The attributes' creation counts as a change: one pass with no operators takes it away.
		g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
		g_pDmElementFramework->Operate();
		g_pDmElementFramework->FlushChanges();
		g_pDmElementFramework->SetOperators(list);
		for (size_t i = 0; i < ops.size(); ++i)
			ops[i]->m_bDirty = c.m_Ops[i].m_bDirty;
		for (const std::string& name : c.m_HostChanged)
			attribute(name)->SetValue(7);

		CLogCapture capture;
		g_pDmElementFramework->Operate();
		g_pDmElementFramework->FlushChanges();
		EXPECT_EQ(c.m_bCycle, capture.m_Text.find("Operator cycle found during dependency graph traversal!\n") !=
								  std::string::npos);
		std::vector<std::string> ran = log;
		std::sort(ran.begin(), ran.end());
		EXPECT_EQ(c.m_Expected, ran);
		const CUtlVector<IDmeOperator*>& sorted = g_pDmElementFramework->GetSortedOperators();
		ASSERT_EQ(static_cast<int>(log.size()), sorted.Count());
		for (int i = 0; i < sorted.Count(); ++i)
		{
			EXPECT_EQ(log[static_cast<size_t>(i)], sorted[i]->GetOperatorName()); // run in the sorted order
			EXPECT_EQ(i, sorted[i]->GetSortKey());
		}
		auto position = [&](const std::string& name) {
			return std::find(log.begin(), log.end(), name) - log.begin();
		};
		for (const auto& [first, second] : c.m_Before)
			EXPECT_LT(position(first), position(second)) << first << " before " << second;

		// Nothing changed since: a second pass runs nothing.
		log.clear();
		g_pDmElementFramework->Operate();
		g_pDmElementFramework->FlushChanges();
		EXPECT_TRUE(log.empty());
		g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
	}
}

// A chain far longer than a call stack could follow one call deep per operator runs whole and in order.
TEST_F(DataModelTest, AVeryLongOperatorChainRunsInOrder)
{
	constexpr int LENGTH = 20000;
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "chain"));
	std::vector<CDmAttribute*> links;
	for (int i = 0; i <= LENGTH; ++i)
		links.push_back(e->SetValue(("link" + std::to_string(i)).c_str(), 0));
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();

	std::vector<std::string> log;
	std::vector<std::unique_ptr<TestOperator>> ops;
	CUtlVector<IDmeOperator*> list;
	// Listed last to first, so that the order comes from the links alone.
	for (int i = LENGTH - 1; i >= 0; --i)
	{
		ops.push_back(std::make_unique<TestOperator>("op", log));
		ops.back()->m_Inputs.AddToTail(links[static_cast<size_t>(i)]);
		ops.back()->m_Outputs.AddToTail(links[static_cast<size_t>(i) + 1]);
		list.AddToTail(ops.back().get());
	}
	ops.back()->m_bDirty = true; // the first link of the chain
	g_pDmElementFramework->SetOperators(list);
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ(static_cast<size_t>(LENGTH), log.size());
	// ops[i] is link LENGTH - 1 - i of the chain.
	for (int i = 0; i < LENGTH; ++i)
		ASSERT_EQ(LENGTH - 1 - i, ops[static_cast<size_t>(i)]->GetSortKey()) << i;
	g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
}

namespace
{
// Notes the framework's phase at every resolve pass.
struct PhaseListener : IDmElementFrameworkListener
{
	void OnChangesResolved() override { m_Phases.push_back(g_pDmElementFramework->GetPhase()); }
	std::vector<int> m_Phases;
};

// While it operates: which writes the phase lets through.
struct WritingOperator : TestOperator
{
	using TestOperator::TestOperator;
	void Operate() override
	{
		TestOperator::Operate();
		m_nPhase = g_pDmElementFramework->GetPhase();
		m_bValueWritten = m_pValue->SetValue(m_pValue->GetValue<int>() + 1);
		m_bElementWritten = m_pElementRef->SetValue<DmElementHandle_t>(m_pElementRef->GetOwner()->GetHandle());
	}
	CDmAttribute* m_pValue = nullptr;
	CDmAttribute* m_pElementRef = nullptr;
	int m_nPhase = -1;
	bool m_bValueWritten = false;
	bool m_bElementWritten = true;
};
} // namespace

TEST_F(DataModelTest, FrameworkPhasesGateWritesAndResolvePasses)
{
	CDmElement* e = Element(g_pDataModel->CreateElement("DmElement", "e"));
	CDmAttribute* value = e->SetValue("value", 0);
	CDmAttribute* ref = e->SetValue<DmElementHandle_t>("ref", DMELEMENT_HANDLE_INVALID);
	ASSERT_TRUE(ref->IsFlagSet(FATTRIB_TOPOLOGICAL));

	PhaseListener twice, once;
	g_pDmElementFramework->AddListener(&twice);
	g_pDmElementFramework->AddListener(&twice);
	g_pDmElementFramework->AddListener(&once);
	g_pDmElementFramework->RemoveListener(&twice); // the first of the two goes
	g_pDmElementFramework->AddListener(&twice);

	// A flush in the edit phase: clean-up and one resolve pass, back to editing.
	g_pDmElementFramework->FlushChanges();
	EXPECT_EQ((std::vector<int>{DM_PHASE_RESOLVE, DM_PHASE_RESOLVE}), twice.m_Phases);
	EXPECT_EQ((std::vector<int>{DM_PHASE_RESOLVE}), once.m_Phases);
	EXPECT_EQ(DM_PHASE_EDITING, g_pDmElementFramework->GetPhase());

	std::vector<std::string> log;
	WritingOperator op("writer", log);
	op.m_bDirty = true;
	op.m_pValue = value;
	op.m_pElementRef = ref;
	CUtlVector<IDmeOperator*> ops;
	ops.AddToTail(&op);
	g_pDmElementFramework->SetOperators(ops);

	// Operate from editing: both resolve passes; values are written while operators run, element references are not.
	once.m_Phases.clear();
	g_pDmElementFramework->Operate();
	EXPECT_EQ((std::vector<int>{DM_PHASE_RESOLVE, DM_PHASE_OPERATE_RESOLVE}), once.m_Phases);
	EXPECT_EQ(DM_PHASE_OPERATE, op.m_nPhase);
	EXPECT_TRUE(op.m_bValueWritten);
	EXPECT_FALSE(op.m_bElementWritten);
	EXPECT_EQ(1, value->GetValue<int>());
	EXPECT_EQ(DMELEMENT_HANDLE_INVALID, ref->GetValue<DmElementHandle_t>());
	EXPECT_EQ(DM_PHASE_OPERATED, g_pDmElementFramework->GetPhase());
	EXPECT_FALSE(value->SetValue(5)); // refused until the next flush

	// Operate again without a flush: no clean-up or first resolve, straight to the sort.
	once.m_Phases.clear();
	op.m_bDirty = true;
	g_pDmElementFramework->Operate();
	EXPECT_EQ((std::vector<int>{DM_PHASE_OPERATE_RESOLVE}), once.m_Phases);
	EXPECT_EQ(2, value->GetValue<int>());

	// A flush after operating only returns to editing.
	once.m_Phases.clear();
	g_pDmElementFramework->FlushChanges();
	EXPECT_TRUE(once.m_Phases.empty());
	EXPECT_EQ(DM_PHASE_EDITING, g_pDmElementFramework->GetPhase());
	EXPECT_TRUE(value->SetValue(5));

	g_pDmElementFramework->RemoveListener(&twice);
	g_pDmElementFramework->RemoveListener(&twice);
	g_pDmElementFramework->RemoveListener(&once);
	g_pDmElementFramework->RemoveListener(&once); // not listed any more: ignored
	g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
	twice.m_Phases.clear();
	g_pDmElementFramework->FlushChanges();
	EXPECT_TRUE(twice.m_Phases.empty());
}
