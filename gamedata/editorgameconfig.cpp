/*
 * Keeps one process-wide config pointer and falls back to a default object while none is set.
 */
#include <gamedata/editorgameconfig.h>

#include <atomic>

CEditorGameConfig::CEditorGameConfig() = default;

namespace
{
// Built before main, destroyed at exit.
CEditorGameConfig g_DefaultGameConfig;
std::atomic<CEditorGameConfig*> g_pActiveGameConfig{nullptr};
} // namespace

CEditorGameConfig* GetActiveGameConfig()
{
	CEditorGameConfig* active = g_pActiveGameConfig.load(std::memory_order_acquire);
	return active ? active : &g_DefaultGameConfig;
}

void SetActiveGameConfig(CEditorGameConfig* config)
{
	// Ownership stays with the caller; null brings the default back.
	g_pActiveGameConfig.store(config, std::memory_order_release);
}
