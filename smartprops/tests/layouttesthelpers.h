// Shared set-up of the layout tests: code-built children with criteria, and fixture definitions evaluated into
// part sets.
#pragma once

#include "evaluationtesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandletable.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproplocator.h>
#include <smartprops/smartproppartset.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace layouttest
{
// Owns elements and the criteria they point to (elements do not own their lists' objects).
struct ElementPool_t
{
	// The deleter captures the pointer as T*, so one list can hold objects of unrelated classes
	// and still delete each by the type it was made with. The pointer handed back stays valid
	// until the pool is destroyed, and callers must not delete it.
	template <class T, class... A>
	T* Make(A&&... args)
	{
		T* object = new T(std::forward<A>(args)...);
		m_Deleters.emplace_back([object] { delete object; });
		return object;
	}
	~ElementPool_t()
	{
		// Objects go in the reverse order of their making, so one made later may refer to an
		// earlier one until its own end.
		for (auto it = m_Deleters.rbegin(); it != m_Deleters.rend(); ++it)
			(*it)();
	}
	std::vector<std::function<void()>> m_Deleters;
};

class CMemoryFiles final : public ISmartPropFileSource
{
public:
	// On an unknown path the result is false and text keeps its old content.
	bool ReadFile(const char* path, CUtlString* text) override
	{
		auto it = m_Files.find(path);
		if (it == m_Files.end())
			return false;
		text->Set(it->second.c_str());
		return true;
	}
	std::map<std::string, std::string> m_Files;
};

// A file that cannot be opened gives an empty string, not an error, so a wrong name shows up
// later, in Load or in the comparison. Binary mode keeps the line ends as stored.
inline std::string ReadLayoutFixture(const char* name)
{
	std::ifstream in(std::string(QUARN_TEST_SOURCE_DIR) + "/fixtures/layout/" + name, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

inline std::string SavePartSet(const CSmartPropPartSet& set)
{
	KeyValues3 root;
	root.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&root);
	set.Save(context);
	return smartproptest::KV3Text(root);
}

// A definition loaded from text and evaluated with the configurations the previous run handed back.
struct LayoutRun_t
{
	CMemoryFiles m_Files;
	CResourceHandleTable m_Handles;
	CSmartPropDefinitionLoader m_Loader{&m_Files, &m_Handles};
	CSmartPropPartSet m_Parts;
	CUtlVector<SmartPropElementConfig_t> m_Configs;
	CUtlVector<SmartPropLocator_t> m_Locators;
	const SmartPropDefinitionResource_t* m_pDefinition = nullptr;

	// The loader's message is reported here, and the bool lets the caller stop with ASSERT_TRUE
	// before evaluating a null definition.
	bool Load(const std::string& text)
	{
		m_Files.m_Files["smartprops/layout.zsmart"] = text;
		m_pDefinition = m_Loader.Load("smartprops/layout.zsmart");
		EXPECT_NE(m_pDefinition, nullptr) << m_Loader.GetLastError().Get();
		return m_pDefinition != nullptr;
	}
	void Evaluate(const CUtlVector<SmartPropElementAction_t>* actions = nullptr, CSmartPropEvaluator* host = nullptr)
	{
		// The parts are cleared for each run, but m_Configs is kept on purpose: the same list is
		// passed in again, and that is how picks and stored edits carry over to the next run.
		m_Parts.Purge();
		SmartPropEvaluationRequest_t request;
		request.m_pHost = host;
		request.m_pDefinition = m_pDefinition;
		request.m_pElementConfigs = &m_Configs;
		request.m_pElementActions = actions;
		request.m_pLocatorsOut = &m_Locators;
		EvaluateSmartPropDefinition(request, m_Parts);
	}
};
} // namespace layouttest
