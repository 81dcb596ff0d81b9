// The module loaded for each test, and a scratch depot root per test; fixtures are written with plain OS calls.
#pragma once

#include <gtest/gtest.h>

#include <logtestsupport/logcapture.h>
#include <testsupport/filebytes.h>
#include <testsupport/scratchfolder.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <p4lib/ip4.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

namespace p4test
{
inline std::string ReadAllText(const std::string& path)
{
	return testsupport::ReadFileBytes(path, "<missing>");
}

// Splits at "\n" and drops the terminators. A final newline adds no empty entry, but blank lines
// are kept: "a\n\nb\n" gives "a", "" and "b", and empty text gives no lines.
inline std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::size_t start = 0;
	while (start < text.size())
	{
		std::size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		// For an unterminated last line, end equals the size, so start moves past it and the loop
		// ends.
		start = end + 1;
	}
	return lines;
}

// Collects what Warning and friends report while it is registered.
struct WarningCapture final : testsupport::CLogCapture
{
	WarningCapture() : CLogCapture(testsupport::LogCaptureMode_t::Alongside) {}
};

// Every file-opened callback, as "action count path".
struct OpenedLog
{
	// userData must be the address of the OpenedLog given at registration. The paths are copied
	// into a string, so the log does not rely on the caller's array afterwards.
	static void Callback(const char* action, int count, const char* const* paths, void* userData)
	{
		auto* self = static_cast<OpenedLog*>(userData);
		std::string line = std::string(action) + " " + std::to_string(count);
		for (int i = 0; i < count; ++i)
			line += std::string(" ") + paths[i];
		self->m_Events.push_back(line);
	}
	std::vector<std::string> m_Events;
};

class P4Test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadModule();
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("p4lib_test");
		m_Root = m_pScratch->Root();
		ASSERT_FALSE(m_Root.empty());
	}

	// The client lets go of its root and is unloaded while the scratch folder still exists; the
	// folder is dropped after that.
	void TearDown() override
	{
		UnloadModule();
		m_pScratch.reset();
	}

	// Assertions here return from this function alone, so a caller that goes on to use m_pP4 has
	// to check it.
	void LoadModule()
	{
		int error = 0;
		m_Module = Plat_LoadModule("p4lib", &error);
		ASSERT_NE(m_Module, nullptr) << "libp4lib.so did not load";
		CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(m_Module);
		ASSERT_NE(factory, nullptr);
		m_pP4 = static_cast<IP4*>(factory(P4_INTERFACE_VERSION, nullptr));
		ASSERT_NE(m_pP4, nullptr);
	}

	// Clears the root, callback and description first, since a library that stays mapped would
	// carry them into the next load. Both pointers are then nulled, so TearDown may follow a test
	// that has already unloaded.
	void UnloadModule()
	{
		if (m_pP4)
		{
			m_pP4->SetLocalDepotRoot(nullptr);
			m_pP4->SetFileOpenedCallback(nullptr, nullptr);
			m_pP4->SetChangelistDescription("");
		}
		m_pP4 = nullptr;
		if (m_Module)
			Plat_UnloadModule(m_Module);
		m_Module = nullptr;
	}

	// root + "/" + relative.
	std::string P(const std::string& relative) const { return m_Root + "/" + relative; }
	std::string RecordPath() const { return P(".depot_local.txt"); }

	void MakeDir(const std::string& relative) { m_pScratch->MakeDir(relative); }

	void MakeFile(const std::string& relative, const std::string& content) { m_pScratch->Write(relative, content); }

	// Writes the record and selects the depot.
	void OpenDepot(const std::string& record)
	{
		// The record must be on disk before the root is set, because selecting the root reads it
		// and may rewrite it.
		MakeFile(".depot_local.txt", record);
		ASSERT_TRUE(m_pP4->SetLocalDepotRoot(m_Root.c_str()));
		ASSERT_TRUE(m_pP4->IsActive());
	}

	PlatModule_t m_Module = nullptr;
	// Belongs to the loaded module and is not deleted here; it is null between UnloadModule and
	// LoadModule.
	IP4* m_pP4 = nullptr;
	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Root;
};
} // namespace p4test
