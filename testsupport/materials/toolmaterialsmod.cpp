/*
 * Writes a plain material for each manifest entry into a scratch mod, loads them, then sets up the
 * render resources over them. Resources left from before are shut down first.
 */
#include <testsupport/toolmaterialsmod.h>

#include <toolrenderutils/toolmatsysutils.h>

namespace testsupport
{
CToolMaterialsMod::CToolMaterialsMod()
{
	ShutdownToolRenderResources();
	if (!m_Mod.IsReady())
		return;
	const ToolMaterialManifest_t* manifest = GetToolMaterialManifest();
	for (const ToolMaterialManifestEntry_t* entry = manifest->m_pBegin; entry != manifest->m_pEnd; ++entry)
		m_Mod.WriteContentFile(entry->m_pResourceName, "Layer0\n{\n\tshader \"tools_solid.vfx\"\n}\n");
	// One material short of the full count leaves the mod not ready.
	m_bReady = LoadToolMaterials() == kToolMaterialCount;
	InitToolRenderResources();
}

// The handles go before the mod does.
CToolMaterialsMod::~CToolMaterialsMod()
{
	ShutdownToolRenderResources();
}
} // namespace testsupport
