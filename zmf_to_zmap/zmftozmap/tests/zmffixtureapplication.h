// The running application as a map conversion asks it, for the tests and benchmarks that run whole conversions: a
// game info and a mod name, no systems, no tools mode. Nothing here reaches an application-system dictionary.
#pragma once

#include <appframework/plinth1application.h>

class CZmfFixtureApplication final : public CPlinth1Application
{
public:
	CZmfFixtureApplication(KeyValues* gameInfo, const char* modName)
		: CPlinth1Application(nullptr), m_pGameInfo(gameInfo), m_pModName(modName)
	{
	}

	KeyValues* GetGameInfo() override { return m_pGameInfo; }
	const char* GetModName() override { return m_pModName; }
	void* FindSystem(const char*) override { return nullptr; }
	bool IsInToolsMode() override { return false; }
	bool IsConsoleApp() override { return true; }
	int GetDeveloperLevel() override { return 0; }
	KeyValues* GetApplicationInfo() override { return nullptr; }
	const char* GetContentDirectory() override { return nullptr; }
	const char* GetExecutableDirectory() override { return nullptr; }
	int GetGameMode() override { return 0; }
	bool IsRunningOnCustomerMachine() override { return false; }

private:
	KeyValues* m_pGameInfo;
	const char* m_pModName;
};
