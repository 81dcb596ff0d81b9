// A schema system whose global scope holds only the classes a test installs in it (none at first), for code that
// looks classes up by name and reports the ones it misses. Header-only: its users link the schema system already.
#pragma once

#include <schemasystem/schemasystem.h>

class CScopeOnlySchemaSystem final : public ISchemaSystem
{
public:
	explicit CScopeOnlySchemaSystem(const char* scopeName) : m_Scope{scopeName} {}
	CSchemaSystemTypeScope* GlobalTypeScope() override { return &m_Scope; }
	CSchemaSystemTypeScope* FindTypeScopeForModule(const char*) override { return &m_Scope; }
	bool IsReady() const override { return true; }
	void SetModuleName(const char*) override {}
	const char* GetModuleName() const override { return ""; }
	CSchemaSystemTypeScope m_Scope;
};
