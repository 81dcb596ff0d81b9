// The importer's application object: the material-system dictionary plus the element framework.
#pragma once

#include <plinth2/materialsystem2appsystemdict.h>

class CDmMaterial2App : public CMaterialSystem2AppSystemDict
{
public:
	explicit CDmMaterial2App(const char* appName);
	~CDmMaterial2App() override;

	// The level-2 initialisation, the optional window-size record, the material system, then the element
	// framework; false at the first step that fails.
	bool Init() override;

private:
	bool m_bElementFrameworkConnected = false;
};
