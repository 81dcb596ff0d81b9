// Graph instances under the test Pulse system: the instance fixture graph bound to a resource handle, instances made
// on it, and reads of their variables.
#pragma once

#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_testing/testpulseinstance.h>
#include <pulse_runtime_testing/testpulsesystem.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace pulseinstancetest
{
inline std::string ReadTestFile(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR "/data/") + name, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

inline PulseSymbol_t Sym(const char* text)
{
	PulseSymbol_t symbol;
	MakePulseSymbol(symbol, text);
	return symbol;
}

// A graph loaded from its text, prepared, and bound to a "zpulse" handle of a resource table that stands in for
// the resource system while the fixture lives.
class CBoundGraph
{
public:
	explicit CBoundGraph(const std::string& text, const char* resourceName = "pulse/instance_graph.zpulse")
	{
		LinkPulseBaseCells();
		m_pPrevious = g_pPulseResourceHandleUtils;
		g_pPulseResourceHandleUtils = &m_Resources;
		KeyValues3 stored;
		CUtlString error;
		EXPECT_TRUE(LoadKV3Text_NoHeader(&stored, &error, text.c_str())) << error.Get();
		EXPECT_TRUE(m_Graph.LoadFromKV3(stored, &error)) << error.Get();
		EXPECT_TRUE(m_Graph.Prepare(&error)) << error.Get();
		CResourceNameTyped name;
		EXPECT_TRUE(name.SetNameChecked(resourceName, ResourceTypeCodeFromExtension("zpulse")));
		m_hGraph = m_Resources.FindOrCreateResourceHandle(name, 0);
		BindLoadedPulseGraph(m_hGraph, &m_Graph);
	}
	~CBoundGraph()
	{
		UnbindLoadedPulseGraph(m_hGraph);
		g_pPulseResourceHandleUtils = m_pPrevious;
	}
	CBoundGraph(const CBoundGraph&) = delete;
	CBoundGraph& operator=(const CBoundGraph&) = delete;

	CResourceHandleTable m_Resources;
	CPulseGraphDef m_Graph;
	ResourceHandle_t m_hGraph = nullptr;

private:
	IResourceHandleService* m_pPrevious = nullptr;
};

struct CInstanceFixture
{
	CInstanceFixture() : m_Bound(ReadTestFile("instance_graph.kv3")) {}

	std::unique_ptr<CTestPulseGraphInstance> Make(uint32 id)
	{
		auto instance = std::make_unique<CTestPulseGraphInstance>(&m_System);
		EXPECT_TRUE(instance->InitInstance(m_Bound.m_hGraph, nullptr, id));
		return instance;
	}

	CTestPulseSystem m_System;
	CBoundGraph m_Bound;
};

inline int32 IntVar(CBasePulseGraphInstance& instance, const char* name)
{
	CPulseVariant value;
	if (!instance.ReadVariableByName(name, value) || !value.GetType().IsType(PVAL_INT))
		return -9999;
	return value.As<int32>();
}

inline void SetIntVar(CBasePulseGraphInstance& instance, const char* name, int32 value)
{
	const CPulseGraphDef* graph = instance.GetGraphDef();
	instance.WriteVariable(graph->FindVariableByName(name), &value, nullptr);
}
} // namespace pulseinstancetest
