// The tool renderer's materials loaded for a test: every material of the tool-material manifest written into a
// scratch mod and loaded into its slot, then the tool render resources set up over them, so that vertex lists of
// different render modes carry different material handles. Install the render services first (the resources take
// the render device's layout); the slots are released and the resources shut down when it goes.
#pragma once

#include <testsupport/materialmod.h>

namespace testsupport
{
class CToolMaterialsMod
{
public:
	CToolMaterialsMod();
	~CToolMaterialsMod();
	CToolMaterialsMod(const CToolMaterialsMod&) = delete;
	CToolMaterialsMod& operator=(const CToolMaterialsMod&) = delete;

	// Every manifest material loaded.
	bool IsReady() const { return m_bReady; }

private:
	CMaterialTestMod m_Mod;
	bool m_bReady = false;
};
} // namespace testsupport
