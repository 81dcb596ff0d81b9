// A fresh data model with the DMX encodings, the file-system module with IMPORT_GAME and EXPORT_CONTENT in a scratch
// tree, and the particle conversion's state reset around each test.
#pragma once

#include "implib_test_env.h"

#include <dmxtestsupport/dmxtest.h>

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelement.h>
#include <keyvalues3/keyvalues3.h>
#include <pcf_to_quarn2/pcf_to_quarn2.h>
#include <plinth0/utlsymbollarge.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/particlematerials.h>

#include <string>
#include <vector>

// Fixture that gives each test its own scratch tree and search paths, and clears the importer's
// process-wide state both before and after the body, so that warnings, remap tables and settings
// don't carry over between tests. Tests build an element tree with Operator and Append, put source
// files in place with MakeFile, and check the outcome through AnyWarning and CountWarnings.
class PcfTest : public DmxTest
{
protected:
	void SetUp() override
	{
		DmxTest::SetUp();
		m_pFs = implibtest::FileSystem();
		ASSERT_NE(m_pFs, nullptr);
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("pcf_test");
		m_Root = m_pScratch->Root();
		ResetImportSettings();
		SetVerbose(false);
		g_pP4 = nullptr;
		ResetParticleConversionState();
		ResetParticleMaterialState();
		ClearParticleImportWarnings();
		FreeNameRemapTables();
		// The search paths have to be in place before LoadNameRemapTables, which is given
		// EXPORT_CONTENT to read from; tables left by an earlier test are freed first.
		AddPath("game/mod", "IMPORT_GAME");
		AddPath("export/content/mod", "EXPORT_CONTENT");
		LoadNameRemapTables("EXPORT_CONTENT");
		ASSERT_NE(GetModNameRemapTable(), nullptr);
		SetupPCFImportPaths(GetParticleImportPaths(), P("game/mod/particles/test.pcf").c_str(),
		                    P("export/content/mod").c_str());
	}

	void TearDown() override
	{
		for (const char* id : implibtest::kTestPathIDs)
		{
			CBufferString list;
			if (!m_pFs->GetSearchPath(id, false, &list, -1))
				continue;
			std::string folders(list.Get());
			// The folders come back as one string separated by semicolons: for "a;b" the first
			// pass removes "a" and moves start to 2, the second finds no separator and takes "b"
			// up to the end.
			for (size_t start = 0; start < folders.size();)
			{
				size_t end = folders.find(';', start);
				if (end == std::string::npos)
					end = folders.size();
				m_pFs->RemoveSearchPath(folders.substr(start, end - start).c_str(), id);
				start = end + 1;
			}
		}
		FreeNameRemapTables();
		ResetParticleConversionState();
		ResetParticleMaterialState();
		ClearParticleImportWarnings();
		ResetImportSettings();
		// The scratch folder goes only after the search paths into it have been removed.
		m_pScratch.reset();
		DmxTest::TearDown();
	}

	std::string P(const std::string& relative) const { return m_Root + "/" + relative; }
	void AddPath(const std::string& folder, const char* id)
	{
		m_pScratch->MakeDir(folder);
		m_pFs->AddSearchPath(P(folder).c_str(), id, PATH_ADD_TO_TAIL);
	}
	void MakeFile(const std::string& relative, const std::string& content) { m_pScratch->Write(relative, content); }

	// An element with a "functionName" (when given) for the operator lists.
	CDmElement* Operator(const char* name, const char* functionName = nullptr)
	{
		CDmElement* op = NewElement("DmeParticleOperator", name);
		if (functionName)
			op->SetValue("functionName", functionName);
		return op;
	}
	static void Append(CDmElement* owner, const char* list, CDmElement* element)
	{
		CDmAttribute* attribute = owner->FindAttribute(list);
		if (!attribute)
			attribute = owner->CreateAttribute(list, AT_ELEMENT_ARRAY);
		// Inserting before Count() puts the element at the end, so a list keeps the order of the
		// Append calls.
		CDmArrayAttributeOp<DmElementHandle_t> array(attribute);
		array.InsertBefore(array.Count(), element->GetHandle());
	}

	static bool AnyWarning(const std::string& part)
	{
		for (const std::string& text : GetParticleImportWarnings())
			if (text.find(part) != std::string::npos)
				return true;
		return false;
	}
	static int CountWarnings(const std::string& part)
	{
		int count = 0;
		// Adds 0 or 1 per warning: a text that holds part twice still counts once.
		for (const std::string& text : GetParticleImportWarnings())
			count += text.find(part) != std::string::npos;
		return count;
	}

	IFileSystem* m_pFs = nullptr;
	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Root;
};
