#include <gamedata/editorgameconfig.h>

#include <atomic>

CEditorGameConfig::CEditorGameConfig() = default;

namespace
{
// Made on first use, which the static below brings before main even when no other static asks first; destroyed at
// exit.
CEditorGameConfig& DefaultGameConfig()
{
	static CEditorGameConfig s_Config;
	return s_Config;
}
[[maybe_unused]] CEditorGameConfig* const g_pDefaultGameConfigBuilt = &DefaultGameConfig();
std::atomic<CEditorGameConfig*> g_pActiveGameConfig{nullptr};
} // namespace

CEditorGameConfig* GetActiveGameConfig()
{
	CEditorGameConfig* active = g_pActiveGameConfig.load(std::memory_order_acquire);
	return active ? active : &DefaultGameConfig();
}

void SetActiveGameConfig(CEditorGameConfig* config)
{
	g_pActiveGameConfig.store(config, std::memory_order_release);
}
