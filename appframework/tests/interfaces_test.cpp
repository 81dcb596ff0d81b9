/*
 * Checks how a connector fills global interface pointers from factories, and which disconnect
 * clears them again. Connections nest: a row belongs to the depth at which it was first filled,
 * and leaving that depth sets its global to null. The tests use a private table of two rows whose
 * globals they share, so they reset those globals themselves. The last test covers the callback
 * queue, which both a direct call and a reconnection run.
 */
#include <appframework/interfaces.h>
#include <appframework/postconnectcallback.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
int s_A = 1, s_B = 2;
void* g_pRowA = nullptr;
void* g_pRowB = nullptr;
// Pairs a version name with the address of a global, so the connector can write the pointer
// through the table.
const InterfaceGlobals_t s_Rows[] = {{"RowA001", &g_pRowA}, {"RowB001", &g_pRowB}};

// Answers both rows with different addresses, so a test can tell which row was filled. The second
// parameter is ignored.
void* FactoryAB(const char* name, int*)
{
	if (std::strcmp(name, "RowA001") == 0)
		return &s_A;
	if (std::strcmp(name, "RowB001") == 0)
		return &s_B;
	return nullptr;
}
// Leaves RowA001 unanswered, which lets a test fill that row later, at a deeper connection.
void* FactoryOnlyB(const char* name, int*)
{
	return std::strcmp(name, "RowB001") == 0 ? &s_B : nullptr;
}

std::vector<std::string> g_Ran;
// Constructing the object is enough to queue it, through the base class. Run notes the name, and
// its result decides whether the callback is queued again: 1 asks for another run, 0 does not.
class CRecordingCallback final : public CPostConnectCallback
{
public:
	CRecordingCallback(const char* name, int32 priority, int32 result)
	    : CPostConnectCallback(priority), m_pName(name), m_nResult(result)
	{
	}
	int32 Run() override
	{
		g_Ran.push_back(m_pName);
		return m_nResult;
	}
	// Holds the pointer without copying the text, so the name must outlive the callback; the tests
	// pass literals.
	const char* m_pName;
	int32 m_nResult;
};
} // namespace

TEST(InterfaceConnection, ConnectFillsAndDisconnectClearsOneLevel)
{
	g_pRowA = g_pRowB = nullptr;
	CInterfaceConnector connector(s_Rows, 2);
	const CreateInterfaceFn onlyB[] = {FactoryOnlyB};
	connector.Connect(onlyB, 1);
	EXPECT_EQ(g_pRowA, nullptr);
	EXPECT_EQ(g_pRowB, &s_B);
	EXPECT_EQ(connector.GetConnectionDepth(), 1);
	// One row was answered, so one registration is recorded. The unanswered row does not count and
	// its global stays null.
	EXPECT_EQ(connector.GetRegistrationCount(), 1);

	// A second connection refreshes every row and records the new one at depth 1.
	const CreateInterfaceFn ab[] = {FactoryAB};
	connector.Connect(ab, 1);
	EXPECT_EQ(g_pRowA, &s_A);
	// RowB001 is already recorded at depth 0, so the second connection adds a record for RowA001
	// alone: 2 in all, not 3.
	EXPECT_EQ(connector.GetRegistrationCount(), 2);

	connector.Disconnect(); // leaves depth 1: clears what depth 1 filled
	EXPECT_EQ(g_pRowA, nullptr);
	// This row was recorded by the outer connection, so leaving the inner one must not clear it.
	EXPECT_EQ(g_pRowB, &s_B);
	connector.Disconnect();
	EXPECT_EQ(g_pRowB, nullptr);
	connector.Disconnect(); // nothing left: nothing happens
	EXPECT_EQ(connector.GetConnectionDepth(), 0);

	// A row first filled at depth 1 and filled again at depth 0 belongs to depth 0 now: the last disconnect clears
	// both rows, so no global is left pointing into a module that is gone.
	connector.Connect(ab, 1);
	EXPECT_EQ(g_pRowA, &s_A);
	connector.Disconnect();
	EXPECT_EQ(g_pRowA, nullptr);
	EXPECT_EQ(g_pRowB, nullptr);
}

TEST(InterfaceConnection, ReconnectedRowsAreClearedByTheDisconnectOfTheirConnection)
{
	g_pRowA = g_pRowB = nullptr;
	CInterfaceConnector connector(s_Rows, 2);
	const CreateInterfaceFn onlyB[] = {FactoryOnlyB};
	connector.Connect(onlyB, 1);
	// Fills a row that the connection left empty. The row joins the open connection at depth 0, so
	// the single disconnect below clears both.
	connector.Reconnect(FactoryAB, "RowA001");
	EXPECT_EQ(g_pRowA, &s_A);
	connector.Disconnect();
	EXPECT_EQ(g_pRowA, nullptr) << "a reconnected row must not outlive its connection";
	EXPECT_EQ(g_pRowB, nullptr);
}

TEST(InterfaceConnection, ReconnectRefreshesOnlyTheNamedRow)
{
	g_pRowA = g_pRowB = nullptr;
	CInterfaceConnector connector(s_Rows, 2);
	connector.Reconnect(FactoryAB, "RowB001");
	EXPECT_EQ(g_pRowA, nullptr);
	EXPECT_EQ(g_pRowB, &s_B);
	connector.Reconnect(FactoryAB, "rowa001"); // exact, case-sensitive
	EXPECT_EQ(g_pRowA, nullptr);
	// A null name refreshes all rows, where a name refreshes just the row that matches it.
	connector.Reconnect(FactoryAB, nullptr);
	EXPECT_EQ(g_pRowA, &s_A);
	// No connection was opened here that a disconnect could close, so the shared globals are
	// cleared by hand.
	g_pRowA = g_pRowB = nullptr;
}

TEST(InterfaceConnection, TheModuleTableHasItsFixedRows)
{
	const InterfaceGlobals_t* table = GetInterfaceTable();
	EXPECT_STREQ(table[0].m_pVersionName, "ZApplication001");
	EXPECT_STREQ(table[1].m_pVersionName, "ZEngineCvar007");
	EXPECT_STREQ(table[kInterfaceTableRows - 1].m_pVersionName, "NavGameTest001");
	// The lookup gives the address of the global, not the pointer stored in it, so it works while
	// the global is still null.
	EXPECT_EQ(FindInterfaceGlobal("ZEngineCvar007"), reinterpret_cast<void**>(&g_pCVar));
	EXPECT_NE(FindInterfaceGlobal("RenderDeviceMgr001"), nullptr);
	EXPECT_EQ(FindInterfaceGlobal("zenginecvar007"), nullptr);
	// Two rows with one global would overwrite each other on connect, and clearing one would clear
	// the other.
	for (int i = 0; i < kInterfaceTableRows; ++i)
		for (int j = i + 1; j < kInterfaceTableRows; ++j)
			ASSERT_NE(table[i].m_ppGlobal, table[j].m_ppGlobal) << table[i].m_pVersionName;
}

TEST(PostConnectCallbacks, RunByPriorityThenRegistrationAndRequeueOnOne)
{
	RunPostConnectCallbacks(); // drain callbacks other code queued
	g_Ran.clear();
	// The lower priority runs first, and equal priorities run in order of construction. Zero is
	// built last but has priority 0, so it precedes A and B, which both have 5.
	CRecordingCallback a("A", 5, 0), b("B", 5, 1), zero("Zero", 0, 0);
	RunPostConnectCallbacks();
	std::vector<std::string> mine;
	for (const std::string& s : g_Ran)
		mine.push_back(s);
	EXPECT_EQ(mine, (std::vector<std::string>{"Zero", "A", "B"}));

	// B asked to run again: after the next connection or reconnection, not before.
	g_Ran.clear();
	CInterfaceConnector connector(s_Rows, 2);
	// A reconnection runs the queue even when its name matches no row.
	connector.Reconnect(FactoryAB, "NoSuchRow001");
	EXPECT_EQ(g_Ran, (std::vector<std::string>{"B"}));
	g_Ran.clear();
	connector.Reconnect(FactoryAB, "NoSuchRow001");
	EXPECT_EQ(g_Ran, (std::vector<std::string>{"B"}));
	// B is still queued from the run before, so it runs once more. Its 0 then keeps it out of the
	// queue, and the second call finds nothing. This must happen before b, a local, goes out of
	// scope.
	b.m_nResult = 0;
	g_Ran.clear();
	RunPostConnectCallbacks();
	RunPostConnectCallbacks();
	EXPECT_EQ(g_Ran, (std::vector<std::string>{"B"}));
	g_pRowA = g_pRowB = nullptr;
}
